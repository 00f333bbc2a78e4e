// The doctor's steps on a fake system tree: sysfs with a USB device and hidraw entries,
// device nodes as plain files, a /proc with open descriptors, and udev rule folders.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Descriptors.h"
#include "device/Diagnosis.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::device;
namespace fs = std::filesystem;

namespace {

class FakeSystem {
public:
    // The directories mirror the roots diagnose() reads from; the temporary folder is made
    // traversable because diagnoseAsNobody runs its checks as another user.
    FakeSystem() {
        for (const char *d :
             {"sys/class/hidraw", "dev", "proc", "etc/udev/rules.d", "lib/udev/rules.d"})
            fs::create_directories(tmp_ / d);
        ::chmod(tmp_.path().c_str(), 0755);
    }
    // The default ids are the ones the bus step accepts; other ids make it report no keyboard.
    void plugUsb(const std::string &vendor = "0c45", const std::string &product = "5004") {
        const std::string d = tmp_ / "sys/bus/usb/devices/1-2";
        fs::create_directories(d);
        std::ofstream(d + "/idVendor") << vendor << "\n";
        std::ofstream(d + "/idProduct") << product << "\n";
    }
    void addNode(const std::string &node, KeyboardInterface which, mode_t mode = 0666) {
        const bool command = which == KeyboardInterface::Command;
        // Each interface gets the report descriptor the simulator uses for it, which is how the
        // diagnosis tells the interfaces apart.
        addNode(node, command ? sim::commandReportDescriptor() : sim::eventReportDescriptor(),
                mode);
    }
    void addNode(const std::string &node, const std::vector<uint8_t> &descriptor, mode_t mode) {
        ASSERT_TRUE(sim::writeSysfsEntry(tmp_ / "sys", node, descriptor, sim::kInterfaceNames[0]));
        // The device node is a plain empty file; only its existence, owner and mode count here.
        std::ofstream(nodePath(node)).flush();
        ::chmod(nodePath(node).c_str(), mode);
    }
    // fd/0 points at /dev/null so a descriptor that is not a keyboard node sits among the ones
    // scanned; fd/7 is the descriptor that holds the node.
    void holdOpen(int pid, const std::string &name, const std::string &node) {
        const std::string p = tmp_ / ("proc/" + std::to_string(pid));
        fs::create_directories(p + "/fd");
        fs::create_symlink("/dev/null", p + "/fd/0");
        fs::create_symlink(nodePath(node), p + "/fd/7");
        std::ofstream(p + "/comm") << name << "\n";
    }
    void installRule(const std::string &folder = "lib/udev/rules.d") {
        // Only the rule file's name and folder matter to the checks, not its content.
        std::ofstream(tmp_ / (folder + "/70-halvex-t44.rules")) << "# rule\n";
    }
    // The rule as this program's install laid it out (PREFIX/lib/udev/rules.d).
    std::string shipRule() {
        fs::create_directories(tmp_ / "usr/local/lib/udev/rules.d");
        std::ofstream(tmp_ / "usr/local/lib/udev/rules.d/70-halvex-t44.rules") << "# rule\n";
        // The path is kept so roots() can hand it on as the rule the access fix tells the user to
        // copy.
        shippedRule_ = tmp_ / "usr/local/lib/udev/rules.d/70-halvex-t44.rules";
        return shippedRule_;
    }
    std::string nodePath(const std::string &node) const { return tmp_ / ("dev/" + node); }
    DiagnosisRoots roots() const {
        DiagnosisRoots r;
        r.hid = {tmp_ / "sys", tmp_ / "dev"};
        r.proc = tmp_ / "proc";
        r.ruleDirs = {tmp_ / "etc/udev/rules.d", tmp_ / "lib/udev/rules.d"};
        r.shippedRule = shippedRule_;
        return r;
    }

private:
    test::TempDir tmp_;
    std::string shippedRule_;
};

// "bus=Ok:DOCTOR_BUS_OK interfaces=..." for comparing whole diagnoses at once.
std::string summary(const Diagnosis &d) {
    std::string out;
    for (const auto &s : d.steps) {
        if (!out.empty()) out += ' ';
        out += std::string(s.id) + "=";
        out += s.state == StepState::Ok ? "ok" : s.state == StepState::Failed ? "FAILED" : "-";
        if (!s.textKey.empty()) out += ":" + s.textKey;
    }
    return out;
}

// The access step's argument and fix under the summary.
std::string accessDetails(const Diagnosis &d) {
    // Index 2 is the access step, the third in the order bus, interfaces, access, holders, answer.
    return summary(d) + "\n" + d.steps[2].argument + "\n" + d.steps[2].fix;
}

// Runs diagnose() as an ordinary user (nobody) in a child process and returns what `show`
// makes of it (the summary and the access step's argument and fix).
std::string diagnoseAsNobody(const DiagnosisRoots &roots,
                             std::string (*show)(const Diagnosis &) = accessDetails) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The group is dropped before the user, since a process that is no longer root cannot
        // change its group; exit code 2 leaves the output empty, so the comparison fails.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        // The diagnosis is formatted inside the child, and only the resulting text crosses the
        // pipe.
        const std::string out = show(diagnose(roots, false));
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent reads until end of file, which comes once the child exits and its write end
    // closes.
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

}  // namespace

TEST(Diagnosis, each_step_names_what_it_found) {
    struct Case {
        const char *name;
        void (*build)(FakeSystem &);
        const char *expected;
    } cases[] = {
        {"no keyboard", [](FakeSystem &) {},
         "bus=FAILED:DOCTOR_BUS_NONE interfaces=- access=- holders=- answer=-"},
        {"another device on the bus", [](FakeSystem &f) { f.plugUsb("046d", "c077"); },
         "bus=FAILED:DOCTOR_BUS_NONE interfaces=- access=- holders=- answer=-"},
        {"on the bus without its hidraw nodes", [](FakeSystem &f) { f.plugUsb(); },
         "bus=ok:DOCTOR_BUS_OK interfaces=FAILED:DOCTOR_COMMAND_MISSING access=- holders=- "
         "answer=-"},
        {"the event interface missing",
         [](FakeSystem &f) {
             f.plugUsb();
             f.addNode("hidraw3", KeyboardInterface::Command);
         },
         "bus=ok:DOCTOR_BUS_OK interfaces=FAILED:DOCTOR_EVENT_MISSING access=ok:DOCTOR_ACCESS_OK "
         "holders=ok:DOCTOR_HOLDERS_NONE answer=-"},
        {"everything there",
         [](FakeSystem &f) {
             f.plugUsb();
             f.addNode("hidraw3", KeyboardInterface::Command);
             f.addNode("hidraw4", KeyboardInterface::Event);
         },
         "bus=ok:DOCTOR_BUS_OK interfaces=ok:DOCTOR_INTERFACES_OK access=ok:DOCTOR_ACCESS_OK "
         "holders=ok:DOCTOR_HOLDERS_NONE answer=-"},
        {"a HID device that is not on USB (uhid)",
         [](FakeSystem &f) {
             f.addNode("hidraw0", KeyboardInterface::Command);
             f.addNode("hidraw1", KeyboardInterface::Event);
         },
         "bus=ok:DOCTOR_BUS_NOT_USB interfaces=ok:DOCTOR_INTERFACES_OK access=ok:DOCTOR_ACCESS_OK "
         "holders=ok:DOCTOR_HOLDERS_NONE answer=-"},
        {"the program holds the command interface",
         [](FakeSystem &f) {
             f.plugUsb();
             f.addNode("hidraw3", KeyboardInterface::Command);
             f.addNode("hidraw4", KeyboardInterface::Event);
             f.holdOpen(4242, "halvex-t44", "hidraw3");
             f.holdOpen(4243, "bash", "hidraw4");  // the event interface may be shared
         },
         "bus=ok:DOCTOR_BUS_OK interfaces=ok:DOCTOR_INTERFACES_OK access=ok:DOCTOR_ACCESS_OK "
         "holders=FAILED:DOCTOR_HOLDER answer=-"},
    };
    // After a failed bus step every later step stays "-"; a missing event interface still lets
    // access and holders run; answer stays "-" throughout because diagnose gets false.
    for (const auto &c : cases) {
        FakeSystem f;
        c.build(f);
        const Diagnosis d = diagnose(f.roots(), false);
        EXPECT_EQ(summary(d), c.expected) << c.name;
        // A diagnosis is ok exactly when none of its steps failed.
        EXPECT_EQ(d.ok(), std::string(c.expected).find("FAILED") == std::string::npos) << c.name;
    }
}

TEST(Diagnosis, details_and_fixes) {
    FakeSystem f;
    f.plugUsb();
    f.addNode("hidraw3", KeyboardInterface::Command);
    f.addNode("hidraw4", KeyboardInterface::Event);
    f.holdOpen(4242, "halvex-t44", "hidraw3");
    Diagnosis d = diagnose(f.roots(), false);
    // The bus step names the USB device folder it matched.
    EXPECT_EQ(d.steps[0].argument, "1-2");
    EXPECT_EQ(d.steps[1].argument, f.nodePath("hidraw3") + ", " + f.nodePath("hidraw4"));
    EXPECT_EQ(d.steps[3].argument, "halvex-t44 (pid 4242)");
    // When the holder is this program, the fix uses its own option instead of a kill command.
    EXPECT_EQ(d.steps[3].fix, "halvex-t44 /Kill");
    EXPECT_EQ(d.firstFailure(), &d.steps[3]);

    // The doctor's own process is not another program.
    FakeSystem self;
    self.plugUsb();
    self.addNode("hidraw3", KeyboardInterface::Command);
    // The process running the diagnosis holds the node too, yet only the other holder, pid 99, is
    // reported.
    self.holdOpen(static_cast<int>(::getpid()), "halvex-t44ctl", "hidraw3");
    self.holdOpen(99, "python3", "hidraw3");
    d = diagnose(self.roots(), false);
    EXPECT_EQ(d.steps[3].argument, "python3 (pid 99)");
    EXPECT_EQ(d.steps[3].fix, "kill 99");
}

TEST(Diagnosis, a_node_this_user_may_not_open_names_the_rule_or_the_node_mode) {
    // Switching to another user needs root, and as root every node would pass the access check
    // anyway.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
    FakeSystem f;
    f.plugUsb();
    f.addNode("hidraw3", KeyboardInterface::Command, 0600);
    f.addNode("hidraw4", KeyboardInterface::Event, 0644);  // read is all the event side needs
    // The fix copies the rule this install laid out; it never writes a rule of its own,
    // which would open every interface of the keyboard.
    const std::string shipped = f.shipRule();
    // The argument names the node with its owner and mode; the files were made by root, hence
    // root:root.
    std::string out = diagnoseAsNobody(f.roots());
    EXPECT_EQ(out,
              "bus=ok:DOCTOR_BUS_OK interfaces=ok:DOCTOR_INTERFACES_OK "
              "access=FAILED:DOCTOR_ACCESS_NO_RULE "
              "holders=ok:DOCTOR_HOLDERS_NONE answer=-\n" +
                  f.nodePath("hidraw3") + " (root:root, mode 0600)\nsudo cp '" + shipped +
                  "' /etc/udev/rules.d/ && sudo udevadm control --reload-rules && sudo udevadm "
                  "trigger --subsystem-match=hidraw");
    fs::remove(shipped);
    // With no shipped rule on disk, the fix falls back to reinstalling the package.
    out = diagnoseAsNobody(f.roots());
    EXPECT_NE(out.find("\nsudo apt-get install --reinstall halvex-t44 && sudo udevadm control "
                       "--reload-rules && sudo udevadm trigger --subsystem-match=hidraw"),
              std::string::npos)
        << out;
    // Once a rule is installed but the node is still closed, the fix only reloads and retriggers
    // the rules.
    f.installRule();
    out = diagnoseAsNobody(f.roots());
    EXPECT_NE(out.find("access=FAILED:DOCTOR_ACCESS_DENIED"), std::string::npos) << out;
    EXPECT_NE(out.find("\nsudo udevadm control --reload-rules && sudo udevadm trigger "
                       "--subsystem-match=hidraw"),
              std::string::npos)
        << out;
}

namespace {

// The keyboard's keyboard interface: a boot keyboard collection, whose reports are every
// key typed.
const std::vector<uint8_t> kKeystrokes = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07,
                                          0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
                                          0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xC0};

// The exposure step, its detail and fix, and each interface as "node:role:open|closed".
std::string exposureDetails(const Diagnosis &d) {
    // The exposure step's key, argument and fix, followed by each interface's name, role, whether
    // it carries keystrokes and whether this user may open it.
    std::string out = d.exposure.textKey + "\n" + d.exposure.argument + "\n" + d.exposure.fix;
    for (const auto &n : d.interfaces)
        out += "\n" + n.path.substr(n.path.rfind('/') + 1) + ":" + roleName(n.role) +
               (n.keystrokes ? "+keys" : "") + ":" + (n.accessible ? "open" : "closed");
    return out;
}

}  // namespace

TEST(Diagnosis, the_keystroke_interface_open_to_the_user_is_warned_about_with_its_fix) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
    struct Case {
        const char *name;
        mode_t keystrokeMode;
        const char *ruleFolder;
        const char *expected;  // %s: the fake tree
    } cases[] = {
        {"the current rule: closed", 0600, "lib/udev/rules.d",
         "DOCTOR_EXPOSURE_NONE\n\n\n"
         "hidraw2:other+keys:closed\nhidraw3:command:open\nhidraw4:event:open"},
        {"an older rule copied to /etc opened it", 0666, "etc/udev/rules.d",
         "DOCTOR_EXPOSURE\n%s/dev/hidraw2\n"
         "sudo rm '%s/etc/udev/rules.d/70-halvex-t44.rules' && sudo udevadm control "
         "--reload-rules && sudo udevadm trigger --subsystem-match=hidraw\n"
         "hidraw2:other+keys:open\nhidraw3:command:open\nhidraw4:event:open"},
        {"open though the installed rule is current", 0644, "lib/udev/rules.d",
         "DOCTOR_EXPOSURE\n%s/dev/hidraw2\n"
         "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw\n"
         "hidraw2:other+keys:open\nhidraw3:command:open\nhidraw4:event:open"},
    };
    for (const auto &c : cases) {
        FakeSystem f;
        f.plugUsb();
        // hidraw2 gets the keystroke descriptor, which the diagnosis labels "other" with
        // keystrokes; only its mode changes between cases.
        f.addNode("hidraw2", kKeystrokes, c.keystrokeMode);
        f.addNode("hidraw3", KeyboardInterface::Command);
        f.addNode("hidraw4", KeyboardInterface::Event);
        // Whether the rule sits under etc or lib decides the fix: one under etc is removed, one
        // under lib only needs a reload.
        f.installRule(c.ruleFolder);
        // nodePath("") ends in "/dev/", five characters, so stripping them leaves the root of the
        // fake tree.
        const std::string root = f.nodePath("").substr(0, f.nodePath("").size() - 5);
        std::string expected = c.expected;
        // Each "%s" is replaced in turn until none is left, since the expected text can hold
        // several.
        for (size_t at; (at = expected.find("%s")) != std::string::npos;)
            expected.replace(at, 2, root);
        EXPECT_EQ(diagnoseAsNobody(f.roots(), exposureDetails), expected) << c.name;
    }
    // The keyboard stays reachable: the steps and the exit code do not count the warning.
    FakeSystem f;
    f.plugUsb();
    f.addNode("hidraw2", kKeystrokes, 0666);
    f.addNode("hidraw3", KeyboardInterface::Command);
    f.addNode("hidraw4", KeyboardInterface::Event);
    // This runs as the test's own user, and with mode 0666 the keystroke interface is open either
    // way.
    const Diagnosis d = diagnose(f.roots(), false);
    EXPECT_EQ(d.exposure.state, StepState::Failed);
    EXPECT_TRUE(d.ok());
}

TEST(Diagnosis, the_keyboard_search_leaves_out_interfaces_known_to_be_others) {
    // The search for "why no keyboard" names a node this user may not open; the keystroke
    // interface is closed by design and must not be the one it blames.
    FakeSystem f;
    f.plugUsb();
    f.addNode("hidraw2", kKeystrokes, 0600);
    f.addNode("hidraw3", KeyboardInterface::Command);
    f.addNode("hidraw4", KeyboardInterface::Event);
    f.addNode("hidraw5", KeyboardInterface::Event);
    // Without its report descriptor, hidraw5's role cannot be read.
    fs::remove(f.roots().hid.sysfs + "/class/hidraw/hidraw5/device/report_descriptor");
    auto names = [](const std::vector<KeyboardNode> &nodes) {
        std::string out;
        for (const auto &n : nodes) out += n.path.substr(n.path.rfind('/') + 1) + " ";
        return out;
    };
    // By default the search leaves out hidraw2, whose descriptor shows a keystroke interface, but
    // keeps hidraw5, whose role is unknown.
    EXPECT_EQ(names(findKeyboardNodes(f.roots().hid)), "hidraw3 hidraw4 hidraw5 ")
        << "a node whose descriptor cannot be read may be either interface";
    // The third argument set to true keeps every node, including the one known to carry
    // keystrokes.
    EXPECT_EQ(names(findKeyboardNodes(f.roots().hid, nullptr, true)),
              "hidraw2 hidraw3 hidraw4 hidraw5 ");
}
