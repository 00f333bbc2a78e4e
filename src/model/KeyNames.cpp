/*
 * Turns key codes and record indices into short ASCII names, reads such names back, parses names
 * of multimedia keys and keyboard functions, and builds tooltips for assignments. A name is looked
 * up in this order: a hex code "0x…", the short-name table, a G-key "G<n>", and last each key's
 * text in the current language. Short names are compared ignoring case, spaces, hyphens and
 * underscores. Language texts are compared ignoring case only. Texts come from base::LangText,
 * with the missing-text marker turned into an empty string so that it never matches a name.
 */
#include "model/KeyNames.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "base/Language.h"
#include "model/Utf16.h"

namespace t44::model {
namespace {

// One row of the name table: a key code and its name without spaces.
struct ShortName {
    KeyCode code;
    const char *name;
};

// The label of each KeyTable row without spaces. The second Right Shift row (0x136) is
// "RightShift2" so every name is unique.
constexpr ShortName kShortNames[] = {
    {0x001, "Esc"},
    {0x002, "1"},
    {0x003, "2"},
    {0x004, "3"},
    {0x005, "4"},
    {0x006, "5"},
    {0x007, "6"},
    {0x008, "7"},
    {0x009, "8"},
    {0x00A, "9"},
    {0x00B, "0"},
    {0x00C, "Minus"},
    {0x00D, "Equals"},
    {0x00E, "Backspace"},
    {0x00F, "Tab"},
    {0x010, "Q"},
    {0x011, "W"},
    {0x012, "E"},
    {0x013, "R"},
    {0x014, "T"},
    {0x015, "Y"},
    {0x016, "U"},
    {0x017, "I"},
    {0x018, "O"},
    {0x019, "P"},
    {0x01A, "LeftBracket"},
    {0x01B, "RightBracket"},
    {0x01C, "Enter"},
    {0x01D, "LeftCtrl"},
    {0x01E, "A"},
    {0x01F, "S"},
    {0x020, "D"},
    {0x021, "F"},
    {0x022, "G"},
    {0x023, "H"},
    {0x024, "J"},
    {0x025, "K"},
    {0x026, "L"},
    {0x027, "Semicolon"},
    {0x028, "Apostrophe"},
    {0x029, "GraveAccent"},
    {0x02A, "LeftShift"},
    {0x02B, "Backslash"},
    {0x02C, "Z"},
    {0x02D, "X"},
    {0x02E, "C"},
    {0x02F, "V"},
    {0x030, "B"},
    {0x031, "N"},
    {0x032, "M"},
    {0x033, "Comma"},
    {0x034, "Period"},
    {0x035, "Slash"},
    {0x036, "RightShift"},
    {0x037, "NumMultiply"},
    {0x038, "LeftAlt"},
    {0x039, "Space"},
    {0x03A, "CapsLock"},
    {0x03B, "F1"},
    {0x03C, "F2"},
    {0x03D, "F3"},
    {0x03E, "F4"},
    {0x03F, "F5"},
    {0x040, "F6"},
    {0x041, "F7"},
    {0x042, "F8"},
    {0x043, "F9"},
    {0x044, "F10"},
    {0x045, "Pause"},
    {0x046, "ScrollLock"},
    {0x047, "Num7"},
    {0x048, "Num8"},
    {0x049, "Num9"},
    {0x04A, "NumMinus"},
    {0x04B, "Num4"},
    {0x04C, "Num5"},
    {0x04D, "Num6"},
    {0x04E, "NumPlus"},
    {0x04F, "Num1"},
    {0x050, "Num2"},
    {0x051, "Num3"},
    {0x052, "Num0"},
    {0x053, "NumDecimal"},
    {0x054, "SysReq"},
    {0x056, "K45"},
    {0x057, "F11"},
    {0x058, "F12"},
    {0x064, "F13"},
    {0x070, "Romaji"},
    {0x071, "KL"},
    {0x072, "KR"},
    {0x073, "K56"},
    {0x079, "Henkan"},
    {0x07B, "Muhenkan"},
    {0x07D, "K14"},
    {0x07E, "K107"},
    {0x110, "PrevTrack"},
    {0x119, "NextTrack"},
    {0x11C, "NumEnter"},
    {0x11D, "RightCtrl"},
    {0x120, "Mute"},
    {0x121, "Calculator"},
    {0x122, "PlayPause"},
    {0x124, "Stop"},
    {0x12E, "VolumeDown"},
    {0x130, "VolumeUp"},
    {0x132, "WWWHome"},
    {0x135, "NumDivide"},
    {0x136, "RightShift2"},
    {0x137, "PrintScreen"},
    {0x138, "RightAlt"},
    {0x145, "NumLock"},
    {0x146, "Break"},
    {0x147, "Home"},
    {0x148, "Up"},
    {0x149, "PageUp"},
    {0x14B, "Left"},
    {0x14D, "Right"},
    {0x14F, "End"},
    {0x150, "Down"},
    {0x151, "PageDown"},
    {0x152, "Insert"},
    {0x153, "Delete"},
    {0x15B, "LeftWin"},
    {0x15C, "RightWin"},
    {0x15D, "App"},
    {0x15E, "Power"},
    {0x15F, "Sleep"},
    {0x161, "WheelUp"},
    {0x162, "WheelDown"},
    {0x163, "Wake"},
    {0x165, "WWWSearch"},
    {0x166, "WWWFavourites"},
    {0x167, "WWWRefresh"},
    {0x168, "WWWStop"},
    {0x169, "WWWForward"},
    {0x16A, "WWWBack"},
    {0x16B, "MyComputer"},
    {0x16C, "Mail"},
    {0x16D, "MediaPlayer"},
    {0x16E, "PanLeft"},
    {0x16F, "PanRight"},
    {0x170, "DoubleClick"},
    {0x171, "LeftButton"},
    {0x172, "RightButton"},
    {0x173, "MiddleButton"},
    {0x174, "ZoomOut"},
    {0x175, "ZoomIn"},
    {0x176, "Copy"},
    {0x177, "Cut"},
    {0x178, "Paste"},
    {0x179, "Minimize"},
    {0x17A, "Maximize"},
    {0x17B, "Word"},
    {0x17C, "Excel"},
    {0x17D, "PowerPoint"},
    {0x17E, "Calendar"},
};

// Lower-cases each byte. With dropSeparators it also removes spaces, '-' and '_', so "Page Up",
// "page_up" and "PAGE-UP" all fold to "pageup".
std::string folded(std::string_view text, bool dropSeparators) {
    std::string out;
    for (char c : text) {
        if (dropSeparators && (c == ' ' || c == '-' || c == '_')) continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The table or text side (b) must still be non-empty after folding, so an empty name never matches
// an input made only of separators.
bool sameName(std::string_view a, std::string_view b) {
    const std::string name = folded(b, true);
    return !name.empty() && folded(a, true) == name;
}
// Separators are kept here, so "Volume Down" and "VolumeDown" do not match. An empty `a` never
// matches.
bool sameText(std::string_view a, std::string_view b) {
    return !a.empty() && folded(a, false) == folded(b, false);
}

// At most six digits, so v stays below one million and cannot overflow before it is checked
// against `most`. Leading zeros are accepted, so "007" reads as 7.
std::optional<uint32_t> decimal(std::string_view text, uint32_t most) {
    if (text.empty() || text.size() > 6) return std::nullopt;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    if (v > most) return std::nullopt;
    return v;
}

// Accepts "0x" or "0X" followed by one to four hex digits in either case; for example, "0x1D"
// gives 0x1D, while "0x" alone or "0x1G" is rejected.
std::optional<KeyCode> hexCode(std::string_view text) {
    if (text.size() < 3 || text.size() > 6 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    uint32_t v = 0;
    for (char c : text.substr(2)) {
        const int d = std::isdigit(static_cast<unsigned char>(c))    ? c - '0'
                      : std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                     : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    if (v > 0xFFFF) return std::nullopt;
    return static_cast<KeyCode>(v);
}

// G-key codes form the half-open range kFirstGKey .. kFirstGKey + kGKeyRecordCount.
bool isGKey(KeyCode code) { return code >= kFirstGKey && code < kFirstGKey + kGKeyRecordCount; }

// The missing-text marker becomes an empty string. Because KeyCodeFromName and the other lookups
// reject empty names, an untranslated key matches nothing.
std::string languageText(const char *key) {
    std::string text = base::LangText(key);
    return text == base::kMissingText ? std::string() : text;
}

}  // namespace

// G keys are numbered from 1, so kFirstGKey gives "G1". A code that is neither a G key nor in the
// table gives an empty string.
std::string KeyShortName(KeyCode code) {
    if (isGKey(code)) return "G" + std::to_string(code - kFirstGKey + 1);
    for (const ShortName &s : kShortNames)
        if (s.code == code) return s.name;
    return {};
}

// The order matters. Hex comes first, so any 16-bit code is accepted even if it has no name. The
// table comes before the G-key parse, so a bare "G" is the letter key 0x022. "G3" gives kFirstGKey
// + 2, while "G0" and numbers above kGKeyRecordCount are rejected.
std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (auto code = hexCode(name)) return code;
    for (const ShortName &s : kShortNames)
        if (sameName(name, s.name)) return s.code;
    if ((name[0] == 'G' || name[0] == 'g')) {
        if (auto n = decimal(name.substr(1), kGKeyRecordCount); n && *n >= 1)
            return static_cast<KeyCode>(kFirstGKey + *n - 1);
    }
    for (const ShortName &s : kShortNames) {
        const KeyInfo *row = KeyRowOf(s.code);
        if (row && row->langKey && sameText(name, languageText(row->langKey))) return s.code;
    }
    return std::nullopt;
}

// Falls back to hex with at least three digits; for example, code 0x55 gives "0x055", a form that
// KeyCodeFromName reads back.
std::string KeyTextName(KeyCode code) {
    std::string name = KeyShortName(code);
    if (!name.empty()) return name;
    char text[12];
    std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(code));
    return text;
}

std::optional<size_t> RecordIndexFromName(std::string_view name) {
    auto code = KeyCodeFromName(name);
    // Requires a name from KeyShortName, so a hex code that matches no table row or G key gives no
    // index.
    if (!code || KeyShortName(*code).empty()) return std::nullopt;
    return KeyTableIndexOf(*code);
}

// G-key records are checked before the KeyTable range. Index 0 and any index at or beyond
// kKeyTableRows give an empty name.
std::string RecordShortName(size_t index) {
    if (index >= kGKeyRecord && index < kGKeyRecord + kGKeyRecordCount)
        return "G" + std::to_string(index - kGKeyRecord + 1);
    if (index >= kKeyTableRows || index == 0) return {};
    return KeyShortName(KeyCodeOfIndex(static_cast<uint16_t>(index)));
}

std::optional<uint32_t> MediaIndexFromName(std::string_view name) {
    // A plain number from 0 to kConsumerKeyCount-1 is taken directly as the index. Otherwise each
    // consumer key's short name (separators ignored) and then its display name are tried.
    if (auto n = decimal(name, kConsumerKeyCount - 1)) return n;
    for (size_t i = 0; i < kConsumerKeyCount; ++i) {
        const KeyCode code = ConsumerKeyTable[i].code;
        if (sameName(name, KeyShortName(code)) || sameText(name, KeyDisplayName(code)))
            return static_cast<uint32_t>(i);
    }
    return std::nullopt;
}

// Function n uses the language key FUNC_KEY_DESC<n+1>, so function 0 reads FUNC_KEY_DESC1. A
// missing text gives an empty string.
std::string FunctionText(uint32_t function) {
    return languageText(("FUNC_KEY_DESC" + std::to_string(function + 1)).c_str());
}

std::optional<uint32_t> FunctionIndexFromName(std::string_view name) {
    // A plain number from 0 to kFunctionCount-1 wins first. Otherwise each function's text is
    // tried, first with separators kept and then with them dropped.
    if (auto n = decimal(name, kFunctionCount - 1)) return n;
    for (uint32_t i = 0; i < kFunctionCount; ++i)
        if (sameText(name, FunctionText(i)) || sameName(name, FunctionText(i))) return i;
    return std::nullopt;
}

// G records are numbered modulo 9 here: offset 10 from kGKeyRecord shows "G2", whereas
// RecordShortName would number it "G11".
std::string RecordDisplayName(size_t index) {
    if (index >= kGKeyRecord && index < kGKeyRecord + kGKeyRecordCount) {
        char text[8];
        std::snprintf(text, sizeof text, "G%d", static_cast<int>((index - kGKeyRecord) % 9 + 1));
        return text;
    }
    return KeyDisplayName(KeyCodeOfIndex(static_cast<uint16_t>(index)));
}

// A Macro record matches the macro whose id equals the low 16 bits of its code. When no macro
// matches, or a Multimedia or Function code is out of range, the parentheses stay empty. Any other
// non-Default type gets only the name and the KEY_PROMPT_SET text.
std::string AssignmentTooltip(size_t index, const KeyAssignment &record, const MacroList &macros) {
    std::string text = RecordDisplayName(index);
    if (record.kind() == AssignmentType::Default) return text;
    text += base::LangText("KEY_PROMPT_SET");
    switch (record.kind()) {
    case AssignmentType::Key:
        return text + base::LangText("KEY_PROMPT_SINGLE") +
               KeyDisplayName(static_cast<KeyCode>(record.code)) + ")";
    case AssignmentType::Macro: {
        std::string name;
        for (const MacroRecord &m : macros)
            if (m.id == (record.code & 0xFFFF)) {
                name = utf16ToUtf8(m.nameView());
                break;
            }
        return text + base::LangText("KEY_PROMPT_MACRO") + name + ")";
    }
    case AssignmentType::Multimedia: {
        const std::string name = record.code < kConsumerKeyCount
                                     ? KeyDisplayName(ConsumerKeyTable[record.code].code)
                                     : std::string();
        return text + base::LangText("KEY_PROMPT_MEDIA") + name + ")";
    }
    case AssignmentType::Function:
        return text + base::LangText("KEY_PROMPT_FUNCTION") +
               (record.code < kFunctionCount ? FunctionText(record.code) : std::string()) + ")";
    default: return text;
    }
}

}  // namespace t44::model
