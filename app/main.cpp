// halvex-t44: the configurator, living in the notification area.
//   halvex-t44 [/Start] [/Kill] [--virtual DIR]
//   halvex-t44 --help | --version

#include <cstdio>
#include <cstring>

#include "shell/qt/ShellApp.h"
#include "ui/main/MainWindow.h"

#ifndef T44_VERSION
// Used only when the build does not define T44_VERSION, so --version then prints "halvex-t44
// unknown".
#define T44_VERSION "unknown"
#endif

int main(int argc, char **argv) {
    // Answered before anything else starts: no instance lock, no window system.
    for (int i = 1; i < argc; ++i) {
        // Every argument is scanned, and whichever of --help, -h or --version comes first decides
        // the output, so "--version --help" prints the version; both end with status 0 and ignore
        // all other arguments.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: halvex-t44 [/Start] [/Kill] [--virtual DIR]\n"
                "       halvex-t44 --help | --version\n\n"
                "The Halvex T44-ARC configurator. It runs once per user and lives in the tray.\n\n"
                "  /Start         stay in the tray when the keyboard is found (window hidden)\n"
                "  /Kill          end the running configurator, as its tray menu's exit does\n"
                "                 (switches in any letter case; --start and --kill too)\n"
                "  --virtual DIR  use the virtual keyboard running in DIR (halvex-t44-sim --dir "
                "DIR);\n"
                "                 HALVEX_T44_VIRTUAL=DIR does the same\n"
                "  --version      the program's name and version\n\n"
                "It needs a display (DISPLAY or WAYLAND_DISPLAY; QT_QPA_PLATFORM=offscreen runs "
                "it\n"
                "headless). HALVEX_T44_LOG=FILE appends one line per event to FILE. Without a\n"
                "display, halvex-t44ctl does the same work on the command line.\n");
            return 0;
        }
        // Matched exactly, in this letter case only; unlike --help there is no short form.
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("halvex-t44 %s\n", T44_VERSION);
            return 0;
        }
    }
    // The full argc and argv go on unchanged, so /Start, /Kill and --virtual are read there; the
    // first lambda makes the main window, the second hands over MainWindow::startEarlyWork, and
    // the result becomes the exit status.
    return t44::shell::qt::runApplication(
        argc, argv, [] { return std::make_unique<t44::ui::MainWindow>(); },
        [] { t44::ui::MainWindow::startEarlyWork(); });
}
