// The sway/i3 focus source against a recorded sway session replayed through a socket.

#include <gtest/gtest.h>
#include <poll.h>

#include "focus/WindowManagerIpc.h"
#include "support/SwayIpcReplay.h"

using namespace t44::focus;
using t44::test::SwayIpcReplay;

namespace {

// Waits until the source's fd has something to read, as the window's notifier would.
bool readable(const FocusSource &s) {
    pollfd p{s.fd(), POLLIN, 0};
    return ::poll(&p, 1, 5000) == 1;
}

const std::string kSelf = "t44_unit_tests";  // the recording's pid 4300 is this process

}  // namespace

TEST(WindowManagerIpc, focus_events_name_the_focused_window_and_others_are_ignored) {
    SwayIpcReplay sway;
    WindowManagerIpc ipc(sway.path(), "sway IPC");
    ASSERT_TRUE(ipc.connected());
    ASSERT_TRUE(sway.waitForSubscriber());
    const auto &events = sway.events();
    ASSERT_EQ(events.size(), 5u);

    // A new window that does not take focus says nothing.
    ASSERT_TRUE(sway.sendRaw(SwayIpcReplay::wire(events[0])));
    ASSERT_TRUE(readable(ipc));
    EXPECT_EQ(ipc.readEvents(), std::nullopt);

    // Two focus moves and a new title of the focused window arrive together, the second
    // split in the middle of its header: the last of them is the one that counts.
    const std::string both = SwayIpcReplay::wire(events[1]) + SwayIpcReplay::wire(events[2]) +
                             SwayIpcReplay::wire(events[3]);
    const size_t cut = SwayIpcReplay::wire(events[1]).size() + 9;
    ASSERT_TRUE(sway.sendRaw(both.substr(0, cut)));
    ASSERT_TRUE(readable(ipc));
    const auto first = ipc.readEvents();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowClass, "foot");
    ASSERT_TRUE(sway.sendRaw(both.substr(cut)));
    ASSERT_TRUE(readable(ipc));
    EXPECT_EQ(ipc.readEvents(), (FocusedWindow{kSelf, "firefox", "", "News - Mozilla Firefox"}));

    // An Xwayland window: no app id, its X11 class and instance.
    ASSERT_TRUE(sway.sendRaw(SwayIpcReplay::wire(events[4])));
    ASSERT_TRUE(readable(ipc));
    const auto game = ipc.readEvents();
    ASSERT_TRUE(game);
    EXPECT_EQ(game->windowClass, "Steam");
    EXPECT_EQ(game->instance, "steamwebhelper");

    // The tree gives the focused window and the application windows.
    EXPECT_EQ(ipc.current(), (FocusedWindow{kSelf, "firefox", "", "Mozilla Firefox"}));
    const auto windows = ipc.windows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].windowClass, "foot");
    EXPECT_EQ(windows[2].windowClass, "Steam");
}

TEST(WindowManagerIpc, bytes_that_are_not_messages_are_dropped_and_a_closed_socket_ends_it) {
    auto sway = std::make_unique<SwayIpcReplay>();
    WindowManagerIpc ipc(sway->path(), "sway IPC");
    ASSERT_TRUE(sway->waitForSubscriber());
    // A header claiming more than any tree, then garbage: nothing is taken from either.
    std::string huge = SwayIpcReplay::wire({0x80000003, ""});
    huge[9] = '\x7f';
    ASSERT_TRUE(sway->sendRaw(huge + "not i3-ipc at all"));
    ASSERT_TRUE(readable(ipc));
    EXPECT_EQ(ipc.readEvents(), std::nullopt);
    // What follows is read again.
    ASSERT_TRUE(sway->sendRaw(SwayIpcReplay::wire(sway->events()[1])));
    ASSERT_TRUE(readable(ipc));
    ASSERT_TRUE(ipc.readEvents());

    sway.reset();  // the window manager ends
    ASSERT_TRUE(readable(ipc));
    EXPECT_EQ(ipc.readEvents(), std::nullopt);
    EXPECT_EQ(ipc.fd(), -1);
    EXPECT_FALSE(ipc.current());
}

TEST(WindowManagerIpc, a_socket_without_a_window_manager_gives_no_source) {
    std::string why;
    DesktopEnvironment env;
    env.swaySock = "/nonexistent/sway-ipc.sock";
    env.display = ":0";  // an X server would not be asked: sway's socket was named
    EXPECT_EQ(openFocusSource(env, why), nullptr);
    EXPECT_EQ(why, "no answer on /nonexistent/sway-ipc.sock");
    env = {};
    env.waylandDisplay = "wayland-0";
    env.display = ":0";
    EXPECT_EQ(openFocusSource(env, why), nullptr);
    EXPECT_EQ(why, "Wayland without sway or i3");
    env = {};
    EXPECT_EQ(openFocusSource(env, why), nullptr);
    EXPECT_EQ(why, "no desktop session");
}
