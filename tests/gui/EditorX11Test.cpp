// The key editor end to end: halvex-t44 as a separate process on Xvfb with the virtual
// keyboard as another, acted on with xdotool as a user would (clicks on the main window
// and the editor, keys typed into it), and checked in the keyboard's own memory (its state
// file, written on request).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <sstream>

#include "AppProcess.h"
#include "X11DesktopFixture.h"
#include "XSession.h"
#include "base/Language.h"
#include "model/KeyMatrix.h"
#include "model/Macros.h"
#include "shell/SkinRect.h"
#include "storage/ProfileStore.h"
#include "support/Files.h"
#include "support/FrameText.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::test;
using namespace std::chrono_literals;

namespace {

const std::string kTitle = "^Halvex T44-ARC Keyboard$";

// Offsets of the state file: device information, default matrix, three matrices, three
// light blocks, three key colour areas, then the macro area.
constexpr size_t kMatrixOffset = 44 + 378;
constexpr size_t kMacroOffset = 44 + 378 + 3 * 378 + 3 * 42 + 3 * 512;

std::vector<uint8_t> keyboardMemory(SimProcess &sim) {
    const std::string path = sim.dir() + "/memory.state";
    if (!sim.ctl("dump " + path)) return {};
    return readFile(path);
}

std::vector<uint8_t> matrixOf(const std::vector<uint8_t> &memory, int profile) {
    const auto at =
        memory.begin() + static_cast<ptrdiff_t>(kMatrixOffset + 378 * static_cast<size_t>(profile));
    return std::vector<uint8_t>(at, at + 378);
}

model::MacroList macrosOf(const std::vector<uint8_t> &memory) {
    if (memory.size() <= kMacroOffset) return {};
    return model::decodeMacroArea(std::vector<uint8_t>(memory.begin() + kMacroOffset, memory.end()),
                                  u"M");
}

// The active profile's entry at the place `key` has in the keyboard's default matrix.
model::MatrixEntry activeEntryOf(const std::vector<uint8_t> &memory, model::KeyCode key) {
    const std::vector<uint8_t> matrix = matrixOf(memory, memory[10]);
    for (size_t p = 0; p < 126; ++p) {
        const uint8_t *d = memory.data() + 44 + 3 * p;
        if (model::KeyCodeOfEntry({d[0], d[1], d[2]}) == key)
            return {matrix[3 * p], matrix[3 * p + 1], matrix[3 * p + 2]};
    }
    ADD_FAILURE() << "key " << key << " has no place in the default matrix";
    return {};
}

class EditorX11 : public X11DesktopFixture {
protected:
    void SetUp() override {
        X11DesktopFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        editorSkin.load(std::string(T44_BINARY_DIR) + "/Skins/Composite.ini");
    }
    // Starts the program on the keyboard and waits for its window.
    void start() {
        app =
            std::make_unique<AppProcess>(session, std::vector<std::string>{"--virtual", sim.dir()});
        ASSERT_TRUE(session.waitForLine(app->pid(), "main: shown"));
        // The keyboard is read once the window is up; the tests work on what it holds.
        ASSERT_TRUE(session.waitForLine(app->pid(), "main: PROF done"));
        window = x.waitForWindow(kTitle);
        ASSERT_FALSE(window.empty());
    }
    // A viewable window of the program, not the main window, for which `fits` holds; ""
    // when none shows within 20 s.
    std::string programWindow(const std::function<bool(const std::string &id)> &fits) {
        std::string found;
        waitFor(
            [&] {
                const RunResult r =
                    x.xdotool({"search", "--onlyvisible", "--classname", "halvex-t44"});
                std::istringstream in(r.out);
                for (std::string id; in >> id;)
                    if (id != window && fits(id)) found = id;
                return !found.empty();
            },
            20s);
        return found;
    }
    // The editor: the program's viewable window that is not the main window.
    std::string editorWindow() {
        const std::string found = programWindow([this](const std::string &id) {
            const std::string name = x.xdotool({"getwindowname", id}).out;
            return name != "halvex-t44\n" &&
                   name.find("Halvex T44-ARC Keyboard") == std::string::npos;
        });
        if (found.empty()) {
            const RunResult r = x.xdotool({"search", "--onlyvisible", "--classname", "halvex-t44"});
            std::istringstream in(r.out);
            for (std::string id; in >> id;)
                ADD_FAILURE() << "window " << id << ": " << x.xdotool({"getwindowname", id}).out;
        }
        return found;
    }
    // Clicks `key` of the main window: the editor that opens (logging a line that starts with
    // `opened`), whose title names `keyName`.
    std::string openNamedEditor(const std::string &key, const std::string &opened,
                                const std::string &keyName) {
        click(window, mainSkin, key);
        EXPECT_TRUE(waitFor([&] { return !session.texts(app->pid(), opened).empty(); }, 15s))
            << opened;
        const std::string editor = editorWindow();
        if (editor.empty()) return editor;
        const std::string title = x.xdotool({"getwindowname", editor}).out;
        EXPECT_EQ(title.rfind(keyName + " ", 0), 0u) << title;
        return editor;
    }
    // Records the keys xdotool gives with `keys`, closes the editor with OK and applies: the
    // keyboard's memory then.
    std::vector<uint8_t> recordOkApply(const std::string &editor,
                                       const std::vector<std::string> &keys) {
        click(editor, editorSkin, "FUNC_MACRO_RECORD");
        EXPECT_TRUE(session.waitForLine(app->pid(), "editor: keyboard grabbed"));
        x.xdotool(keys);
        click(editor, editorSkin, "FUNC_MACRO_RECORD");
        EXPECT_TRUE(session.waitForLine(app->pid(), "editor: recording stopped"));
        click(editor, editorSkin, "CONTROL_OK");
        EXPECT_TRUE(session.waitForLine(app->pid(), "editor: closed"));
        return applyAndRead();
    }
    // Apply in the main window, and the keyboard's memory once it has been written.
    std::vector<uint8_t> applyAndRead() {
        const size_t applied = session.texts(app->pid(), "editor: applied").size();
        EXPECT_GE(applied, 1u);
        click(window, mainSkin, "CONTROL2_APPLY");
        EXPECT_TRUE(session.waitForLine(app->pid(), "main: APPLY done"));
        return keyboardMemory(sim);
    }

    void TearDown() override {
        for (const auto &[name, value] : savedEnvironment_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        X11DesktopFixture::TearDown();
    }
    // halvex-t44ctl started from here from now on is another program of the window's user:
    // the same runtime folder (the keyboard lock and its change file) and profile folder.
    void shareFoldersWithTheWindow() {
        const std::pair<const char *, std::string> folders[] = {
            {"XDG_RUNTIME_DIR", session.runtimeDir()},
            {"XDG_CONFIG_HOME", session.configDir()},
            {"XDG_DATA_HOME", session.root() + "/data"}};
        for (const auto &[name, value] : folders) {
            const char *was = std::getenv(name);
            savedEnvironment_.emplace_back(name,
                                           was ? std::optional<std::string>(was) : std::nullopt);
            ::setenv(name, value.c_str(), 1);
        }
    }
    // Waits until the window has logged `text` once more than `before` times.
    bool waitForNext(const std::string &text, size_t before,
                     std::chrono::milliseconds limit = 20s) {
        return session.waitForLine(app->pid(), text, before + 1, limit);
    }
    size_t logged(const std::string &text) { return session.count(app->pid(), text); }
    // Makes the key with skin key `key` send what xdotool calls `press`, in the key editor,
    // closed with OK; the window's Apply is then lit.
    void editKey(const std::string &key, const std::string &press) {
        const size_t grabbed = logged("editor: keyboard grabbed"),
                     closed = logged("editor: closed");
        click(window, mainSkin, key);
        ASSERT_TRUE(waitForNext("editor: keyboard grabbed", grabbed));
        const std::string editor = editorWindow();
        ASSERT_FALSE(editor.empty());
        x.xdotool({"key", press});
        click(editor, editorSkin, "CONTROL_OK");
        ASSERT_TRUE(waitForNext("editor: closed", closed));
    }
    // Apply in the main window; true when it ended as `done` ("main: APPLY done").
    bool apply(const std::string &done = "main: APPLY done") {
        const size_t before = logged(done);
        click(window, mainSkin, "CONTROL2_APPLY");
        return waitForNext(done, before);
    }
    // The program's message box: its viewable window under the program's caption that is
    // narrower than the main window (the tray icon's has no caption).
    std::string messageBox() {
        return programWindow([this](const std::string &id) {
            const std::string g = x.xdotool({"getwindowgeometry", id}).out;
            const size_t at = g.find("Geometry: ");
            return x.xdotool({"getwindowname", id}).out.find("Halvex T44-ARC Keyboard") !=
                       std::string::npos &&
                   at != std::string::npos && std::stoi(g.substr(at + 10)) < 700;
        });
    }
    void answer(const std::string &box, const std::string &key) {
        x.xdotool({"windowfocus", box});
        x.xdotool({"key", "--delay", "20", key});
    }

    SimProcess sim;
    std::unique_ptr<AppProcess> app;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    std::string window;
    shell::SkinFile editorSkin;
};

}  // namespace

TEST_F(EditorX11, a_clicked_and_b_pressed_maps_a_to_b_in_the_active_profile_and_nothing_else) {
    start();
    const std::vector<uint8_t> before = keyboardMemory(sim);
    ASSERT_FALSE(before.empty());
    const int active = before[10];

    click(window, mainSkin, "KEY_01E");
    ASSERT_TRUE(session.waitForLine(app->pid(), "editor: open 1058 page 0"));
    const std::string editor = editorWindow();
    ASSERT_FALSE(editor.empty());
    ASSERT_TRUE(session.waitForLine(app->pid(), "editor: keyboard grabbed"));
    x.xdotool({"key", "b"});
    ASSERT_TRUE(session.waitForLine(app->pid(), "editor: key 030"));
    click(editor, editorSkin, "CONTROL_OK");
    ASSERT_TRUE(session.waitForLine(app->pid(), "editor: closed"));
    EXPECT_TRUE(session.waitForLine(app->pid(), "editor: keyboard released"));

    const std::vector<uint8_t> after = applyAndRead();
    ASSERT_EQ(after.size(), before.size());
    const std::vector<uint8_t> defaults(before.begin() + 44, before.begin() + 44 + 378);
    std::vector<uint8_t> expected = matrixOf(before, active);
    // A's position in the keyboard's default matrix now sends B (keyboard usage 0x05).
    size_t aAt = 378;
    for (size_t p = 0; p < 126; ++p)
        if (model::KeyCodeOfEntry({defaults[3 * p], defaults[3 * p + 1], defaults[3 * p + 2]}) ==
            0x01E)
            aAt = p;
    ASSERT_LT(aAt, 126u);
    expected[3 * aAt] = 2;
    expected[3 * aAt + 1] = 2;
    expected[3 * aAt + 2] = 0x05;
    EXPECT_EQ(matrixOf(after, active), expected);
    for (int p = 0; p < 3; ++p)
        if (p != active) {
            EXPECT_EQ(matrixOf(after, p), matrixOf(before, p)) << "profile " << p;
        }
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + kMatrixOffset, after.begin()))
        << "device facts";
}

TEST_F(EditorX11, a_recorded_macro_holds_the_keys_typed_with_the_pauses_between_them) {
    start();
    click(window, mainSkin, "FUNC_G1");
    ASSERT_TRUE(session.waitForLine(app->pid(), "editor: open 1000 page 0"));
    const std::string editor = editorWindow();
    ASSERT_FALSE(editor.empty());
    click(editor, editorSkin, "CONTROL_MACRO");
    click(editor, editorSkin, "FUNC_MACRO_ADD");
    click(editor, editorSkin, "FUNC_MACRO_RECORD_DELAY");  // measured delays
    // Pauses of 200, 300, 250 and 350 ms between the four events.
    const std::vector<uint8_t> memory =
        recordOkApply(editor, {"keydown", "a",       "sleep",   "0.2",   "keyup", "a",     "sleep",
                               "0.3",     "keydown", "b",       "sleep", "0.25",  "keyup", "b",
                               "sleep",   "0.35",    "keydown", "c",     "keyup", "c"});
    ASSERT_GT(memory.size(), kMacroOffset);
    const std::vector<uint8_t> area(memory.begin() + kMacroOffset, memory.end());
    const model::MacroList macros = model::decodeMacroArea(area, u"M");
    ASSERT_EQ(macros.size(), 1u);
    const auto actions = macros[0].usedActions();
    const std::vector<std::pair<model::KeyCode, uint16_t>> wanted = {
        {0x01E, model::kPress},   {0x01E, model::kRelease}, {0x030, model::kPress},
        {0x030, model::kRelease}, {0x02E, model::kPress},   {0x02E, model::kRelease}};
    ASSERT_EQ(actions.size(), wanted.size());
    // The gaps xdotool left, as the X server stamped the events the editor recorded.
    std::vector<long long> stamps;
    for (const std::string &line : session.texts(app->pid(), "editor: recorded "))
        stamps.push_back(std::stoll(line.substr(line.rfind(' ') + 1)));
    ASSERT_EQ(stamps.size(), wanted.size());
    const uint32_t nominal[] = {200, 300, 250, 350};
    for (size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(actions[i].key, wanted[i].first) << i;
        EXPECT_EQ(actions[i].state, wanted[i].second) << i;
        if (i + 1 >= wanted.size()) continue;
        const double gap = static_cast<double>(stamps[i + 1] - stamps[i]);
        EXPECT_NEAR(static_cast<double>(actions[i].delay), gap, 20.0) << "pause after action " << i;
        if (i < 4) {
            EXPECT_GE(gap, nominal[i] - 5.0) << "xdotool slept at least as long as asked";
        }
    }
    // G1 plays it: the matrix of the active profile carries macro 0 at G1's position.
    const std::vector<uint8_t> defaults(memory.begin() + 44, memory.begin() + 44 + 378);
    const std::vector<uint8_t> matrix = matrixOf(memory, memory[10]);
    bool found = false;
    for (size_t p = 0; p < 126; ++p)
        if (model::KeyCodeOfEntry({defaults[3 * p], defaults[3 * p + 1], defaults[3 * p + 2]}) ==
            0x200) {
            EXPECT_EQ(matrix[3 * p], 5);
            EXPECT_EQ(matrix[3 * p + 1], 1);
            EXPECT_EQ(matrix[3 * p + 2], 0);
            found = true;
        }
    EXPECT_TRUE(found) << "G1 is in the keyboard's default matrix";
}

// The profile bar's macro button edits G9: the editor's title names it, and before OK the
// page says that OK makes G9 play the shown macro and what G9 does now. A recording keeps
// its pauses in the 10 ms steps the keyboard plays, in the working profile as on the keyboard.
TEST_F(EditorX11, the_macro_button_says_it_reassigns_g9_and_records_what_the_keyboard_plays) {
    start();
    const std::string editor = openNamedEditor("FUNC_MACRO", "editor: open 1143 page 4", "G9");
    ASSERT_FALSE(editor.empty());
    const std::vector<std::string> notes = session.texts(app->pid(), "editor: note ");
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().find("OK makes G9 play the shown macro. Now: G9 does its own function."),
              std::string::npos)
        << notes.back();
    EXPECT_NE(notes.back().find("rounded to 10 ms"), std::string::npos) << notes.back();

    click(editor, editorSkin, "FUNC_MACRO_ADD");
    click(editor, editorSkin, "FUNC_MACRO_RECORD_DELAY");  // measured delays
    const std::vector<uint8_t> memory =
        recordOkApply(editor, {"keydown", "z", "sleep", "0.137", "keyup", "z", "sleep", "0.213",
                               "keydown", "y", "keyup", "y"});
    ASSERT_GT(memory.size(), kMacroOffset);

    // The pauses the X server stamped, rounded to 10 ms: on the keyboard and in the file.
    std::vector<long long> stamps;
    for (const std::string &line : session.texts(app->pid(), "editor: recorded "))
        stamps.push_back(std::stoll(line.substr(line.rfind(' ') + 1)));
    ASSERT_EQ(stamps.size(), 4u);
    std::vector<uint32_t> rounded;
    for (size_t i = 0; i + 1 < stamps.size(); ++i)
        rounded.push_back(static_cast<uint32_t>((stamps[i + 1] - stamps[i] + 5) / 10 * 10));
    rounded.push_back(0);
    const model::MacroList held = macrosOf(memory);
    ASSERT_EQ(held.size(), 1u);
    model::ProfileImage working;
    ASSERT_TRUE(storage::LoadProfileFile(session.root() + "/data/Halvex T44-ARC Keyboard/$Profile0",
                                         working));
    ASSERT_EQ(working.macros.size(), 1u);
    for (size_t i = 0; i < rounded.size(); ++i) {
        EXPECT_EQ(held[0].actions[i].delay, rounded[i]) << "keyboard, action " << i;
        EXPECT_EQ(working.macros[0].actions[i].delay, rounded[i])
            << "working profile, action " << i;
    }
    EXPECT_EQ(activeEntryOf(memory, 0x208), (model::MatrixEntry{5, 1, 0})) << "G9 plays it now";
}

// Typing into the name field of a shown macro renames it: the page says so while the typed
// name differs from the macro's, and points to + for a new one. The keyboard then holds one
// macro, under the typed name.
TEST_F(EditorX11, typing_a_name_says_it_renames_the_shown_macro) {
    start();
    const std::string editor = openNamedEditor("FUNC_G4", "editor: open 1003 ", "G4");
    ASSERT_FALSE(editor.empty());
    click(editor, editorSkin, "CONTROL_MACRO");
    click(editor, editorSkin, "FUNC_MACRO_ADD");  // "Macro 1", shown
    const shell::SkinRect field = editorSkin.rect(shell::kButtonInfoSection, "FUNC_MACRO_LIST");
    x.xdotool({"mousemove", "--window", editor, std::to_string(field.x + 30),
               std::to_string(field.y + 12), "click", "1"});
    x.xdotool({"key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
               "BackSpace", "BackSpace"});
    x.xdotool({"type", "typed"});
    ASSERT_TRUE(session.waitForLine(app->pid(),
                                    "editor: note Typing renames \"Macro 1\". For a new macro, "
                                    "press +. | Recorded delays are rounded to 10 ms, the steps "
                                    "the keyboard plays."));
    click(editor, editorSkin, "CONTROL_OK");
    ASSERT_TRUE(session.waitForLine(app->pid(), "editor: closed"));
    const model::MacroList held = macrosOf(applyAndRead());
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(std::u16string(held[0].nameView()), u"typed");
}

// Two programs, one keyboard: the window and halvex-t44ctl (as another process of the same
// user) against the virtual keyboard, checked in the keyboard's memory.

constexpr model::KeyCode kA = 0x1E, kZ = 0x2C, kG5 = 0x204;
model::MatrixEntry keyEntry(uint8_t usage) { return {2, 2, usage}; }

TEST_F(EditorX11, a_change_made_with_halvex_t44ctl_shows_within_a_second_and_an_apply_keeps_it) {
    start();
    shareFoldersWithTheWindow();
    const std::string reload = "main: the keyboard was changed by another program";
    auto r = ctl(sim, {"macro", "add", "keepme", "--keys", "+K 20 -K"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(waitForNext(reload, 0));
    const size_t seen = logged(reload);
    r = ctl(sim, {"key", "G5", "set", "macro", "keepme"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(waitForNext(reload, seen, 1s)) << "the window loads it within a second";
    EXPECT_EQ(logged("main: unapplied edits kept"), 0u) << "it had none";

    editKey("KEY_01E", "b");  // A → B in the window
    ASSERT_TRUE(apply());
    const std::vector<uint8_t> memory = keyboardMemory(sim);
    EXPECT_EQ(activeEntryOf(memory, kA), keyEntry(0x05));
    EXPECT_EQ(activeEntryOf(memory, kG5), (model::MatrixEntry{5, 1, 0}));
    const model::MacroList held = macrosOf(memory);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(std::u16string(held[0].nameView()), u"keepme");
}

TEST_F(EditorX11, the_same_key_changed_in_the_window_and_elsewhere_asks_and_each_answer_holds) {
    start();
    shareFoldersWithTheWindow();
    const struct {
        const char *press, *theirs, *answer;
        uint8_t kept;  // A's usage on the keyboard afterwards
    } cases[] = {{"b", "C", "y", 0x05}, {"d", "E", "n", 0x08}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        editKey("KEY_01E", c.press);
        const size_t kept = logged("main: unapplied edits kept");
        ASSERT_EQ(ctl(sim, {"key", "A", "set", c.theirs}).exitCode, 0);
        ASSERT_EQ(ctl(sim, {"key", "Z", "set", "X"}).exitCode, 0);  // only the other changed Z
        ASSERT_TRUE(waitForNext("main: unapplied edits kept", kept));

        const size_t asked = session.texts(app->pid(), "question: ").size();
        click(window, mainSkin, "CONTROL2_APPLY");
        ASSERT_TRUE(
            waitFor([&] { return session.texts(app->pid(), "question: ").size() > asked; }, 20s));
        const std::string question = session.texts(app->pid(), "question: ").back();
        const std::string mine(1, static_cast<char>(std::toupper(c.press[0])));
        EXPECT_NE(question.find("here: A → Key (" + mine + ")"), std::string::npos) << question;
        EXPECT_NE(question.find("on the keyboard: A → Key (" + std::string(c.theirs) + ")"),
                  std::string::npos)
            << question;
        const size_t done = logged("main: APPLY done");
        const std::string box = messageBox();
        ASSERT_FALSE(box.empty());
        answer(box, std::string("alt+") + c.answer);
        ASSERT_TRUE(waitForNext("main: APPLY done", done));
        const std::vector<uint8_t> memory = keyboardMemory(sim);
        EXPECT_EQ(activeEntryOf(memory, kA), keyEntry(c.kept));
        EXPECT_EQ(activeEntryOf(memory, kZ), keyEntry(0x1B)) << "the other's Z stays";
    }
}

TEST_F(EditorX11, an_edit_survives_an_unplug_during_apply_and_a_plain_unplug_and_apply_writes_it) {
    start();
    const struct {
        const char *key, *press;
        model::KeyCode code;
        uint8_t usage;
        bool duringApply;
    } cases[] = {{"KEY_03C", "F11", 0x3C, 0x44, true}, {"KEY_03D", "F12", 0x3D, 0x45, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        editKey(c.key, c.press);
        const size_t kept = logged("main: unapplied edits kept"), shown = logged("window: SHOW");
        if (c.duringApply) {
            ASSERT_TRUE(sim.ctl("after 3 unplug"));  // inside the batch
            ASSERT_TRUE(apply("main: APPLY failed"));
            const std::string box = messageBox();
            ASSERT_FALSE(box.empty());
            answer(box, "Return");
        } else {
            const size_t gone = logged("window: ICON 0 128 -> 128");
            ASSERT_TRUE(sim.ctl("unplug"));
            ASSERT_TRUE(waitForNext("window: ICON 0 128 -> 128", gone));
        }
        const size_t back = logged("window: ICON 0 141 -> 141");
        ASSERT_TRUE(sim.ctl("plug"));
        ASSERT_TRUE(waitForNext("main: unapplied edits kept", kept));
        ASSERT_TRUE(waitForNext("window: ICON 0 141 -> 141", back));  // connected again
        EXPECT_EQ(runApp(session, {}), 0);  // opened again, as from the tray
        ASSERT_TRUE(waitForNext("window: SHOW", shown));
        window = x.waitForWindow(kTitle);  // shown again, it may be another X window
        ASSERT_TRUE(apply());
        EXPECT_EQ(activeEntryOf(keyboardMemory(sim), c.code), keyEntry(c.usage));
    }
}

TEST_F(EditorX11, an_apply_and_an_import_started_together_write_two_whole_batches) {
    start();
    shareFoldersWithTheWindow();
    TempDir files;
    ASSERT_EQ(ctl(sim, {"export", files / "p.fwc"}).exitCode, 0);
    editKey("KEY_01E", "b");
    ASSERT_TRUE(sim.ctl("delay 3"));  // slow replies: the batches would overlap unguarded
    const size_t before = sim.requests().size(), done = logged("main: APPLY done");
    auto import = std::async(std::launch::async, [&] {
        return ctl(sim, {"import", files / "p.fwc"});
    });
    click(window, mainSkin, "CONTROL2_APPLY");
    const RunResult r = import.get();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(waitForNext("main: APPLY done", done));
    ASSERT_TRUE(sim.ctl("delay 0"));
    const std::vector<std::string> batches = batchesIn(sim.requests(), before);
    EXPECT_GE(batches.size(), 2u);
    EXPECT_EQ(brokenBatch(batches), "");
}
