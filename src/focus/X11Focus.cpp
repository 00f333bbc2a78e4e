#include "focus/X11Focus.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

#include "base/EventLog.h"

namespace t44::focus {

struct X11Focus::Connection {
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t active = 0, supported = 0, clientList = 0, pid = 0, wmName = 0, utf8 = 0;
    ~Connection() {
        if (c) xcb_disconnect(c);
    }

    xcb_atom_t atom(const char *name) const {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(r);
        return a;
    }
    // A property's bytes (at most 64 KiB), or empty.
    std::string property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type) const {
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 16384), nullptr);
        std::string out;
        // The value's length is in bytes already, whatever the property's format.
        if (r && r->type != XCB_ATOM_NONE)
            out.assign(static_cast<const char *>(xcb_get_property_value(r)),
                       static_cast<size_t>(xcb_get_property_value_length(r)));
        free(r);
        return out;
    }
    std::vector<uint32_t> words(xcb_window_t w, xcb_atom_t name, xcb_atom_t type) const {
        const std::string bytes = property(w, name, type);
        std::vector<uint32_t> out(bytes.size() / 4);
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
};

X11Focus::X11Focus(const std::string &display) : x_(std::make_unique<Connection>()) {
    x_->c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (xcb_connection_has_error(x_->c)) return;
    x_->root = xcb_setup_roots_iterator(xcb_get_setup(x_->c)).data->root;
    x_->active = x_->atom("_NET_ACTIVE_WINDOW");
    x_->supported = x_->atom("_NET_SUPPORTED");
    x_->clientList = x_->atom("_NET_CLIENT_LIST");
    x_->pid = x_->atom("_NET_WM_PID");
    x_->wmName = x_->atom("_NET_WM_NAME");
    x_->utf8 = x_->atom("UTF8_STRING");
    const auto supported = x_->words(x_->root, x_->supported, XCB_ATOM_ATOM);
    usable_ = std::find(supported.begin(), supported.end(), x_->active) != supported.end();
    if (!usable_) return;
    // Only the root window's property changes are asked for: nothing else arrives.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x_->c, x_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x_->c);
}

X11Focus::~X11Focus() = default;

int X11Focus::fd() const {
    return x_->c && !xcb_connection_has_error(x_->c) ? xcb_get_file_descriptor(x_->c) : -1;
}

std::optional<FocusedWindow> X11Focus::readEvents() {
    if (fd() < 0) return std::nullopt;
    // Whether the events read so far move the active window. The queued pass takes events
    // xcb read in while this source waited for a reply; they would not wake the fd again.
    auto moved = [this](bool alsoSocket) {
        bool any = false;
        for (bool queuedOnly : {true, false}) {
            if (!queuedOnly && !alsoSocket) break;
            while (xcb_generic_event_t *e =
                       queuedOnly ? xcb_poll_for_queued_event(x_->c) : xcb_poll_for_event(x_->c)) {
                if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                    const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(e);
                    const bool title = p->atom == x_->wmName || p->atom == XCB_ATOM_WM_NAME;
                    if ((p->window == x_->root && p->atom == x_->active) ||
                        (p->window == watched_ && watched_ != 0 && title))
                        any = true;
                }
                free(e);
            }
        }
        return any;
    };
    std::optional<FocusedWindow> focused;
    // Asking for the window's properties may read a later move into the queue: ask again
    // until none came, so the last move is the one told.
    for (bool again = moved(true); again; again = moved(false)) focused = current();
    if (xcb_connection_has_error(x_->c)) base::logEvent("focus: the X connection was lost");
    return focused;
}

std::optional<FocusedWindow> X11Focus::current() {
    if (fd() < 0) return std::nullopt;
    const auto active = x_->words(x_->root, x_->active, XCB_ATOM_WINDOW);
    const uint32_t window = active.empty() ? 0 : active[0];
    if (window != watched_) {
        // Title changes of the active window only; the one before is left alone again.
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT, titles = XCB_EVENT_MASK_PROPERTY_CHANGE;
        if (watched_ != 0) xcb_change_window_attributes(x_->c, watched_, XCB_CW_EVENT_MASK, &none);
        if (window != 0) xcb_change_window_attributes(x_->c, window, XCB_CW_EVENT_MASK, &titles);
        xcb_flush(x_->c);
        watched_ = window;
    }
    if (window == 0) return std::nullopt;
    return describe(window);
}

std::vector<FocusedWindow> X11Focus::windows() {
    std::vector<FocusedWindow> out;
    if (fd() < 0) return out;
    for (uint32_t w : x_->words(x_->root, x_->clientList, XCB_ATOM_WINDOW))
        out.push_back(describe(w));
    return out;
}

FocusedWindow X11Focus::describe(uint32_t window) {
    FocusedWindow w;
    // WM_CLASS: the instance name, a NUL, the class name, a NUL.
    const std::string cls = x_->property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const size_t nul = cls.find('\0');
    w.instance = cls.substr(0, nul);
    if (nul != std::string::npos) w.windowClass = std::string(cls.c_str() + nul + 1);
    w.title = x_->property(window, x_->wmName, x_->utf8);
    if (w.title.empty()) w.title = x_->property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    const auto pid = x_->words(window, x_->pid, XCB_ATOM_CARDINAL);
    if (!pid.empty()) w.exe = executableOf(static_cast<long>(pid[0]));
    return w;
}

}  // namespace t44::focus
