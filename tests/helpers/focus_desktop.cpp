// t44-focus-desktop: what the focus tests need of an X11 desktop, on a bare Xvfb. It is
// the smallest window manager that keeps EWMH's _NET_ACTIVE_WINDOW: it says so in
// _NET_SUPPORTED, maps and configures the windows others ask for, and on an activation
// request (what `xdotool windowactivate` sends) makes that window the active one. It also
// opens two application windows of its own with different WM_CLASS ("t44game"/"T44Game"
// titled "Game", "t44editor"/"T44Editor" titled "Editor"), lists them in
// _NET_CLIENT_LIST and prints "ready GAME EDITOR" (their ids) once all is set up.

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_connection_t *c;

xcb_atom_t atom(const char *name) {
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

void setProperty(xcb_window_t w, xcb_atom_t name, xcb_atom_t type, uint8_t format, const void *data,
                 size_t count) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, name, type, format,
                        static_cast<uint32_t>(count), data);
}

xcb_window_t clientWindow(const xcb_screen_t *screen, const std::string &instanceAndClass,
                          const std::string &title, int16_t x) {
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, x, 40, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    setProperty(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, instanceAndClass.data(),
                instanceAndClass.size());
    setProperty(w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, title.data(), title.size());
    setProperty(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.data(), title.size());
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    setProperty(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &pid, 1);
    xcb_map_window(c, w);
    return w;
}

}  // namespace

int main() {
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "t44-focus-desktop: no X display\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;
    // Being the window manager: the requests of other clients to map, move and resize
    // their windows, and the activation messages sent to the root window, come here.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::fprintf(stderr, "t44-focus-desktop: another window manager runs\n");
        return 1;
    }
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t supported[] = {active, atom("_NET_CLIENT_LIST"), atom("_NET_WM_PID")};
    setProperty(root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, supported, 3);
    const xcb_window_t clients[] = {
        clientWindow(screen, std::string("t44game\0T44Game\0", 16), "Game", 20),
        clientWindow(screen, std::string("t44editor\0T44Editor\0", 20), "Editor", 340)};
    setProperty(root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, clients, 2);
    const xcb_window_t none = 0;
    setProperty(root, active, XCB_ATOM_WINDOW, 32, &none, 1);
    xcb_flush(c);
    std::printf("ready %u %u\n", clients[0], clients[1]);
    std::fflush(stdout);

    while (xcb_generic_event_t *e = xcb_wait_for_event(c)) {
        switch (e->response_type & 0x7F) {
        case XCB_MAP_REQUEST:
            xcb_map_window(c, reinterpret_cast<xcb_map_request_event_t *>(e)->window);
            break;
        case XCB_CONFIGURE_REQUEST: {
            const auto *r = reinterpret_cast<xcb_configure_request_event_t *>(e);
            std::vector<uint32_t> values;
            const uint16_t fields[] = {XCB_CONFIG_WINDOW_X,
                                       XCB_CONFIG_WINDOW_Y,
                                       XCB_CONFIG_WINDOW_WIDTH,
                                       XCB_CONFIG_WINDOW_HEIGHT,
                                       XCB_CONFIG_WINDOW_BORDER_WIDTH,
                                       XCB_CONFIG_WINDOW_SIBLING,
                                       XCB_CONFIG_WINDOW_STACK_MODE};
            const uint32_t given[] = {static_cast<uint32_t>(r->x),
                                      static_cast<uint32_t>(r->y),
                                      r->width,
                                      r->height,
                                      r->border_width,
                                      r->sibling,
                                      r->stack_mode};
            for (size_t i = 0; i < 7; ++i)
                if (r->value_mask & fields[i]) values.push_back(given[i]);
            xcb_configure_window(c, r->window, r->value_mask, values.data());
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
            if (m->type != active) break;
            const xcb_window_t w = m->window;
            setProperty(root, active, XCB_ATOM_WINDOW, 32, &w, 1);
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
            break;
        }
        default: break;
        }
        std::free(e);
        xcb_flush(c);
    }
    return 0;
}
