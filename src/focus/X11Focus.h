#pragma once
// The focus source of an X11 desktop: the window manager's EWMH properties on the root
// window. A change of _NET_ACTIVE_WINDOW arrives as a PropertyNotify event on the X
// connection's fd; the window it names gives its WM_CLASS, its _NET_WM_NAME (or WM_NAME)
// and its _NET_WM_PID, whose /proc/PID/exe names the program. A new title of the active
// window counts as a move too (title rules follow a browser's tabs). _NET_CLIENT_LIST
// lists the application windows.

#include <cstdint>
#include <memory>

#include "focus/FocusSource.h"

namespace t44::focus {

class X11Focus : public FocusSource {
public:
    // Connects to `display`. Check usable(): the connection stands and the window manager
    // says it keeps _NET_ACTIVE_WINDOW.
    explicit X11Focus(const std::string &display);
    ~X11Focus() override;

    bool usable() const { return usable_; }
    std::string name() const override { return "X11 (EWMH)"; }
    int fd() const override;
    std::optional<FocusedWindow> readEvents() override;
    std::optional<FocusedWindow> current() override;
    std::vector<FocusedWindow> windows() override;

private:
    struct Connection;
    FocusedWindow describe(uint32_t window);

    std::unique_ptr<Connection> x_;
    bool usable_ = false;
    uint32_t watched_ = 0;  // the active window whose title changes are asked for
};

}  // namespace t44::focus
