/*
 * Starts a private Xvfb server and, where wanted, a trayer panel on it, drives that display with
 * xdotool, and runs this test program again as a child on it. Every process goes through spawn,
 * which remembers the ones it is told to keep so the destructor can stop them. startServer sets
 * display_, and startTray, xdotool and runTestsOnDisplay all read it, so startServer must succeed
 * before any of them. The free helpers look programs up on PATH and build a child environment from
 * the current one, with named variables replaced or removed.
 */
#include "XSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char **environ;

namespace t44::test {

// Tries each PATH folder in order and returns the first executable match, or an empty string.
// Without PATH it searches "/usr/bin:/bin". Empty entries are skipped, so "/a::/b" tries only "/a"
// and "/b".
std::string findOnPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return dir + "/" + program;
        // The last entry has no colon after it, so the loop ends here.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

bool onPath(const std::string &program) { return !findOnPath(program).empty(); }

// Copies this process's environment, dropping every variable named in changes, then appends the
// non-empty changes. An empty value therefore removes the variable: with {{"DISPLAY", ":5"},
// {"WAYLAND_DISPLAY", ""}}, DISPLAY becomes ":5" and WAYLAND_DISPLAY is left out.
std::vector<std::string> environment(
    const std::vector<std::pair<std::string, std::string>> &changes) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        for (const auto &c : changes) changed |= c.first == name;
        if (!changed) env.push_back(entry);
    }
    for (const auto &[name, value] : changes)
        if (!value.empty()) env.push_back(name + "=" + value);
    return env;
}

XSession::~XSession() {
    // Stops kept processes newest first, so the tray goes before the server it draws on, and waits
    // for each one so none is left behind.
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
        ::kill(*it, SIGTERM);
        ::waitpid(*it, nullptr, 0);
    }
}

bool XSession::startServer(int width, int height) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 onto descriptor 3 gives Xvfb one
    // copy that does survive exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd 3 makes Xvfb choose a free display number and write it to descriptor 3.
    const pid_t pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"},
                            environment({}), &fa);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (pid <= 0) {
        ::close(fds[0]);
        return false;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Reads until a newline arrives, waiting at most 20 seconds for each chunk. For example, "5\n"
    // gives the display ":5".
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
        char buf[16];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) return false;
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

bool XSession::startTray() {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // Only the start of the process is checked. The tray may not be ready yet, which is why the
    // child cases wait for it.
    const pid_t pid = spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                             "request", "--height", "32", "--SetDockType", "true"},
                            environment({{"DISPLAY", display_}}), &fa);
    posix_spawn_file_actions_destroy(&fa);
    return pid > 0;
}

// DISPLAY is switched for this one run and then restored, or removed if it was unset before.
RunResult XSession::xdotool(const std::vector<std::string> &args) const {
    // runProgram passes this process's environment on; DISPLAY names this server.
    const char *old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    ::setenv("DISPLAY", display_.c_str(), 1);
    std::vector<std::string> argv = {findOnPath("xdotool")};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = runProgram(argv, std::chrono::seconds(30));
    if (old) ::setenv("DISPLAY", saved.c_str(), 1);
    else ::unsetenv("DISPLAY");
    return r;
}

// The search prints window ids separated by whitespace. If it fails or finds nothing, the result
// is an empty list.
std::vector<std::string> XSession::visibleWindows(const std::string &pattern) const {
    const RunResult r = xdotool({"search", "--onlyvisible", "--name", pattern});
    std::vector<std::string> ids;
    std::istringstream in(r.out);
    for (std::string id; in >> id;) ids.push_back(id);
    return ids;
}

// Polls until some visible window's name matches and returns the first id, or an empty string once
// the limit passes.
std::string XSession::waitForWindow(const std::string &pattern,
                                    std::chrono::milliseconds limit) const {
    std::string found;
    waitFor(
        [&] {
            const auto ids = visibleWindows(pattern);
            if (!ids.empty()) found = ids.front();
            return !found.empty();
        },
        limit);
    return found;
}

pid_t XSession::spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                      posix_spawn_file_actions_t *fa, bool keep) {
    std::vector<char *> a, e;
    // posix_spawnp takes non-const char pointers. The strings in argv and env outlive the call, so
    // pointing into them holds.
    for (const auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    for (const auto &s : env) e.push_back(const_cast<char *>(s.c_str()));
    e.push_back(nullptr);
    pid_t pid = -1;
    // Returns -1 if the process could not be started. When keep is set, the pid is recorded for
    // the destructor.
    if (::posix_spawnp(&pid, a[0], fa, nullptr, a.data(), e.data()) != 0) return -1;
    if (keep) pids_.push_back(pid);
    return pid;
}

RunResult XSession::runTestsOnDisplay(
    const std::string &filter, const std::vector<std::pair<std::string, std::string>> &changes) {
    TempDir out;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Output goes to files because the parent reads nothing until the child ends, so output of any
    // length is kept.
    posix_spawn_file_actions_addopen(&fa, 1, (out / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&fa, 2, (out / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::pair<std::string, std::string>> env = {
        {"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""}};
    env.insert(env.end(), changes.begin(), changes.end());
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // keep is false because this child is reaped here, not by the destructor.
    const pid_t pid = spawn({self, "--gtest_filter=" + filter}, environment(env), &fa, false);
    posix_spawn_file_actions_destroy(&fa);
    RunResult r;
    int status = 0;
    // Polls without blocking for up to 120 seconds. A child still running after that is killed and
    // reaped.
    if (pid > 0 && !waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                            std::chrono::seconds(120))) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // The result is -1 when the spawn failed or the child did not exit normally, for example when
    // it was killed.
    r.exitCode = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto read = [](const std::string &p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    r.out = read(out / "out");
    r.err = read(out / "err");
    return r;
}

}  // namespace t44::test
