/*
 * Speaks the sway and i3 IPC protocol to report the focused window and list application windows.
 * The constructor opens one socket, subscribes it to window events and waits for the reply with
 * awaitReply. Any bytes after that reply stay in buffer_ for readEvents. readEvents drains the
 * socket without blocking, then takeMessage peels off whole messages, and only the last focus
 * event, or title event of the focused window, is kept. current() and windows() each open a fresh
 * connection, ask for the tree and walk it with collectWindows.
 */
#include "focus/WindowManagerIpc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "base/EventLog.h"

namespace t44::focus {
namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// 6 magic bytes, then 4 of length and 4 of type make a 14-byte header, which is why takeMessage
// reads the length at offset 6 and the type at offset 10.
constexpr size_t kHeader = sizeof kMagic + 8;
// A tree of a few hundred windows is well under this; more is not a window manager.
constexpr uint32_t kMessageLimit = 16u << 20;
// Applies to each poll, not to the whole reply, so a reply that trickles in can take longer in
// total.
constexpr int kReplyTimeoutMs = 2000;

int connectTo(const std::string &path) {
    sockaddr_un addr{};
    // addr is zeroed, so a path shorter than sun_path keeps a NUL after it; a path as long as
    // sun_path or longer is refused.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendMessage(int fd, uint32_t type, const std::string &payload) {
    std::string m(kMagic, sizeof kMagic);
    const auto length = static_cast<uint32_t>(payload.size());
    // Length and type go in host byte order; the subscription payload ["window"] is 10 bytes, so
    // that message is 24 bytes.
    m.append(reinterpret_cast<const char *>(&length), 4);
    m.append(reinterpret_cast<const char *>(&type), 4);
    m += payload;
    size_t done = 0;
    while (done < m.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE; a partial send
        // continues from `done`.
        const ssize_t n = ::send(fd, m.data() + done, m.size() - done, MSG_NOSIGNAL);
        // A return of 0 also counts as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Takes one whole message off the front of `buffer`. Returns false when it is not whole
// yet; sets `bad` when the bytes are not a message at all.
bool takeMessage(std::string &buffer, uint32_t &type, std::string &payload, bool &bad) {
    if (buffer.size() < kHeader) return false;
    if (std::memcmp(buffer.data(), kMagic, sizeof kMagic) != 0) {
        bad = true;
        return false;
    }
    uint32_t length = 0;
    std::memcpy(&length, buffer.data() + 6, 4);
    std::memcpy(&type, buffer.data() + 10, 4);
    // Checked before waiting for the payload, so a garbled length fails at once instead of
    // buffering up to 4 GiB.
    if (length > kMessageLimit) {
        bad = true;
        return false;
    }
    // For example, a length of 100 needs 114 buffered bytes before the message is taken.
    if (buffer.size() < kHeader + length) return false;
    payload = buffer.substr(kHeader, length);
    buffer.erase(0, kHeader + length);
    return true;
}

// Reads from `fd` into `buffer` until one whole message is there (or the reply is late,
// the socket closed or the bytes are not messages) and takes it. Bytes after it stay.
bool awaitReply(int fd, std::string &buffer, uint32_t &type, std::string &payload) {
    bool bad = false;
    pollfd p{fd, POLLIN, 0};
    // Bytes already in `buffer` are tried first, so a reply read in earlier needs no poll.
    while (!takeMessage(buffer, type, payload, bad)) {
        // A timeout (0) or error (-1, EINTR included) from poll gives up the wait.
        if (bad || ::poll(&p, 1, kReplyTimeoutMs) != 1) return false;
        char chunk[8192];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

FocusedWindow windowOf(const nlohmann::json &node) {
    FocusedWindow w;
    auto text = [](const nlohmann::json &j, const char *key) {
        const auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    w.title = text(node, "name");
    w.windowClass = text(node, "app_id");  // sway's Wayland windows
    const auto props = node.find("window_properties");  // X11 windows (i3, Xwayland)
    if (props != node.end() && props->is_object()) {
        if (w.windowClass.empty()) w.windowClass = text(*props, "class");
        w.instance = text(*props, "instance");
    }
    const auto pid = node.find("pid");
    if (pid != node.end() && pid->is_number_integer()) w.exe = executableOf(pid->get<long>());
    return w;
}

// Application windows of a tree: the leaves that show a window, in the tree's order.
void collectWindows(const nlohmann::json &node, std::vector<FocusedWindow> &out,
                    std::optional<FocusedWindow> *focused) {
    if (!node.is_object()) return;
    bool leaf = true;
    for (const char *children : {"nodes", "floating_nodes"}) {
        const auto it = node.find(children);
        if (it == node.end() || !it->is_array()) continue;
        for (const auto &child : *it) {
            leaf = false;
            collectWindows(child, out, focused);
        }
    }
    // Empty workspaces are leaves without these keys and are skipped.
    const bool window = node.contains("app_id") || node.contains("window_properties") ||
                        (node.contains("window") && node["window"].is_number());
    if (!leaf || !window) return;
    out.push_back(windowOf(node));
    const auto f = node.find("focused");
    // Null from windows(), which wants no focused window; the copy is taken after the push, from
    // out.back().
    if (focused && f != node.end() && f->is_boolean() && f->get<bool>()) *focused = out.back();
}

}  // namespace

WindowManagerIpc::WindowManagerIpc(std::string path, std::string name)
    : path_(std::move(path)), name_(std::move(name)) {
    events_ = connectTo(path_);
    if (events_ < 0) return;
    std::string reply;
    uint32_t type = 0;
    // When sending fails, reply stays "" and type 0, so the check below rejects the subscription.
    if (sendMessage(events_, kSubscribe, "[\"window\"]")) {
        // The subscription's reply comes before any event.
        awaitReply(events_, buffer_, type, reply);
    }
    // Parsing without exceptions turns bad JSON into a discarded value, which is not an object.
    const auto answer = nlohmann::json::parse(reply, nullptr, false);
    if (type != kSubscribe || !answer.is_object() || answer.value("success", false) != true) {
        base::logEvent("focus: " + name_ + " at " + path_ + " refused the window subscription");
        ::close(events_);
        events_ = -1;
    }
}

WindowManagerIpc::~WindowManagerIpc() {
    if (events_ >= 0) ::close(events_);
}

std::optional<FocusedWindow> WindowManagerIpc::readEvents() {
    std::optional<FocusedWindow> focused;
    if (events_ < 0) return focused;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::recv(events_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            buffer_.append(chunk, static_cast<size_t>(n));
            continue;
        }
        // EAGAIN means the socket is drained. A return of 0 (peer closed) or any other error ends
        // the source, so fd() then gives -1.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        // The window manager went away: the source says nothing more.
        base::logEvent("focus: " + name_ + " closed its socket");
        ::close(events_);
        events_ = -1;
        break;
    }
    uint32_t type = 0;
    std::string payload;
    bool bad = false;
    // Stops at the first incomplete message, whose bytes stay in buffer_ for the next call.
    while (takeMessage(buffer_, type, payload, bad)) {
        if (type != kWindowEvent) continue;
        const auto event = nlohmann::json::parse(payload, nullptr, false);
        if (!event.is_object()) continue;
        const auto container = event.find("container");
        if (container == event.end() || !container->is_object()) continue;
        // A new title of the focused window counts as a move: title rules follow it.
        const std::string change = event.value("change", "");
        // Each matching event overwrites `focused`, so after several moves only the last is
        // returned.
        if (change == "focus" || (change == "title" && container->value("focused", false)))
            focused = windowOf(*container);
    }
    // After a bad header the stream cannot be resynchronised, so every buffered byte is dropped
    // while the socket stays open.
    if (bad) {
        base::logEvent("focus: " + name_ + " sent bytes that are not a message; stream dropped");
        buffer_.clear();
    }
    return focused;
}

std::string WindowManagerIpc::request(uint32_t type, const std::string &payload) {
    // A separate connection keeps this reply out of the event stream on events_.
    const int fd = connectTo(path_);
    if (fd < 0) return {};
    std::string buffer, reply;
    uint32_t got = 0;
    if (sendMessage(fd, type, payload)) awaitReply(fd, buffer, got, reply);
    ::close(fd);
    // No reply, or one of another type, gives "". That parses to a non-object, so collectWindows
    // returns at once: current() gives nullopt and windows() an empty list.
    return got == type ? reply : std::string();
}

std::optional<FocusedWindow> WindowManagerIpc::current() {
    std::vector<FocusedWindow> all;
    std::optional<FocusedWindow> focused;
    collectWindows(nlohmann::json::parse(request(kGetTree, ""), nullptr, false), all, &focused);
    return focused;
}

std::vector<FocusedWindow> WindowManagerIpc::windows() {
    std::vector<FocusedWindow> all;
    collectWindows(nlohmann::json::parse(request(kGetTree, ""), nullptr, false), all, nullptr);
    return all;
}

}  // namespace t44::focus
