/*
 * Turns desktop focus changes into profile switches. Without a focus source the constructor only
 * logs why, and nothing ever fires. With a source, onReadable feeds each focus movement to settle_
 * and restarts the one-shot timer. onSettled then takes the settled window or rearms the timer.
 * decide applies the rules, and a switch that must wait keeps its window in focused_ until
 * retry().
 */
#include "ui/main/FocusFollow.h"

#include "base/EventLog.h"

namespace t44::ui {

using base::logEvent;

namespace {

std::string describe(const focus::FocusedWindow &w) {
    return "exe '" + w.exe + "' class '" + w.windowClass + "' instance '" + w.instance +
           "' title '" + w.title + "'";
}

}  // namespace

FocusFollow::FocusFollow(FocusFollowHost &host, const focus::DesktopEnvironment &env,
                         QObject *parent)
    : QObject(parent), host_(host) {
    source_ = focus::openFocusSource(env, why_);
    if (!source_) {
        logEvent(std::string("focus: ") + focus::kNoFocusText + " (" + why_ + ")");
        return;
    }
    logEvent("focus: following through " + source_->name());
    clock_.start();
    settleTimer_.setSingleShot(true);
    connect(&settleTimer_, &QTimer::timeout, this, &FocusFollow::onSettled);
    notifier_ = std::make_unique<QSocketNotifier>(source_->fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &FocusFollow::onReadable);
}

FocusFollow::~FocusFollow() = default;

void FocusFollow::onReadable() {
    const auto moved = source_->readEvents();
    if (source_->fd() < 0) {
        // The desktop went away (the window manager ended): stop listening.
        notifier_->setEnabled(false);
        logEvent("focus: the focus source ended");
    }
    if (!moved) return;
    settle_.moved(*moved, clock_.elapsed());
    // Each movement restarts the timer, so it fires kSettleMs after the latest movement.
    settleTimer_.start(static_cast<int>(focus::kSettleMs));
}

void FocusFollow::onSettled() {
    if (auto w = settle_.settled(clock_.elapsed())) {
        logEvent("focus: settled on " + describe(*w));
        focused_ = std::move(w);
        decide();
    } else if (const auto due = settle_.dueAt()) {
        // When focus has not settled yet, the timer waits the remaining time, never less than
        // zero; due at 1200 ms with the clock at 1150 ms, it waits 50 ms.
        settleTimer_.start(static_cast<int>(std::max<int64_t>(0, *due - clock_.elapsed())));
    }
}

void FocusFollow::retry() {
    if (focused_ && waiting_ != focus::FollowWait::None) decide();
}

void FocusFollow::decide() {
    if (!focused_) return;
    const focus::RulesRead read = focus::readRules();
    std::string refused;
    for (const auto &line : read.refused) refused += line + "\n";
    // Refused lines are logged only when their joined text differs from the set logged last time.
    if (refused != refusedLog_) {
        for (const auto &line : read.refused) logEvent("focus: rules: " + line);
        refusedLog_ = refused;
    }
    const focus::FollowStep step =
        focus::decideFollow(read.rules, *focused_, host_.activeProfile(), host_.switchState());
    if (step.wait != waiting_) host_.showWaiting(focus::waitTextKey(step.wait));
    waiting_ = step.wait;
    // While the switch waits, focused_ is kept so that retry() can decide again.
    if (step.wait != focus::FollowWait::None) {
        logEvent(std::string("focus: switch waits: ") + focus::waitTextKey(step.wait));
        return;
    }
    focused_.reset();
    if (!step.switchTo) return;
    // Profiles are 0-based, and the log shows them counted from 1.
    logEvent("focus: rule makes profile " + std::to_string(*step.switchTo + 1) + " active");
    host_.switchProfile(*step.switchTo);
}

}  // namespace t44::ui
