#pragma once
// The window side of the device layer's reports: each report of the presence monitor and
// the event listener becomes the main window's message for it, on the reporting thread,
// with the window's own sent / posted behaviour (MainWindowMessages).

#include <atomic>

#include "device/DeviceObserver.h"
#include "shell/MainWindowMessages.h"

namespace t44::shell {

// The connection icon last chosen for the keyboard: kIconConnected or kIconDisconnected.
extern std::atomic<int> connectionIcon;

class WindowDeviceObserver : public device::DeviceObserver {
public:
    explicit WindowDeviceObserver(MainWindowMessages &window) : window_(window) {}

    void keyboardArrived() override;  // "REV"
    void defaultMatrixUnreadable() override;  // "MAIN_DEFAULT_MATRIX_PROMPT", on this thread
    void firstArrival() override;  // the posted "OPEN", then its first frame waited for
    void profileReadable() override;  // "PROF", then the connected icon
    void keyboardRemoved() override;  // close the editors, hide, disconnected icon
    void lightingChanged() override;  // timer 1051
    void playIndicator(bool on) override;  // the play symbol, or the remembered icon

private:
    MainWindowMessages &window_;
};

}  // namespace t44::shell
