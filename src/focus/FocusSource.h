#pragma once
// Where the focused window is learnt from, chosen at run time by what the desktop offers:
// sway and i3 through their IPC socket (SWAYSOCK, I3SOCK), an X11 desktop through its
// window manager's EWMH properties (_NET_ACTIVE_WINDOW on the root window). A Wayland
// desktop other than sway offers no documented way, and an X11 window manager without
// EWMH none either: openFocusSource then says so in one line.
//
// A source is driven by events: its fd becomes readable when the desktop says something,
// and readEvents() takes what came. Nothing wakes up while focus stays where it is.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "focus/FocusRules.h"

namespace t44::focus {

// What the log says when no source can work (the window and doctor say it in the
// user's language).
inline constexpr const char *kNoFocusText =
    "this desktop does not tell programs which window has focus";

class FocusSource {
public:
    virtual ~FocusSource() = default;
    // "X11 (EWMH)", "sway IPC", "i3 IPC".
    virtual std::string name() const = 0;
    // Readable when events wait; -1 when the connection is gone.
    virtual int fd() const = 0;
    // Takes the events that wait (without blocking). The newly focused window when
    // focus moved, the last one when it moved several times.
    virtual std::optional<FocusedWindow> readEvents() = 0;
    // The window that has focus now, asked of the desktop.
    virtual std::optional<FocusedWindow> current() = 0;
    // The desktop's application windows, for choosing one to make a rule of.
    virtual std::vector<FocusedWindow> windows() = 0;
};

// The environment a source is chosen by: the variables' values ("" when unset).
struct DesktopEnvironment {
    std::string swaySock, i3Sock, waylandDisplay, display;
    static DesktopEnvironment fromProcess();
};

// The source this desktop offers, or none with `why` saying which desktop it is (to be
// shown after kNoFocusText, or the language's text of it, in brackets).
std::unique_ptr<FocusSource> openFocusSource(const DesktopEnvironment &env, std::string &why);

// The file name of the executable of process `pid` (/proc/PID/exe); "" when unknown.
std::string executableOf(long pid);

}  // namespace t44::focus
