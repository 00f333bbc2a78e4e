// halvex-t44ctl's key and macro commands and the JSON profile form against the virtual
// keyboard as a separate process, checked on the keyboard's side: its key matrices and
// macro area as it holds them afterwards.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <future>

#include "Keyboard.h"
#include "base/Language.h"
#include "model/ConfigImage.h"
#include "model/KeyMatrix.h"
#include "model/Macros.h"
#include "model/Utf16.h"
#include "storage/ProfileJson.h"
#include "storage/ProfileStore.h"
#include "support/Files.h"
#include "support/FrameText.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::test;

namespace {

using Bytes = std::vector<uint8_t>;

// The keyboard's memory as it stands: its state file, written on request.
struct KeyboardMemory {
    // The whole state file as the virtual keyboard dumped it; the entry and macro accessors below
    // index straight into it without bounds checks, so a short dump fails the test badly rather
    // than cleanly.
    Bytes state;
    // Size in bytes of the macro area, which is taken to be the last capacity bytes of state; it
    // must match the keyboard the SimProcess was started with, or macroArea() cuts at the wrong
    // place.
    size_t capacity;

    // Profile is counted from 0, so halvex-t44ctl's "--profile 3" is profile 2 here.
    model::MatrixEntry entry(int profile, size_t position) const {
        // Skips the device info and one whole matrix block before profile 0, then three bytes per
        // position; for profile 2, position 4 this is kDeviceInfoSize + 3 * kMatrixSize + 12.
        const size_t at =
            device::kDeviceInfoSize + device::kMatrixSize * (1 + profile) + position * 3;
        return {state[at], state[at + 1], state[at + 2]};
    }
    // The capacity bytes at the end of state; the long cast keeps the iterator arithmetic signed.
    Bytes macroArea() const { return Bytes(state.end() - long(capacity), state.end()); }
    // Decoded from the raw bytes, so this shows what the keyboard holds, not what the working
    // profile says.
    model::MacroList macros() const { return model::decodeMacroArea(macroArea(), u"#"); }
};

// The default capacity is 255 units of 128 bytes, 32640 bytes; tests that start the keyboard with
// another macro size must pass theirs, as capacity_messages_of_apply passes 128.
KeyboardMemory memoryOf(const SimProcess &sim, size_t capacity = 255 * 128) {
    // Each call asks the running keyboard for a fresh dump into the same file, so two calls can be
    // compared before and after a command.
    const std::string path = sim.dir() + "/state.bin";
    // EXPECT rather than ASSERT: a failed dump is reported, and readFile then gives whatever the
    // file holds.
    EXPECT_TRUE(sim.ctl("dump " + path));
    return {readFile(path), capacity};
}

// The position of a key in the keyboard's own default matrix.
size_t positionOf(model::KeyCode code) {
    // Built from the simulator's factory matrix, not from the keyboard's current memory, so a
    // key's position stays the same however the tests reassign it.
    model::KeyMatrixBlock defaults;
    std::copy(sim::factoryDefaultMatrix().begin(), sim::factoryDefaultMatrix().end(),
              defaults.begin());
    // A linear search that returns the first position whose entry maps back to the code; a key
    // present twice would only ever be found at its first position.
    for (size_t p = 0; p < model::kMatrixPositions; ++p)
        if (model::KeyCodeOfEntry(model::entryAt(defaults, p)) == code) return p;
    // A non-fatal failure: the test goes on with position 0, so later checks read that position
    // and usually fail too.
    ADD_FAILURE() << "no position for key " << code;
    return 0;
}

// What the factory matrix holds at the key's position, used as the expected entry after a key is
// set back to default or never written.
model::MatrixEntry defaultEntry(model::KeyCode code) {
    model::KeyMatrixBlock defaults;
    std::copy(sim::factoryDefaultMatrix().begin(), sim::factoryDefaultMatrix().end(),
              defaults.begin());
    return model::entryAt(defaults, positionOf(code));
}

// Reads the working profile from disk on each call, so it shows what the last command stored
// whether or not it wrote to the keyboard.
model::KeyAssignment workingRecord(int profile, model::KeyCode key) {
    model::ProfileImage image;
    EXPECT_TRUE(storage::LoadProfileFile(storage::WorkingProfilePath(), image));
    // A profile without assignments yields a default-constructed record instead of failing.
    return image.assignments ? image.assignments->record(profile, model::KeyTableIndexOf(key))
                             : model::KeyAssignment{};
}

// Counts newline characters only; a last line without a trailing newline is not counted, so "one
// line" checks also demand that the line is ended.
size_t linesIn(const std::string &text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// Each test gets its own user environment and scratch folder, so working profiles and history do
// not leak between tests.
class KeyMacroCli : public ::testing::Test {
protected:
    UserEnvironment env;
    TempDir files;
};

// The key code these tests give to positionOf and workingRecord wherever the command line names
// "G1".
constexpr model::KeyCode G1 = 0x200;

// halvex-t44ctl as another program of the same user: its own profile folder, the same
// runtime folder (and so the same keyboard lock).
RunResult ctlElsewhere(const SimProcess &sim, const std::string &dataHome,
                       const std::vector<std::string> &args) {
    // The current value is saved before the switch and put back after the run, so only this one
    // ctl call sees the other profile folder.
    const std::string mine = std::getenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    // The runtime folder is left as it is, so this run contends for the same keyboard lock as
    // ordinary ctl calls.
    RunResult r = ctl(sim, args);
    ::setenv("XDG_DATA_HOME", mine.c_str(), 1);
    return r;
}

}  // namespace

// Each case sets one key on the active profile and checks both the keyboard's matrix entry and the
// kind of record the working profile keeps for it.
TEST_F(KeyMacroCli, key_set_reaches_the_keyboards_matrix) {
    // A fresh virtual keyboard for this test; the cases run in order against it and build on one
    // another.
    SimProcess sim;
    using E = model::MatrixEntry;
    // The args, the key code whose position is checked, the expected three-byte entry and the
    // assignment type in the working profile.
    struct Case {
        std::vector<std::string> args;
        model::KeyCode key;
        E entry;
        model::AssignmentType type;
    } cases[] = {
        {{"key", "A", "set", "B"}, 0x1E, E{2, 2, 0x05}, model::AssignmentType::Key},
        {{"key", "b", "set", "Right Alt"}, 0x30, E{2, 1, 0x40}, model::AssignmentType::Key},
        {{"key", "C", "set", "mouse", "wheel-down"},
         0x2E,
         E{1, 5, 0xFF},
         model::AssignmentType::Key},
        {{"key", "D", "set", "mouse", "left"}, 0x20, E{1, 1, 0x01}, model::AssignmentType::Key},
        {{"key", "E", "set", "media", "Mute"},
         0x12,
         E{3, 0xE2, 0x00},
         model::AssignmentType::Multimedia},
        {{"key", "F", "set", "media", "6"},
         0x21,
         E{3, 0xE9, 0x00},
         model::AssignmentType::Multimedia},
        {{"key", "Q", "set", "function", "Brightness up"},
         0x10,
         E{5, 5, 3},
         model::AssignmentType::Function},
        {{"key", "RightCtrl", "set", "disable"},
         0x11D,
         E{0, 0, 0},
         model::AssignmentType::Disabled},
        {{"key", "G1", "set", "Z"}, G1, E{2, 2, 0x1D}, model::AssignmentType::Key},
        {{"key", "H", "set", "H"}, 0x23, defaultEntry(0x23), model::AssignmentType::Default},
        {{"key", "A", "set", "default"}, 0x1E, defaultEntry(0x1E), model::AssignmentType::Default},
    };
    // The entry is read for profile 0, so every case is expected to land on the active profile
    // when no --profile is given.
    for (const Case &c : cases) {
        // Every case has at least four words, so args[3] is the target or the first word of its
        // kind.
        const std::string what = c.args[1] + " " + c.args[3];
        auto r = ctl(sim, c.args);
        ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
        // A fresh dump per case, so a case that also disturbed an earlier key is caught only by
        // the later checks below.
        EXPECT_EQ(memoryOf(sim).entry(0, positionOf(c.key)), c.entry) << what;
        // The record kind separates what the bytes alone may not, such as a key set to itself,
        // which is stored as Default.
        EXPECT_EQ(workingRecord(0, c.key).kind(), c.type) << what;
    }
    // Earlier changes stay as they were; a G key keeps its label.
    EXPECT_EQ(memoryOf(sim).entry(0, positionOf(0x30)), (E{2, 1, 0x40}));
    // Setting G1 to a key kept the record's aux as the G key label rather than clearing it.
    EXPECT_EQ(workingRecord(0, G1).aux, model::GKeyLabel(model::kGKeyRecord));

    // Another profile than the active one; --no-apply stores without writing.
    auto r = ctl(sim, {"key", "--profile", "3", "A", "set", "C"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The active profile is not touched by this; only profile index 2 holds the new entry.
    EXPECT_EQ(memoryOf(sim).entry(2, positionOf(0x1E)), (E{2, 2, 0x06}));
    // --no-apply stores the change in the working profile only.
    r = ctl(sim, {"key", "S", "set", "disable", "--no-apply"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The keyboard still holds the factory entry for S, while the next line shows the working
    // profile already holds the disabled record.
    EXPECT_EQ(memoryOf(sim).entry(0, positionOf(0x1F)), defaultEntry(0x1F));
    EXPECT_EQ(workingRecord(0, 0x1F).kind(), model::AssignmentType::Disabled);

    // The listing uses the tooltips' words.
    r = ctl(sim, {"key", "B"});
    // The padding and the arrow are compared exactly, so any change to the column width breaks
    // this line.
    EXPECT_EQ(r.out, "B              B → Key (Right Alt)\n");
    // G1 was set to Z by the cases above, which the JSON reports as type key with target Z.
    r = ctl(sim, {"key", "--json", "G1"});
    EXPECT_EQ(r.out,
              "{\"key\":\"G1\",\"name\":\"G1\",\"text\":\"G1 → Key "
              "(Z)\",\"type\":\"key\",\"target\":\"Z\"}\n");
    // With no key named, every key is listed.
    r = ctl(sim, {"key"});
    // Counts newline-ended lines: 106 + 9 = 115 for the listing as a whole.
    EXPECT_EQ(linesIn(r.out), 106u + 9u);
}

// Creates a macro from mixed action notation, binds it to G1 with a play count, reads it back from
// the keyboard, then removes it.
TEST_F(KeyMacroCli, a_macro_from_text_on_G1_and_its_removal) {
    SimProcess sim;
    // The keys text mixes arrow marks, +/- marks and comma separators; each number is the delay
    // after the action before it.
    auto r = ctl(sim, {"macro", "add", "hello", "--keys", "A\u2193 30 A\u2191 50 +B,30,-B",
                       "--cycles", "2"});
    // The macro exists only after this succeeds; the key set below refers to it by name.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // --repeat 3 overrides the --cycles 2 given when the macro was added, as the next checks show.
    r = ctl(sim, {"key", "G1", "set", "macro", "hello", "--repeat", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // Kept as a variable because the removal below reuses it for a second dump.
    KeyboardMemory memory = memoryOf(sim);
    const model::MacroList macros = memory.macros();
    // Exactly one macro, so index 0 is the one just added.
    ASSERT_EQ(macros.size(), 1u);
    EXPECT_EQ(std::u16string(macros[0].nameView()), u"hello");
    EXPECT_EQ(macros[0].cycles, 3) << "--repeat sets the macro's cycles";
    // The four parsed actions: A down with 30, A up with 50, B down with 30, and B up with no
    // delay after it since nothing follows.
    const std::vector<model::MacroAction> want = {{30, 0x1E, model::kPress},
                                                  {50, 0x1E, model::kRelease},
                                                  {30, 0x30, model::kPress},
                                                  {0, 0x30, model::kRelease}};
    // Only the used actions are compared, so unused slots in the record do not matter.
    EXPECT_EQ(std::vector<model::MacroAction>(macros[0].usedActions().begin(),
                                              macros[0].usedActions().end()),
              want);
    // The matrix entry a key gets when it plays a macro, as the repeat test below expects it too.
    EXPECT_EQ(memory.entry(0, positionOf(G1)), (model::MatrixEntry{5, 1, 0}));
    // The working profile keeps the play count in the G1 record's aux word.
    EXPECT_EQ(workingRecord(0, G1).aux, 3) << "the play count";

    // Macros are shown by their number here; the number 1 is the first and only macro.
    r = ctl(sim, {"macro", "show", "1"});
    // The show output normalises the notation: arrows and commas become +/- words separated by
    // spaces.
    EXPECT_EQ(r.out, "id:       1\nname:     hello\ncycles:   3\nactions:  +A 30 -A 50 +B 30 -B\n");

    // Keys play it: deleting asks first, and No (no --yes) keeps everything.
    r = ctl(sim, {"macro", "rm", "hello"});
    EXPECT_EQ(r.exitCode, 1);
    // The refusal kept the macro on the keyboard.
    EXPECT_EQ(memoryOf(sim).macros().size(), 1u);
    // --yes before the command word also counts, as it does after it in other tests.
    r = ctl(sim, {"--yes", "macro", "rm", "hello"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    memory = memoryOf(sim);
    EXPECT_TRUE(memory.macros().empty());
    // Removing a macro a key plays also sets that key back to its factory entry.
    EXPECT_EQ(memory.entry(0, positionOf(G1)), defaultEntry(G1));
    // The working profile agrees: the record is Default, not a dangling macro reference.
    EXPECT_EQ(workingRecord(0, G1).kind(), model::AssignmentType::Default);
}

// A keyboard with a 128-byte macro area shows both outcomes: a macro that fits only without names,
// and one that does not fit at all.
TEST_F(KeyMacroCli, capacity_messages_of_apply) {
    // The simulator takes the macro area size in 128-byte units, so one unit means 128 bytes.
    SimProcess sim({"--macro-units", "1"});  // a macro area of 128 bytes
    // Twenty actions, each taking four bytes: 80 bytes.
    const std::string twenty = "+A -A +A -A +A -A +A -A +A -A +A -A +A -A +A -A +A -A +A -A";
    // 16 + 2 + 4 + 80 = 102 bytes fit, with the 21-character name (42 bytes) they do not.
    auto r = ctl(sim, {"macro", "add", "a-rather-long-name-21", "--keys", twenty});
    // Fitting without names is still success, exit 0, with only a warning line on stderr.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The warning text comes from the language table, so the test stays valid in whatever language
    // the build uses.
    EXPECT_EQ(r.err, "halvex-t44ctl: macro: " + base::LangText("EXTRA_PROFILE_SPACE_TIGHT") + "\n");
    // The capacity must be passed here; the default would cut the macro area at the wrong offset.
    KeyboardMemory memory = memoryOf(sim, 128);
    ASSERT_EQ(memory.macros().size(), 1u);
    // Byte 6 of the macro area is checked to be 0 to show the names were left out.
    EXPECT_EQ(memory.macroArea()[6], 0) << "written without names";

    // A second one does not fit at all: it is refused and the keyboard keeps what it had.
    r = ctl(sim, {"macro", "add", "more", "--keys", "+B -B +B -B +B -B +B -B +B -B"});  // 148 bytes
    // A refusal here is exit 1, not the usage error exit 2.
    EXPECT_EQ(r.exitCode, 1);
    // The line carries the sizes and the advice, ending in a single newline.
    EXPECT_EQ(r.err, "halvex-t44ctl: macro: " + base::LangText("EXTRA_MACRO_TOO_LONG") +
                         " The macros need 148 bytes even without their names and the keyboard "
                         "holds 128; nothing was changed. Make room with 'halvex-t44ctl macro rm "
                         "NAME', or use fewer actions\n");
    // Byte for byte the macro area of the first macro: nothing was written for the refused one.
    EXPECT_EQ(memoryOf(sim, 128).macroArea(), memory.macroArea());
}

// Every malformed request is one error line, with the exit code listed for it, and neither the
// working profile nor the keyboard changes.
TEST_F(KeyMacroCli, bad_input_is_one_line_and_changes_nothing) {
    SimProcess sim;
    // A working profile with 100 macros, imported from its JSON form.
    model::ProfileImage image = emptyProfileImage();
    for (uint16_t i = 1; i <= 100; ++i) {
        model::MacroRecord m;
        // Names are "m", then i % 10, then i / 10: 1 gives "m10", 10 gives "m01", and 100 gives
        // "m0" followed by ':' since '0' + 10 is ':'; all 100 differ.
        m.setName(u"m" + std::u16string(1, char16_t('0' + i % 10)) +
                  std::u16string(1, char16_t('0' + i / 10)));
        m.id = i;
        m.actionCount = 1;
        // Each macro has one action, enough to keep the import small.
        m.actions[0] = {10, 0x1E, model::kPress};
        image.macros.push_back(m);
    }
    writeFile(files / "full.fwc", storage::encodeProfileFile(image));
    // The binary form is imported first so the export below has content to turn into JSON.
    auto r = ctl(sim, {"import", files / "full.fwc"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = ctl(sim, {"export", "--format", "json", files / "full.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Importing the JSON it exported must succeed before the edited copies below mean anything.
    r = ctl(sim, {"import", files / "full.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The exported JSON as text, edited below by plain search and replace.
    std::string json;
    {
        const Bytes text = readFile(files / "full.json");
        json.assign(text.begin(), text.end());
    }
    // Writes an edited copy under the scratch folder and hands back what import and validate take
    // as the file.
    auto jsonWith = [&](const std::string &name, const std::string &from, const std::string &to) {
        return writeEdited(files / name, json, from, to);
    };
    // The replacement only works if the export spells the field exactly as quoted here; the
    // formatting of the export is part of what this relies on.
    const std::string missing = jsonWith("missing.json", "\"device\"", "\"devize\"");
    const std::string wrongType =
        jsonWith("type.json", "\"gKeyLabels\": true", "\"gKeyLabels\": \"yes\"");
    // The same key under two spellings, upper and lower case, which import and validate must both
    // refuse.
    const std::string twice =
        jsonWith("twice.json", "\"keys\": {}",
                 "\"keys\": {\"A\": {\"type\": \"disabled\"}, \"a\": {\"type\": \"disabled\"}}");

    // The args, the exit code expected and a substring of the one error line.
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char *says;
    } cases[] = {
        {{"key", "Nokey", "set", "A"}, 2, "'Nokey' is not a key of the keyboard"},
        {{"key", "Mute", "set", "A"}, 2, "'Mute' is not a key of the keyboard"},
        {{"key", "A", "set", "Nokey"}, 2, "no key is named 'Nokey'"},
        {{"key", "A", "set", "media", "Loud"}, 2, "no multimedia key is named 'Loud'"},
        {{"key", "A", "set", "function", "Fly"}, 2, "no keyboard function is named 'Fly'"},
        {{"key", "A", "set", "macro", "nomacro"}, 2, "no macro is named 'nomacro'"},
        {{"key", "A", "set", "mouse", "side"}, 2, "unknown mouse action 'side'"},
        {{"key", "A", "set", "B", "--repeat", "2"}, 2, "--repeat goes with 'set macro'"},
        {{"macro", "add", "x", "--keys", "+A 30 *B"}, 2, "'*B' is neither an action"},
        {{"macro", "add", "x", "--keys", "+A 40001"}, 2, "'40001' is longer than 40000 ms"},
        {{"macro", "add", "x", "--keys", "+A 10"}, 1, "You can create at most 100 macros."},
        {{"macro", "rm", "nomacro"}, 2, "no macro is named 'nomacro'"},
        {{"import", missing}, 1, "the field \"device\" is missing"},
        {{"import", wrongType}, 1, "profiles[0].gKeyLabels: expected true or false"},
        {{"import", twice}, 1, "the key is named twice"},
        {{"validate", twice}, 1, "the key is named twice"},
    };
    // Both snapshots are taken once, after the import above, and each case must leave both byte
    // for byte as they are.
    const Bytes working = readFile(storage::WorkingProfilePath());
    const Bytes keyboard = memoryOf(sim).state;
    for (const Case &c : cases) {
        std::string what;
        for (const std::string &a : c.args) what += a + " ";
        // r is reused from the imports above; each case replaces it.
        r = ctl(sim, c.args);
        EXPECT_EQ(r.exitCode, c.exit) << what << ": " << r.err;
        EXPECT_EQ(linesIn(r.err), 1u) << what << ": " << r.err;
        // rfind with position 0 checks the prefix only.
        EXPECT_EQ(r.err.rfind("halvex-t44ctl: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(readFile(storage::WorkingProfilePath()), working) << what;
        // A dump after each case, so the first case that changes the keyboard is the one named.
        EXPECT_EQ(memoryOf(sim).state, keyboard) << what;
    }
}

// After a factory-fresh keyboard took the old one's place, the working profile still holds
// the old keys and macros: the listings show them marked as not on the keyboard, with what
// the keyboard holds, and change nothing.
TEST_F(KeyMacroCli, listings_mark_what_the_keyboard_does_not_hold) {
    {
        // The old keyboard lives only in this scope; the working profile it leaves behind on disk
        // outlives it.
        SimProcess old;
        // The macro and the G1 assignment are written to the old keyboard and stored in the
        // working profile.
        ASSERT_EQ(ctl(old, {"macro", "add", "Build", "--keys", "+A -A"}).exitCode, 0);
        ASSERT_EQ(ctl(old, {"key", "G1", "set", "macro", "Build"}).exitCode, 0);
    }
    // A factory-fresh keyboard, which holds neither the macro nor the G1 assignment.
    SimProcess fresh;
    const Bytes working = readFile(storage::WorkingProfilePath());
    const Bytes keyboard = memoryOf(fresh).state;
    // The args, a substring of stdout, and a substring of the one stderr note; a null note means
    // stderr must be empty.
    const struct {
        std::vector<std::string> args;
        const char *out, *note;
    } cases[] = {
        {{"key", "G1"},
         "G1             G1 \u2192 Macro (Build)   (not on the keyboard, which holds: G1)\n",
         "differs from the keyboard in 1 key (marked)"},
        {{"key", "--json", "G1"}, "\"keyboardText\":\"G1\"", "in 1 key"},
        {{"macro", "list"},
         "  1  Build  (2 actions, 1 cycle)   (not on the keyboard)\n",
         "in 1 macro"},
        {{"macro", "list", "--json"}, "\"onKeyboard\":false", "in 1 macro"},
        {{"macro", "show", "Build"}, "name:     Build\n", "the keyboard does not hold this macro"},
        {{"key", "A"}, "A              A\n", nullptr},  // the same on both: nothing to say
    };
    for (const auto &c : cases) {
        // The trace names the case in every failure below, since the checks carry no message of
        // their own.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        auto r = ctl(fresh, c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        // Every note also names 'halvex-t44ctl apply' as the way to write the differences.
        if (c.note) {
            EXPECT_EQ(linesIn(r.err), 1u) << r.err;
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("'halvex-t44ctl apply' writes"), std::string::npos) << r.err;
        } else {
            // Key A matches on both sides, so no note at all is printed.
            EXPECT_EQ(r.err, "");
        }
        // Listings change nothing: the working profile and the keyboard stay as they were before
        // the first case.
        EXPECT_EQ(readFile(storage::WorkingProfilePath()), working);
        EXPECT_EQ(memoryOf(fresh).state, keyboard);
    }
}

// --no-apply stores in the working profile without the keyboard, for keys as for macros;
// without a keyboard a key's profile must be named. Listings without a keyboard say they
// show the working profile.
TEST_F(KeyMacroCli, no_apply_needs_no_keyboard) {
    // Runs its cases with the keyboard unplugged after one call has made the working profile.
    SimProcess sim;
    // Any listing reads the keyboard into the working profile, which must exist before unplugging.
    ASSERT_EQ(ctl(sim, {"key", "G2"}).exitCode, 0);  // the working profile from the keyboard
    const Bytes keyboard = memoryOf(sim).state;
    // From here on no keyboard is found until "plug" below.
    ASSERT_TRUE(sim.ctl("unplug"));
    const struct {
        std::vector<std::string> args;
        int exit;
        const char *says;  // on stderr; nullptr: nothing
    } cases[] = {
        {{"key", "--profile", "1", "A", "set", "B", "--no-apply"}, 0, nullptr},
        {{"macro", "add", "x", "--keys", "+A -A", "--no-apply"}, 0, nullptr},
        {{"key", "A", "set", "C", "--no-apply"}, 2, "name it with --profile 1, 2 or 3"},
        {{"key", "--profile", "1", "A"}, 0, "no keyboard found, so this is the working profile"},
        {{"macro", "list"}, 0, "no keyboard found, so this is the working profile"},
    };
    for (const auto &c : cases) {
        std::string what;
        for (const std::string &a : c.args) what += a + " ";
        // Taken per case because the successful cases are expected to change the working profile.
        const Bytes before = readFile(storage::WorkingProfilePath());
        auto r = ctl(sim, c.args);
        EXPECT_EQ(r.exitCode, c.exit) << what << r.err;
        if (c.says) {
            EXPECT_EQ(linesIn(r.err), 1u) << what << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << what << r.err;
        } else {
            EXPECT_EQ(r.err, "") << what;
        }
        // Only failing cases must leave the working profile as it was.
        if (c.exit != 0) EXPECT_EQ(readFile(storage::WorkingProfilePath()), before) << what;
    }
    // The first case stored A as a Key record in profile 1, index 0 here.
    EXPECT_EQ(workingRecord(0, 0x1E).kind(), model::AssignmentType::Key);
    ASSERT_TRUE(sim.ctl("plug"));
    // Compared against the dump taken before unplugging: none of the cases reached the keyboard.
    EXPECT_EQ(memoryOf(sim).state, keyboard) << "--no-apply wrote nothing";
}

// A keyboard dump in JSON validates, imports and exports back to the same binary file, and its
// JSON differs from the export only by the lighting.
TEST_F(KeyMacroCli, json_dump_validates_imports_and_exports_the_same_bytes) {
    SimProcess sim;
    ASSERT_EQ(ctl(sim, {"macro", "add", "m", "--keys", "+LeftShift +A 20 -A -LeftShift"}).exitCode,
              0);
    ASSERT_EQ(ctl(sim, {"key", "G2", "set", "macro", "m"}).exitCode, 0);
    // dump reads from the keyboard; export below writes from the working profile.
    auto r = ctl(sim, {"dump", "--format", "json", files / "kb.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = ctl(sim, {"validate", "--json", files / "kb.json"});
    EXPECT_EQ(r.out, "{\"valid\":true,\"macros\":1}\n");
    // The binary dump taken before the import, to compare with the export afterwards.
    r = ctl(sim, {"dump", files / "kb.fwc"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = ctl(sim, {"import", files / "kb.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = ctl(sim, {"export", files / "out.fwc"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Importing the JSON dump must give a working profile whose binary export matches the
    // keyboard's binary dump.
    EXPECT_EQ(readFile(files / "out.fwc"), readFile(files / "kb.fwc"));
    r = ctl(sim, {"export", "--format", "json", files / "out.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The dump also shows each profile's lighting, as `light --json` does; otherwise the
    // two texts are the same.
    auto parsed = [&](const std::string &name) {
        const Bytes text = readFile(files / name);
        return storage::Json::parse(text.begin(), text.end());
    };
    storage::Json dumped = parsed("kb.json");
    // Profile 2 on the command line is index 1 in the profiles array.
    r = ctl(sim, {"light", "--profile", "2", "--json"});
    EXPECT_EQ(dumped["profiles"][1]["lighting"], storage::Json::parse(r.out));
    // With lighting removed from every profile the dump must equal the export as a whole.
    for (auto &profile : dumped["profiles"]) profile.erase("lighting");
    EXPECT_EQ(parsed("out.json"), dumped);
}

namespace {

// Each repetition appends one four-byte UTF-8 sequence that, by the counts in these tests, takes
// two of a macro name's places.
std::string emoji(size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += "\xF0\x9F\x98\x80";
    return s;
}

// What went wrong in an error line: "halvex-t44ctl: COMMAND: what; see '…'\n" -> "what".
std::string afterCommand(const std::string &err) {
    // The second ": " after the first; for "halvex-t44ctl: key: no key is named 'X'; see 'help'\n"
    // it is the one after "key".
    const size_t second = err.find(": ", err.find(": ") + 2);
    // Without a second separator the whole error line is kept.
    std::string what = second == std::string::npos ? err : err.substr(second + 2);
    // Drops the "; see '…'" hint if there is one, so only the reason is compared.
    what = what.substr(0, what.find("; see '"));
    // Cuts at the first newline, so a multi-line error gives only its first line.
    return what.substr(0, what.find('\n'));
}

}  // namespace

// What the keyboard cannot hold is refused alike by the commands and by validate and import
// of the JSON form, in the same words; what it takes arrives as given.
TEST_F(KeyMacroCli, json_refuses_what_key_set_and_macro_add_refuse_in_the_same_words) {
    // Each JSON file carries one value the keyboard cannot hold; the same value through the
    // command line gives the words that validate and import must repeat after the field's path.
    SimProcess sim;
    ASSERT_EQ(ctl(sim, {"macro", "add", "build", "--keys", "+A 30 -A"}).exitCode, 0);
    // G9 is bound to the macro so the export holds the G9 block that g9 below matches.
    ASSERT_EQ(ctl(sim, {"key", "G9", "set", "macro", "build"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"export", "--format", "json", files / "good.json"}).exitCode, 0);
    std::string json;
    {
        const Bytes text = readFile(files / "good.json");
        json.assign(text.begin(), text.end());
    }
    auto jsonWith = [&](const std::string &name, const std::string &from, const std::string &to) {
        return writeEdited(files / name, json, from, to);
    };
    // The exact text of the G9 entry in the export, with its indentation; the replacements in the
    // cases only happen if this matches.
    const std::string g9 = "\"G9\": {\n          \"type\": \"macro\",\n          \"macro\": 1";
    struct Case {
        std::string file;
        // The path of the field as the JSON errors print it.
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
    const Bytes working = readFile(storage::WorkingProfilePath());
    const Bytes keyboard = memoryOf(sim).state;
    for (const Case &c : cases) {
        // The direct command's error supplies the expected words, so the test holds whatever words
        // it uses.
        const RunResult direct = ctl(sim, c.command);
        EXPECT_NE(direct.exitCode, 0) << c.place;
        const std::string words = afterCommand(direct.err);
        // An empty result would make the find below match anything, so it stops the case.
        ASSERT_FALSE(words.empty()) << c.place;
        for (const char *verb : {"validate", "import"}) {
            const RunResult r = ctl(sim, {verb, c.file});
            // Validate and import both refuse with exit 1, even where the direct command gave 2.
            EXPECT_EQ(r.exitCode, 1) << verb << " " << c.place << ": " << r.err;
            EXPECT_NE(r.err.find(c.place + ": " + words), std::string::npos)
                << verb << ": " << r.err << "expected: " << c.place << ": " << words;
            // One line each, as for the other errors.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_EQ(readFile(storage::WorkingProfilePath()), working) << c.place;
        // Neither the refused imports nor the refused commands reached the keyboard.
        EXPECT_EQ(memoryOf(sim).state, keyboard) << c.place;
    }
    // The file they were made from is taken, and the keyboard holds it as it was.
    const RunResult r = ctl(sim, {"import", files / "good.json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A name is measured in places, one per 'a' and two per sequence from emoji(): 249 fit, 250 do
// not.
TEST_F(KeyMacroCli, macro_names_count_places_as_the_keyboard_keeps_them) {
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
        // Counted before each case, since the kept names accumulate on the keyboard.
        const size_t before = memoryOf(sim).macros().size();
        const RunResult r = ctl(sim, {"macro", "add", c.name, "--keys", "+A -A"});
        if (!c.kept) {
            EXPECT_EQ(r.exitCode, 2) << r.err;
            EXPECT_NE(r.err.find("a macro name has 249 places and this one takes"),
                      std::string::npos)
                << r.err;
            // The refusal speaks of places only, never of characters.
            EXPECT_EQ(r.err.find("characters"), std::string::npos) << r.err;
            EXPECT_EQ(memoryOf(sim).macros().size(), before);
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const model::MacroList macros = memoryOf(sim).macros();
        ASSERT_EQ(macros.size(), before + 1);
        // The name read back from the keyboard is the one given, byte for byte once converted to
        // UTF-8.
        EXPECT_EQ(model::utf16ToUtf8(macros.back().nameView()), c.name);
    }
}

// A delay the keyboard cannot hold as given is shown as what it plays: 77 becomes 70.
TEST_F(KeyMacroCli, macro_show_gives_the_delays_the_keyboard_plays) {
    SimProcess sim;
    // A working profile from an older recording, with pauses the keyboard does not hold.
    model::ProfileImage image = emptyProfileImage();
    model::MacroRecord m;
    m.setName(u"old");
    m.id = 1;
    m.actionCount = 2;
    // 77 is not a delay the keyboard holds; the import stores it anyway, as a file from before the
    // limits would.
    m.actions[0] = {77, 0x1E, model::kPress};
    m.actions[1] = {0, 0x1E, model::kRelease};
    image.macros.push_back(m);
    writeFile(files / "old.fwc", storage::encodeProfileFile(image));
    // Importing writes the profile to the keyboard, which is what the checks below read.
    ASSERT_EQ(ctl(sim, {"import", files / "old.fwc"}).exitCode, 0);

    const RunResult r = ctl(sim, {"macro", "show", "old"});
    EXPECT_NE(r.out.find("actions:  +A 70 -A\n"), std::string::npos) << r.out;
    const model::MacroList held = memoryOf(sim).macros();
    ASSERT_EQ(held.size(), 1u);
    // The keyboard holds 70, the same number macro show prints.
    EXPECT_EQ(held[0].actions[0].delay, 70u);
}

// The keyboard plays a macro its own cycles times: --repeat on a key sets them, as the
// editor's loop count does. A G key's label in the record's aux word is never shown as a
// count; files that carry one there still read, and what is exported reads back the same.
TEST_F(KeyMacroCli, repeat_sets_the_macros_cycles_and_json_shows_no_label_as_a_count) {
    SimProcess sim;
    ASSERT_EQ(ctl(sim, {"macro", "add", "build", "--keys", "+A 30 -A"}).exitCode, 0);
    auto parsed = [&](const std::string &name) {
        const Bytes text = readFile(files / name);
        return storage::Json::parse(text.begin(), text.end());
    };
    // Three counts in turn on the same key, each one replacing the last.
    for (int n : {2, 5, 9}) {
        SCOPED_TRACE(n);
        auto r = ctl(sim, {"key", "G1", "set", "macro", "build", "--repeat", std::to_string(n)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const KeyboardMemory memory = memoryOf(sim);
        ASSERT_EQ(memory.macros().size(), 1u);
        // The count lands in the macro's own cycles on the keyboard.
        EXPECT_EQ(memory.macros()[0].cycles, n) << "the keyboard plays it n times";
        // The matrix entry is the same for every count.
        EXPECT_EQ(memory.entry(0, positionOf(G1)), (model::MatrixEntry{5, 1, 0}));
        model::ProfileImage working;
        ASSERT_TRUE(storage::LoadProfileFile(storage::WorkingProfilePath(), working));
        EXPECT_EQ(working.macros[0].cycles, n);
        // The working profile also keeps the count in the G1 record's aux word.
        EXPECT_EQ(workingRecord(0, G1).aux, n);

        // --force is needed because kb.json already exists from the previous round.
        ASSERT_EQ(ctl(sim, {"dump", "--force", "--format", "json", files / "kb.json"}).exitCode, 0);
        const storage::Json kb = parsed("kb.json");
        EXPECT_EQ(kb["macros"][0]["cycles"], n);
        const storage::Json &g1 = kb["profiles"][0]["keys"]["G1"];
        EXPECT_EQ(g1["type"], "macro") << g1;
        // The keyboard's dump has neither repeat nor aux for G1.
        EXPECT_FALSE(g1.contains("repeat")) << "the keyboard holds no per-key count: " << g1;
        EXPECT_FALSE(g1.contains("aux")) << g1;

        ASSERT_EQ(ctl(sim, {"export", "--force", "--format", "json", files / "out.json"}).exitCode,
                  0);
        // The working profile's export does show the count as repeat.
        EXPECT_EQ(parsed("out.json")["profiles"][0]["keys"]["G1"]["repeat"], n);
    }

    // A file written when the label stood as "repeat" still validates and imports; its
    // export shows no count and comes back byte for byte.
    storage::Json old = parsed("kb.json");
    // The label value is put where a count would go, as older files did.
    old["profiles"][0]["keys"]["G1"]["repeat"] = model::GKeyLabel(model::kGKeyRecord);
    const std::string oldText = old.dump(2);
    writeFile(files / "old.json", Bytes(oldText.begin(), oldText.end()));
    EXPECT_EQ(ctl(sim, {"validate", files / "old.json"}).exitCode, 0);
    auto r = ctl(sim, {"import", files / "old.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Such a file imports the label into aux.
    EXPECT_EQ(workingRecord(0, G1).aux, model::GKeyLabel(model::kGKeyRecord));
    ASSERT_EQ(ctl(sim, {"export", "--force", "--format", "json", files / "out.json"}).exitCode, 0);
    // The label is never shown as repeat, unlike a real count above.
    EXPECT_FALSE(parsed("out.json")["profiles"][0]["keys"]["G1"].contains("repeat"));
    // first.fwc is the binary export with the label in aux; importing the JSON export must give
    // the same bytes back.
    ASSERT_EQ(ctl(sim, {"export", files / "first.fwc"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"import", files / "out.json"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"export", files / "second.fwc"}).exitCode, 0);
    EXPECT_EQ(readFile(files / "second.fwc"), readFile(files / "first.fwc"));
}

// Filling the macro memory with macros of 2000 actions: a change that cannot fit even
// without the names is refused before it is stored, in one line with the sizes, and the
// advice it gives (remove a macro) makes room.
TEST_F(KeyMacroCli, a_macro_change_that_cannot_fit_is_refused_before_it_is_stored) {
    // Three full macros fit with their names; the fourth fits only without names; a fifth does not
    // fit at all.
    SimProcess sim;  // 255 units of 128 bytes: 32640 bytes
    std::string full;  // 2000 actions: 4 + 8000 bytes each
    // 1000 pairs of +A -A: 2000 actions, 4 bytes each plus 4, 8004 bytes per macro.
    for (int i = 0; i < 1000; ++i) full += "+A -A ";
    // 100 characters of one letter, a different letter per i, 200 bytes of name.
    auto name = [](int i) { return std::string(100, char('a' + i)); };  // 200 bytes each
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(ctl(sim, {"macro", "add", name(i), "--keys", full}).exitCode, 0) << i;
    // Four: 16 + 8 + 4 x 8004 = 32040 bytes fit, with 800 bytes of names they do not.
    auto r = ctl(sim, {"macro", "add", name(3), "--keys", full});
    // The fourth: 32040 bytes fit but 32840 with names do not, so it is written without names with
    // exit 0 and a warning.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "halvex-t44ctl: macro: " + base::LangText("EXTRA_PROFILE_SPACE_TIGHT") + "\n");
    EXPECT_EQ(memoryOf(sim).macros().size(), 4u);

    // The same line for every command that meets the overflow, differing only in the command word.
    auto refused = [](const std::string &command) {
        return "halvex-t44ctl: " + command + ": " + base::LangText("EXTRA_MACRO_TOO_LONG") +
               " The macros need 40046 bytes even without their names and the keyboard holds "
               "32640; nothing was changed. Make room with 'halvex-t44ctl macro rm NAME', or "
               "use fewer actions\n";
    };
    const Bytes working = readFile(storage::WorkingProfilePath());
    const Bytes keyboard = memoryOf(sim).state;
    // A fifth: 16 + 10 + 5 x 8004 = 40046 bytes.
    r = ctl(sim, {"macro", "add", "fifth", "--keys", full});
    // Exit 1 and no change to either the working profile or the keyboard.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, refused("macro"));
    EXPECT_EQ(readFile(storage::WorkingProfilePath()), working);
    EXPECT_EQ(memoryOf(sim).state, keyboard);

    // Later changes are stored and written as usual.
    r = ctl(sim, {"key", "A", "set", "B"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(memoryOf(sim).entry(0, positionOf(0x1E)), (model::MatrixEntry{2, 2, 0x05}));
    EXPECT_EQ(workingRecord(0, 0x1E).kind(), model::AssignmentType::Key);

    // Stored without the keyboard (--no-apply), the fifth stops apply and every later
    // change, with the same line; removing a macro, as it advises, makes room again.
    ASSERT_EQ(ctl(sim, {"macro", "add", "fifth", "--keys", full, "--no-apply"}).exitCode, 0);
    // From here on the working profile holds five macros and must stay so while writing is
    // refused.
    const Bytes stuck = readFile(storage::WorkingProfilePath());
    const Bytes before = memoryOf(sim).state;
    // Both apply and a later key change meet the same overflow and refuse with the same sizes.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"apply"}, {"key", "A", "set", "C"}}) {
        r = ctl(sim, args);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_EQ(r.err, refused(args[0]));
        EXPECT_EQ(readFile(storage::WorkingProfilePath()), stuck) << args[0];
        EXPECT_EQ(memoryOf(sim).state, before) << args[0];
    }
    // Removing name(0) leaves four macros again, 32040 bytes, which the keyboard takes without
    // names.
    r = ctl(sim, {"--yes", "macro", "rm", name(0)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const KeyboardMemory memory = memoryOf(sim);
    // Three of the original four remain plus the fifth.
    ASSERT_EQ(memory.macros().size(), 4u);
    EXPECT_EQ(memory.macroArea()[6], 0) << "written without names";
    // The fifth, now last, arrived with all 2000 actions.
    EXPECT_EQ(memory.macros()[3].usedActions().size(), 2000u);
}

// The exact text of a macro listing and of a disabled key, down to spacing.
TEST_F(KeyMacroCli, listings_read_as_words) {
    SimProcess sim;
    ASSERT_EQ(ctl(sim, {"macro", "add", "one", "--keys", "+A,-A", "--cycles", "1"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"macro", "add", "two", "--keys", "+B,-B", "--cycles", "2"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"key", "Insert", "set", "disable"}).exitCode, 0);
    const struct {
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        {{"macro", "list"}, "  1  one  (2 actions, 1 cycle)\n  2  two  (2 actions, 2 cycles)\n"},
        // A disabled key says what it does after the arrow.
        {{"key", "Insert"}, "Insert         Insert → disabled\n"},
    };
    for (const auto &c : cases) {
        auto r = ctl(sim, c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
}

// Two programs, one keyboard: each one's changes stay, the same key changed by both is
// refused (exit 7) until --force, and a writer waits for the other (exit 6 when too long).

TEST_F(KeyMacroCli, another_programs_changes_stay_and_a_key_both_changed_needs_force) {
    // Two profile folders on one keyboard: changes made by each survive the other's writes, while
    // the same key changed by both is refused until --force.
    SimProcess sim;
    // The other program's profile folder, inside the scratch folder.
    const std::string other = files / "other";
    // Expected matrix entries for C set to D, and for A set to E and to F.
    const model::MatrixEntry D{2, 2, 0x07}, E{2, 2, 0x08}, F{2, 2, 0x09};
    constexpr model::KeyCode G5 = 0x204, A = 0x1E, C = 0x2E;
    // Stored in this program's working profile only; the other program writes before this one
    // applies.
    auto r = ctl(sim, {"key", "C", "set", "D", "--no-apply"});  // not written yet
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(ctlElsewhere(sim, other, {"macro", "add", "keepme", "--keys", "+K 20 -K"}).exitCode,
              0);
    // Both are written to the keyboard by the other program at once.
    ASSERT_EQ(ctlElsewhere(sim, other, {"key", "G5", "set", "macro", "keepme"}).exitCode, 0);

    // Writing this program's stored change must not undo the other's macro and G5.
    r = ctl(sim, {"apply"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    KeyboardMemory memory = memoryOf(sim);
    EXPECT_EQ(memory.entry(0, positionOf(C)), D) << "this program's change";
    ASSERT_EQ(memory.macros().size(), 1u) << "the other's macro";
    EXPECT_EQ(std::u16string(memory.macros()[0].nameView()), u"keepme");
    // G5 plays a macro, as the other program set it.
    EXPECT_EQ(memory.entry(0, positionOf(G5)), (model::MatrixEntry{5, 1, 0}));

    // Both change A: nothing is written, the line names the key.
    ASSERT_EQ(ctlElsewhere(sim, other, {"key", "A", "set", "E"}).exitCode, 0);
    // This program stores A as F without writing, so both sides now differ on A.
    ASSERT_EQ(ctl(sim, {"key", "A", "set", "F", "--no-apply"}).exitCode, 0);
    // The request log length before apply, so only apply's own frames are inspected.
    const size_t before = sim.requests().size();
    r = ctl(sim, {"apply"});
    // Exit 7 when the same key was changed by another program.
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.err,
              "halvex-t44ctl: apply: another program changed A (profile 1) too; nothing was "
              "written. --force writes this command's change over it\n");
    // No batch was sent at all, not even a partial one.
    EXPECT_TRUE(batchesIn(sim.requests(), before).empty());
    // The keyboard still holds the other program's E.
    EXPECT_EQ(memoryOf(sim).entry(0, positionOf(A)), E);

    // --force writes this program's change over the other's.
    r = ctl(sim, {"apply", "--force"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    memory = memoryOf(sim);
    EXPECT_EQ(memory.entry(0, positionOf(A)), F);
    // The forced write changes only A; C, G5 and the macro stay.
    EXPECT_EQ(memory.entry(0, positionOf(C)), D);
    EXPECT_EQ(memory.entry(0, positionOf(G5)), (model::MatrixEntry{5, 1, 0}));
    EXPECT_EQ(memory.macros().size(), 1u);
}

// Holds the keyboard's lock from the test itself, so ctl waits, gives up with exit 6 and sends no
// write.
TEST_F(KeyMacroCli, a_writer_waits_for_another_and_gives_up_with_exit_6_sending_nothing) {
    SimProcess sim;
    // An ordinary run first; the lock file has to exist before it is opened below.
    ASSERT_EQ(ctl(sim, {"key", "A", "set", "B"}).exitCode, 0);
    // The lock's name is the keyboard's device path with every '/' replaced by '_'.
    std::string name = sim.dir() + "/dev/hidraw0";
    for (char &c : name)
        if (c == '/') c = '_';
    const char *run = std::getenv("XDG_RUNTIME_DIR");
    // In the runtime folder, or under /tmp with the user id when XDG_RUNTIME_DIR is unset.
    const std::string lock =
        (run ? std::string(run) : "/tmp/halvex-t44-" + std::to_string(::getuid())) +
        "/halvex-t44/" + name + ".lock";
    // No O_CREAT, so the file must already exist; the ASSERT stops the test when it does not.
    const int held = ::open(lock.c_str(), O_RDWR);
    ASSERT_GE(held, 0) << lock;
    // An exclusive lock that stays held for the whole ctl run below.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const KeyboardMemory before = memoryOf(sim);
    const size_t frames = sim.requests().size();
    // The lock is released only after this call returns, so the command can never get it.
    const auto r = ctl(sim, {"key", "A", "set", "C"});
    ::close(held);
    // Exit 6 for giving up on the lock.
    EXPECT_EQ(r.exitCode, 6);
    // Two lines: one when it starts waiting and one when it gives up.
    EXPECT_EQ(r.err,
              "halvex-t44ctl: key: waiting for another program that is writing to the keyboard\n"
              "halvex-t44ctl: key: another program kept writing to the keyboard; nothing was "
              "written, try again\n");
    // No batch after the lock was taken.
    EXPECT_TRUE(batchesIn(sim.requests(), frames).empty());
    EXPECT_EQ(memoryOf(sim).state, before.state);
}

// Two commands started at once with slow keyboard replies: the lock must keep their batches apart,
// and both changes must reach the keyboard.
TEST_F(KeyMacroCli, two_commands_started_together_write_two_whole_batches_and_both_changes) {
    SimProcess sim;
    // Made first so the two commands do not both create it at once.
    ASSERT_EQ(ctl(sim, {"macro", "list"}).exitCode, 0);  // the working profile exists
    // Each reply is slowed, so without the lock the two commands' frames would interleave.
    ASSERT_TRUE(sim.ctl("delay 2"));  // slow replies: the two would overlap without the lock
    const size_t before = sim.requests().size();
    // Both run on their own threads and start without waiting for each other.
    auto key = std::async(std::launch::async, [&] { return ctl(sim, {"key", "A", "set", "B"}); });
    auto macro = std::async(std::launch::async, [&] {
        return ctl(sim, {"macro", "add", "m", "--keys", "+A -A"});
    });
    // get() waits for both to finish.
    const RunResult k = key.get(), m = macro.get();
    ASSERT_EQ(k.exitCode, 0) << k.err;
    ASSERT_EQ(m.exitCode, 0) << m.err;
    // Back to normal speed so the checks below are fast.
    ASSERT_TRUE(sim.ctl("delay 0"));
    const std::vector<std::string> batches = batchesIn(sim.requests(), before);
    // Exactly two batches, one per command.
    ASSERT_EQ(batches.size(), 2u);
    // An empty string means no batch was cut or interleaved.
    EXPECT_EQ(brokenBatch(batches), "");
    const KeyboardMemory memory = memoryOf(sim);
    // The key change is on the keyboard.
    EXPECT_EQ(memory.entry(0, positionOf(0x1E)), (model::MatrixEntry{2, 2, 0x05}));
    // And so is the macro, so neither write lost the other's change.
    EXPECT_EQ(memory.macros().size(), 1u);
}
