/*
 * Reads skin INI files into control rectangles. SkinFile loads one file into a map keyed by
 * lower-case section and key, and value() looks entries up and cuts them to kSkinValueMax. rect()
 * passes that text to parseSkinRect, which reads each field with readInt, so a missing key parses
 * kDefaultSkinRect to 1,1,1,1.
 */
#include "shell/SkinRect.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace t44::shell {
namespace {

// One "%d" conversion: optional white space, an optional sign, at least one digit.
bool readInt(std::string_view &s, int &out) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t digits = i;
    long long v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        v = v * 10 + (s[i] - '0');
        // Checking against INT_MAX + 1 inside the loop keeps v bounded on long digit strings while
        // still letting "-2147483648" through; the later range check then refuses "+2147483648".
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
        ++i;
    }
    // Space and a sign with no digit after them, as in " -", count as a failed conversion, and s
    // is left untouched.
    if (i == digits) return false;
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    out = static_cast<int>(v);
    s.remove_prefix(i);
    return true;
}

}  // namespace

SkinRect parseSkinRect(std::string_view text) {
    SkinRect r;
    int *fields[] = {&r.x, &r.y, &r.width, &r.height};
    for (size_t n = 0; n < 4; ++n) {
        if (n > 0) {
            // The comma must follow the previous number directly: "10 ,20" stops after x = 10 and
            // leaves y, width and height at 1, while "10, 20" reads both because readInt skips the
            // space.
            if (text.empty() || text.front() != ',') break;
            text.remove_prefix(1);
        }
        int v = 0;
        if (!readInt(text, v)) break;
        *fields[n] = v;
    }
    return r;
}

SkinFile::SkinFile(const std::string &path) { load(path); }

bool SkinFile::load(const std::string &path) {
    path_ = path;
    base::IniFile ini;
    loaded_ = ini.load(path);
    values_ = ini.allValues();
    return loaded_;
}

std::string SkinFile::folder() const {
    const size_t slash = path_.rfind('/');
    // "Skins/dark.ini" gives "Skins/"; a bare "dark.ini" gives "./".
    return slash == std::string::npos ? std::string("./") : path_.substr(0, slash + 1);
}

std::string SkinFile::value(std::string_view section, std::string_view key,
                            std::string_view fallback) const {
    const auto it =
        values_.find(base::IniFile::lowerName(section) + '\n' + base::IniFile::lowerName(key));
    return base::cutToChars(it != values_.end() ? std::string_view(it->second) : fallback,
                            kSkinValueMax);
}

SkinRect SkinFile::rect(std::string_view section, std::string_view key) const {
    return parseSkinRect(value(section, key, kDefaultSkinRect));
}

void EndForMissingSkinPicture(const std::string &path) {
    std::fprintf(stderr, "halvex-t44: cannot load the skin picture %s\n", path.c_str());
    std::fflush(stderr);
    // The flush comes first because _Exit does not flush stdio buffers.
    std::_Exit(0);
}

}  // namespace t44::shell
