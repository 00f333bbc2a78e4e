#include "shell/WindowDeviceObserver.h"

#include "base/Language.h"
#include "base/Prompt.h"

namespace t44::shell {

std::atomic<int> connectionIcon{kIconDisconnected};

void WindowDeviceObserver::keyboardArrived() { window_.versionCheck(); }

// Told on the monitor's thread: it waits for the user, the window does not.
void WindowDeviceObserver::defaultMatrixUnreadable() {
    base::prompter().tell(base::LangText("MAIN_DEFAULT_MATRIX_PROMPT"));
}

void WindowDeviceObserver::profileReadable() {
    window_.loadProfile();
    connectionIcon = kIconConnected;
    window_.setTrayIcon(0, kIconConnected);
}

// The configuration is read once the window has drawn its first frame: on the window's
// thread, the read would otherwise stand between the show and that frame.
void WindowDeviceObserver::firstArrival() {
    window_.postOpen();
    window_.waitForFirstFrame();
}

void WindowDeviceObserver::keyboardRemoved() {
    window_.closeEditors();
    window_.hideWindow();
    connectionIcon = kIconDisconnected;
    window_.setTrayIcon(0, kIconDisconnected);
}

void WindowDeviceObserver::lightingChanged() { window_.startLightReloadTimer(); }

// Off returns to the remembered icon, the connection icon.
void WindowDeviceObserver::playIndicator(bool on) { window_.setTrayIcon(on ? 1 : 0, 0); }

}  // namespace t44::shell
