#pragma once
// The presence monitor: a thread that finds the keyboard's command interface, keeps
// commandLink() open on it, notices the keyboard going and coming back, and reports each
// change through reportConnection. On arrival that reads what the program needs from the
// keyboard (the default key matrix and the device information, handed to
// deviceFactsSink()) and tells the observer: keyboardArrived, then (when the default matrix
// cannot be read) defaultMatrixUnreadable, then, on the first arrival unless the program
// started hidden, firstArrival, then profileReadable. On removal: keyboardRemoved.
//
// States: probing, then searching (not connected) and watching (connected). Between two
// looks the thread sleeps until the kernel says a hidraw node appeared, went or changed
// (DeviceWatch), so nothing wakes while nothing changes; where that cannot be watched it
// looks every `searching` period while searching and every `connected` period while
// watching, and says so once in the log. Reports alternate strictly: a report equal to
// the last one does nothing.

#include <atomic>
#include <chrono>
#include <thread>

#include "device/DeviceObserver.h"
#include "device/DeviceWatch.h"
#include "device/StopSignal.h"

namespace t44::device {

// Process-wide state the monitor keeps (device::connected lives in Protocol.h).
extern std::atomic<bool> lastReported;  // the connection state reportConnection last acted on
extern std::atomic<bool> reportBusy;  // set while reportConnection runs
extern std::atomic<bool> startHidden;  // "/Start"; set by the monitor once the first state is known

// The state at program start: nothing reported, not hidden.
void resetPresenceState();

struct PresencePeriods {
    std::chrono::milliseconds startHiddenDelay{10};  // before the probe when started hidden
    std::chrono::milliseconds connected{100};  // presence checks while connected
    std::chrono::milliseconds searching{1000};  // searches while not connected
    // Wait for device changes from the kernel; false looks every period as if the
    // kernel could not be asked.
    bool deviceEvents = true;
};

class PresenceMonitor {
public:
    explicit PresenceMonitor(DeviceObserver &observer, PresencePeriods periods = {});
    ~PresenceMonitor();
    PresenceMonitor(const PresenceMonitor &) = delete;
    PresenceMonitor &operator=(const PresenceMonitor &) = delete;

    // Starts the thread (once). The program lets it run until the process ends; tests
    // and the orderly exit stop it.
    void start();
    // Asks the thread to end and wakes its wait; does not wait for it.
    void requestStop();
    // requestStop, then waits until the thread has ended. The observer must keep handling
    // reports meanwhile, since the thread may be inside one.
    void stop();
    bool running() const { return worker_.running(); }

private:
    void run();
    void probe();
    bool search(bool *enumerationFailed = nullptr);
    void reportConnection(bool isConnected);
    // Sleeps until the next look is due; false when a stop was requested.
    bool waitForChange(bool lookAgainSoon);

    DeviceObserver &observer_;
    PresencePeriods periods_;
    WorkerThread worker_;
    StopSignal &stop_ = worker_.stopSignal();
    DeviceWatch watch_;
    int eventsLogged_ = -1;  // the event source last named in the log: 1 events, 0 polling
};

}  // namespace t44::device
