#pragma once
// One writer at a time, across our programs: the window, halvex-t44ctl and a second copy
// of either hold an exclusive flock on a file named after the keyboard for the whole of a
// write batch (the reads before it and after it included). Inside one process a recursive
// mutex stands in front of the flock, so a thread that already holds the lock takes it
// again at once and another thread of the same program waits as another program does.
//
// The lock files live in "$XDG_RUNTIME_DIR/halvex-t44/" (a private folder under /tmp
// when there is no runtime folder), made 0700. Beside each lock file its change file
// (".changed" in place of ".lock") tells the window that a program of ours wrote to that
// keyboard: each write rewrites it whole with the writer's process id and a count.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace t44::session {

// The folder of the lock files and the change file (made when missing).
std::string keyboardLockFolder();
// The lock file's name for the keyboard whose command link is open (or was last opened):
// its device node path (hidraw node or the virtual keyboard's folder) with '/' as '_'.
std::string keyboardLockName();
std::string keyboardLockPath();

// How long a writer waits for another one before it gives up (5 s unless set).
void setKeyboardLockWait(std::chrono::milliseconds limit);
// Told once per wait, from the waiting thread, when another program holds the lock.
void setKeyboardLockNotice(std::function<void()> notice);
inline constexpr const char *kWaitingForWriter =
    "waiting for another program that is writing to the keyboard";

class KeyboardLock {
public:
    KeyboardLock();  // waits up to the limit
    ~KeyboardLock();
    KeyboardLock(const KeyboardLock &) = delete;
    KeyboardLock &operator=(const KeyboardLock &) = delete;
    // False when another writer kept the keyboard for longer than the wait limit (or the
    // lock file cannot be made): nothing may be written then.
    bool held() const { return held_; }

private:
    bool held_ = false;
};

// What the change file says.
struct ChangeNote {
    long pid = 0;
    uint64_t count = 0;
    bool operator==(const ChangeNote &) const = default;
};
std::string changeFilePath();
// Rewrites the change file after a write of ours (count one up).
void noteKeyboardChanged();
// The change file as it stands; a missing or unreadable one gives pid 0.
ChangeNote readChangeNote();

}  // namespace t44::session
