/*
 * Reads and writes the per-key light edit switch in the settings INI of the profile folder;
 * reading gives true only when the stored number is exactly 1.
 */
#include "model/LightSwitch.h"

#include <filesystem>

#include "base/IniFile.h"
#include "base/UserPaths.h"

namespace t44::model {

std::string settingsIniFile() { return base::profileFolder() + "/" + kSettingsIniName; }

bool ReadDengCheck() {
    return base::GetPrivateProfileInt(kKeyColourSection, kDengCheckKey, 0, settingsIniFile()) == 1;
}

bool WriteDengCheck(bool on) {
    const std::string file = settingsIniFile();
    // The folder is created first so that the first write for a new profile can succeed.
    base::ensureFolder(std::filesystem::path(file).parent_path().string());
    return base::WritePrivateProfileString(kKeyColourSection, kDengCheckKey,
                                           std::string(on ? "1" : "0"), file);
}

}  // namespace t44::model
