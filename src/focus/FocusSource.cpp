#include "focus/FocusSource.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "focus/WindowManagerIpc.h"
#include "focus/X11Focus.h"

namespace t44::focus {

DesktopEnvironment DesktopEnvironment::fromProcess() {
    auto var = [](const char *name) {
        const char *v = std::getenv(name);
        return std::string(v ? v : "");
    };
    return {var("SWAYSOCK"), var("I3SOCK"), var("WAYLAND_DISPLAY"), var("DISPLAY")};
}

std::unique_ptr<FocusSource> openFocusSource(const DesktopEnvironment &env, std::string &why) {
    for (const auto &[path, name] : {std::pair{env.swaySock, "sway IPC"}, {env.i3Sock, "i3 IPC"}}) {
        if (path.empty()) continue;
        auto ipc = std::make_unique<WindowManagerIpc>(path, name);
        if (ipc->connected()) return ipc;
        why = "no answer on " + path;
        return nullptr;
    }
    // Under another Wayland compositor the X server, if any, only knows its own clients:
    // its active window would be wrong whenever a Wayland window has focus.
    if (!env.waylandDisplay.empty()) {
        why = "Wayland without sway or i3";
        return nullptr;
    }
    if (!env.display.empty()) {
        auto x = std::make_unique<X11Focus>(env.display);
        if (x->usable()) return x;
        why = "the X11 window manager does not keep _NET_ACTIVE_WINDOW";
        return nullptr;
    }
    why = "no desktop session";
    return nullptr;
}

std::string executableOf(long pid) {
    if (pid <= 0) return {};
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return {};
    // A program replaced on disk while it runs reads " (deleted)" after its name.
    std::string name = exe.filename().string();
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() && name.ends_with(deleted))
        name.resize(name.size() - deleted.size());
    return name;
}

}  // namespace t44::focus
