#include "model/KeyLegends.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "base/Language.h"
#include "model/KeyboardPicture.h"
#include "model/Utf16.h"

namespace t44::model {
namespace {

// Caps that say the same on two keys (the number row and the number pad, the left and
// right modifiers) get names of their own in legends; the others keep their cap.
struct ShortName {
    KeyCode code;
    const char *name;
};
constexpr ShortName kShortNames[] = {
    {0x039, "Space"}, {0x00E, "Bksp"},     {0x04F, "Num1"},     {0x050, "Num2"},   {0x051, "Num3"},
    {0x04B, "Num4"},  {0x04C, "Num5"},     {0x04D, "Num6"},     {0x047, "Num7"},   {0x048, "Num8"},
    {0x049, "Num9"},  {0x052, "Num0"},     {0x053, "Num."},     {0x135, "Num/"},   {0x037, "Num*"},
    {0x04A, "Num-"},  {0x04E, "Num+"},     {0x11C, "NEnter"},   {0x145, "NumLk"},  {0x01D, "LCtrl"},
    {0x11D, "RCtrl"}, {0x02A, "LShift"},   {0x036, "RShift"},   {0x136, "RShift"}, {0x038, "LAlt"},
    {0x138, "RAlt"},  {0x15B, "LWin"},     {0x15C, "RWin"},     {0x171, "LMB"},    {0x172, "RMB"},
    {0x173, "MMB"},   {0x161, "Wh\u25B2"}, {0x162, "Wh\u25BC"}, {0x146, "Break"},
};

// ConsumerKeyTable order: player, play/pause, stop, previous, next, volume down, volume up,
// mute, home page, refresh, stop loading, back, forward, favourites, search, computer,
// calculator, mail.
constexpr std::array<const char *, kConsumerKeyCount> kMediaLegends = {
    "\u266B", "\u25B6\u2016", "\u25A0", "\u25C0\u25C0", "\u25B6\u25B6", "Vol\u2212",
    "Vol+",   "Mute",         "\u2302", "\u21BB",       "\u2715",       "\u2190",
    "\u2192", "\u2605",       "Find",   "PC",           "Calc",         "\u2709"};

// The keyboard's functions 0..10: next and previous profile, Windows key lock, brightness
// up and down, next effect, faster, slower, lighting on/off, direction, colour.
constexpr std::array<const char *, 11> kFunctionLegends = {
    "P+",   "P\u2212",   "WinLk",         "\u2600+", "\u2600\u2212", "FX\u25B6",
    "Spd+", "Spd\u2212", "\u2600/\u2715", "\u21C4",  "RGB"};

// The last path element of a program path ('\' or '/').
std::u16string_view baseName(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Legends of names and texts are cut here; the button fits what is left to its width.
constexpr size_t kLegendChars = 24;

std::string legendText(std::u16string_view text) {
    return base::cutToChars(utf16ToUtf8(text), kLegendChars);
}

const MacroName *macroWithId(const MacroNames &macros, uint32_t id) {
    for (const MacroName &m : macros)
        if (m.id == id) return &m;
    return nullptr;
}

}  // namespace

namespace {

std::shared_ptr<const TextSnapshot::Texts> readTexts(const std::string &languageFile) {
    base::IniFile ini;
    ini.load(languageFile);
    return std::make_shared<const TextSnapshot::Texts>(ini.sectionValues(base::kTextSection));
}

}  // namespace

TextSnapshot::TextSnapshot(const std::string &languageFile) : texts_(readTexts(languageFile)) {}

TextSnapshot TextSnapshot::current() {
    // The last file read, as it was then; threads may redraw at once.
    static std::mutex mutex;
    static std::string path;
    static std::filesystem::file_time_type time;
    static std::uintmax_t size = 0;
    static std::shared_ptr<const Texts> texts;
    const std::string file = base::LanguageFilePath(base::LanguageIndex());
    std::error_code ec, ec2;
    const auto fileTime = std::filesystem::last_write_time(file, ec);
    const auto fileSize = std::filesystem::file_size(file, ec2);
    std::lock_guard lock(mutex);
    if (!texts || file != path || ec || ec2 || fileTime != time || fileSize != size) {
        texts = readTexts(file);
        path = file;
        time = ec ? std::filesystem::file_time_type() : fileTime;
        size = ec2 ? 0 : fileSize;
    }
    return TextSnapshot(texts);
}

std::string TextSnapshot::operator()(std::string_view key) const {
    const auto it = texts_->find(base::IniFile::lowerName(key));
    return base::cutToChars(
        it != texts_->end() ? std::string_view(it->second) : std::string_view(base::kMissingText),
        base::kProfileValueMax);
}

std::string GKeyName(int gIndex) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "G%d", gIndex + 1);
    return buf;
}

std::string KeyButtonName(KeyCode code, const TextSource &texts) {
    return KeyDisplayName(code, texts);
}

std::string ShortKeyName(KeyCode code, const TextSource &texts) {
    for (const ShortName &s : kShortNames)
        if (s.code == code) return s.name;
    for (const KeyButton &k : KeyButtonTable)
        if (k.keyCode == code && k.legend && *k.legend) return k.legend;
    return base::cutToChars(KeyDisplayName(code, texts), kLegendChars);
}

std::string MediaLegend(uint32_t index) {
    return index < kMediaLegends.size() ? kMediaLegends[index] : "?";
}

std::string FunctionLegend(uint32_t code) {
    if (code < kFunctionLegends.size()) return kFunctionLegends[code];
    return "Fn" + std::to_string(code);
}

MacroNames MacroNamesOf(const MacroList &macros) {
    MacroNames names;
    names.reserve(macros.size());
    for (const MacroRecord &m : macros) names.push_back({m.id, std::u16string(m.nameView())});
    return names;
}

KeyFace DescribeKey(const std::string &keyName, const KeyAssignment &record,
                    const MacroNames &macros, std::u16string_view recordText,
                    const TextSource &texts) {
    KeyFace face;
    face.tooltip = keyName;
    if (record.kind() == AssignmentType::Default) return face;
    face.marked = true;
    face.tooltip += texts("KEY_PROMPT_SET");
    switch (record.kind()) {
    case AssignmentType::Key: {
        // A code beyond 16 bits names no key; it is shown by the unknown-key text.
        const std::string name =
            record.code <= 0xFFFF
                ? KeyDisplayName(static_cast<KeyCode>(record.code), texts)
                : base::formatWithInt(texts("UNKNOWN_KEY"), static_cast<long>(record.code));
        face.tooltip += texts("KEY_PROMPT_SINGLE") + name + ")";
        face.legend =
            record.code <= 0xFFFF ? ShortKeyName(static_cast<KeyCode>(record.code), texts) : "?";
        break;
    }
    case AssignmentType::Macro: {
        const MacroName *m = macroWithId(macros, record.code);
        const std::string name = m ? utf16ToUtf8(m->name) : std::string();
        face.tooltip += texts("KEY_PROMPT_MACRO") + name + ")";
        // A key whose macro was deleted plays nothing the user can name.
        face.legend = "\u25B6" + (m ? base::cutToChars(name, kLegendChars) : std::string("?"));
        break;
    }
    case AssignmentType::Multimedia: {
        // An index outside the table (a damaged file) names no key rather than reading
        // past it.
        const std::string name =
            record.code < kConsumerKeyCount
                ? KeyDisplayName(ConsumerKeyTable[record.code].code, texts)
                : base::formatWithInt(texts("UNKNOWN_KEY"), static_cast<long>(record.code));
        face.tooltip += texts("KEY_PROMPT_MEDIA") + name + ")";
        face.legend = MediaLegend(record.code);
        break;
    }
    case AssignmentType::Function:
        face.tooltip += texts("KEY_PROMPT_FUNCTION") +
                        texts("FUNC_KEY_DESC" + std::to_string(record.code + 1ull)) + ")";
        face.legend = FunctionLegend(record.code);
        break;
    case AssignmentType::Disabled: face.legend = "\u2715"; break;
    case AssignmentType::StopMacro: face.legend = "\u25A0\u25B6"; break;
    case AssignmentType::LaunchProgram: {
        const std::u16string_view name = baseName(recordText);
        face.legend = "\u2699" + (name.empty() ? std::string() : legendText(name));
        break;
    }
    case AssignmentType::TextBlock: face.legend = "\u00B6" + legendText(recordText); break;
    default: face.legend = "?"; break;
    }
    return face;
}

}  // namespace t44::model
