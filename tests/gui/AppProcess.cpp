/*
 * Starts the program under test as a child process in a private per-user environment and reads
 * back the event log those processes write. AppSession makes its folders when constructed, and
 * environment() builds each child's variables from the test's own environment with the session's
 * names swapped for its folders, platform and extra entries. AppProcess forks and execs with that
 * environment, caches the exit status once waitpid has reaped the child so that later running(),
 * wait() and signal() calls see it as ended, and stops a still-running child in its destructor.
 * The log queries reread and reparse the whole log file on every call, which is what lets
 * waitForLine poll for new lines. ProgramCopy builds a private program folder with the executable,
 * links to its data and a Help folder.
 */
#include "AppProcess.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char **environ;

namespace t44::test {
namespace {

// The char pointers point into the caller's strings, which outlive the fork. execve takes args[0]
// as a path and does not search PATH. A child whose execve fails leaves with _exit(127), so it
// runs none of the parent's atexit handlers or stream flushes. A failed fork returns -1, which
// running() then treats as a process that is not running.
pid_t spawnWithEnvironment(const std::vector<std::string> &argv,
                           const std::vector<std::string> &env) {
    std::vector<char *> args, envp;
    for (auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (auto &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

AppSession::AppSession() {
    namespace fs = std::filesystem;
    // Only the runtime folder is narrowed to mode 0700, owner only; the other folders keep the
    // mode the process umask gives them.
    fs::create_directories(runtimeDir());
    ::chmod(runtimeDir().c_str(), 0700);
    fs::create_directories(configDir());
    fs::create_directories(tmp_ / "data");
}

std::vector<std::string> AppSession::environment() const {
    const char *own[] = {
        "XDG_RUNTIME_DIR",          "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HALVEX_T44_LOG",
        "HALVEX_T44_VIRTUAL",       "QT_QPA_PLATFORM", "DISPLAY",       "WAYLAND_DISPLAY",
        "DBUS_SESSION_BUS_ADDRESS", "SWAYSOCK",        "I3SOCK"};
    std::vector<std::string> env;
    // An inherited variable is dropped when it starts with one of the names plus "=", so a longer
    // name that merely begins with one of them is kept. WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS,
    // SWAYSOCK and I3SOCK are dropped and never put back, and DISPLAY comes back only when
    // useDisplay was called.
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const char *name : own)
            if (entry.rfind(std::string(name) + "=", 0) == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir());
    env.push_back("XDG_CONFIG_HOME=" + configDir());
    env.push_back("XDG_DATA_HOME=" + (tmp_ / "data"));
    env.push_back("HALVEX_T44_LOG=" + logPath());
    // With no display given, the child gets the offscreen platform; otherwise it gets xcb on that
    // display.
    if (display_.empty()) {
        env.push_back("QT_QPA_PLATFORM=offscreen");
    } else {
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("DISPLAY=" + display_);
    }
    // Entries from addVariable go last and are not checked against the names set above.
    env.insert(env.end(), extra_.begin(), extra_.end());
    return env;
}

// Every call rereads the whole file. A line whose first two fields do not read as a number and a
// pid is skipped. For example, "1234 567 window: SHOW" gives ms 1234, pid 567 and text "window:
// SHOW", with the one separating space removed.
std::vector<LogLine> AppSession::log() const {
    std::vector<LogLine> out;
    for (const std::string &line : readLines(logPath())) {
        std::istringstream in(line);
        LogLine l;
        if (!(in >> l.ms >> l.pid)) continue;
        std::getline(in, l.text);
        if (!l.text.empty() && l.text[0] == ' ') l.text.erase(0, 1);
        out.push_back(l);
    }
    return out;
}

// A pid of 0 matches every process. rfind(prefix, 0) is a starts-with test, so an empty prefix
// matches every line.
std::vector<std::string> AppSession::texts(pid_t pid, const std::string &prefix) const {
    std::vector<std::string> out;
    for (auto &l : log())
        if ((pid == 0 || l.pid == pid) && l.text.rfind(prefix, 0) == 0) out.push_back(l.text);
    return out;
}

// Compares the whole text exactly, over all of that pid's lines.
size_t AppSession::count(pid_t pid, const std::string &text) const {
    size_t n = 0;
    for (auto &t : texts(pid))
        if (t == text) ++n;
    return n;
}

bool AppSession::waitForLine(pid_t pid, const std::string &text, size_t times,
                             std::chrono::milliseconds limit) const {
    return waitFor([&] { return count(pid, text) >= times; }, limit);
}

std::optional<LogLine> AppSession::first(pid_t pid, const std::string &text) const {
    for (auto &l : log())
        if ((pid == 0 || l.pid == pid) && l.text == text) return l;
    return std::nullopt;
}

AppProcess::AppProcess(const AppSession &session, std::vector<std::string> args, std::string exe) {
    args.insert(args.begin(), exe);
    pid_ = spawnWithEnvironment(args, session.environment());
}

// The child first gets SIGTERM and up to wait's default of 15 seconds. Only if it is still running
// after that does it get SIGKILL, followed by a blocking waitpid that reaps it.
AppProcess::~AppProcess() {
    if (running()) {
        signal(SIGTERM);
        if (wait() == -1 && running()) {
            signal(SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
}

// With WNOHANG, a result equal to pid_ means the child has ended and its status is stored, and 0
// means it is still running. Any other result (-1) counts as not running, with no status stored.
bool AppProcess::running() {
    if (pid_ <= 0 || status_ != -1) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = status;
        return false;
    }
    return r == 0;
}

// status_ stays -1 when the limit passes first. A child ended by a signal gives -1 as well: a
// SIGKILLed one fails WIFEXITED.
int AppProcess::wait(std::chrono::milliseconds limit) {
    waitFor([&] { return !running(); }, limit);
    if (status_ == -1) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void AppProcess::signal(int sig) {
    if (running()) ::kill(pid_, sig);
}

// Copies only the executable. The skin and language data are symbolic links back to the build
// folder, and Help is a real, empty folder that tests fill.
ProgramCopy::ProgramCopy() {
    namespace fs = std::filesystem;
    fs::copy_file(T44_APP_EXE, exe());
    for (const char *data : {"Skins", "Lang0409.ini", "Lang0416.ini"})
        fs::create_symlink(std::string(T44_BINARY_DIR) + "/" + data, dir_ / data);
    fs::create_directory(dir_ / "Help");
}

// The script writes its working folder, then $#, then each argument on its own line, to the marker
// path. The marker path is written inside single quotes, and owner_all makes the script
// executable.
void ProgramCopy::addUpdater(const std::string &marker) const {
    const std::string path = dir_ / "Help/FLASHKIT-0105";
    std::ofstream(path)
        << "#!/bin/sh\n{ pwd; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" << marker
        << "'\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// If the limit passes, wait returns -1 and the AppProcess destructor stops the child, so no
// process outlives the call.
int runApp(const AppSession &session, std::vector<std::string> args,
           std::chrono::milliseconds limit) {
    AppProcess p(session, std::move(args));
    const int code = p.wait(limit);
    return code;
}

}  // namespace t44::test
