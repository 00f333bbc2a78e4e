/*
 * Provides the directories, processes and sockets the tests run the virtual keyboard through: a
 * temporary directory removed with its contents, the keyboard served on a thread of this process
 * or spawned as a child, frame-log readers, socket helpers, and a runner that captures a child's
 * output within a time limit. connectCommandLink points the command link at a keyboard directory
 * and disconnectCommandLink releases it; InProcessKeyboard releases it on destruction before
 * stopping its server.
 */
#include "support/VirtualKeyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "device/Protocol.h"

namespace t44::test {

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in the buffer in place, so tmpl names the created
    // folder after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "t44-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> readLines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> requestsIn(const std::string &frameLogPath) {
    std::vector<std::string> out;
    for (auto &line : readLines(frameLogPath))
        if (line.rfind("> ", 0) == 0) out.push_back(line.substr(2));
    return out;
}

bool socketAddress(const std::string &path, sockaddr_un &addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    // The terminating zero must fit as well, so the longest path accepted is one byte shorter than
    // sun_path.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int connectSocket(const std::string &path) {
    sockaddr_un addr;
    if (!socketAddress(path, addr)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // A socket that fails to connect is closed here, so -1 is the only failure the caller sees.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

bool connectCommandLink(const std::string &dir) {
    auto &link = device::commandLink();
    link.setRoots(device::HidRoots::virtualDir(dir));
    bool ok = device::findKeyboardInterface(link, device::KeyboardInterface::Command);
    device::connected = ok;
    return ok;
}

void disconnectCommandLink() {
    device::connected = false;
    device::commandLink().close();
}

InProcessKeyboard::InProcessKeyboard(const sim::KeyboardOptions &options) : keyboard_(options) {
    // The log is opened before the server starts, so the first frames are already logged.
    keyboard_.openFrameLog(frameLog());
    server_ = std::make_unique<sim::Server>(keyboard_, tmp_.path());
    std::string error;
    if (!server_->startThread(&error)) throw std::runtime_error(error);
}

InProcessKeyboard::~InProcessKeyboard() {
    // Order: release the command link, stop the server, and close the frame log last.
    disconnectCommandLink();
    server_.reset();
    keyboard_.closeFrameLog();
}

void InProcessKeyboard::clearFrameLog() {
    server_->withKeyboard([&](sim::Keyboard &k) {
        // The log is closed before the file is truncated and reopened afterwards, so logging
        // resumes at the start of an empty file.
        k.closeFrameLog();
        std::ofstream(frameLog(), std::ios::trunc);
        k.openFrameLog(frameLog());
        return 0;
    });
}

void InProcessKeyboard::stopFrameLog() {
    server_->withKeyboard([](sim::Keyboard &k) {
        k.closeFrameLog();
        return 0;
    });
}

namespace {
pid_t spawn(const std::vector<std::string> &argv, int outFd, int errFd) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // dup2 leaves the copies on 1 and 2 open across exec even though the pipes were made
        // O_CLOEXEC, and -1 keeps the parent's streams; execv takes args[0] as a path without
        // searching, and 127 is the exit code when it cannot run.
        if (outFd >= 0) ::dup2(outFd, 1);
        if (errFd >= 0) ::dup2(errFd, 2);
        std::vector<char *> args;
        for (auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}
}  // namespace

SimProcess::SimProcess(std::vector<std::string> extraArgs) {
    std::vector<std::string> argv = {T44_SIM_EXE, "--dir", tmp_.path(), "--frame-log", frameLog()};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    // With -1 for both streams, the simulator writes to the test's own output.
    pid_ = spawn(argv, -1, -1);
    // The event interface's node socket is the last thing the keyboard lays out.
    const std::string sock = tmp_ / "dev/hidraw1";
    if (!waitFor([&] { return ::access(sock.c_str(), F_OK) == 0; }, std::chrono::seconds(10)))
        throw std::runtime_error("virtual keyboard did not start");
}

SimProcess::~SimProcess() { stop(); }

int SimProcess::stop() {
    // pid_ becomes -1 after the wait, so a second call, including the destructor's, returns -1 at
    // once; a process ended by a signal also gives -1.
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SimProcess::ctl(const std::string &line) const {
    std::vector<std::string> argv = {T44_SIM_EXE, "ctl", tmp_.path()};
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        // The line is split at single spaces and empty pieces are skipped: "press  A" gives
        // "press" and "A".
        if (end > start) argv.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return runProgram(argv).exitCode == 0;
}

RunResult runProgram(const std::vector<std::string> &argv, std::chrono::milliseconds limit) {
    int out[2], err[2];
    // A failed pipe gives the default result: exit code -1 and no output.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    pid_t pid = spawn(argv, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    RunResult r;
    auto end = std::chrono::steady_clock::now() + limit;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    // Both pipes are drained in one loop, so a child filling one while the other is read does not
    // block; the 100 ms poll timeout lets the time limit be checked.
    while (open > 0 && std::chrono::steady_clock::now() < end) {
        if (::poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll ignores a negative descriptor, so a closed stream drops out while the other
                // is still read.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto &f : fds)
        if (f.fd >= 0) ::close(f.fd);
    // A pipe still open means the limit ran out, so the child is killed before the wait collects
    // its status.
    if (open > 0) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

RunResult ctlIn(const std::string &dir, const std::vector<std::string> &args) {
    std::vector<std::string> argv = {T44_CTL_EXE, "--virtual", dir};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

}  // namespace t44::test
