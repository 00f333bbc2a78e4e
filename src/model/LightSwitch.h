#pragma once
// The per-key light edit switch: "wskb.ini" [KEYCOLOR] DengCheck in the profile folder,
// on exactly when the stored number is 1 (default "0"). The lighting model reads and
// writes it; the settings module offers it beside the other per-user settings. A failed
// write is lost (the writer returns false for tests and callers that want to know); a
// missing folder is created on write.

#include <string>

namespace t44::model {

inline constexpr const char *kSettingsIniName = "wskb.ini";
inline constexpr const char *kKeyColourSection = "KEYCOLOR";
inline constexpr const char *kDengCheckKey = "DengCheck";

std::string settingsIniFile();
bool ReadDengCheck();
bool WriteDengCheck(bool on);

}  // namespace t44::model
