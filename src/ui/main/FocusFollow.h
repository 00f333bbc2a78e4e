#pragma once
// FocusFollow: the window's side of the profile rules. It opens the focus source this
// desktop offers (focus::openFocusSource), wakes only when that source's fd has events,
// waits until focus has settled (focus::FocusSettle, a one-shot timer) and then asks the
// rules, read afresh from the settings file so that a change made by halvex-t44ctl counts,
// which profile to make active. The switch is the profile buttons' own; while the window
// is busy (an editor open, unapplied edits, a keyboard write) it waits, says why through
// the host, and is made by retry() once the window is free.

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

#include "focus/FocusSource.h"
#include "focus/FollowRules.h"
#include "session/ProfileActions.h"

namespace t44::ui {

class FocusFollowHost {
public:
    virtual ~FocusFollowHost() = default;
    virtual session::SwitchState switchState() const = 0;
    // The keyboard's active profile as known (-1 unknown).
    virtual int activeProfile() const = 0;
    // Makes profile `k` active as its profile button does.
    virtual void switchProfile(int k) = 0;
    // Why a due switch waits (a language key), or "" once it no longer waits.
    virtual void showWaiting(const std::string &textKey) = 0;
};

class FocusFollow : public QObject {
    Q_OBJECT
public:
    // Opens the source of `env`; without one, the log says why and nothing ever wakes.
    FocusFollow(FocusFollowHost &host, const focus::DesktopEnvironment &env,
                QObject *parent = nullptr);
    ~FocusFollow() override;

    focus::FocusSource *source() const { return source_.get(); }
    // Why there is no source (which desktop this is); "" with one.
    const std::string &unavailable() const { return why_; }
    // A due switch that waited is tried again: the window just became free.
    void retry();
    // The switch that waits, if any.
    focus::FollowWait waiting() const { return waiting_; }

private:
    void onReadable();
    void onSettled();
    void decide();

    FocusFollowHost &host_;
    std::unique_ptr<focus::FocusSource> source_;
    std::string why_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer settleTimer_;
    QElapsedTimer clock_;
    focus::FocusSettle settle_;
    std::optional<focus::FocusedWindow> focused_;  // settled, not yet acted on
    focus::FollowWait waiting_ = focus::FollowWait::None;
    std::string refusedLog_;  // the refused rule lines last logged, said once per change
};

}  // namespace t44::ui
