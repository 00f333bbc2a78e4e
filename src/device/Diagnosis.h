#pragma once
// Why the keyboard can or cannot be reached, step by step: is it on the USB bus, are both
// of its hidraw interfaces there, may this user open them (and if not, why), does another
// process hold the command interface, and does the keyboard answer. Every place looked at
// comes from the caller's roots, so a fake tree stands in for the system's in tests.
//
// The steps carry language keys, not texts; the caller looks the texts up.

#include <optional>
#include <string>
#include <vector>

#include "device/DeviceLink.h"
#include "device/InterfaceRole.h"

namespace t44::device {

inline constexpr const char *kUdevRuleName = "70-halvex-t44.rules";

struct DiagnosisRoots {
    HidRoots hid;
    std::string proc = "/proc";
    // Where udev reads rules from, in its order.
    std::vector<std::string> ruleDirs = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                         "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
    // The virtual keyboard's folder when hid points into one, else empty.
    std::string virtualDir;
    // The rule as this program's install laid it out (PREFIX/lib/udev/rules.d), for the
    // command that copies it where udev reads it; empty when there is none.
    std::string shippedRule;
};

// One hidraw node carrying the keyboard's ids.
struct KeyboardNode {
    std::string path;  // the device node, "/dev/hidraw3"
    std::optional<KeyboardInterface> which;  // from the report descriptor in sysfs
    InterfaceRole role = InterfaceRole::Other;
    bool keystrokes = false;  // a keyboard collection: it carries every keystroke
    // This user may open it as the program does (an interface it does not use: may read it).
    bool accessible = false;
    int accessError = 0;  // errno of the failed access check
};

// The keyboard's hidraw nodes in node order: the command and event interfaces and the
// nodes whose descriptor cannot be read, and with `allInterfaces` the other interfaces
// too; *enumerationFailed is set when the hidraw class could not be listed.
std::vector<KeyboardNode> findKeyboardNodes(const HidRoots &roots,
                                            bool *enumerationFailed = nullptr,
                                            bool allInterfaces = false);

// The USB device folder under sysfs/bus/usb/devices whose idVendor and idProduct are the
// keyboard's ("1-2"), or empty.
std::string findUsbDevice(const std::string &sysfs);

// The first rule folder holding the udev rule, or empty.
std::string findUdevRule(const std::vector<std::string> &ruleDirs);

struct NodeHolder {
    int pid = 0;
    std::string name;  // the process's command name
};
// Processes other than `exceptPid` with an open descriptor on `node`. Processes whose
// descriptors this user may not read are not seen.
std::vector<NodeHolder> processesHolding(const std::string &proc, const std::string &node,
                                         int exceptPid);

// Whether something accepts connections on the virtual keyboard's control socket.
bool controlSocketAnswers(const std::string &path);

// The virtual keyboard's folder when `roots` point into one (DIR/sys, DIR/dev), else empty.
std::string virtualFolderOf(const HidRoots &roots);

enum class StepState { Ok, Failed, Skipped };

struct DiagnosisStep {
    explicit DiagnosisStep(const char *stepId) : id(stepId) {}
    const char *id;  // "bus", "interfaces", "access", "holders", "answer"
    StepState state = StepState::Skipped;
    std::string textKey;  // section TEXT; its one %s takes `argument`
    std::string argument;
    std::string fix;  // a command that fixes it, or empty
};

struct Diagnosis {
    std::vector<DiagnosisStep> steps;
    // Every hidraw node of the keyboard, the ones the program does not use included, and
    // whether this user may open it.
    std::vector<KeyboardNode> interfaces;
    // Failed when this user may read an interface the program does not use (an older or
    // hand-written rule opened them all); it leaves the keyboard reachable, so ok() and
    // firstFailure() do not count it.
    DiagnosisStep exposure{"exposure"};
    bool ok() const;
    // The first failed step, or nullptr.
    const DiagnosisStep *firstFailure() const;
};

// Runs every step. The last one opens commandLink on the keyboard and reads its device
// information; it is left out (skipped) when `readKeyboard` is false.
Diagnosis diagnose(const DiagnosisRoots &roots, bool readKeyboard = true);

}  // namespace t44::device
