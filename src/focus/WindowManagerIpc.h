#pragma once
// The focus source of sway and i3: their IPC socket. Messages both ways are the bytes
// "i3-ipc", a 32-bit payload length and a 32-bit type in the machine's byte order, then
// the payload (JSON). One connection subscribes to window events and only reads them
// ("change":"focus" carries the focused container, "change":"title" with "focused":true
// a new title of it); queries (the tree) go over a second
// connection of their own, so a reply never arrives between two events.

#include <cstdint>
#include <string>

#include "focus/FocusSource.h"

namespace t44::focus {

class WindowManagerIpc : public FocusSource {
public:
    // Connects to the socket at `path` and subscribes; check connected().
    WindowManagerIpc(std::string path, std::string name);
    ~WindowManagerIpc() override;

    bool connected() const { return events_ >= 0; }
    std::string name() const override { return name_; }
    int fd() const override { return events_; }
    std::optional<FocusedWindow> readEvents() override;
    std::optional<FocusedWindow> current() override;
    std::vector<FocusedWindow> windows() override;

    // The message types and the window event's type.
    static constexpr uint32_t kSubscribe = 2, kGetTree = 4, kWindowEvent = 0x80000003;

private:
    std::string request(uint32_t type, const std::string &payload);  // reply payload, "" on failure

    std::string path_, name_;
    int events_ = -1;
    std::string buffer_;  // bytes read from events_ not yet a whole message
};

}  // namespace t44::focus
