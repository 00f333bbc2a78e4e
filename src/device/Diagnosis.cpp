/*
 * Works out why the keyboard cannot be used and what command would help. findKeyboardNodes lists
 * HID nodes through a DeviceLink, keeps those whose path carries the keyboard's ids, and records
 * each node's role and whether the user may open it. diagnose builds its steps in a fixed order
 * (bus, interfaces, access, holders, answer) plus a separate exposure step. Every step after bus
 * runs only when the bus step is Ok. The answer step also opens the shared command link and reads
 * the device info through it.
 */
#include "device/Diagnosis.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "device/HidDescriptor.h"
#include "device/Protocol.h"

namespace t44::device {
namespace {

// An empty file gives an empty string; nullopt only means the file could not be opened.
std::optional<std::string> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads sysfs ids such as "0c45\n" as 0x0C45, since strtoul stops at the newline. A missing or
// unreadable file gives 0, which never equals a real id.
unsigned hexFile(const std::string &path) {
    auto text = readFile(path);
    return text ? static_cast<unsigned>(std::strtoul(text->c_str(), nullptr, 16)) : 0;
}

bool isDirectory(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "/dev/hidraw3 (root:input, mode 0660)"
std::string describeNode(const std::string &node) {
    struct stat st {};
    // When stat fails, the bare path is still returned, so the message names the node.
    if (::stat(node.c_str(), &st) != 0) return node;
    // Numeric ids stay as the fallback when the user or group has no name.
    std::string owner = std::to_string(st.st_uid), groupName = std::to_string(st.st_gid);
    if (const passwd *p = ::getpwuid(st.st_uid)) owner = p->pw_name;
    if (const struct group *g = ::getgrgid(st.st_gid)) groupName = g->gr_name;
    char mode[8];
    // Keeps only the permission, setuid, setgid and sticky bits, printed as four octal digits such
    // as 0660.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return node + " (" + owner + ":" + groupName + ", mode " + mode + ")";
}

const char *kReloadRules =
    "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw";

// Puts the rule where udev reads it: a copy of the one this install laid out, or, when
// there is none (the package is not installed), the package again.
std::string installRuleCommand(const DiagnosisRoots &roots) {
    // A shipped rule path that is set but is no longer a regular file falls back to reinstalling
    // the package.
    const std::string install = roots.shippedRule.empty() || !isRegularFile(roots.shippedRule)
                                    ? std::string("sudo apt-get install --reinstall halvex-t44")
                                    : "sudo cp '" + roots.shippedRule + "' /etc/udev/rules.d/";
    return install + " && " + kReloadRules;
}

// Only the command and event interfaces may be open to the user. Another one open means a
// rule that opens every node: a copy of an older rule in /etc or /run, which shadows the
// installed one, is removed; otherwise the node keeps the access an earlier rule gave it
// until the rules run again for it.
DiagnosisStep exposureStep(const DiagnosisRoots &roots, const std::vector<KeyboardNode> &nodes) {
    DiagnosisStep step("exposure");
    std::string open;
    for (const auto &n : nodes) {
        // Only nodes outside both interface roles that the user can open count as exposed.
        if (n.role != InterfaceRole::Other || !n.accessible) continue;
        if (!open.empty()) open += ", ";
        open += n.path;
    }
    // For the virtual keyboard, or when no keyboard node was found, the step comes back without
    // any state, text or fix set here.
    if (!roots.virtualDir.empty() || nodes.empty()) return step;
    if (open.empty()) {
        step.state = StepState::Ok;
        step.textKey = "DOCTOR_EXPOSURE_NONE";
        return step;
    }
    step.state = StepState::Failed;
    step.textKey = "DOCTOR_EXPOSURE";
    step.argument = open;
    const std::string rule = findUdevRule(roots.ruleDirs);
    const std::string packageDir = "/lib/udev/rules.d/";
    // With no rule found, rfind gives npos, and npos + 1 wraps to 0, so folder is empty; shadows
    // is then false because rule is empty. A rule at "/etc/udev/rules.d/x.rules" gives a folder
    // that does not end in packageDir, so it shadows.
    const std::string folder = rule.substr(0, rule.rfind('/') + 1);
    const bool shadows = !rule.empty() && (folder.size() < packageDir.size() ||
                                           folder.compare(folder.size() - packageDir.size(),
                                                          packageDir.size(), packageDir) != 0);
    step.fix = shadows ? "sudo rm '" + rule + "' && " + kReloadRules : kReloadRules;
    return step;
}

DiagnosisStep busStep(const DiagnosisRoots &roots, const std::vector<KeyboardNode> &nodes) {
    DiagnosisStep step("bus");
    // Stays Failed unless a branch below shows the keyboard present.
    step.state = StepState::Failed;
    const std::string &dir = roots.virtualDir;
    // The virtual keyboard is checked piece by piece (folder, control socket, plugged nodes), and
    // the fix names the first piece missing.
    if (!dir.empty()) {
        step.argument = dir;
        if (!isDirectory(dir)) {
            step.textKey = "DOCTOR_VIRTUAL_NO_FOLDER";
            step.fix = "halvex-t44-sim --dir " + dir;
        } else if (!controlSocketAnswers(dir + "/ctl.sock")) {
            step.textKey = "DOCTOR_VIRTUAL_NOT_RUNNING";
            step.fix = "halvex-t44-sim --dir " + dir;
        } else if (nodes.empty()) {
            step.textKey = "DOCTOR_VIRTUAL_UNPLUGGED";
            step.fix = "halvex-t44-sim ctl " + dir + " plug";
        } else {
            step.state = StepState::Ok;
            step.textKey = "DOCTOR_VIRTUAL_RUNNING";
        }
        return step;
    }
    // Real hardware shows up as a USB device in sysfs with the keyboard's ids.
    const std::string usb = findUsbDevice(roots.hid.sysfs);
    if (!usb.empty()) {
        step.state = StepState::Ok;
        step.textKey = "DOCTOR_BUS_OK";
        step.argument = usb;
    } else if (!nodes.empty()) {
        // A HID device with the keyboard's ids that is not a USB device: the virtual
        // keyboard on /dev/uhid. The link does not care.
        step.state = StepState::Ok;
        step.textKey = "DOCTOR_BUS_NOT_USB";
    } else {
        step.textKey = "DOCTOR_BUS_NONE";
    }
    return step;
}

}  // namespace

std::vector<KeyboardNode> findKeyboardNodes(const HidRoots &roots, bool *enumerationFailed,
                                            bool allInterfaces) {
    DeviceLink link(roots);
    const bool listed = link.enumerate();
    // Reports only whether enumerate failed; an empty result with no failure means no keyboard.
    if (enumerationFailed) *enumerationFailed = !listed;
    std::vector<KeyboardNode> out;
    while (auto path = link.nextPath()) {
        // Ids are compared in their low 16 bits, the width of kVendorId and kProductId.
        if ((hexAfterTag(*path, "vid_") & 0xFFFF) != kVendorId ||
            (hexAfterTag(*path, "pid_") & 0xFFFF) != kProductId)
            continue;
        KeyboardNode node;
        const std::string name = DeviceLink::nodeName(*path);
        // The node path is rebuilt from roots.dev and the node name, which drops the
        // "?vid_…&pid_…" suffix.
        node.path = roots.dev + "/" + name;
        const std::string sysDir = roots.sysfs + "/class/hidraw/" + name;
        node.role = roleOfNode(sysDir, &node.keystrokes);
        node.which = interfaceOf(node.role);
        // A node whose descriptor cannot be read may be either interface: it stays.
        const bool known = ::access((sysDir + "/device/report_descriptor").c_str(), R_OK) == 0;
        // A node is skipped only when its descriptor was readable, it matched neither interface,
        // and allInterfaces is false.
        if (!node.which && known && !allInterfaces) continue;
        // The command interface is written to as well; the event interface only read,
        // and reading is all it takes for another interface to give its reports away.
        const int mode = node.which == KeyboardInterface::Command ? R_OK | W_OK : R_OK;
        node.accessible = ::access(node.path.c_str(), mode) == 0;
        // errno is taken right after access, before another call can change it; it is 0 when the
        // node is accessible.
        node.accessError = node.accessible ? 0 : errno;
        out.push_back(std::move(node));
    }
    return out;
}

std::string findUsbDevice(const std::string &sysfs) {
    const std::string base = sysfs + "/bus/usb/devices";
    DIR *dir = ::opendir(base.c_str());
    if (!dir) return {};
    std::string found;
    // readdir order is unspecified, so with several matching devices any one of them may be named.
    while (dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string d = base + "/" + e->d_name;
        // Entries without idVendor, such as USB interface folders, read as 0 and never match.
        if (hexFile(d + "/idVendor") == kVendorId && hexFile(d + "/idProduct") == kProductId) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string findUdevRule(const std::vector<std::string> &ruleDirs) {
    // The first folder in ruleDirs that holds the rule as a regular file wins, so the list order
    // sets precedence.
    for (const auto &d : ruleDirs) {
        const std::string path = d + "/" + kUdevRuleName;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return {};
}

std::vector<NodeHolder> processesHolding(const std::string &proc, const std::string &node,
                                         int exceptPid) {
    std::vector<NodeHolder> out;
    DIR *dir = ::opendir(proc.c_str());
    if (!dir) return out;
    while (dirent *e = ::readdir(dir)) {
        char *end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Only all-digit names are process ids, so "self" and other entries are skipped, as is the
        // caller's own pid.
        if (pid <= 0 || *end != '\0' || pid == exceptPid) continue;
        const std::string fdDir = proc + "/" + e->d_name + "/fd";
        DIR *fds = ::opendir(fdDir.c_str());
        // Processes whose fd folder cannot be opened, often another user's, are skipped, so a
        // holder can go unreported.
        if (!fds) continue;
        bool holds = false;
        while (dirent *f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            char target[512];
            // readlink does not add a terminator, so the compare uses the length n, and a match
            // needs the whole link text to equal node.
            const ssize_t n =
                ::readlink((fdDir + "/" + f->d_name).c_str(), target, sizeof target - 1);
            if (n > 0 && node.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) {
                holds = true;
                break;
            }
        }
        ::closedir(fds);
        if (!holds) continue;
        // comm ends in a newline, which is stripped; "?" stands in when it cannot be read.
        std::string name = readFile(proc + "/" + e->d_name + "/comm").value_or("?");
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        out.push_back({static_cast<int>(pid), name});
    }
    ::closedir(dir);
    return out;
}

bool controlSocketAnswers(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path plus its terminator must fit sun_path, or the check fails.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A successful connect is the whole test; nothing is sent.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::string virtualFolderOf(const HidRoots &roots) {
    const std::string suffix = "/sys";
    // Only a non-default sysfs root ending in "/sys" names a folder, e.g. "/tmp/kb/sys" gives
    // "/tmp/kb", while "/sys" gives an empty string.
    if (roots.sysfs == HidRoots{}.sysfs || roots.sysfs.size() < suffix.size() ||
        roots.sysfs.compare(roots.sysfs.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    return roots.sysfs.substr(0, roots.sysfs.size() - suffix.size());
}

// The exposure step is not in steps, so it never affects ok().
bool Diagnosis::ok() const { return firstFailure() == nullptr; }

const DiagnosisStep *Diagnosis::firstFailure() const {
    // The pointer refers into steps and stays valid only while steps is not changed.
    for (const auto &s : steps)
        if (s.state == StepState::Failed) return &s;
    return nullptr;
}

Diagnosis diagnose(const DiagnosisRoots &roots, bool readKeyboard) {
    Diagnosis d;
    // All nodes are kept for the exposure check; nodes below holds only those with an interface.
    d.interfaces = findKeyboardNodes(roots.hid, nullptr, true);
    std::vector<KeyboardNode> nodes;
    for (const auto &n : d.interfaces)
        if (n.which) nodes.push_back(n);
    d.steps.push_back(busStep(roots, nodes));
    d.exposure = exposureStep(roots, d.interfaces);
    DiagnosisStep interfaces("interfaces"), access("access"), holders("holders"), answer("answer");
    const KeyboardNode *command = nullptr, *event = nullptr;
    for (const auto &n : nodes) {
        // Only the first node found for each interface is used.
        if (n.which == KeyboardInterface::Command && !command) command = &n;
        if (n.which == KeyboardInterface::Event && !event) event = &n;
    }
    // The bus step is steps[0], and every later check depends on it.
    const bool present = d.steps[0].state == StepState::Ok;

    if (present) {
        if (command && event) {
            interfaces.state = StepState::Ok;
            interfaces.textKey = "DOCTOR_INTERFACES_OK";
            interfaces.argument = command->path + ", " + event->path;
        } else {
            interfaces.state = StepState::Failed;
            // With both interfaces missing, the command one is reported.
            interfaces.textKey = command ? "DOCTOR_EVENT_MISSING" : "DOCTOR_COMMAND_MISSING";
        }
    }

    if (present && (command || event)) {
        access.state = StepState::Ok;
        access.textKey = "DOCTOR_ACCESS_OK";
        // The command node is checked before the event node, and only the first inaccessible one
        // is reported, because of the break.
        for (const KeyboardNode *n : {command, event}) {
            if (!n || n->accessible) continue;
            access.state = StepState::Failed;
            // Errors other than a permission refusal, such as ENOENT, are shown with their
            // strerror text and no fix.
            if (n->accessError != EACCES && n->accessError != EPERM) {
                access.textKey = "DOCTOR_ACCESS_ERROR";
                access.argument = n->path + ": " + std::strerror(n->accessError);
            } else if (roots.virtualDir.empty() && findUdevRule(roots.ruleDirs).empty()) {
                access.textKey = "DOCTOR_ACCESS_NO_RULE";
                access.argument = describeNode(n->path);
                access.fix = installRuleCommand(roots);
            } else {
                // The rule is there (or the node is the virtual keyboard's): its owner,
                // group and mode say what is wrong.
                access.textKey = "DOCTOR_ACCESS_DENIED";
                access.argument = describeNode(n->path);
                // On real hardware rerunning the rules is the fix; for the virtual keyboard the
                // socket is opened to everyone.
                access.fix = roots.virtualDir.empty() ? kReloadRules : "sudo chmod a+rw " + n->path;
            }
            break;
        }
    }

    if (present && command) {
        // The own pid is excluded so that a running program does not report itself as the holder.
        const auto held = processesHolding(roots.proc, command->path, static_cast<int>(::getpid()));
        if (held.empty()) {
            holders.state = StepState::Ok;
            holders.textKey = "DOCTOR_HOLDERS_NONE";
        } else {
            holders.state = StepState::Failed;
            holders.textKey = "DOCTOR_HOLDER";
            const NodeHolder &h = held.front();
            holders.argument = h.name + " (pid " + std::to_string(h.pid) + ")";
            holders.fix =
                h.name == "halvex-t44" ? "halvex-t44 /Kill" : "kill " + std::to_string(h.pid);
        }
    }

    // The keyboard is only asked when the caller wants it and the command node can be opened.
    if (readKeyboard && present && command && command->accessible) {
        answer.state = StepState::Failed;
        DeviceLink &link = commandLink();
        // setRoots is meant for a closed link, so commandLink must not be open here.
        link.setRoots(roots.hid);
        if (!findKeyboardInterface(link, KeyboardInterface::Command)) {
            answer.textKey = "DOCTOR_OPEN_FAILED";
            answer.argument = command->path;
        } else {
            connected = true;
            DeviceInfo info;
            const int r = readDeviceInfo(info);
            if (r == ResultCode::Success) {
                char version[16];
                const unsigned fw = info.firmwareVersion();
                // Major in decimal from the high byte, minor as two hex digits from the low byte:
                // 0x0105 gives "1.05" and 0x010A gives "1.0A".
                std::snprintf(version, sizeof version, "%u.%02X", fw >> 8, fw & 0xFF);
                answer.state = StepState::Ok;
                answer.textKey = "DOCTOR_ANSWER_OK";
                answer.argument = version;
            } else if (r == ResultCode::NoKeyboard || r == ResultCode::WriteFailed) {
                answer.textKey = "DOCTOR_ANSWER_NONE";
            } else {
                answer.textKey = "DOCTOR_ANSWER_REFUSED";
                answer.argument = std::to_string(r);
            }
            link.close();
            connected = false;
        }
    }
    // A step that was not run is appended just as constructed, so the step order stays fixed.
    d.steps.push_back(std::move(interfaces));
    d.steps.push_back(std::move(access));
    d.steps.push_back(std::move(holders));
    d.steps.push_back(std::move(answer));
    return d;
}

}  // namespace t44::device
