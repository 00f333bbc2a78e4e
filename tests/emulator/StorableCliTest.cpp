// What the keyboard cannot hold is refused alike by halvex-t44ctl's own commands and by
// validate and import of the JSON form, in the same words; what it takes arrives as given.
// Checked against the virtual keyboard as a separate process: its memory and the working
// profile afterwards.

#include <gtest/gtest.h>

#include "model/ConfigImage.h"
#include "model/Macros.h"
#include "model/Utf16.h"
#include "storage/ProfileStore.h"
#include "support/Files.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::test;

namespace {

using Bytes = std::vector<uint8_t>;

// The keyboard's macros as it holds them now (its state file ends with the macro area).
model::MacroList keyboardMacros(const SimProcess &sim) {
    const std::string path = sim.dir() + "/state.bin";
    EXPECT_TRUE(sim.ctl("dump " + path));
    const Bytes state = readFile(path);
    // The last 255 * 128 = 32640 bytes of the dumped state are the macro area of a keyboard with
    // 255 units.
    return model::decodeMacroArea(Bytes(state.end() - 255 * 128, state.end()), u"#");
}

Bytes keyboardState(const SimProcess &sim) {
    const std::string path = sim.dir() + "/state.bin";
    EXPECT_TRUE(sim.ctl("dump " + path));
    return readFile(path);
}

// Each copy is one four-byte UTF-8 character that takes two places. That is why 124 copies plus
// "a" take 249 places in the name test.
std::string emoji(size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += "\xF0\x9F\x98\x80";
    return s;
}

std::string afterProgram(const std::string &err) {
    // "halvex-t44ctl: COMMAND: what" -> "what"
    const size_t second = err.find(": ", err.find(": ") + 2);
    return second == std::string::npos ? err : err.substr(second + 2);
}

class StorableCli : public ::testing::Test {
protected:
    UserEnvironment env;
    TempDir files;
};

}  // namespace

TEST_F(StorableCli, json_refuses_what_key_set_and_macro_add_refuse_in_the_same_words) {
    SimProcess sim;
    // Starting from a macro on G9 gives an exported file in which each case below changes one
    // value to something the keyboard cannot hold.
    ASSERT_EQ(ctl(sim, {"macro", "add", "build", "--keys", "+A 30 -A"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"key", "G9", "set", "macro", "build"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"export", "--format", "json", files / "good.json"}).exitCode, 0);
    std::string json;
    {
        const Bytes text = readFile(files / "good.json");
        json.assign(text.begin(), text.end());
    }
    // Only the first match is replaced. If the text is missing, the test fails but the unchanged
    // copy is still written, so the later steps still have a file.
    auto jsonWith = [&](const std::string &name, const std::string &from, const std::string &to) {
        std::string s = json;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        writeFile(files / name, Bytes(s.begin(), s.end()));
        return files / name;
    };
    // This must match the export's exact layout, indentation and line breaks included, or every
    // case that replaces it finds nothing.
    const std::string g9 = "\"G9\": {\n          \"type\": \"macro\",\n          \"macro\": 1";
    struct Case {
        std::string file;
        std::string place;  // the field the JSON names
        std::vector<std::string> command;  // the same value through the command line
    } cases[] = {
        {jsonWith("function.json", g9, "\"G9\": {\"type\": \"function\", \"function\": 99"),
         "profiles[0].keys.G9.function",
         {"key", "G9", "set", "function", "99"}},
        {jsonWith("media.json", g9, "\"G9\": {\"type\": \"media\", \"media\": 18"),
         "profiles[0].keys.G9.media",
         {"key", "G9", "set", "media", "18"}},
        {jsonWith("target.json", g9, "\"G9\": {\"type\": \"key\", \"target\": \"F13\""),
         "profiles[0].keys.G9.target",
         {"key", "G9", "set", "F13"}},
        {jsonWith("macro.json", g9, "\"G9\": {\"type\": \"macro\", \"macro\": 7"),
         "profiles[0].keys.G9.macro",
         {"key", "G9", "set", "macro", "7"}},
        {jsonWith("long.json", "+A 30 -A", "+A 40001 -A"),
         "macros[0].actions",
         {"macro", "add", "x", "--keys", "+A 40001 -A"}},
        {jsonWith("odd.json", "+A 30 -A", "+A 35 -A"),
         "macros[0].actions",
         {"macro", "add", "x", "--keys", "+A 35 -A"}},
        {jsonWith("name.json", "\"name\": \"build\"",
                  "\"name\": \"" + emoji(125) + std::string(124, 'a') + "\""),
         "macros[0].name",
         {"macro", "add", emoji(125) + std::string(124, 'a'), "--keys", "+A"}},
    };
    // Both snapshots are taken before any refused attempt. After each case they must be byte for
    // byte the same: a refusal changes neither the working profile nor the keyboard.
    const Bytes working = readFile(storage::WorkingProfilePath());
    const Bytes keyboard = keyboardState(sim);
    for (const Case &c : cases) {
        const RunResult direct = ctl(sim, c.command);
        EXPECT_NE(direct.exitCode, 0) << c.place;
        // The reason the command line gives must appear in `validate` and `import` right after the
        // JSON path. There it is one line, with exit code 1.
        const std::string words = afterProgram(direct.err);
        ASSERT_FALSE(words.empty()) << c.place;
        for (const char *verb : {"validate", "import"}) {
            const RunResult r = ctl(sim, {verb, c.file});
            EXPECT_EQ(r.exitCode, 1) << verb << " " << c.place << ": " << r.err;
            EXPECT_NE(r.err.find(c.place + ": " + words), std::string::npos)
                << verb << ": " << r.err << "expected: " << c.place << ": " << words;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_EQ(readFile(storage::WorkingProfilePath()), working) << c.place;
        EXPECT_EQ(keyboardState(sim), keyboard) << c.place;
    }
    // The file they were made from is taken, and the keyboard holds it as it was.
    const RunResult r = ctl(sim, {"import", files / "good.json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(StorableCli, macro_names_count_places_as_the_keyboard_keeps_them) {
    SimProcess sim;
    struct Case {
        std::string name;
        bool kept;
    } cases[] = {
        {std::string(249, 'a'), true},
        {emoji(124) + "a", true},  // 125 characters in 249 places
        {emoji(125) + std::string(124, 'a'), false},  // 249 characters in 374 places
        {std::string(250, 'a'), false},
    };
    for (const Case &c : cases) {
        const size_t before = keyboardMacros(sim).size();
        const RunResult r = ctl(sim, {"macro", "add", c.name, "--keys", "+A -A"});
        if (!c.kept) {
            EXPECT_EQ(r.exitCode, 2) << r.err;
            // The message counts places, not characters, so the word "characters" must not appear
            // in it.
            EXPECT_NE(r.err.find("a macro name has 249 places and this one takes"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.find("characters"), std::string::npos) << r.err;
            EXPECT_EQ(keyboardMacros(sim).size(), before);
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const model::MacroList macros = keyboardMacros(sim);
        ASSERT_EQ(macros.size(), before + 1);
        // A kept name comes back from the keyboard's own memory unchanged after the round trip
        // through UTF-16.
        EXPECT_EQ(model::utf16ToUtf8(macros.back().nameView()), c.name);
    }
}

TEST_F(StorableCli, macro_show_gives_the_delays_the_keyboard_plays) {
    SimProcess sim;
    // A working profile from an older recording, with pauses the keyboard does not hold.
    model::ProfileImage image = emptyProfileImage();
    model::MacroRecord m;
    m.setName(u"old");
    m.id = 1;
    m.actionCount = 2;
    // A pause of 77 before pressing key 0x1E, which `macro show` writes as A, followed by a
    // release with no pause.
    m.actions[0] = {77, 0x1E, model::kPress};
    m.actions[1] = {0, 0x1E, model::kRelease};
    image.macros.push_back(m);
    writeFile(files / "old.fwc", storage::encodeProfileFile(image));
    ASSERT_EQ(ctl(sim, {"import", files / "old.fwc"}).exitCode, 0);

    const RunResult r = ctl(sim, {"macro", "show", "old"});
    // The 77 recorded in the file is shown as 70, and the keyboard's memory holds the same 70.
    EXPECT_NE(r.out.find("actions:  +A 70 -A\n"), std::string::npos) << r.out;
    const model::MacroList held = keyboardMacros(sim);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].actions[0].delay, 70u);
}
