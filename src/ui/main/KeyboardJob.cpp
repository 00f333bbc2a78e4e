/*
 * Runs one job at a time on its own thread: start sets busy_ and launches the work, whose result
 * is queued back to this object's thread. There onWorkEnded joins the thread, clears busy_, emits
 * finished and then runs the completion call, and waitUntilIdle spins a local event loop until
 * that has happened.
 */
#include "ui/main/KeyboardJob.h"

#include <QEventLoop>

namespace t44::ui {

KeyboardJobRunner::KeyboardJobRunner(QObject *parent) : QObject(parent) {}

KeyboardJobRunner::~KeyboardJobRunner() {
    // The worker reports back through this object; it must have ended before it goes.
    waitUntilIdle();
    if (worker_.joinable()) worker_.join();
}

bool KeyboardJobRunner::start(std::function<bool()> work, std::function<void(bool)> done) {
    if (busy_) return false;
    if (worker_.joinable()) worker_.join();  // the last job's thread has already returned
    busy_ = true;
    done_ = std::move(done);
    emit started();
    worker_ = std::thread([this, work = std::move(work)] {
        const bool result = work ? work() : true;
        QMetaObject::invokeMethod(
            this, [this, result] { onWorkEnded(result); }, Qt::QueuedConnection);
    });
    return true;
}

void KeyboardJobRunner::onWorkEnded(bool result) {
    if (worker_.joinable()) worker_.join();
    busy_ = false;
    // Moved out and cleared before the call, so the completion call may start the next job without
    // its new done_ being wiped afterwards.
    auto done = std::move(done_);
    done_ = nullptr;
    emit finished(result);
    if (done) done(result);
}

void KeyboardJobRunner::waitUntilIdle() {
    if (!busy_) return;
    QEventLoop loop;
    const auto c =
        connect(this, &KeyboardJobRunner::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    while (busy_) loop.exec();
    disconnect(c);
}

}  // namespace t44::ui
