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
    FakeSystem() {
        for (const char *d :
             {"sys/class/hidraw", "dev", "proc", "etc/udev/rules.d", "lib/udev/rules.d"})
            fs::create_directories(tmp_ / d);
        ::chmod(tmp_.path().c_str(), 0755);
    }
    void plugUsb(const std::string &vendor = "0c45", const std::string &product = "5004") {
        const std::string d = tmp_ / "sys/bus/usb/devices/1-2";
        fs::create_directories(d);
        std::ofstream(d + "/idVendor") << vendor << "\n";
        std::ofstream(d + "/idProduct") << product << "\n";
    }
    void addNode(const std::string &node, KeyboardInterface which, mode_t mode = 0666) {
        const bool command = which == KeyboardInterface::Command;
        ASSERT_TRUE(sim::writeSysfsEntry(
            tmp_ / "sys", node,
            command ? sim::commandReportDescriptor() : sim::eventReportDescriptor(),
            sim::kInterfaceNames[command ? 0 : 1]));
        std::ofstream(nodePath(node)).flush();
        ::chmod(nodePath(node).c_str(), mode);
    }
    void holdOpen(int pid, const std::string &name, const std::string &node) {
        const std::string p = tmp_ / ("proc/" + std::to_string(pid));
        fs::create_directories(p + "/fd");
        fs::create_symlink("/dev/null", p + "/fd/0");
        fs::create_symlink(nodePath(node), p + "/fd/7");
        std::ofstream(p + "/comm") << name << "\n";
    }
    void installRule() {
        std::ofstream(tmp_ / "lib/udev/rules.d/70-halvex-t44.rules") << "# rule\n";
    }
    std::string nodePath(const std::string &node) const { return tmp_ / ("dev/" + node); }
    DiagnosisRoots roots() const {
        DiagnosisRoots r;
        r.hid = {tmp_ / "sys", tmp_ / "dev"};
        r.proc = tmp_ / "proc";
        r.ruleDirs = {tmp_ / "etc/udev/rules.d", tmp_ / "lib/udev/rules.d"};
        return r;
    }

private:
    test::TempDir tmp_;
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

// Runs diagnose() as an ordinary user (nobody) in a child process and returns the summary
// and the access step's argument and fix.
std::string diagnoseAsNobody(const DiagnosisRoots &roots) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const Diagnosis d = diagnose(roots, false);
        const std::string out = summary(d) + "\n" + d.steps[2].argument + "\n" + d.steps[2].fix;
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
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
    for (const auto &c : cases) {
        FakeSystem f;
        c.build(f);
        const Diagnosis d = diagnose(f.roots(), false);
        EXPECT_EQ(summary(d), c.expected) << c.name;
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
    EXPECT_EQ(d.steps[0].argument, "1-2");
    EXPECT_EQ(d.steps[1].argument, f.nodePath("hidraw3") + ", " + f.nodePath("hidraw4"));
    EXPECT_EQ(d.steps[3].argument, "halvex-t44 (pid 4242)");
    EXPECT_EQ(d.steps[3].fix, "halvex-t44 /Kill");
    EXPECT_EQ(d.firstFailure(), &d.steps[3]);

    // The doctor's own process is not another program.
    FakeSystem self;
    self.plugUsb();
    self.addNode("hidraw3", KeyboardInterface::Command);
    self.holdOpen(static_cast<int>(::getpid()), "halvex-t44ctl", "hidraw3");
    self.holdOpen(99, "python3", "hidraw3");
    d = diagnose(self.roots(), false);
    EXPECT_EQ(d.steps[3].argument, "python3 (pid 99)");
    EXPECT_EQ(d.steps[3].fix, "kill 99");
}

TEST(Diagnosis, a_node_this_user_may_not_open_names_the_rule_or_the_node_mode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
    FakeSystem f;
    f.plugUsb();
    f.addNode("hidraw3", KeyboardInterface::Command, 0600);
    f.addNode("hidraw4", KeyboardInterface::Event, 0644);  // read is all the event side needs
    std::string out = diagnoseAsNobody(f.roots());
    EXPECT_EQ(
        out,
        "bus=ok:DOCTOR_BUS_OK interfaces=ok:DOCTOR_INTERFACES_OK "
        "access=FAILED:DOCTOR_ACCESS_NO_RULE "
        "holders=ok:DOCTOR_HOLDERS_NONE answer=-\n" +
            f.nodePath("hidraw3") +
            " (root:root, mode 0600)\n"
            "echo 'SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0c45\", ATTRS{idProduct}==\"5004\", "
            "TAG+=\"uaccess\"' | sudo tee /etc/udev/rules.d/70-halvex-t44.rules && sudo udevadm "
            "control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw");
    f.installRule();
    out = diagnoseAsNobody(f.roots());
    EXPECT_NE(out.find("access=FAILED:DOCTOR_ACCESS_DENIED"), std::string::npos) << out;
    EXPECT_NE(out.find("\nsudo udevadm control --reload-rules && sudo udevadm trigger "
                       "--subsystem-match=hidraw"),
              std::string::npos)
        << out;
}
