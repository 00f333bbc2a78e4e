/*
 * Implements the single-instance channel: the running instance takes an exclusive flock on a lock
 * file in a private folder, then listens on a SOCK_SEQPACKET Unix socket beside it. A later start
 * connects, checks the peer's uid and pid, and either only probes for the peer's pid and
 * executable name (findOtherInstance) or sends one 8-byte message and waits for a one-byte answer
 * (signalInstance). On the instance's side, acceptInstanceClient refuses other users,
 * readInstanceMessage polls for the message without blocking, and answerInstance replies.
 * InstanceLock::listen needs a successful acquire first, and release closes the socket before it
 * drops the lock.
 */
#include "shell/Instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "shell/MainWindowMessages.h"

namespace t44::shell {
namespace {

// Zeroes the whole address first so the bytes after the name are zero; false when the path plus
// its terminating NUL does not fit sun_path, so long folders are refused rather than cut.
bool socketAddress(const std::string &path, sockaddr_un &addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peerCredentials(int fd, ucred &out) {
    socklen_t len = sizeof out;
    // The length check rejects an answer shorter than a full ucred.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &out, &len) == 0 && len == sizeof out;
}

// A connection to the channel whose listening end belongs to a process of this user
// other than this one; -1 when there is none.
int connectToInstance(const std::string &dir, ucred &peer) {
    sockaddr_un addr;
    if (!isPrivateFolder(dir) || !socketAddress(instanceSocketPath(dir), addr)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // connect fails when nothing listens, for example on a socket file left by an ended process;
    // the pid checks keep this process, and a peer whose pid is unknown, from counting as the
    // instance.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        !peerCredentials(fd, peer) || peer.uid != ::getuid() || peer.pid == ::getpid() ||
        peer.pid <= 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string lower(std::string s) {
    // The cast to unsigned char keeps std::tolower away from negative char values, which it does
    // not accept.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The file name of the executable a process runs, or "" when it cannot be read.
std::string executableName(pid_t pid) {
    char buf[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink does not NUL-terminate, so only the n bytes it returns are used.
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n > 0) {
        std::string path(buf, static_cast<size_t>(n));
        const std::string deleted = " (deleted)";  // replaced on disk while running
        // Example: "/usr/bin/prog (deleted)" loses the suffix, and the part after the last slash
        // gives "prog".
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    // Fallback when the link cannot be read; when comm cannot be opened either, getline leaves
    // name empty and "" is returned.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

InstanceMessage messageFor(InstanceRequest request) {
    // Any request other than Kill gets the show/open pair, so Open needs no case of its own.
    return request == InstanceRequest::Kill ? InstanceMessage{kMsgKill, kTagKill}
                                            : InstanceMessage{kMsgShow, kTagOpen};
}

std::array<uint8_t, 8> encodeInstanceMessage(const InstanceMessage &m) {
    std::array<uint8_t, 8> out{};
    // Little-endian: byte i of each field holds bits 8i..8i+7. For example, 0x01020304 becomes 04
    // 03 02 01.
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(m.message >> (8 * i));
        out[4 + i] = static_cast<uint8_t>(m.tag >> (8 * i));
    }
    return out;
}

std::optional<InstanceMessage> decodeInstanceMessage(const uint8_t *bytes, size_t length) {
    // Any other length is refused. readInstanceMessage reads records of up to 16 bytes and relies
    // on this check.
    if (!bytes || length != 8) return std::nullopt;
    InstanceMessage m;
    for (int i = 0; i < 4; ++i) {
        // m starts at zero from its member defaults, so OR-ing in each byte rebuilds the field.
        m.message |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        m.tag |= static_cast<uint32_t>(bytes[4 + i]) << (8 * i);
    }
    return m;
}

std::optional<InstanceRequest> requestOf(const InstanceMessage &m) {
    // Both fields must match the pair. A show number with the kill tag matches neither pair and
    // gives nullopt.
    for (InstanceRequest r : {InstanceRequest::Open, InstanceRequest::Kill})
        if (m == messageFor(r)) return r;
    return std::nullopt;
}

bool isPrivateFolder(const std::string &dir) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder fails S_ISDIR and is refused.
    if (dir.empty() || ::lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string instanceSocketPath(const std::string &dir) { return dir + "/" + kInstanceMutexName; }
std::string instanceLockPath(const std::string &dir) {
    return dir + "/" + kInstanceMutexName + ".lock";
}

pid_t findOtherInstance(const std::string &exeName, const std::string &dir) {
    ucred peer{};
    int fd = connectToInstance(dir, peer);
    // 0 also covers a folder that is not private, since connectToInstance refuses it before
    // connecting.
    if (fd < 0) return 0;
    ::close(fd);  // the instance sees a connection end without a message and drops it
    const std::string name = executableName(peer.pid);
    // /proc/PID/comm keeps only 15 characters of the name.
    const bool same = lower(name) == lower(exeName) ||
                      (name.size() == 15 && lower(exeName).rfind(lower(name), 0) == 0);
    // The comparison ignores case on both sides. A 15-character comm name such as
    // "mylongprogramna" counts for "MyLongProgramName" because it is a prefix of it.
    return same ? peer.pid : 0;
}

bool signalInstance(pid_t pid, InstanceRequest request, const std::string &dir,
                    std::chrono::milliseconds timeout) {
    ucred peer{};
    int fd = connectToInstance(dir, peer);
    if (fd < 0) return false;
    bool ok = false;
    // The credentials come from this new connection. If another process now listens in place of
    // pid, nothing is sent.
    if (peer.pid == pid) {
        const auto bytes = encodeInstanceMessage(messageFor(request));
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A seqpacket record
        // goes out whole, so any other count is a failure.
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(bytes.size())) {
            pollfd p{fd, POLLIN, 0};
            // The deadline is fixed once, so restarts after EINTR do not lengthen the total wait.
            const auto end = std::chrono::steady_clock::now() + timeout;
            for (;;) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now());
                // A remaining time below zero becomes 0, so poll returns at once. With r == 0 the
                // loop ends and ok stays false.
                int r = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
                if (r < 0 && errno == EINTR) continue;
                if (r > 0) {
                    uint8_t answer = 0;
                    // r > 0 also on hang-up, where recv returns 0. Only an answer of 1 succeeds,
                    // and 0 (ignored) does not.
                    ok = ::recv(fd, &answer, 1, 0) == 1 && answer == 1;
                }
                break;
            }
        }
    }
    ::close(fd);
    return ok;
}

bool InstanceLock::acquire(const std::string &dir) {
    // A lock already held returns true without looking at dir, so the first folder stays in use.
    if (held()) return true;
    int fd = ::open(instanceLockPath(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // LOCK_NB returns at once while another process holds the lock, instead of waiting for it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // dir_ is kept only on success; listen and release build their paths from it.
    dir_ = dir;
    lockFd_ = fd;
    return true;
}

int InstanceLock::listen() {
    if (!held()) return -1;
    // A second call returns the same descriptor instead of opening another socket.
    if (listenFd_ >= 0) return listenFd_;
    sockaddr_un addr;
    const std::string path = instanceSocketPath(dir_);
    if (!socketAddress(path, addr)) return -1;
    // Holding the lock, any socket file here was left by an instance that ended.
    ::unlink(path.c_str());
    // Non-blocking, so acceptInstanceClient returns at once when no connection is waiting.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // The folder is private already; the socket is made the user's alone as well.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    // Stored only after bind, chmod and listen all succeed, so a failure leaves listenFd_ at -1
    // and a later call may try again.
    listenFd_ = fd;
    return fd;
}

void InstanceLock::release() {
    // The socket file is unlinked while the lock is still held. Unlinking after giving the lock up
    // could remove the socket of a process that has just taken the lock. Calling release twice
    // does nothing the second time.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(instanceSocketPath(dir_).c_str());
    }
    if (lockFd_ >= 0) {
        ::flock(lockFd_, LOCK_UN);
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

AcceptedClient acceptInstanceClient(int listenFd) {
    AcceptedClient c;
    // A failed accept4, for example with no connection waiting, returns the default: fd -1, not
    // refused.
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return c;
    ucred peer{};
    // When the credentials cannot be read, peer stays zeroed, so the refused client reports uid
    // and pid 0.
    if (!peerCredentials(fd, peer) || peer.uid != ::getuid()) {
        c.refused = true;
        c.uid = peer.uid;
        c.pid = peer.pid;
        ::close(fd);
        return c;
    }
    c.fd = fd;
    c.uid = peer.uid;
    c.pid = peer.pid;
    return c;
}

std::optional<InstanceMessage> readInstanceMessage(int fd, bool *closed) {
    if (closed) *closed = false;
    uint8_t buf[16];
    // A 16-byte buffer makes any record of another size come back with n != 8, whether it is
    // shorter, longer, or cut to 16, so decoding refuses it.
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    // No data yet: nullopt with *closed false, and the caller polls again later.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return std::nullopt;
    // n == 0 is the peer's orderly close, as with findOtherInstance's probe. Together with other
    // errors and malformed records it sets *closed.
    auto m = n > 0 ? decodeInstanceMessage(buf, static_cast<size_t>(n)) : std::nullopt;
    if (!m && closed) *closed = true;
    return m;
}

bool answerInstance(int fd, bool handled) {
    const uint8_t answer = handled ? 1 : 0;
    // MSG_DONTWAIT keeps the instance from blocking on a full socket; true only when the byte went
    // out.
    return ::send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
}

}  // namespace t44::shell
