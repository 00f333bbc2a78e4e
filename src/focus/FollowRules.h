#pragma once
// Following the focused window without widgets or clocks: when focus has settled, which
// profile to switch to, and whether the switch must wait. The window feeds it the focus
// moves with their times and its own state; tests feed it tables.

#include <cstdint>
#include <optional>

#include "focus/FocusRules.h"
#include "session/ProfileActions.h"

namespace t44::focus {

// Focus that moves again within this time only counts where it ends: one switch for a
// quick run through several windows (Alt+Tab).
inline constexpr int64_t kSettleMs = 300;

class FocusSettle {
public:
    // Focus moved to `window` at `nowMs`.
    void moved(const FocusedWindow &window, int64_t nowMs);
    // When settled() gives the window, if a move waits.
    std::optional<int64_t> dueAt() const;
    // The window focus settled on, once kSettleMs passed since the last move; taken once.
    std::optional<FocusedWindow> settled(int64_t nowMs);

private:
    std::optional<FocusedWindow> window_;
    int64_t due_ = 0;
};

// Why a switch the rules ask for waits. The window tells it (the tray's tooltip) until
// the switch is made.
enum class FollowWait {
    None,
    EditorOpen,  // an editor is open in the window
    Unapplied,  // the window holds edits not yet applied
    Writing,  // the keyboard is being written (Apply, import, restore) or a question is open
};
const char *waitTextKey(FollowWait wait);  // the language key that says why, "" for None

struct FollowStep {
    std::optional<int> switchTo;  // the profile to make active now
    FollowWait wait = FollowWait::None;  // set when a switch is due but must wait
};
// What to do for the settled window: nothing when the rules are off, ask for no profile,
// or ask for the one already active (`active`, -1 unknown); else switch, or wait.
FollowStep decideFollow(const RuleSet &rules, const FocusedWindow &window, int active,
                        const session::SwitchState &state);

}  // namespace t44::focus
