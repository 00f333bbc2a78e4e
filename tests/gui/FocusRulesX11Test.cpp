// Profile rules end to end: halvex-t44 on an X server whose window manager keeps EWMH's
// active window (t44-focus-desktop, with two windows of different classes), the virtual
// keyboard as another process, rules set with halvex-t44ctl, focus moved with xdotool.
// What counts is seen on the keyboard's side: its memory's active profile and the
// device-information writes in its frame log.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "X11DesktopFixture.h"
#include "focus/X11Focus.h"
#include "support/Files.h"
#include "support/FrameText.h"
#include "support/SwayIpcReplay.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::test;
using namespace std::chrono_literals;

namespace {

const std::string kTitle = "^Halvex T44-ARC Keyboard$";

class FocusRulesX11 : public X11DesktopFixture {
protected:
    void SetUp() override {
        X11DesktopFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        editorSkin.load(std::string(T44_BINARY_DIR) + "/Skins/Composite.ini");
    }
    // The desktop's window manager and its two windows; false when it did not come up.
    bool startDesktop() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        const pid_t pid =
            x.spawn({T44_FOCUS_DESKTOP_EXE}, environment({{"DISPLAY", x.display()}}), &fa);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        std::string line;
        pollfd p{fds[0], POLLIN, 0};
        while (pid > 0 && line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            char buf[64];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        std::istringstream in(line);
        std::string ready;
        in >> ready >> game >> editor;
        return ready == "ready" && !editor.empty();
    }
    RunResult rules(const std::vector<std::string> &args) {
        std::vector<std::string> argv = {"/usr/bin/env", "XDG_CONFIG_HOME=" + session.configDir(),
                                         T44_CTL_EXE, "rules"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv);
    }
    // The keyboard's active profile (byte 10 of its device information), -1 unreadable.
    int activeProfile() {
        const std::string path = sim.dir() + "/memory.state";
        if (!sim.ctl("dump " + path)) return -1;
        const std::vector<uint8_t> memory = readFile(path);
        return memory.size() > 10 ? memory[10] : -1;
    }
    size_t infoWrites() const {
        size_t n = 0;
        for (const std::string &r : sim.requests())
            if (frameBytes(r).size() > 3 && frameBytes(r)[3] == 4) ++n;
        return n;
    }
    void start(const std::string &variable = {}) {
        if (!variable.empty()) session.addVariable(variable);
        app =
            std::make_unique<AppProcess>(session, std::vector<std::string>{"--virtual", sim.dir()});
        ASSERT_TRUE(session.waitForLine(app->pid(), "main: shown"));
        // The keyboard is read once the window is up; the tests work on what it holds.
        ASSERT_TRUE(session.waitForLine(app->pid(), "main: PROF done"));
        window = x.waitForWindow(kTitle);
        ASSERT_FALSE(window.empty());
        // On X11 the shown window asks to be the active one; focus settles there before the
        // test moves it (it matches no rule).
        if (variable.empty()) ASSERT_TRUE(settledOn(kProgram + "Halvex T44-ARC Keyboard'"));
    }
    bool settledOn(const std::string &window) {
        return waitFor(
            [&] { return !session.texts(app->pid(), "focus: settled on " + window).empty(); }, 15s);
    }
    const std::string kProgram =
        "exe 'halvex-t44' class 'halvex-t44' instance 'halvex-t44' title '";
    // Moves focus and waits for the keyboard to show `profile` active; the time it took.
    std::chrono::milliseconds follow(const std::string &to, int profile) {
        const auto t0 = std::chrono::steady_clock::now();
        x.xdotool({"windowactivate", to});
        EXPECT_TRUE(waitFor([&] { return activeProfile() == profile; }, 10s))
            << "profile " << profile << " not made active; it is " << activeProfile();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - t0);
    }

    SimProcess sim;
    std::unique_ptr<AppProcess> app;
    std::string window, game, editor;
    shell::SkinFile editorSkin;
};

}  // namespace

TEST_F(FocusRulesX11, the_active_profile_follows_the_focused_window_with_one_write_per_change) {
    ASSERT_TRUE(startDesktop());
    ASSERT_EQ(rules({"add", "2", "class", "T44Game"}).exitCode, 0);
    ASSERT_EQ(rules({"add", "3", "class", "t44editor"}).exitCode, 0);
    ASSERT_EQ(rules({"on"}).exitCode, 0);
    start();
    ASSERT_TRUE(session.waitForLine(app->pid(), "focus: following through X11 (EWMH)"));
    ASSERT_EQ(activeProfile(), 0);
    const size_t before = infoWrites();

    const auto toGame = follow(game, 1);
    EXPECT_EQ(infoWrites(), before + 1);
    const auto toEditor = follow(editor, 2);
    EXPECT_EQ(infoWrites(), before + 2);
    RecordProperty("ms_to_game", static_cast<int>(toGame.count()));
    RecordProperty("ms_to_editor", static_cast<int>(toEditor.count()));
    std::printf("focus to profile switch seen in the keyboard's memory: %lld ms, %lld ms\n",
                static_cast<long long>(toGame.count()), static_cast<long long>(toEditor.count()));
    // The window's profile buttons follow: the switch went through the profile bar.
    // (Logged as the switch returns, which may come a moment after the keyboard has it.)
    EXPECT_TRUE(
        waitFor([&] { return session.count(app->pid(), "profile bar: select 2") == 1u; }, 5s));

    // Alt+Tab through both windows, ending where it began: focus settles on the editor
    // again, whose profile is active already, so nothing is written.
    // One xdotool run chains the moves, so they come well within the settling time.
    x.xdotool({"windowactivate", game, "windowactivate", editor, "windowactivate", game,
               "windowactivate", editor});
    ASSERT_TRUE(session.waitForLine(app->pid(),
                                    "focus: settled on exe 't44-focus-desktop' "
                                    "class 'T44Editor' instance 't44editor' title 'Editor'",
                                    2));
    // Quick moves ending on the game: one switch.
    x.xdotool({"windowactivate", game, "windowactivate", editor, "windowactivate", game});
    EXPECT_TRUE(waitFor([&] { return activeProfile() == 1; }, 10s));
    ASSERT_TRUE(session.waitForLine(app->pid(), "focus: rule makes profile 2 active", 2));
    EXPECT_EQ(infoWrites(), before + 3);
    EXPECT_EQ(session.count(app->pid(), "focus: rule makes profile 3 active"), 1u);

    // A title rule follows a new title of the focused window (a browser's tab), and rules
    // changed on the command line count from the next change on.
    ASSERT_EQ(rules({"rm", "1"}).exitCode, 0);
    ASSERT_EQ(rules({"add", "1", "title", "Inbox"}).exitCode, 0);
    x.xdotool({"set_window", "--name", "Inbox - Mail", game});
    EXPECT_TRUE(waitFor([&] { return activeProfile() == 0; }, 10s));
    EXPECT_EQ(infoWrites(), before + 4);
}

TEST_F(FocusRulesX11, the_x11_source_lists_the_desktops_windows_and_tells_each_move) {
    ASSERT_TRUE(startDesktop());
    focus::X11Focus source(x.display());
    ASSERT_TRUE(source.usable());
    const focus::FocusedWindow gameWindow{"t44-focus-desktop", "T44Game", "t44game", "Game"},
        editorWindow{"t44-focus-desktop", "T44Editor", "t44editor", "Editor"};
    EXPECT_EQ(source.windows(), (std::vector<focus::FocusedWindow>{gameWindow, editorWindow}));
    EXPECT_EQ(source.current(), std::nullopt);  // nothing active yet
    auto next = [&] {
        pollfd p{source.fd(), POLLIN, 0};
        return ::poll(&p, 1, 5000) == 1 ? source.readEvents() : std::nullopt;
    };
    x.xdotool({"windowactivate", editor});
    EXPECT_EQ(next(), editorWindow);
    x.xdotool({"set_window", "--name", "Editor - notes", editor});
    EXPECT_EQ(next()->title, "Editor - notes");
    x.xdotool({"windowactivate", game});
    EXPECT_EQ(next(), gameWindow);
    // A new title of the window now active is told as it is.
    x.xdotool({"set_window", "--name", "Game 2", game});
    EXPECT_EQ(next()->title, "Game 2");
}

TEST_F(FocusRulesX11, no_switch_while_an_editor_is_open_then_the_switch_when_it_closes) {
    ASSERT_TRUE(startDesktop());
    ASSERT_EQ(rules({"add", "3", "exe", "t44-focus-desktop"}).exitCode, 0);
    ASSERT_EQ(rules({"on"}).exitCode, 0);
    start();
    click(window, mainSkin, "FUNC_G4");
    ASSERT_TRUE(waitFor([&] { return !session.texts(app->pid(), "editor: open").empty(); }, 15s));
    // The editor asks to be the active window too.
    ASSERT_TRUE(settledOn(kProgram + "G4 "));
    const size_t before = infoWrites();

    x.xdotool({"windowactivate", game});
    ASSERT_TRUE(session.waitForLine(app->pid(), "focus: switch waits: RULES_WAIT_EDITOR"))
        << ::testing::PrintToString(session.texts(app->pid(), "focus:"));
    EXPECT_EQ(activeProfile(), 0);
    EXPECT_EQ(infoWrites(), before);

    // Cancel closes the editor; the rule's switch follows.
    const std::string editorWindow = x.waitForWindow("^G4 ");
    ASSERT_FALSE(editorWindow.empty());
    click(editorWindow, editorSkin, "CONTROL_CANCEL");
    ASSERT_TRUE(session.waitForLine(app->pid(), "editor: closed"));
    EXPECT_TRUE(waitFor([&] { return activeProfile() == 2; }, 10s));
    EXPECT_EQ(infoWrites(), before + 1);
}

TEST_F(FocusRulesX11, sway_focus_events_switch_the_profile) {
    // A recorded sway session replayed through a socket named by SWAYSOCK: sway's focus
    // events, not the X server, decide (its window manager is not even started).
    SwayIpcReplay sway;
    ASSERT_EQ(rules({"add", "2", "class", "firefox"}).exitCode, 0);
    ASSERT_EQ(rules({"add", "3", "class", "steam*"}).exitCode, 0);
    ASSERT_EQ(rules({"on"}).exitCode, 0);
    start("SWAYSOCK=" + sway.path());
    ASSERT_TRUE(session.waitForLine(app->pid(), "focus: following through sway IPC"));
    ASSERT_TRUE(sway.waitForSubscriber());
    const auto &events = sway.events();
    const size_t before = infoWrites();
    ASSERT_TRUE(sway.sendRaw(SwayIpcReplay::wire(events[2])));  // Firefox gets focus
    EXPECT_TRUE(waitFor([&] { return activeProfile() == 1; }, 10s));
    ASSERT_TRUE(sway.sendRaw(SwayIpcReplay::wire(events[3]) +  // a new title: same profile
                             SwayIpcReplay::wire(events[4])));  // the Xwayland game
    EXPECT_TRUE(waitFor([&] { return activeProfile() == 2; }, 10s));
    EXPECT_EQ(infoWrites(), before + 2);
}
