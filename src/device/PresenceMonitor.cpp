#include "device/PresenceMonitor.h"

#include <mutex>

#include "base/EventLog.h"
#include "device/DeviceFacts.h"
#include "device/Protocol.h"

namespace t44::device {

std::atomic<bool> lastReported{false};
std::atomic<bool> reportBusy{false};
std::atomic<bool> startHidden{false};

void resetPresenceState() {
    lastReported = false;
    reportBusy = false;
    startHidden = false;
}

PresenceMonitor::PresenceMonitor(DeviceObserver &observer, PresencePeriods periods)
    : observer_(observer), periods_(periods) {}

PresenceMonitor::~PresenceMonitor() { stop(); }

void PresenceMonitor::start() {
    worker_.start([this] { run(); });
}

void PresenceMonitor::requestStop() {
    worker_.requestStop();
    watch_.wake();
}

void PresenceMonitor::stop() {
    requestStop();
    worker_.join();
}

// Searches for the command interface and leaves commandLink() open on it. The
// transaction lock keeps the link from being reopened under a command of another thread
// that is still finishing its exchange with the keyboard that went away.
bool PresenceMonitor::search(bool *enumerationFailed) {
    bool failed = false;
    bool found;
    {
        std::lock_guard lock(transactionLock());
        found = findKeyboardInterface(commandLink(), KeyboardInterface::Command, &failed);
    }
    // A failed enumeration is taken as "not found this time": the next period tries
    // again, so a passing failure cannot stop the program from ever seeing the keyboard.
    if (failed) base::logEvent("presence: enumeration failed, trying again");
    if (enumerationFailed) *enumerationFailed = failed;
    return found;
}

bool PresenceMonitor::waitForChange(bool lookAgainSoon) {
    const auto period = connected ? periods_.connected : periods_.searching;
    const bool events = watch_.available();
    if (eventsLogged_ != int(events)) {
        eventsLogged_ = int(events);
        base::logEvent(events ? "presence: waiting for device events"
                              : "presence: no device events, looking every " +
                                    std::to_string(periods_.connected.count()) + "/" +
                                    std::to_string(periods_.searching.count()) + " ms");
    }
    // With events nothing needs a look until a hidraw node changes; a failed enumeration
    // is tried again after the period all the same, since no event may follow it.
    watch_.wait(events && !lookAgainSoon ? std::chrono::milliseconds(-1) : period);
    return !stop_.requested();
}

// One look at the keyboard before monitoring starts: the device information is read once
// and dropped, and the link is closed again so the first search reports the arrival.
void PresenceMonitor::probe() {
    if (search()) {
        connected = true;
        DeviceInfo info;
        readDeviceInfo(info);
        std::lock_guard lock(transactionLock());
        commandLink().close();
    }
    connected = false;
}

void PresenceMonitor::run() {
    if (startHidden) stop_.sleepFor(periods_.startHiddenDelay);
    if (stop_.requested()) return;
    // Watching starts before the first look, so a keyboard coming in between is seen.
    watch_.watch(commandLink().roots(), periods_.deviceEvents);
    probe();
    bool firstSearch = true;
    while (!stop_.requested()) {
        bool enumerationFailed = false;
        if (connected) {
            // The device node still being there is enough; the open link is left alone.
            if (!commandLink().devicePresent()) {
                connected = false;
                base::logEvent("presence: keyboard removed");
                reportConnection(false);
            }
        }
        if (!connected) {
            if (search(&enumerationFailed)) {
                connected = true;
                base::logEvent("presence: keyboard found");
                reportConnection(true);
            }
            if (firstSearch) {
                firstSearch = false;
                reportConnection(connected);
                // Without a keyboard now, its first arrival later opens the window as an
                // arrival at start would (unless started hidden).
                if (!connected) base::logEvent("presence: no keyboard at start");
            }
        }
        if (!waitForChange(enumerationFailed)) break;
    }
}

void PresenceMonitor::reportConnection(bool isConnected) {
    reportBusy = true;
    if (isConnected == lastReported) {
        reportBusy = false;
        return;
    }
    DeviceFactsSink *sink = deviceFactsSink();
    if (isConnected) {
        observer_.keyboardArrived();
        DeviceInfo info;
        readArrivalFacts(sink, info, [this] {
            // May block this thread until the user answers; nothing else waits for it.
            observer_.defaultMatrixUnreadable();
            return true;  // the device information is read all the same
        });
        lastReported = true;
        // The window opens on the first arrival only; later ones leave it as the user left
        // it. It opens before the configuration is read, which then follows its first frame.
        if (!startHidden) {
            observer_.firstArrival();
            startHidden = true;
        }
        observer_.profileReadable();
    } else {
        if (sink) sink->activeProfileUnknown();
        observer_.keyboardRemoved();
        lastReported = false;
    }
    reportBusy = false;
}

}  // namespace t44::device
