/*
 * Serves a recorded sway IPC session on a local socket from a background thread. A connection that
 * subscribes gets the recorded reply and is kept as the subscriber, which receives the events a
 * test pushes with sendRaw; a GET_TREE request gets the recorded tree. Every other connection
 * carries one request and is then closed, and a newer subscriber replaces an earlier one.
 */
#include "support/SwayIpcReplay.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

namespace t44::test {
namespace {

std::string fixture(const char *name) {
    std::ifstream in(std::string(T44_SOURCE_DIR) + "/tests/fixtures/focus/" + name);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // The pattern "pid":4300 is 10 characters, the length replaced, and each occurrence becomes
    // this process's pid.
    for (size_t at; (at = text.find("\"pid\":4300")) != std::string::npos;)
        text.replace(at, 10, "\"pid\":" + std::to_string(::getpid()));
    return text;
}

bool readExactly(int fd, char *out, size_t n) {
    while (n > 0) {
        const ssize_t got = ::recv(fd, out, n, 0);
        if (got <= 0) return false;
        out += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

SwayIpcReplay::SwayIpcReplay() : path_(dir_ / "sway-ipc.sock") {
    std::istringstream lines(fixture("sway_window_events.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        // Each line is a type, a space and the payload; base 0 reads the type as decimal or as 0x
        // hex. reply_ takes each message until one with a payload is stored, and every later line
        // becomes an event.
        Message m{static_cast<uint32_t>(std::stoul(line.substr(0, space), nullptr, 0)),
                  line.substr(space + 1)};
        if (reply_.payload.empty()) reply_ = m;
        else events_.push_back(m);
    }
    tree_ = fixture("sway_tree.json");
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zeroed address keeps its terminating zero, since at most size - 1 bytes are copied.
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ::bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(listener_, 8);
    thread_ = std::thread([this] { serve(); });
}

SwayIpcReplay::~SwayIpcReplay() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
    if (subscriber_ >= 0) ::close(subscriber_);
}

std::string SwayIpcReplay::wire(const Message &m) {
    std::string out = "i3-ipc";
    const auto length = static_cast<uint32_t>(m.payload.size());
    // Example: payload "{}" of type 4 gives the 6 magic bytes, length 2 and type 4 as native-order
    // 32-bit values, then the payload, 16 bytes in all.
    out.append(reinterpret_cast<const char *>(&length), 4);
    out.append(reinterpret_cast<const char *>(&m.type), 4);
    return out + m.payload;
}

void SwayIpcReplay::serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms timeout is what lets the loop notice stop_, since the destructor does not wake
        // this poll.
        if (::poll(&p, 1, 50) != 1) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        char header[14];
        uint32_t length = 0, type = 0;
        if (!readExactly(fd, header, sizeof header)) {
            ::close(fd);
            continue;
        }
        // The header is laid out as wire() writes it: 6 magic bytes, the length at offset 6 and
        // the type at offset 10.
        std::memcpy(&length, header + 6, 4);
        std::memcpy(&type, header + 10, 4);
        std::string payload(length, '\0');
        readExactly(fd, payload.data(), length);
        if (type == 2) {  // SUBSCRIBE: this connection carries the events from now on
            const std::string reply = wire(reply_);
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            // exchange stores the new descriptor and returns the previous one, which is closed.
            if (subscriber_ >= 0) ::close(subscriber_.exchange(fd));
            else subscriber_ = fd;
            continue;
        }
        if (type == 4) {  // GET_TREE
            const std::string reply = wire({4, tree_});
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }
}

bool SwayIpcReplay::waitForSubscriber() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (subscriber_ < 0 && std::chrono::steady_clock::now() < end) {
        pollfd none{};
        ::poll(&none, 0, 10);
    }
    return subscriber_ >= 0;
}

bool SwayIpcReplay::sendRaw(const std::string &bytes) {
    // The descriptor is read once, so the check and the send use the same one; the result is true
    // only when every byte goes out in one send.
    const int fd = subscriber_;
    return fd >= 0 && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                          static_cast<ssize_t>(bytes.size());
}

}  // namespace t44::test
