/*
 * Picks the interface language, finds its language file, and reads and formats the texts of that
 * file. GetLanguageId reads LANGUAGE from the product settings through IniFile. When no usable
 * number is stored there, it derives one from the locale environment through kLocales and writes
 * it with SetLanguageId, so a call to LanguageIndex or LangText may write the settings file. Texts
 * are read through GetPrivateProfileString on every call, and nothing is kept between calls. Texts
 * used as formats are checked first by singleConversion. formatWithInt gives snprintf only a
 * conversion rebuilt from checked parts, formatWithString pads by itself, and substitute puts the
 * result between the unescaped rest of the text.
 */
#include "base/Language.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/IniFile.h"
#include "base/ProgramPaths.h"
#include "base/UserPaths.h"

namespace t44::base {
namespace {

// Both names are matched without regard to case by IniFile::get, so a stored "language" under
// "[settings]" is found too.
constexpr const char *kLanguageSection = "Settings";
constexpr const char *kLanguageValue = "LANGUAGE";
// LanguageIndex returns a position in this array, and LanguageFilePath writes the element at that
// position in hexadecimal: 1033 gives Lang0409.ini and 1046 gives Lang0416.ini.
constexpr uint32_t kSupported[] = {kLanguageEnglishUS, kLanguagePortugueseBR};

// Locale language and territory to Windows language identifiers. A row with an empty
// territory is the language's identifier for territories not listed.
struct LocaleId {
    const char *language;
    const char *territory;
    uint32_t id;
};
// A row with a territory only matches when the locale names that territory. For example, "en_GB"
// returns 2057 as soon as its row is reached, while "en_NZX" falls back to 1033 from the "en" row.
// "C" and "POSIX" have only fallback rows.
constexpr LocaleId kLocales[] = {
    {"en", "", 1033},    {"en", "US", 1033},  {"en", "GB", 2057},  {"en", "AU", 3081},
    {"en", "CA", 4105},  {"en", "NZ", 5129},  {"en", "IE", 6153},  {"en", "ZA", 7177},
    {"en", "IN", 16393}, {"pt", "", 2070},    {"pt", "BR", 1046},  {"pt", "PT", 2070},
    {"es", "", 3082},    {"es", "MX", 2058},  {"es", "AR", 11274}, {"es", "CO", 9226},
    {"es", "CL", 13322}, {"es", "US", 21514}, {"fr", "", 1036},    {"fr", "BE", 2060},
    {"fr", "CA", 3084},  {"fr", "CH", 4108},  {"de", "", 1031},    {"de", "AT", 3079},
    {"de", "CH", 2055},  {"it", "", 1040},    {"it", "CH", 2064},  {"nl", "", 1043},
    {"nl", "BE", 2067},  {"zh", "", 2052},    {"zh", "TW", 1028},  {"zh", "HK", 3076},
    {"zh", "SG", 4100},  {"zh", "MO", 5124},  {"ja", "", 1041},    {"ko", "", 1042},
    {"ru", "", 1049},    {"uk", "", 1058},    {"pl", "", 1045},    {"cs", "", 1029},
    {"sk", "", 1051},    {"hu", "", 1038},    {"ro", "", 1048},    {"bg", "", 1026},
    {"hr", "", 1050},    {"sl", "", 1060},    {"el", "", 1032},    {"tr", "", 1055},
    {"sv", "", 1053},    {"da", "", 1030},    {"nb", "", 1044},    {"no", "", 1044},
    {"nn", "", 2068},    {"fi", "", 1035},    {"et", "", 1061},    {"lv", "", 1062},
    {"lt", "", 1063},    {"ca", "", 1027},    {"he", "", 1037},    {"ar", "", 1025},
    {"th", "", 1054},    {"vi", "", 1066},    {"id", "", 1057},    {"C", "", 1033},
    {"POSIX", "", 1033},
};

// The lengths are compared first, so "EN" equals "en" but "en" does not equal "eng". Only ASCII
// letters fold.
bool sameAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// LANGUAGE as the registry would hold it: a 32-bit number, here in decimal.
std::optional<uint32_t> parseLanguageValue(std::string_view text) {
    // At most 10 digits fit in uint64_t with room to spare (the largest is 9999999999), so the
    // loop cannot overflow before the range check. A sign, a space or empty text is refused, so
    // "+5" and " 5" read as unusable.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // For example, "4294967296" passes the length check but is one above the 32-bit range, so it
    // is refused.
    if (v > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// One conversion of a format text, taken apart.
struct Conversion {
    size_t at = 0, length = 0;  // position of the '%' and length up to the letter
    std::string flags;
    int width = -1, precision = -1;
    char letter = 0;
};

// Reads a run of at most two digits; false when there are more.
bool readSmallNumber(std::string_view f, size_t &j, int &out) {
    // j is left after the last digit either way. Zero digits is accepted as 0, so "%.d" gets
    // precision 0, while three digits such as "%100d" refuse the whole text and keep width and
    // precision at 99 or less.
    size_t start = j;
    while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) ++j;
    if (j - start > 2) return false;
    out = 0;
    for (size_t k = start; k < j; ++k) out = out * 10 + (f[k] - '0');
    return true;
}

// Finds the one conversion of `format`: false when there is none, more than one, or a '%'
// that does not start a conversion of the accepted form (a "%%" is a literal '%').
bool singleConversion(std::string_view format, Conversion &out) {
    int found = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // The pair is skipped together so that its second '%' is never read as the start of a
        // conversion; "100%%" holds no conversion at all.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        Conversion c;
        c.at = i;
        size_t j = i + 1;
        // Flags may repeat and come in any order. The '\0' test is needed because strchr finds the
        // terminator of its string for a NUL byte in the view.
        while (j < format.size() && std::strchr("-+ 0#", format[j]) && format[j] != '\0')
            c.flags += format[j++];
        // Six or more flag characters, such as "%------d", make the whole text unusable as a
        // format.
        if (c.flags.size() > 5) return false;
        if (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) &&
            !readSmallNumber(format, j, c.width))
            return false;
        if (j < format.size() && format[j] == '.') {
            ++j;
            if (!readSmallNumber(format, j, c.precision)) return false;
        }
        // Up to two h or l letters are skipped and not kept; formatWithInt always writes its own
        // 'l'.
        for (int n = 0; n < 2 && j < format.size() && (format[j] == 'h' || format[j] == 'l'); ++n)
            ++j;
        // A '%' at the very end, or a letter such as f, n or c, refuses the whole text rather than
        // just this conversion.
        if (j >= format.size() || !std::strchr("diuxXos", format[j]) || format[j] == '\0')
            return false;
        c.letter = format[j];
        // For example, "%-5d" at position 0 gives at 0 and length 4, so substitute keeps
        // everything from position 4 on.
        c.length = j - i + 1;
        // A second valid conversion also refuses: "%d of %d" gives false even though its first
        // conversion is well formed.
        if (++found > 1) return false;
        out = c;
        i = j;
    }
    return found == 1;
}

// Each "%%" becomes one '%'; a single '%' is copied as it stands.
std::string unescapePercents(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
    }
    return out;
}

std::string substitute(std::string_view format, const Conversion &c,
                       const std::string &replacement) {
    // Only the format's own text is unescaped, so a '%' inside the replacement is kept. For
    // example, "%d%%" with "50" gives "50%".
    return unescapePercents(format.substr(0, c.at)) + replacement +
           unescapePercents(format.substr(c.at + c.length));
}

size_t utf8Length(std::string_view s) {
    size_t n = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is the number of
    // code points: "é" takes two bytes and counts 1.
    for (char ch : s) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
}

}  // namespace

uint32_t LanguageIdOfLocale(std::string_view locale) {
    // The language ends at the first '_', '.' or '@'. A territory is read only after '_', up to
    // '.' or '@'. For example, "pt_BR.UTF-8" gives "pt" and "BR", so 1046; "de.UTF-8" has no
    // territory and gets 1031 from the fallback row; an unknown language gives 0.
    const size_t langEnd = std::min(locale.find_first_of("_.@"), locale.size());
    const std::string_view language = locale.substr(0, langEnd);
    std::string_view territory;
    if (langEnd < locale.size() && locale[langEnd] == '_') {
        territory = locale.substr(langEnd + 1);
        territory = territory.substr(0, std::min(territory.find_first_of(".@"), territory.size()));
    }
    uint32_t fallback = 0;
    for (const LocaleId &l : kLocales) {
        if (!sameAscii(language, l.language)) continue;
        if (!territory.empty() && sameAscii(territory, l.territory)) return l.id;
        // The fallback is only returned once the whole table is scanned without a territory match.
        if (*l.territory == '\0') fallback = l.id;
    }
    return fallback;
}

uint32_t SystemLanguageId() {
    // The precedence of the C library: LC_ALL overrides LC_MESSAGES, which overrides LANG.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *v = std::getenv(name);
        // Only the first non-empty variable is used. LC_ALL="xx" gives 1033 even when LANG names a
        // known locale.
        if (!v || !*v) continue;
        const uint32_t id = LanguageIdOfLocale(v);
        return id != 0 ? id : kLanguageEnglishUS;
    }
    return kLanguageEnglishUS;
}

uint32_t GetLanguageId() {
    base::IniFile ini;
    // The result of load is not needed: a missing file reads as empty, so get returns nothing and
    // the system language is chosen.
    ini.load(base::productSettingsFile());
    const auto stored = ini.get(kLanguageSection, kLanguageValue);
    const std::optional<uint32_t> id = stored ? parseLanguageValue(*stored) : std::nullopt;
    if (id && *id != 0) return *id;
    // Missing, not a number, or 0: choose from the system and store the choice (which also
    // replaces a value that was not a number).
    uint32_t chosen = SystemLanguageId();
    // Both are kLocales identifiers, for zh_HK and zh_SG, so a locale of "zh_SG.UTF-8" stores
    // 1046.
    if (chosen == 3076) chosen = kLanguageEnglishUS;
    else if (chosen == 4100) chosen = kLanguagePortugueseBR;
    if (chosen != kLanguageEnglishUS && chosen != kLanguagePortugueseBR)
        chosen = kLanguageEnglishUS;
    // Once stored, later calls return through the first branch without looking at the environment.
    SetLanguageId(chosen);
    return chosen;
}

void SetLanguageId(uint32_t id) {
    // The configuration folder is created first so that the settings file has a folder to be
    // written into.
    base::ensureFolder(base::configHome());
    base::WritePrivateProfileString(kLanguageSection, kLanguageValue, std::to_string(id),
                                    base::productSettingsFile());
}

int LanguageIndex() {
    // Because this goes through GetLanguageId, finding the index may also write the settings file.
    const uint32_t id = GetLanguageId();
    for (int i = 0; i < 2; ++i)
        if (kSupported[i] == id) return i;
    return 0;
}

std::string LanguageFilePath(int index) {
    if (index < 0 || index > 1) index = 0;
    char name[32];
    // %04X writes the identifier in four hexadecimal digits: 1046 is 0x416, which gives
    // "Lang0416.ini".
    std::snprintf(name, sizeof name, "Lang%04X.ini", kSupported[index]);
    return programPaths().data(name);
}

std::string LangText(std::string_view section, std::string_view key, int index) {
    // The value is cut to kProfileValueMax characters by GetPrivateProfileString's default limit.
    return base::GetPrivateProfileString(section, key, kMissingText, LanguageFilePath(index));
}

std::string LangText(std::string_view key) { return LangText(kTextSection, key, LanguageIndex()); }

char formatConversion(std::string_view format) {
    Conversion c;
    return singleConversion(format, c) ? c.letter : 0;
}

std::string formatWithInt(std::string_view format, long value) {
    Conversion c;
    // A text that is refused is returned unchanged, including any "%%", which is not unescaped.
    if (!singleConversion(format, c) || c.letter == 's') return std::string(format);
    // The conversion is rebuilt from its checked parts (no '#' for a decimal, where it
    // means nothing), so only this conversion reaches snprintf, with an argument of its type.
    const bool isSigned = c.letter == 'd' || c.letter == 'i';
    std::string conversion = "%";
    // '#' is dropped only for d and i; for u, x, X and o it is kept, so "%#x" still gets its 0x
    // prefix.
    for (char f : c.flags)
        if (f != '#' || !isSigned) conversion += f;
    if (c.width >= 0) conversion += std::to_string(c.width);
    if (c.precision >= 0) conversion += "." + std::to_string(c.precision);
    // The 'l' matches the long argument whatever length the text gave: "%hd" is printed as "%ld".
    conversion += 'l';
    conversion += c.letter;
    // With width and precision of two digits at most, the widest output is a 99-digit precision
    // plus a sign or a 0x prefix, at most 101 characters, which fits in 128.
    char buf[128];
    if (isSigned) std::snprintf(buf, sizeof buf, conversion.c_str(), value);
    else std::snprintf(buf, sizeof buf, conversion.c_str(), static_cast<unsigned long>(value));
    return substitute(format, c, buf);
}

std::string formatWithString(std::string_view format, std::string_view s) {
    Conversion c;
    if (!singleConversion(format, c) || c.letter != 's') return std::string(format);
    // Precision cuts the string and width pads it, counted in characters.
    std::string arg =
        c.precision >= 0 ? base::cutToChars(s, static_cast<size_t>(c.precision)) : std::string(s);
    const size_t length = utf8Length(arg);
    // Padding counts characters, not bytes. "%6s" with "ação" (4 characters, 6 bytes) gets 2
    // spaces, where a byte count would give none.
    if (c.width > 0 && length < static_cast<size_t>(c.width)) {
        const std::string pad(static_cast<size_t>(c.width) - length, ' ');
        // Only '-' is honoured; the other flags, including '0', are ignored for strings.
        arg = c.flags.find('-') != std::string::npos ? arg + pad : pad + arg;
    }
    return substitute(format, c, arg);
}

std::string LangFormatInt(std::string_view key, long value) {
    return formatWithInt(LangText(key), value);
}

std::string LangFormatString(std::string_view key, std::string_view s) {
    return formatWithString(LangText(key), s);
}

}  // namespace t44::base
