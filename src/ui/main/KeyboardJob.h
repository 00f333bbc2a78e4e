#pragma once
// Long keyboard work started from a window (Apply, import, restoring the defaults) runs
// here, off the user-interface thread, so the window keeps painting and its progress
// picture keeps turning. One job at a time: while a job runs, busy() is true and the
// window holds off every action that would touch the working model or the keyboard.
//
// The job's function runs on a worker thread of its own; `started` is emitted on the
// user-interface thread before it begins, `finished` (with the job's result) after it
// ended, followed by the job's own completion call. A job that reaches the window
// (setModified, a message box) must do so through calls that are carried onto the
// user-interface thread, which stays free to serve them.

#include <QObject>

#include <functional>
#include <thread>

namespace t44::ui {

class KeyboardJobRunner : public QObject {
    Q_OBJECT
public:
    explicit KeyboardJobRunner(QObject *parent = nullptr);
    ~KeyboardJobRunner() override;

    // Starts `work` on a worker thread; `done` runs on this object's thread with the
    // result once the work has ended. Refused (false, nothing runs) while a job runs.
    bool start(std::function<bool()> work, std::function<void(bool)> done = {});
    bool busy() const { return busy_; }
    // Runs events on this thread until no job runs (at once when none does). Used where
    // the window must wait for the keyboard, such as the exit or a keyboard arrival.
    void waitUntilIdle();

signals:
    void started();
    void finished(bool result);

private:
    void onWorkEnded(bool result);

    bool busy_ = false;
    std::thread worker_;
    std::function<void(bool)> done_;
};

}  // namespace t44::ui
