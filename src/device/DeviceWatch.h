#pragma once
// DeviceWatch: lets a thread sleep until the HID device nodes change instead of looking
// at them over and over. The kernel says when a node appears, goes or changes its access
// (inotify on the device folder: /dev, where the kernel and udev create and remove the
// hidraw nodes, or the virtual keyboard's dev/ folder, where it renames its sockets into
// place); the thread then searches once. Only names starting with "hidraw" count, so other
// devices coming and going wake nobody.
//
// When the folder cannot be watched (no inotify, no such folder, the watch limit reached)
// the watch is unavailable and its users fall back to waiting a fixed period; each of
// those waits tries to set the watch up again.

#include <chrono>
#include <string>

#include "device/DeviceLink.h"

namespace t44::device {

class DeviceWatch {
public:
    DeviceWatch();
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch &) = delete;
    DeviceWatch &operator=(const DeviceWatch &) = delete;

    // Watches the device folder of `roots`; false when it cannot (then available() is
    // false and wait() sleeps its whole limit). `enabled` false keeps the watch off, as
    // when the event source is missing.
    bool watch(const HidRoots &roots, bool enabled = true);
    bool available() const { return inotifyFd_ >= 0 && watchId_ >= 0; }

    enum class Wake { Changed, Woken, TimedOut };
    // Sleeps until a hidraw node changed, wake() was called, or `limit` passed (negative:
    // no limit; ignored while the watch is unavailable, which always needs one).
    // A change seen by a wait that `limit` would have ended anyway is still Changed.
    Wake wait(std::chrono::milliseconds limit);
    // Ends the current or the next wait; safe from any thread.
    void wake();

private:
    bool setUp();
    bool drainChanges();
    void closeWatch();

    std::string folder_;
    bool enabled_ = true;
    int inotifyFd_ = -1;
    int watchId_ = -1;
    int wakeFd_ = -1;
};

}  // namespace t44::device
