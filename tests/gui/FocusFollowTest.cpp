// The window's side of the profile rules in process: focus events from a replayed sway
// session, a host standing in for the main window. Quick moves make one switch; a switch
// the busy window cannot take waits, says why, and is made by retry() once it is free.

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include "SkinTestSupport.h"
#include "focus/FocusRules.h"
#include "support/SwayIpcReplay.h"
#include "support/UserEnvironment.h"
#include "ui/main/FocusFollow.h"

using namespace t44;
using t44::test::SwayIpcReplay;

namespace {

class FakeWindow : public ui::FocusFollowHost {
public:
    session::SwitchState switchState() const override { return state; }
    int activeProfile() const override { return active; }
    void switchProfile(int k) override {
        switches.push_back(k);
        active = k;
    }
    void showWaiting(const std::string &textKey) override { waits.push_back(textKey); }

    session::SwitchState state;
    int active = 0;
    std::vector<int> switches;
    std::vector<std::string> waits;
};

}  // namespace

TEST(FocusFollow, quick_moves_switch_once_and_a_busy_window_makes_the_switch_wait) {
    test::UserEnvironment env;
    test::qtApp();
    SwayIpcReplay sway;
    ASSERT_TRUE(focus::writeRules(
        {true,
         -1,
         {{focus::MatchKind::Class, "firefox", 1}, {focus::MatchKind::Class, "steam", 2}}}));
    FakeWindow window;
    focus::DesktopEnvironment desktop;
    desktop.swaySock = sway.path();
    ui::FocusFollow follow(window, desktop);
    ASSERT_NE(follow.source(), nullptr) << follow.unavailable();
    ASSERT_TRUE(sway.waitForSubscriber());
    const auto &events = sway.events();
    auto send = [&](size_t i) { ASSERT_TRUE(sway.sendRaw(SwayIpcReplay::wire(events[i]))); };

    // Firefox, then the game before focus settled: only the game counts. The game's event
    // goes once Firefox's has been read, so the two are not simply taken as one batch.
    auto consumed = [&] {
        int waiting = 0;
        ::ioctl(follow.source()->fd(), FIONREAD, &waiting);
        return waiting == 0;
    };
    send(2);
    ASSERT_TRUE(test::qtWaitFor(consumed));
    send(4);
    ASSERT_TRUE(test::qtWaitFor([&] { return !window.switches.empty(); }));
    EXPECT_EQ(window.switches, std::vector<int>{2});

    // Unapplied edits: the switch to Firefox's profile waits and says why.
    window.state.modified = true;
    send(2);
    ASSERT_TRUE(test::qtWaitFor([&] { return !window.waits.empty(); }));
    EXPECT_EQ(window.waits, std::vector<std::string>{"RULES_WAIT_UNAPPLIED"});
    EXPECT_EQ(follow.waiting(), focus::FollowWait::Unapplied);
    // An editor opens as well: still waiting, now for that.
    window.state.openEditors = 1;
    follow.retry();
    EXPECT_EQ(window.waits.back(), "RULES_WAIT_EDITOR");
    EXPECT_EQ(window.switches, std::vector<int>{2});

    // Free again: the switch is made and the tooltip is itself again.
    window.state = {};
    follow.retry();
    EXPECT_EQ(window.switches, (std::vector<int>{2, 1}));
    EXPECT_EQ(window.waits.back(), "");
    EXPECT_EQ(follow.waiting(), focus::FollowWait::None);
    follow.retry();  // nothing waits: nothing more happens
    EXPECT_EQ(window.switches.size(), 2u);
}
