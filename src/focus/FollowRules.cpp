#include "focus/FollowRules.h"

namespace t44::focus {

void FocusSettle::moved(const FocusedWindow &window, int64_t nowMs) {
    window_ = window;
    due_ = nowMs + kSettleMs;
}

std::optional<int64_t> FocusSettle::dueAt() const {
    return window_ ? std::optional<int64_t>(due_) : std::nullopt;
}

std::optional<FocusedWindow> FocusSettle::settled(int64_t nowMs) {
    if (!window_ || nowMs < due_) return std::nullopt;
    std::optional<FocusedWindow> out;
    out.swap(window_);
    return out;
}

const char *waitTextKey(FollowWait wait) {
    switch (wait) {
    case FollowWait::EditorOpen: return "RULES_WAIT_EDITOR";
    case FollowWait::Unapplied: return "RULES_WAIT_UNAPPLIED";
    case FollowWait::Writing: return "RULES_WAIT_WRITING";
    case FollowWait::None: break;
    }
    return "";
}

FollowStep decideFollow(const RuleSet &rules, const FocusedWindow &window, int active,
                        const session::SwitchState &state) {
    FollowStep step;
    if (!rules.on) return step;
    const std::optional<int> target = targetProfile(rules, window);
    if (!target || *target == active) return step;
    // The same refusals as a profile button's, but a rule never asks: it waits until the
    // window is free, and the question about unapplied edits stays the user's to start.
    if (state.openEditors > 0) step.wait = FollowWait::EditorOpen;
    else if (state.keyboardBusy || state.asking) step.wait = FollowWait::Writing;
    else if (state.modified || state.managerChanged) step.wait = FollowWait::Unapplied;
    else step.switchTo = target;
    return step;
}

}  // namespace t44::focus
