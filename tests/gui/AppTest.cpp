// halvex-t44 end to end: the program as a separate process on the offscreen platform,
// the virtual keyboard as another, observed through the program's event log and the
// keyboard's frame log.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "AppProcess.h"
#include "base/Language.h"
#include "base/ProgramPaths.h"
#include "shell/Instance.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Milliseconds on the monotonic steady clock. Only differences are printed as figures.
long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes the two characters at offsets 6 and 7 of each recorded request as its command, to compare
// with codes such as "03" and "07". A request shorter than six characters makes substr throw
// std::out_of_range.
std::vector<std::string> commandsOf(const std::vector<std::string> &requests) {
    std::vector<std::string> out;
    for (auto &r : requests) out.push_back(r.substr(6, 2));
    return out;
}

// A start past the end gives an empty vector instead of an invalid iterator.
std::vector<std::string> tail(const std::vector<std::string> &v, size_t from) {
    return {v.begin() + static_cast<long>(std::min(from, v.size())), v.end()};
}

// A count larger than the size gives the whole vector.
std::vector<std::string> head(const std::vector<std::string> &v, size_t n) {
    return {v.begin(), v.begin() + static_cast<long>(std::min(n, v.size()))};
}

// Seven "07" requests, then one "03": the reads the tests expect once a keyboard has been taken
// on.
const std::vector<std::string> kArrivalReads = {"07", "07", "07", "07", "07", "07", "07", "03"};

// Each test gets a fresh AppSession, so the folders, the lock and the log start empty.
class App : public ::testing::Test {
protected:
    // What the window side was asked, in order ("window: " taken off).
    std::vector<std::string> windowCalls(pid_t pid) const {
        std::vector<std::string> out;
        // substr(8) removes the eight characters of "window: ".
        for (auto &t : session.texts(pid, "window: ")) out.push_back(t.substr(8));
        return out;
    }
    // Sends the lighting event until the program reports the timer: the listener opens
    // the event interface on its own schedule, and an event sent before is gone.
    bool deliverLightingEvent(const SimProcess &sim, pid_t pid) {
        // Each round checks the log first, so no event is sent once the timer is reported.
        // Otherwise it sends the event again and waits 200 ms for the timer line, for up to 15
        // seconds in all.
        return waitFor(
            [&] {
                if (session.count(pid, "window: TIMER 1051 start") > 0) return true;
                sim.ctl("event 0x0401");
                return session.waitForLine(pid, "window: TIMER 1051 start", 1, 200ms);
            },
            15s);
    }
    AppSession session;
};

}  // namespace

TEST_F(App, without_keyboard_no_window_and_a_keyboard_started_later_opens_it_once) {
    const std::string kb = session.root() + "/kb";  // the keyboard's folder, there only later
    // The --virtual folder does not exist yet, so the program starts with no keyboard.
    AppProcess app(session, {"--virtual", kb});
    ASSERT_TRUE(session.waitForLine(app.pid(), "presence: no keyboard at start"));

    SimProcess sim;
    // The symbolic link makes the keyboard's folder appear at kb all at once.
    fs::create_directory_symlink(sim.dir(), kb);
    const long long appeared = nowMs();
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: ICON 0 141 -> 141"));
    // A removal afterwards shows the arrival was reported once.
    ASSERT_TRUE(sim.ctl("unplug"));
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: ICON 0 128 -> 128"));
    // The whole sequence, checked after the removal: a second arrival would show up as a second
    // "ICON 0 141 -> 141" before "CLOSE_EDITORS".
    EXPECT_EQ(
        windowCalls(app.pid()),
        (std::vector<std::string>{"REV", "OPEN posted", "OPEN", "SHOW", "PROF", "ICON 0 141 -> 141",
                                  "CLOSE_EDITORS", "HIDE", "ICON 0 128 -> 128"}));
    auto found = session.first(app.pid(), "presence: keyboard found");
    ASSERT_TRUE(found);
    std::cout << "[ figure ] keyboard found " << found->ms - appeared << " ms after it appeared\n";
    // wait(0ms) returns -1 at once for a running process; the destructor then stops it.
    EXPECT_EQ(app.wait(0ms), -1);  // still running
}

TEST_F(App, keyboard_at_start_gives_rev_then_reads_then_shows_the_window_once_then_prof) {
    SimProcess sim;
    AppProcess app(session, {"--virtual", sim.dir()});
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: ICON 0 141 -> 141"));
    EXPECT_EQ(windowCalls(app.pid()),
              (std::vector<std::string>{"REV", "OPEN posted", "OPEN", "SHOW", "PROF",
                                        "ICON 0 141 -> 141"}));
    // The probe reads the information once, the firmware check once more; then, between
    // "REV" and "OPEN", the default matrix and the information; "PROF" reads on.
    std::vector<std::string> expected = {"03", "03"};
    expected.insert(expected.end(), kArrivalReads.begin(), kArrivalReads.end());
    EXPECT_EQ(head(commandsOf(sim.requests()), expected.size()), expected);
}

TEST_F(App, unplug_and_plug_are_reported_and_the_window_is_not_shown_again) {
    SimProcess sim;
    AppProcess app(session, {"--virtual", sim.dir()});
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: ICON 0 141 -> 141"));
    // These counts mark the end of the first arrival, so the checks below look only at what the
    // unplug and the plug add.
    const size_t calls = windowCalls(app.pid()).size();
    const size_t frames = sim.requests().size();

    const long long unplugged = nowMs();
    ASSERT_TRUE(sim.ctl("unplug"));
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: ICON 0 128 -> 128"));
    EXPECT_EQ(tail(windowCalls(app.pid()), calls),
              (std::vector<std::string>{"CLOSE_EDITORS", "HIDE", "ICON 0 128 -> 128"}));
    auto removed = session.first(app.pid(), "presence: keyboard removed");
    ASSERT_TRUE(removed);
    std::cout << "[ figure ] removal reported " << removed->ms - unplugged
              << " ms after the unplug command\n";

    const long long plugged = nowMs();
    ASSERT_TRUE(sim.ctl("plug"));
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: ICON 0 141 -> 141", 2));
    // Skips the three calls the unplug added. A return gives "REV" and "PROF" again but no "OPEN"
    // or "SHOW".
    EXPECT_EQ(tail(windowCalls(app.pid()), calls + 3),
              (std::vector<std::string>{"REV", "PROF", "ICON 0 141 -> 141"}));
    EXPECT_EQ(session.count(app.pid(), "window: SHOW"), 1u);
    std::vector<std::string> expected = {"03"};  // the firmware check
    expected.insert(expected.end(), kArrivalReads.begin(), kArrivalReads.end());
    // After the plug, only one "03" precedes the arrival reads, against two at start-up.
    EXPECT_EQ(head(tail(commandsOf(sim.requests()), frames), expected.size()), expected);
    auto log = session.log();
    // Searches from the end, so the figure uses the "keyboard found" line that follows the plug,
    // not the one at start-up.
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->text == "presence: keyboard found") {
            std::cout << "[ figure ] return found " << it->ms - plugged
                      << " ms after the plug command\n";
            break;
        }
}

TEST_F(App, keyboard_events_reload_the_lighting_and_flash_the_play_icon) {
    SimProcess sim;
    // "/Start" starts the program without showing its window on arrival, as the SHOW count at the
    // end checks.
    AppProcess app(session, {"/Start", "--virtual", sim.dir()});
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: ICON 0 141 -> 141"));
    ASSERT_TRUE(deliverLightingEvent(sim, app.pid()));
    EXPECT_TRUE(session.waitForLine(app.pid(), "window: TIMER 1051 fired"));
    // The two events arrive in this order: the icon flashes to "ICON 1 0 -> 142" and then comes
    // back with "ICON 0 0 -> 141".
    ASSERT_TRUE(sim.ctl("event 0x1811"));
    ASSERT_TRUE(sim.ctl("event 0x1810"));
    ASSERT_TRUE(session.waitForLine(app.pid(), "window: ICON 0 0 -> 141"));
    std::vector<std::string> icons;
    for (auto &c : windowCalls(app.pid()))
        if (c.rfind("ICON", 0) == 0) icons.push_back(c);
    EXPECT_EQ(icons, (std::vector<std::string>{"ICON 0 141 -> 141", "ICON 1 0 -> 142",
                                               "ICON 0 0 -> 141"}));
    EXPECT_EQ(session.count(app.pid(), "window: SHOW"), 0u);  // "/Start": never shown on arrival
}

TEST_F(App, second_start_shows_the_first_window_and_ends_with_zero) {
    SimProcess sim;
    // The first instance is started with "/start" in lower case, like "/Start" above, so the SHOW
    // waited for below comes from the OPEN that the second start sends.
    AppProcess first(session, {"/start", "--virtual", sim.dir()});
    ASSERT_TRUE(session.waitForLine(first.pid(), "window: ICON 0 141 -> 141"));
    AppProcess second(session, {"--virtual", sim.dir()});
    EXPECT_EQ(second.wait(), 0);
    ASSERT_TRUE(session.waitForLine(first.pid(), "window: SHOW"));
    // The second process logs exactly one line, naming the pid of the instance it handed over to.
    EXPECT_EQ(session.texts(second.pid()),
              (std::vector<std::string>{"instance: OPEN sent to " + std::to_string(first.pid())}));
    EXPECT_EQ(session.texts(first.pid(), "instance: "),
              (std::vector<std::string>{"instance: only instance", "instance: OPEN received"}));
}

TEST_F(App, second_start_without_keyboard_tells_the_no_device_text) {
    ::setenv("XDG_CONFIG_HOME", session.configDir().c_str(), 1);
    base::setProgramDir(T44_BINARY_DIR);  // where halvex-t44 finds its language files
    const std::string text = base::LangText("MAIN_NO_DEVICE_PROMPT");

    // The "none" folder never exists, so no keyboard is ever found.
    AppProcess first(session, {"--virtual", session.root() + "/none"});
    ASSERT_TRUE(session.waitForLine(first.pid(), "presence: no keyboard at start"));
    EXPECT_EQ(runApp(session, {}), 0);
    ASSERT_TRUE(session.waitForLine(first.pid(), "prompt: " + text));
    // tail from 0 is the whole list: NO_DEVICE is the only window call.
    EXPECT_EQ(tail(windowCalls(first.pid()), 0), (std::vector<std::string>{"NO_DEVICE"}));
    // The program goes on with the message box up, and still ends the orderly way.
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0);
    EXPECT_TRUE(session.waitForLine(first.pid(), "app: ended"));
}

TEST_F(App, kill_ends_the_running_instance_the_orderly_way_and_then_itself) {
    // Upper, lower and mixed case, "/" and "--" forms, and the option first or after "/Start" all
    // count as kill.
    const std::vector<std::vector<std::string>> cases = {
        {"/Kill"}, {"/kill", "/Start"}, {"--KILL"}, {"/Start", "/KILL"}};
    for (const auto &args : cases) {
        // Each case gets its own session, so one case's instance, lock and log cannot reach the
        // next.
        AppSession s;
        AppProcess first(s, {});
        ASSERT_TRUE(s.waitForLine(first.pid(), "app: running"));
        AppProcess second(s, args);
        EXPECT_EQ(second.wait(), 0) << args[0];
        // The first has given up its lock before the second ends.
        EXPECT_EQ(s.count(first.pid(), "instance: lock released"), 1u) << args[0];
        EXPECT_EQ(first.wait(), 0) << args[0];
        const auto firstLog = s.texts(first.pid());
        for (const char *line : {"instance: KILL received", "window: EXIT", "app: ended"})
            EXPECT_NE(std::find(firstLog.begin(), firstLog.end(), line), firstLog.end()) << line;
        // The second process logs only the KILL it sent.
        EXPECT_EQ(s.texts(second.pid()), (std::vector<std::string>{"instance: KILL sent to " +
                                                                   std::to_string(first.pid())}))
            << args[0];
    }
}

TEST_F(App, kill_with_no_running_instance_starts_normally) {
    AppProcess app(session, {"/KILL", "--virtual", session.root() + "/none"});
    ASSERT_TRUE(session.waitForLine(app.pid(), "app: running"));
    // The kill request finds no other instance and is logged, and the program then goes on to
    // start as the only instance.
    EXPECT_EQ(session.texts(app.pid(), "instance: "),
              (std::vector<std::string>{"instance: KILL with no other instance",
                                        "instance: only instance"}));
    EXPECT_EQ(session.count(app.pid(), "app: no background program"), 1u);
    // Plain termination is the orderly exit too.
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0);
    EXPECT_EQ(session.count(app.pid(), "window: EXIT"), 1u);
    // The orderly exit logs EXIT before CLOSE_EDITORS, and nothing else, since no keyboard was
    // found.
    EXPECT_TRUE(windowCalls(app.pid()) == (std::vector<std::string>{"EXIT", "CLOSE_EDITORS"}));
}

TEST_F(App, lock_left_by_a_killed_instance_does_not_block_start_up) {
    AppProcess killed(session, {});
    ASSERT_TRUE(session.waitForLine(killed.pid(), "app: running"));
    // SIGKILL gives the program no chance to clean up, and wait reports -1 for a death by signal.
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.wait(), -1);
    EXPECT_TRUE(fs::exists(shell::instanceLockPath(session.runtimeDir())));
    EXPECT_TRUE(fs::exists(shell::instanceSocketPath(session.runtimeDir())));

    // The lock and socket files are still there, and the next start must become the only instance
    // regardless.
    AppProcess next(session, {});
    ASSERT_TRUE(session.waitForLine(next.pid(), "app: running"));
    EXPECT_EQ(session.count(next.pid(), "instance: only instance"), 1u);
    // It holds the channel now: a further start hands over to it.
    EXPECT_EQ(runApp(session, {}), 0);
    EXPECT_TRUE(session.waitForLine(next.pid(), "instance: OPEN received"));
}

TEST_F(App, messages_from_another_user_are_refused) {
    // setuid to another user id needs root, so the test is skipped otherwise.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    AppProcess app(session, {});
    ASSERT_TRUE(session.waitForLine(app.pid(), "app: running"));
    // Open the way for the other user, as a careless setup might; the program must still
    // refuse the message by its sender's credentials.
    ::chmod(session.root().c_str(), 0755);
    ::chmod(session.runtimeDir().c_str(), 0755);
    const std::string sock = shell::instanceSocketPath(session.runtimeDir());
    ::chmod(sock.c_str(), 0777);
    // The child's exit codes 3, 4 and 5 tell apart a failed setuid, a failed connect and a reply
    // that was not refused. Code 0 means the peer closed or reset the connection, with no answer
    // byte, within 5 seconds.
    pid_t child = ::fork();
    if (child == 0) {
        if (::setuid(65534) != 0) ::_exit(3);
        const int s = connectSocket(sock);
        if (s < 0) ::_exit(4);
        const auto kill =
            shell::encodeInstanceMessage(shell::messageFor(shell::InstanceRequest::Kill));
        ::send(s, kill.data(), kill.size(), MSG_NOSIGNAL);
        pollfd p{s, POLLIN, 0};
        uint8_t answer = 0;
        ::_exit(::poll(&p, 1, 5000) == 1 && ::recv(s, &answer, 1, 0) <= 0 ? 0 : 5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(session.waitForLine(
        app.pid(),
        "instance: refused a message from user 65534 (process " + std::to_string(child) + ")"));
    EXPECT_EQ(session.count(app.pid(), "window: EXIT"), 0u);
    // The user's own /Kill still works.
    ::chmod(session.runtimeDir().c_str(), 0700);
    EXPECT_EQ(runApp(session, {"/Kill"}), 0);
    EXPECT_EQ(app.wait(), 0);
}

TEST_F(App, background_program_beside_the_executable_is_started) {
    ProgramCopy prog;
    const std::string exe = prog.exe();
    const std::string marker = session.root() + "/tapwatch-ran";
    {
        // A shell script beside the copied executable that writes its arguments, on one line, to
        // the marker.
        std::ofstream script(prog / "Tapwatch");
        script << "#!/bin/sh\necho \"$@\" > '" << marker << "'\n";
    }
    fs::permissions(prog / "Tapwatch", fs::perms::owner_all);
    AppProcess app(session, {}, exe);
    ASSERT_TRUE(session.waitForLine(app.pid(), "app: running"));
    EXPECT_EQ(session.count(app.pid(), "app: background program started"), 1u);
    // The script runs on its own schedule, so the test waits for the marker file instead of
    // reading it right away.
    EXPECT_TRUE(waitFor([&] { return fs::exists(marker); }, 10s));
    std::ifstream in(marker);
    std::string args;
    std::getline(in, args);
    EXPECT_EQ(args, "");  // started with no parameters
}

TEST_F(App, without_a_display_one_line_points_to_the_command_line_tool) {
    // These changes are made to the test process's own environment. runProgram is not given the
    // session's environment, which would set the offscreen platform.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
    ::setenv("XDG_RUNTIME_DIR", session.runtimeDir().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", session.configDir().c_str(), 1);
    const RunResult r = runProgram({T44_APP_EXE}, 20s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(
        r.err,
        "halvex-t44: no display to show the configurator on (DISPLAY and WAYLAND_DISPLAY are not "
        "set); use halvex-t44ctl on the command line\n");
    // The instance lock is released again: a start with a display goes ahead.
    SimProcess sim;
    // AppProcess uses the session environment with the offscreen platform, so this second start
    // has a display of sorts and shows its window.
    AppProcess app(session, {"--virtual", sim.dir()});
    EXPECT_TRUE(session.waitForLine(app.pid(), "window: SHOW"));
}

TEST_F(App, help_and_version_print_and_end_without_starting) {
    ::setenv("HALVEX_T44_LOG", session.logPath().c_str(), 1);
    const RunResult help = runProgram({T44_APP_EXE, "--help"}, 20s);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: halvex-t44 [/Start] [/Kill] [--virtual DIR]\n", 0), 0u)
        << help.out;
    EXPECT_NE(help.out.find("halvex-t44ctl"), std::string::npos);
    const RunResult version = runProgram({T44_APP_EXE, "--version"}, 20s);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("halvex-t44 ", 0), 0u) << version.out;
    for (const char *word : {"--bogus", "/bogus"}) {
        // An unknown option ends the run with code 2 even after a valid "/Start", in both its "--"
        // and "/" forms.
        const RunResult bogus = runProgram({T44_APP_EXE, "/Start", word}, 20s);
        EXPECT_EQ(bogus.exitCode, 2) << word;
        EXPECT_EQ(bogus.err, std::string("halvex-t44: unknown option '") + word +
                                 "'; see 'halvex-t44 --help'\n");
    }
    EXPECT_TRUE(session.log().empty()) << "nothing started";
}
