// Finding the keyboard, and when it is not there, saying why. "No keyboard" has three
// usual causes that need different fixes: nothing with the keyboard's ids on the bus, a
// node this user is not allowed to open (no udev rule), and a virtual folder with no
// virtual keyboard running in it.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Cli.h"
#include "device/DeviceLink.h"
#include "device/Protocol.h"

namespace t44::cli {
namespace {

bool isDirectory(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether something accepts connections on the virtual keyboard's control socket.
bool controlSocketAnswers(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::string virtualCause(const std::string &dir) {
    if (!isDirectory(dir))
        return "the virtual keyboard's folder " + dir + " does not exist; start one with 'halvex-t44-sim --dir " +
               dir + "'";
    if (!controlSocketAnswers(dir + "/ctl.sock"))
        return "no virtual keyboard runs in " + dir + "; start one with 'halvex-t44-sim --dir " + dir + "'";
    return "the virtual keyboard in " + dir + " is unplugged; plug it in with 'halvex-t44-sim ctl " + dir +
           " plug'";
}

std::string hidrawCause(const device::HidRoots &roots) {
    device::DeviceLink link(roots);
    if (!link.enumerate()) return "cannot list the HID devices in " + roots.sysfs + "/class/hidraw";
    std::string denied, other;
    while (auto path = link.nextPath()) {
        if ((device::hexAfterTag(*path, "vid_") & 0xFFFF) != device::kVendorId ||
            (device::hexAfterTag(*path, "pid_") & 0xFFFF) != device::kProductId)
            continue;
        const std::string node = roots.dev + "/" + device::DeviceLink::nodeName(*path);
        if (::access(node.c_str(), R_OK | W_OK) != 0) {
            if (errno == EACCES || errno == EPERM) {
                if (denied.empty()) denied = node;
            } else if (other.empty()) {
                other = node + ": " + std::strerror(errno);
            }
        }
    }
    if (!denied.empty())
        return "the keyboard is there but this user may not open " + denied +
               "; install the udev rule 70-halvex-t44.rules into /etc/udev/rules.d, run "
               "'udevadm control --reload-rules && udevadm trigger' and plug the keyboard in again";
    if (!other.empty()) return "the keyboard's node cannot be opened (" + other + "); plug the keyboard in again";
    return "no Halvex T44-ARC is connected (no HID device 0c45:5004); plug the keyboard in";
}

}  // namespace

int openKeyboard(const std::string &command) {
    if (device::connected) return kExitOk;
    if (device::findKeyboardInterface(device::commandLink(), device::KeyboardInterface::Command)) {
        device::connected = true;
        return kExitOk;
    }
    const device::HidRoots roots = device::defaultHidRoots();
    const std::string suffix = "/sys";
    const bool isVirtual = roots.sysfs != device::HidRoots{}.sysfs && roots.sysfs.size() >= suffix.size() &&
                           roots.sysfs.compare(roots.sysfs.size() - suffix.size(), suffix.size(), suffix) == 0;
    const std::string cause =
        isVirtual ? virtualCause(roots.sysfs.substr(0, roots.sysfs.size() - suffix.size())) : hidrawCause(roots);
    return fail(command, kExitNoKeyboard, "no keyboard found: " + cause);
}

}  // namespace t44::cli
