// The main window end to end, as a user meets it: halvex-t44 as a separate process on an
// X server (Xvfb) with a tray (trayer), the virtual keyboard as another process, acted on
// with xdotool (keys, clicks, the tray menu) and observed through the X server's windows
// and the program's event log. Skipped where Xvfb, trayer or xdotool is not installed.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "AppProcess.h"
#include "X11DesktopFixture.h"
#include "XSession.h"
#include "base/Language.h"
#include "base/ProgramPaths.h"
#include "shell/Instance.h"
#include "shell/MainWindowMessages.h"
#include "shell/SkinRect.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string kTitle = "^Halvex T44-ARC Keyboard$";

// Sends one message through the instance channel; the answer byte, or -1 for none.
int sendInstanceMessage(const std::string &runtimeDir, uint32_t message, uint32_t tag) {
    const int s = connectSocket(shell::instanceSocketPath(runtimeDir));
    if (s < 0) return -1;
    const auto bytes = shell::encodeInstanceMessage({message, tag});
    ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    pollfd p{s, POLLIN, 0};
    uint8_t a = 0;
    int answer = -1;
    if (::poll(&p, 1, 5000) == 1 && ::recv(s, &a, 1, 0) == 1) answer = a;
    ::close(s);
    return answer;
}

// The index of the first log text of `pid` equal to `text` at or after `from`; -1 when none.
long indexOf(const std::vector<std::string> &texts, const std::string &text, size_t from = 0) {
    for (size_t i = from; i < texts.size(); ++i)
        if (texts[i] == text) return static_cast<long>(i);
    return -1;
}

// The texts appear in this order (others may come between them).
::testing::AssertionResult inOrder(const std::vector<std::string> &texts,
                                   const std::vector<std::string> &wanted) {
    size_t at = 0;
    for (const std::string &w : wanted) {
        const long i = indexOf(texts, w, at);
        if (i < 0) return ::testing::AssertionFailure() << "missing or out of order: " << w;
        at = static_cast<size_t>(i) + 1;
    }
    return ::testing::AssertionSuccess();
}

class MainWindowX11 : public X11DesktopFixture {
protected:
    void keys(const std::string &window, const std::vector<std::string> &names) {
        x.xdotool({"windowfocus", window});
        std::vector<std::string> args = {"key", "--delay", "20"};
        args.insert(args.end(), names.begin(), names.end());
        x.xdotool(args);
    }
    // The program's viewable windows with their widths, by name.
    std::vector<std::pair<std::string, int>> programWindows(const std::string &name) {
        std::vector<std::pair<std::string, int>> out;
        const RunResult r = x.xdotool({"search", "--onlyvisible", "--classname", "halvex-t44"});
        std::istringstream in(r.out);
        for (std::string id; in >> id;) {
            if (x.xdotool({"getwindowname", id}).out != name + "\n") continue;
            const RunResult g = x.xdotool({"getwindowgeometry", id});
            const auto at = g.out.find("Geometry: ");
            if (at != std::string::npos) out.push_back({id, std::stoi(g.out.substr(at + 10))});
        }
        return out;
    }
    // The tray icon's window (small, inside the tray) or a message box without a caption
    // (which X names after the program): the program's untitled window of that size.
    std::string untitledWindow(bool trayIcon, std::chrono::milliseconds limit = 20s) {
        std::string found;
        waitFor(
            [&] {
                for (const auto &[id, width] : programWindows("halvex-t44"))
                    if ((width <= 64) == trayIcon) found = id;
                return !found.empty();
            },
            limit);
        return found;
    }
    std::vector<std::string> texts(pid_t pid) const { return session.texts(pid); }
};

}  // namespace

TEST_F(MainWindowX11, the_window_first_shows_when_the_keyboard_arrives_and_only_cancel_hides_it) {
    SimProcess sim;
    AppProcess app(session, {"--virtual", sim.dir()});
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: SHOW"));
    const std::string window = x.waitForWindow(kTitle);
    ASSERT_FALSE(window.empty());
    // Never before the keyboard was found and checked; shown once, and the keyboard's
    // configuration read after the window is up.
    ASSERT_TRUE(session.waitForLine(app.pid(), "main: PROF done"));
    EXPECT_TRUE(inOrder(texts(app.pid()),
                        {"main: initialised", "presence: keyboard found", "window: REV",
                         "window: SHOW", "main: shown", "window: PROF", "main: PROF done"}));
    EXPECT_EQ(session.count(app.pid(), "main: shown"), 1u);

    // Enter and Esc (of both key blocks) do nothing.
    keys(window, {"Return", "Escape", "KP_Enter"});
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: key swallowed", 3));
    EXPECT_EQ(x.visibleWindows(kTitle), std::vector<std::string>{window});
    EXPECT_EQ(session.count(app.pid(), "main: hidden"), 0u);

    // Cancel hides it; the program runs on and a second start brings it back.
    click(window, mainSkin, "CONTROL_CANCEL");
    ASSERT_TRUE(session.waitForLine(app.pid(), "main: hidden"));
    EXPECT_TRUE(waitFor([&] { return x.visibleWindows(kTitle).empty(); }, 10s));
    EXPECT_TRUE(app.running());
    EXPECT_EQ(runApp(session, {}), 0);
    ASSERT_TRUE(session.waitForLine(app.pid(), "main: shown", 2));
    EXPECT_FALSE(x.waitForWindow(kTitle).empty());
}

TEST_F(MainWindowX11, started_with_start_it_stays_hidden_and_messages_with_a_wrong_tag_do_nothing) {
    SimProcess sim;
    AppProcess app(session, {"/Start", "--virtual", sim.dir()});
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: ICON 0 141 -> 141"));
    ASSERT_TRUE(session.waitForLine(app.pid(), "main: PROF done"));

    const std::pair<uint32_t, uint32_t> wrong[] = {{shell::kMsgKill, 0},
                                                   {shell::kMsgKill, shell::kTagOpen},
                                                   {shell::kMsgShow, shell::kTagKill},
                                                   {shell::kMsgShow, shell::kTagRev},
                                                   {shell::kMsgProfile, shell::kTagProf},
                                                   {0x1234, shell::kTagOpen}};
    for (const auto &[message, tag] : wrong)
        EXPECT_EQ(sendInstanceMessage(session.runtimeDir(), message, tag), 0)
            << message << " " << tag;
    EXPECT_EQ(session.texts(app.pid(), "instance: ignored message").size(), std::size(wrong));
    // Still running, still hidden: no exit, no show, no second reading of the keyboard.
    EXPECT_FALSE(session.waitForLine(app.pid(), "main: shown", 1, 1500ms));
    EXPECT_TRUE(app.running());
    EXPECT_EQ(session.count(app.pid(), "window: EXIT"), 0u);
    EXPECT_EQ(session.count(app.pid(), "window: PROF"), 1u);
    EXPECT_TRUE(x.visibleWindows(kTitle).empty());
}

TEST_F(MainWindowX11, open_while_the_keyboard_is_unplugged_tells_the_no_device_text) {
    ::setenv("XDG_CONFIG_HOME", session.configDir().c_str(), 1);
    base::setProgramDir(T44_BINARY_DIR);
    const std::string text = base::LangText("MAIN_NO_DEVICE_PROMPT");
    SimProcess sim;
    AppProcess app(session, {"/Start", "--virtual", sim.dir()});
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: ICON 0 141 -> 141"));
    ASSERT_TRUE(sim.ctl("unplug"));
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: ICON 0 128 -> 128"));

    EXPECT_EQ(runApp(session, {}), 0);
    ASSERT_TRUE(session.waitForLine(app.pid(), "prompt: " + text));
    // The message box is up (a window of the program titled with its caption, narrower than
    // the main window), the main window is not.
    const std::string caption = base::LangText("MAIN_CAPTION");
    auto messageBox = [&] {
        std::string found;
        for (const auto &[id, width] : programWindows(caption)) {
            if (width >= 700) return std::string();  // the main window
            found = id;
        }
        return found;
    };
    std::string box;
    waitFor([&] { return !(box = messageBox()).empty(); }, 20s);
    ASSERT_FALSE(box.empty());
    keys(box, {"Return"});
    EXPECT_TRUE(waitFor([&] { return programWindows(caption).empty(); }, 10s));
    EXPECT_EQ(session.count(app.pid(), "main: shown"), 0u);
    EXPECT_TRUE(app.running());
}

TEST_F(MainWindowX11, the_tray_menu_exit_and_kill_run_the_orderly_exit) {
    const std::vector<std::string> orderly = {"window: EXIT", "window: CLOSE_EDITORS",
                                              "main: models freed", "instance: lock released",
                                              "app: ended"};
    {
        SimProcess sim;
        AppProcess app(session, {"--virtual", sim.dir()});
        ASSERT_TRUE(session.waitForLine(app.pid(), "main: shown"));
        const std::string icon = untitledWindow(true);
        ASSERT_FALSE(icon.empty());
        x.xdotool({"mousemove", "--window", icon, "4", "4", "click", "3"});
        ASSERT_TRUE(session.waitForLine(app.pid(), "main: tray menu relabelled"));
        // The menu has the keyboard: the last item is "Exit".
        x.xdotool({"key", "--delay", "50", "Up", "Return"});
        EXPECT_EQ(app.wait(), 0);
        auto log = texts(app.pid());
        EXPECT_TRUE(inOrder(log, {"window: tray 32774"}));
        std::vector<std::string> wanted = orderly;
        wanted.insert(wanted.begin(), "window: tray 32774");
        EXPECT_TRUE(inOrder(log, wanted));
    }
    {
        AppSession other;
        other.useDisplay(x.display());
        SimProcess sim;
        AppProcess app(other, {"/Start", "--virtual", sim.dir()});
        ASSERT_TRUE(other.waitForLine(app.pid(), "main: PROF done"));
        EXPECT_EQ(runApp(other, {"/Kill"}), 0);
        EXPECT_EQ(app.wait(), 0);
        EXPECT_TRUE(inOrder(other.texts(app.pid()), orderly));
    }
}

// Firmware versions: 260 is offered the updater and ends the program with 0 whatever the
// answer; 261 and 0 (no version) go on.
TEST_F(MainWindowX11, firmware_older_than_261_offers_the_updater_and_ends_the_program) {
    struct Case {
        const char *firmware;
        const char *answer;  // key pressed in the prompt, nullptr: no prompt expected
        bool updater;
    };
    const Case cases[] = {{"260", "Return", true},
                          {"260", "Escape", false},
                          {"261", nullptr, false},
                          {"0", nullptr, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.firmware) + " " + (c.answer ? c.answer : "-"));
        AppSession s;
        s.useDisplay(x.display());
        ProgramCopy program;
        TempDir out;
        const std::string marker = out / "updater-ran";
        program.addUpdater(marker);
        SimProcess sim({"--firmware", c.firmware});
        AppProcess app(s, {"--virtual", sim.dir()}, program.exe());
        if (!c.answer) {
            ASSERT_TRUE(s.waitForLine(app.pid(), "main: shown"));
            EXPECT_EQ(s.count(app.pid(), "firmware: version " + std::string(c.firmware)), 1u);
            EXPECT_TRUE(s.texts(app.pid(), "firmware: answer").empty());
            EXPECT_TRUE(app.running());
            continue;
        }
        const std::string prompt = x.waitForWindow("^Version update$");
        ASSERT_FALSE(prompt.empty());
        keys(prompt, {c.answer});
        EXPECT_EQ(app.wait(), 0);
        const auto log = s.texts(app.pid());
        EXPECT_EQ(indexOf(log, "window: PROF"), -1);  // nothing read after the check
        EXPECT_EQ(indexOf(log, "window: EXIT"), -1);  // the window's exit path does not run
        EXPECT_EQ(indexOf(log, "main: shown"), -1);
        if (c.updater) {
            // The stand-in writes its three lines one by one.
            ASSERT_TRUE(waitFor([&] { return readLines(marker).size() >= 3; }, 10s));
            EXPECT_EQ(readLines(marker),
                      (std::vector<std::string>{fs::canonical(program.help()).string(), "1",
                                                "In the upgrade"}));
        } else {
            EXPECT_FALSE(fs::exists(marker));
        }
    }
}

TEST_F(MainWindowX11, an_old_keyboard_plugged_in_while_the_program_runs_ends_it) {
    const std::string kb = session.root() + "/kb";
    AppProcess app(session, {"--virtual", kb});
    ASSERT_TRUE(session.waitForLine(app.pid(), "presence: no keyboard at start"));
    SimProcess sim({"--firmware", "260"});
    fs::create_directory_symlink(sim.dir(), kb);
    const std::string prompt = x.waitForWindow("^Version update$");
    ASSERT_FALSE(prompt.empty());
    keys(prompt, {"Escape"});
    EXPECT_EQ(app.wait(), 0);
    EXPECT_EQ(session.count(app.pid(), "firmware: version 260"), 1u);
    EXPECT_EQ(session.count(app.pid(), "firmware: answer Cancel"), 1u);
}

TEST_F(MainWindowX11, a_keyboard_plugged_in_after_a_start_without_it_opens_the_window_once) {
    const std::string kb = session.root() + "/kb";
    AppProcess app(session, {"--virtual", kb});
    ASSERT_TRUE(session.waitForLine(app.pid(), "presence: no keyboard at start"));
    EXPECT_TRUE(x.visibleWindows(kTitle).empty());
    SimProcess sim;
    fs::create_directory_symlink(sim.dir(), kb);
    const std::string window = x.waitForWindow(kTitle);
    ASSERT_FALSE(window.empty()) << "the first arrival opens the window";

    // Unplugging hides it; plugged in again, the keyboard does not open it a second time.
    ASSERT_TRUE(sim.ctl("unplug"));
    ASSERT_TRUE(session.waitForLine(app.pid(), "presence: keyboard removed"));
    ASSERT_TRUE(sim.ctl("plug"));
    ASSERT_TRUE(
        waitFor([&] { return session.count(app.pid(), "presence: keyboard found") == 2; }, 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(x.visibleWindows(kTitle).empty());
}
