#pragma once
// halvex-t44 from start to end: the process-wide objects, the command line, the single
// instance rule, the background program, the window side, the event listener and then the
// presence monitor, the event loop, and the orderly end.
//
// The main window is made by the caller's factory once the instance rule let this
// process go on and the user-interface objects exist.

#include <functional>
#include <memory>

#include "shell/MainWindowMessages.h"

namespace t44::shell::qt {

// What the application needs of its main window besides the messages.
class ApplicationWindow : public MainWindowMessages {
public:
    // The window's initialisation: skin, controls, texts, the notification icon. It stays
    // hidden.
    virtual void initialise() = 0;
    // Called once the orderly exit has closed the window side: the application releases
    // the instance lock and ends its loop.
    virtual void setExitHandler(std::function<void()> handler) = 0;
};

using WindowFactory = std::function<std::unique_ptr<ApplicationWindow>()>;

// Returns the process's exit code. `early`, when given, is called as soon as the
// application object exists, before the window is made: work the window's first frame
// needs can start there on worker threads. (Not sooner: Qt's image readers look up their
// plugins in paths that the application object sets up as it is made.)
int runApplication(int argc, char **argv, const WindowFactory &makeWindow,
                   const std::function<void()> &early = {});

}  // namespace t44::shell::qt
