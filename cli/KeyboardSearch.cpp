// Finding the keyboard, and when it is not there, saying why. "No keyboard" has three
// usual causes that need different fixes: nothing with the keyboard's ids on the bus, a
// node this user is not allowed to open (no udev rule), and a virtual folder with no
// virtual keyboard running in it.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Cli.h"
#include "device/DeviceLink.h"
#include "device/Diagnosis.h"
#include "device/Protocol.h"

namespace t44::cli {
namespace {

bool isDirectory(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string virtualCause(const std::string &dir) {
    if (!isDirectory(dir))
        return "the virtual keyboard's folder " + dir +
               " does not exist; start one with 'halvex-t44-sim --dir " + dir + "'";
    if (!device::controlSocketAnswers(dir + "/ctl.sock"))
        return "no virtual keyboard runs in " + dir + "; start one with 'halvex-t44-sim --dir " +
               dir + "'";
    return "the virtual keyboard in " + dir +
           " is unplugged; plug it in with 'halvex-t44-sim ctl " + dir + " plug'";
}

std::string hidrawCause(const device::HidRoots &roots) {
    bool listFailed = false;
    const auto nodes = device::findKeyboardNodes(roots, &listFailed);
    if (listFailed) return "cannot list the HID devices in " + roots.sysfs + "/class/hidraw";
    std::string denied, other;
    for (const auto &n : nodes) {
        if (n.accessible) continue;
        if (n.accessError == EACCES || n.accessError == EPERM) {
            if (denied.empty()) denied = n.path;
        } else if (other.empty()) {
            other = n.path + ": " + std::strerror(n.accessError);
        }
    }
    if (!denied.empty())
        return "the keyboard is there but this user may not open " + denied +
               "; install the udev rule 70-halvex-t44.rules into /etc/udev/rules.d, run "
               "'udevadm control --reload-rules && udevadm trigger' and plug the keyboard in again";
    if (!other.empty())
        return "the keyboard's node cannot be opened (" + other + "); plug the keyboard in again";
    return "no Halvex T44-ARC is connected (no HID device 0c45:5004); plug the keyboard in";
}

}  // namespace

bool tryOpenKeyboard() {
    if (device::connected) return true;
    if (device::findKeyboardInterface(device::commandLink(), device::KeyboardInterface::Command))
        device::connected = true;
    return device::connected;
}

int openKeyboard(const std::string &command) {
    if (tryOpenKeyboard()) return kExitOk;
    const device::HidRoots roots = device::defaultHidRoots();
    const std::string dir = device::virtualFolderOf(roots);
    const std::string cause = dir.empty() ? hidrawCause(roots) : virtualCause(dir);
    return fail(command, kExitNoKeyboard, "no keyboard found: " + cause);
}

}  // namespace t44::cli
