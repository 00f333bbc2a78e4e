// What a key button says about its assignment: the tooltip and assigned mark of every
// assignment type (built from the shipped language files) and the compact legend.

#include <gtest/gtest.h>

#include <map>

#include "model/KeyLegends.h"
#include "model/Utf16.h"

using namespace t44;
using namespace t44::model;

namespace {

// Loads a shipped language file from the source tree's data directory, so the expected texts are
// the ones the program ships.
TextSnapshot languageFile(const char *name) {
    return TextSnapshot(std::string(T44_SOURCE_DIR "/data/") + name);
}

// Builds a bare assignment of the given type, code and aux, with no other field set.
KeyAssignment record(AssignmentType type, uint32_t code, uint16_t aux = 0) {
    KeyAssignment r;
    r.assign(type, code, aux);
    return r;
}

}  // namespace

// A Default record shows only the key name with no mark or legend, whatever its code or aux, and
// every other type is marked; a Key target's legend is its short name but a code past 16 bits
// shows "?", and a macro legend is the play sign plus the name cut to 24 characters.
TEST(KeyLegends, tooltip_mark_and_legend_of_every_assignment_type) {
    const TextSnapshot english = languageFile("Lang0409.ini");
    // Ids 1, 3 and 7 have names, 7 an empty one; ids 4 and 0x10001 find none, so the high bits of
    // a macro id are not dropped.
    const MacroNames macros = {
        {1, u"Reload"}, {3, u"Combo with a very long name for a key cap"}, {7, u""}};
    const std::u16string program = u"C:\\Tools\\calc.exe", text = u"Regards, Ana";
    struct Case {
        const char *what;
        std::string name;
        KeyAssignment rec;
        std::u16string_view recordText;
        std::string tooltip;
        bool marked;
        std::string legend;
        // clang-format off
    } cases[] = {
        {"default key", "A", {}, {}, "A", false, ""},
        {"default with a stray code", "A", record(AssignmentType::Default, 0x30), {}, "A", false, ""},
        {"another key", "A", record(AssignmentType::Key, 0x030), {}, "A → Key (B)", true, "B"},
        {"a modifier", "Esc", record(AssignmentType::Key, 0x11D), {}, "Esc → Key (Right Ctrl)", true, "RCtrl"},
        {"a mouse button", "F1", record(AssignmentType::Key, 0x171), {}, "F1 → Key (Left Button)", true, "LMB"},
        {"a key without a name", "A", record(AssignmentType::Key, 0x064), {}, "A → Key (Key 0064)", true,
         "Key 0064"},
        {"a code beyond 16 bits", "A", record(AssignmentType::Key, 0x1001E), {}, "A → Key (Key 1001E)", true, "?"},
        {"a macro", "A", record(AssignmentType::Macro, 1, 5), {}, "A → Macro (Reload)", true, "\u25B6Reload"},
        {"a macro with a long name", "A", record(AssignmentType::Macro, 3), {},
         "A → Macro (Combo with a very long name for a key cap)", true, "\u25B6Combo with a very long n"},
        {"a deleted macro", "A", record(AssignmentType::Macro, 4), {}, "A → Macro ()", true, "\u25B6?"},
        {"a macro id only in the high bits", "A", record(AssignmentType::Macro, 0x10001), {}, "A → Macro ()", true,
         "\u25B6?"},
        {"an unnamed macro", "A", record(AssignmentType::Macro, 7), {}, "A → Macro ()", true, "\u25B6"},
        {"multimedia", "A", record(AssignmentType::Multimedia, 7), {}, "A → Multimedia (Mute)", true, "Mute"},
        {"multimedia past the table", "A", record(AssignmentType::Multimedia, 18), {},
         "A → Multimedia (Key 0012)", true, "?"},
        {"a function", "A", record(AssignmentType::Function, 2), {}, "A → Function (Windows key lock)", true,
         "WinLk"},
        {"the last function", "A", record(AssignmentType::Function, 10), {}, "A → Function (Effect color)", true,
         "RGB"},
        {"a function past the list", "A", record(AssignmentType::Function, 11), {}, "A → Function (#Error)", true,
         "Fn11"},
        {"disabled", "A", record(AssignmentType::Disabled, 0), {}, "A → ", true, "\u2715"},
        {"stop macro", "A", record(AssignmentType::StopMacro, 0), {}, "A → ", true, "\u25A0\u25B6"},
        {"a program", "A", record(AssignmentType::LaunchProgram, 0), program, "A → ", true, "\u2699calc.exe"},
        {"a text block", "A", record(AssignmentType::TextBlock, 0), text, "A → ", true, "\u00B6Regards, Ana"},
        {"an unknown type", "A", record(static_cast<AssignmentType>(9), 0), {}, "A → ", true, "?"},
        {"a G key", GKeyName(0), record(AssignmentType::Macro, 1, 769), {}, "G1 → Macro (Reload)", true,
         "\u25B6Reload"},
        {"a G key with its label only", GKeyName(8), record(AssignmentType::Default, 0, 777), {}, "G9", false, ""},
    };
    // clang-format on
    for (const Case &c : cases) {
        // Codes past the multimedia table or function list show "Key 0012" (18 in hex) or "#Error"
        // in the tooltip and "?" or "Fn11" as legend; the remaining types show "A → " alone, and a
        // program legend keeps only the file name, calc.exe.
        const KeyFace face = DescribeKey(c.name, c.rec, macros, c.recordText, english.source());
        EXPECT_EQ(face.tooltip, c.tooltip) << c.what;
        EXPECT_EQ(face.marked, c.marked) << c.what;
        EXPECT_EQ(face.legend, c.legend) << c.what;
    }
}

// Tooltip pieces come from the language source, so Portuguese gives "Tecla"; with no file each
// looked-up piece shows as "#Error" while the macro name and closing parenthesis still appear.
TEST(KeyLegends, tooltips_follow_the_language_and_missing_texts_show_as_errors) {
    const TextSnapshot portuguese = languageFile("Lang0416.ini");
    EXPECT_EQ(
        DescribeKey("A", record(AssignmentType::Key, 0x030), {}, {}, portuguese.source()).tooltip,
        "A → Tecla (B)");
    const TextSnapshot none("/nonexistent/Lang0409.ini");
    const KeyFace face =
        DescribeKey("A", record(AssignmentType::Macro, 1), {{1, u"Reload"}}, {}, none.source());
    EXPECT_EQ(face.tooltip, "A#Error#ErrorReload)");
    EXPECT_EQ(KeyButtonName(0x01E, none.source()), "#Error");  // UNKNOWN_KEY itself is missing
}

// G-key names count from 1, so GKeyName(0) is "G1"; the short names below cover keys with shared
// caps, arrows, the wheel and keys that keep their plain name.
TEST(KeyLegends, names_of_the_buttons_and_short_names) {
    const TextSnapshot english = languageFile("Lang0409.ini");
    for (int g = 0; g < 9; ++g) EXPECT_EQ(GKeyName(g), "G" + std::to_string(g + 1));
    EXPECT_EQ(KeyButtonName(0x11D, english.source()), "Right Ctrl");
    // Caps that two keys share get names of their own; others keep the cap.
    const std::map<KeyCode, std::string> shortNames = {
        {0x002, "1"},     {0x04F, "Num1"},      {0x01D, "LCtrl"},    {0x11D, "RCtrl"},
        {0x149, "PgUp"},  {0x148, "\u2191"},    {0x161, "Wh\u25B2"}, {0x039, "Space"},
        {0x146, "Break"}, {0x121, "Calculator"}};
    for (const auto &[code, name] : shortNames)
        EXPECT_EQ(ShortKeyName(code, english.source()), name) << code;
    // An empty input yields no macro names.
    EXPECT_EQ(MacroNamesOf({}).size(), 0u);
}
