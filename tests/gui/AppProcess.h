#pragma once
// halvex-t44 as a separate process for end-to-end tests: a private set of per-user
// folders (runtime, configuration, data), the offscreen platform, and the event log it
// writes when HALVEX_T44_LOG names a file.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/VirtualKeyboard.h"

namespace t44::test {

// One line of the event log: "<ms> <pid> <text>".
struct LogLine {
    long long ms = 0;
    pid_t pid = 0;
    std::string text;
};

// The folders and the log one or more instances of the program share, as one user's
// session would.
class AppSession {
public:
    AppSession();
    const std::string &root() const { return tmp_.path(); }
    std::string runtimeDir() const { return tmp_ / "run"; }
    std::string configDir() const { return tmp_ / "config"; }
    std::string logPath() const { return tmp_ / "app.log"; }
    // The environment of a program started in this session: the offscreen platform, or
    // the X display given here.
    std::vector<std::string> environment() const;
    void useDisplay(const std::string &display) { display_ = display; }
    // One more variable ("NAME=VALUE") for the programs started from now on.
    void addVariable(const std::string &entry) { extra_.push_back(entry); }

    std::vector<LogLine> log() const;
    // The texts logged by `pid` (every process when 0) that start with `prefix`, prefix
    // kept.
    std::vector<std::string> texts(pid_t pid, const std::string &prefix = "") const;
    size_t count(pid_t pid, const std::string &text) const;
    // Waits until `pid` has logged `text` at least `times` times.
    bool waitForLine(pid_t pid, const std::string &text, size_t times = 1,
                     std::chrono::milliseconds limit = std::chrono::seconds(15)) const;
    std::optional<LogLine> first(pid_t pid, const std::string &text) const;

private:
    TempDir tmp_;
    std::string display_;
    std::vector<std::string> extra_;
};

class AppProcess {
public:
    // Starts `exe` (halvex-t44 by default) with `args` in `session`.
    AppProcess(const AppSession &session, std::vector<std::string> args,
               std::string exe = T44_APP_EXE);
    ~AppProcess();
    pid_t pid() const { return pid_; }
    // Waits for the process to end; its exit code, or -1 when it did not end in time or
    // ended by a signal.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(15));
    bool running();
    void signal(int sig);

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// A copy of the program folder in a temporary folder: the executable, links to the data
// it needs (skin, language files), and a Help folder of its own where a test can put a
// stand-in updater, beside which a test can put programs the executable starts.
class ProgramCopy {
public:
    ProgramCopy();
    std::string exe() const { return dir_ / "halvex-t44"; }
    std::string operator/(const std::string &name) const { return dir_ / name; }
    std::string help() const { return dir_ / "Help"; }
    // A stand-in updater in Help/ that writes its working folder, its argument count and
    // its arguments, one a line, to `marker`.
    void addUpdater(const std::string &marker) const;

private:
    TempDir dir_;
};

// Runs halvex-t44 to its end in `session`; its exit code (-1 when it did not end in time).
int runApp(const AppSession &session, std::vector<std::string> args,
           std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace t44::test
