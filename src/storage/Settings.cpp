/*
 * Keeps the application's switches as decimal text in section PROFILES of the settings file; every
 * write goes through writeValue, which makes the folder first. Flip and the record-delay mode are
 * cut to 0 or 1 before storing. Reading the record-delay mode writes the cut value straight back,
 * and the forms without a name key it by the current language's text.
 */
#include "storage/Settings.h"

#include <cstdio>
#include <filesystem>

#include "base/IniFile.h"
#include "base/Language.h"
#include "base/LanguageKeys.h"
#include "base/UserPaths.h"

namespace t44::storage {
namespace {

// Writes one value, creating the file's folder first.
bool writeValue(const std::string &file, std::string_view section, std::string_view key,
                std::string_view text) {
    // The folder result is not checked, so a folder that cannot be made shows only as the write
    // returning false.
    base::ensureFolder(std::filesystem::path(file).parent_path().string());
    return base::WritePrivateProfileString(section, key, std::string(text), file);
}

// A 0/1 switch as stored: 1 stays 1, every other number is 0.
const char *switchText(int value) { return value == 1 ? "1" : "0"; }

}  // namespace

std::string ReadAppSetting(std::string_view name, std::string_view fallback) {
    return base::GetPrivateProfileString(kProfilesSection, name, fallback, base::appSettingsFile());
}

bool WriteAppSetting(std::string_view name, std::string_view text) {
    return writeValue(base::appSettingsFile(), kProfilesSection, name, text);
}

std::string ProfileListValueName(int n) {
    char name[32];
    // With n = 7 this gives "PROFILE07" and with n = 123 "PROFILE123"; 32 bytes hold "PROFILE" and
    // any int's digits and sign.
    std::snprintf(name, sizeof name, "%s%02d", "PROFILE", n);
    return name;
}

int ReadFlip() { return base::parseDecimal(ReadAppSetting(kFlipValue, "0")); }

bool WriteFlip(int flip) {
    return WriteAppSetting(kFlipValue, flip == 0 || flip == 1 ? std::to_string(flip) : "0");
}

int ReadRecordDelayMode(std::string_view valueName) {
    const int mode = base::parseDecimal(ReadAppSetting(valueName, "0")) == 1 ? 1 : 0;
    // A stored "2" or "abc" reads as 0 here and is rewritten as "0" on this first read.
    WriteRecordDelayMode(valueName, mode);
    return mode;
}

bool WriteRecordDelayMode(std::string_view valueName, int mode) {
    return WriteAppSetting(valueName, switchText(mode));
}

int ReadRecordDelayMode() { return ReadRecordDelayMode(base::LangText(base::kRecordDelayText)); }

bool WriteRecordDelayMode(int mode) {
    return WriteRecordDelayMode(base::LangText(base::kRecordDelayText), mode);
}

}  // namespace t44::storage
