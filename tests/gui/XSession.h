#pragma once
// An X server for tests: Xvfb, optionally with the trayer panel as the tray, programs
// started on it, and xdotool to act on its windows as a user would. Everything started
// is ended when the session goes. Tests skip where Xvfb (or trayer, xdotool) is missing.

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "support/VirtualKeyboard.h"

namespace t44::test {

bool onPath(const std::string &program);
// The full path of a program found on PATH; empty when it is not there.
std::string findOnPath(const std::string &program);

// This environment with some variables set and some removed (an empty value removes).
std::vector<std::string> environment(
    const std::vector<std::pair<std::string, std::string>> &changes);

class XSession {
public:
    ~XSession();

    // Starts Xvfb with one screen of `width` x `height`; false when it did not come up.
    bool startServer(int width = 1024, int height = 768);
    // The trayer panel along the top edge, right-aligned.
    bool startTray();
    const std::string &display() const { return display_; }

    // Runs xdotool on this display; its exit code and output.
    RunResult xdotool(const std::vector<std::string> &args) const;
    // The ids of the viewable windows whose name matches `pattern` (a regular expression).
    std::vector<std::string> visibleWindows(const std::string &pattern) const;
    // Waits until a viewable window matches and gives its id ("" when none came).
    std::string waitForWindow(const std::string &pattern,
                              std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    // Starts a program on this display; kept and ended with the session when `keep`.
    pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                posix_spawn_file_actions_t *fa, bool keep = true);
    // Runs the cases of this test program that match `filter` on this display (platform xcb,
    // no Wayland), with `changes` to the environment as well (by which the child cases know
    // they are the child), and waits up to two minutes for them: their exit code (-1 when
    // they did not start or had to be killed) and what they printed.
    RunResult runTestsOnDisplay(const std::string &filter,
                                const std::vector<std::pair<std::string, std::string>> &changes);

private:
    std::string display_;
    std::vector<pid_t> pids_;
};

}  // namespace t44::test
