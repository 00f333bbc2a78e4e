/*
 * Implements the profile light file on an IniFile loaded once in the constructor. Every getter
 * reads that in-memory copy, every setter edits it, and save() writes it back whole. Reads go
 * through value(), which falls back to a per-key default and cuts the text to the profile value
 * limit. Colour strings are split into comma-separated numbers and clamped per component. The
 * static helpers build the profile and template paths and copy the shipped template over a
 * profile's file.
 */
#include "model/LightUserFile.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/AtomicFile.h"
#include "base/ProgramPaths.h"
#include "base/UserPaths.h"

namespace t44::model {
namespace {

constexpr const char *kPresentSection = "PRESENTMODE";
constexpr const char *kPresentKey = "mode";
constexpr const char *kNameSection = "MODENAME";
constexpr const char *kToolKey = "tool";
constexpr const char *kBaseKey = "jcolor";
constexpr const char *kPaintKey = "color";
constexpr const char *kKeyDefault = "255,0,0,1";
constexpr const char *kColourDefault = "0,0,0";
constexpr const char *kNameDefault = "0";

// Builds prefix + number + ".userd": for example, "UserDengColor_" and 3 give
// "UserDengColor_3.userd". snprintf cuts any result longer than 63 characters.
std::string lightFilePath(const std::string &prefix, int number) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d%s", prefix.c_str(), number, ".userd");
    return name;
}

std::string modeSection(int mode) { return "Mode" + std::to_string(mode); }

// Up to `n` comma-separated decimal numbers; missing or unparsable ones are 0.
template <size_t N>
std::array<int, N> numbers(const std::string &text) {
    std::array<int, N> out{};
    size_t start = 0;
    // start <= text.size() stops the loop once the text is used up, so later numbers stay 0.
    // Example: "10,20" with N=3 reads "10" (start becomes 3), then "20" (comma becomes 5, start
    // becomes 6), and the loop ends with out[2] still 0.
    for (size_t i = 0; i < N && start <= text.size(); ++i) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        out[i] = base::parseDecimal(std::string_view(text).substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

// Keeps a parsed number inside a colour component's range, so "300,-5,7" gives 255,0,7.
int component(int v) { return std::clamp(v, 0, 255); }

}  // namespace

std::string UserColourFile::pathFor(int profile) {
    return base::profileFolder() + "/" + lightFilePath("UserDengColor_", profile);
}

std::string UserColourFile::templatePath() {
    return base::programPaths().data(lightFilePath("Skins/UserDengColor_", 3));
}

bool UserColourFile::restoreTemplate(int profile) {
    // 16u << 20 is 16 MiB. A failed read returns false before any folder or file is touched.
    auto bytes = base::readWholeFile(templatePath(), 16u << 20);
    if (!bytes) return false;
    base::ensureFolder(base::profileFolder());
    // The folder is ensured first so that a profile without a folder yet can receive the copy; the
    // caller gets the write's own result.
    return base::writeFileAtomically(pathFor(profile), *bytes);
}

// Loads once. Changes made to the file on disk after construction are not seen until a new object
// is built.
UserColourFile::UserColourFile(std::string path) : path_(std::move(path)) { ini_.load(path_); }

std::string UserColourFile::value(const std::string &section, const std::string &key,
                                  const char *fallback) const {
    auto v = ini_.get(section, key);
    // Values pass through a buffer of 260 characters.
    return base::cutToChars(v ? *v : std::string(fallback), base::kProfileValueMax);
}

int UserColourFile::presentMode() const {
    const int mode = base::parseDecimal(value(kPresentSection, kPresentKey, "0"));
    // Example: a stored "12" or "-1" gives 0, and a stored "7" gives 7.
    return mode >= 0 && mode < kUserModes ? mode : 0;
}

std::string UserColourFile::modeName(int mode) const {
    return value(kNameSection, std::to_string(mode), kNameDefault);
}

// Each key of a mode is stored under its position number. A missing entry parses from 255,0,0,1,
// which is red following the base colour.
UserKeyColour UserColourFile::key(int mode, int position) const {
    return parseKeyColour(value(modeSection(mode), std::to_string(position), kKeyDefault));
}

// Unlike presentMode, no range check is made; the caller decides what the stored number means.
int UserColourFile::tool(int mode) const {
    return base::parseDecimal(value(modeSection(mode), kToolKey, "0"));
}

Colour UserColourFile::baseColour(int mode) const {
    return parseColour(value(modeSection(mode), kBaseKey, kColourDefault));
}

Colour UserColourFile::paintColour(int mode) const {
    return parseColour(value(modeSection(mode), kPaintKey, kColourDefault));
}

// Stores the number as given; presentMode() reads a value outside 0..9 back as 0.
void UserColourFile::setPresentMode(int mode) {
    ini_.set(kPresentSection, kPresentKey, std::to_string(mode));
}

void UserColourFile::setModeName(int mode, const std::string &name) {
    // A line break would end the value early and leave the rest as a stray line.
    std::string clean = name;
    std::replace_if(
        clean.begin(), clean.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    // The cleaned name is cut to the same limit that value() applies when reading, so a saved name
    // reads back unchanged.
    ini_.set(kNameSection, std::to_string(mode), base::cutToChars(clean, base::kProfileValueMax));
}

void UserColourFile::setKey(int mode, int position, UserKeyColour v) {
    ini_.set(modeSection(mode), std::to_string(position), formatKeyColour(v));
}

// All three values go into the mode's own section, under the keys tool, jcolor and color.
void UserColourFile::setToolAndColours(int mode, int tool, Colour base, Colour paint) {
    const std::string section = modeSection(mode);
    ini_.set(section, kToolKey, std::to_string(tool));
    ini_.set(section, kBaseKey, formatColour(base));
    ini_.set(section, kPaintKey, formatColour(paint));
}

bool UserColourFile::save() const {
    // The parent folder is ensured only when a slash appears after position 0, so a bare file name
    // creates no folder.
    const size_t slash = path_.rfind('/');
    if (slash != std::string::npos && slash > 0) base::ensureFolder(path_.substr(0, slash));
    return ini_.save(path_);
}

// Gives text such as "12,0,255", the form that parseColour reads back.
std::string formatColour(Colour c) {
    char text[16];
    std::snprintf(text, sizeof text, "%d,%d,%d", colourRed(c), colourGreen(c), colourBlue(c));
    return text;
}

Colour parseColour(const std::string &text) {
    auto n = numbers<3>(text);
    return makeColour(component(n[0]), component(n[1]), component(n[2]));
}

std::string formatKeyColour(UserKeyColour v) {
    // Appends the follow flag as 1 or 0: red following the base gives "255,0,0,1".
    return formatColour(v.colour) + (v.followsBase ? ",1" : ",0");
}

UserKeyColour parseKeyColour(const std::string &text) {
    auto n = numbers<4>(text);
    // Any nonzero fourth number means the key follows the base; a missing fourth number reads as
    // 0, which is false.
    return {makeColour(component(n[0]), component(n[1]), component(n[2])), n[3] != 0};
}

}  // namespace t44::model
