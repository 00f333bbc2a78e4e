// Which hidraw nodes of the keyboard the udev rule opens to the user: the role each report
// descriptor gets, the helper the rule runs, and the rule itself under `udevadm test` over a
// fake sysfs tree.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "Descriptors.h"
#include "device/HidDescriptor.h"
#include "device/InterfaceRole.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using device::InterfaceRole;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The boot keyboard: modifiers, a reserved byte, LED output and six key codes. Its reports
// are every key pressed on the keyboard.
const Bytes kBootKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,  // Generic Desktop, Keyboard, Collection (Application)
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,  //   modifiers
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02,  //   Input (8 bits)
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,  //   Input (reserved byte)
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x95, 0x05, 0x75, 0x01, 0x91, 0x02,  //   LEDs
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,  //   Output (padding)
    0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x15, 0x00, 0x25, 0x65,  //   key codes
    0x75, 0x08, 0x95, 0x06, 0x81, 0x00,  //   Input (6 bytes, array)
    0xC0,
};
// A system control collection (power, sleep): Generic Desktop usage 0x80, report id 2.
const Bytes kSystemControl = {0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, 0x02, 0x19,
                              0x81, 0x29, 0x83, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01,
                              0x95, 0x03, 0x81, 0x02, 0x95, 0x05, 0x81, 0x01, 0xC0};
// A mouse: Generic Desktop usage 2 with one button byte.
const Bytes kMouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x08,
                      0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xC0};

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes withoutLast(Bytes b, size_t n) {
    b.resize(b.size() - n);
    return b;
}

const Bytes &command() { return sim::commandReportDescriptor(); }
const Bytes &event() { return sim::eventReportDescriptor(); }

struct RoleCase {
    const char *name;
    Bytes descriptor;
    InterfaceRole role;
    bool keystrokes;
};

std::vector<RoleCase> roleCases() {
    return {
        {"the virtual keyboard's command interface", command(), InterfaceRole::Command, false},
        {"the virtual keyboard's event interface", event(), InterfaceRole::Event, false},
        {"media keys beside power and sleep keys", event() + kSystemControl, InterfaceRole::Event,
         false},
        {"the boot keyboard", kBootKeyboard, InterfaceRole::Other, true},
        {"media keys before a keyboard collection", event() + kBootKeyboard, InterfaceRole::Other,
         true},
        {"the command collection before a keyboard collection", command() + kBootKeyboard,
         InterfaceRole::Other, true},
        {"the command collection beside media keys", command() + event(), InterfaceRole::Other,
         false},
        {"a mouse", kMouse, InterfaceRole::Other, false},
        {"power keys alone", kSystemControl, InterfaceRole::Other, false},
        {"the command descriptor cut in an item", withoutLast(command(), 3), InterfaceRole::Other,
         false},
        {"the event descriptor without its end collection", withoutLast(event(), 1),
         InterfaceRole::Other, false},
        {"an end collection with nothing open", Bytes{0xC0} + event(), InterfaceRole::Other, false},
        {"a keyboard cut in its last item", withoutLast(kBootKeyboard, 2), InterfaceRole::Other,
         false},
        {"no bytes", {}, InterfaceRole::Other, false},
        {"bytes that are no descriptor", Bytes(64, 0xFF), InterfaceRole::Other, false},
    };
}

// Lays out a node's sysfs folder as the helper reads it: NODE/device/report_descriptor.
std::string writeNode(const test::TempDir &tmp, const std::string &node, const Bytes &d) {
    const std::string dir = tmp / node;
    fs::create_directories(dir + "/device");
    std::ofstream(dir + "/device/report_descriptor", std::ios::binary)
        .write(reinterpret_cast<const char *>(d.data()), static_cast<std::streamsize>(d.size()));
    return dir;
}

// Runs a command and gives its standard output and exit status.
std::pair<std::string, int> run(const std::string &command) {
    std::string out;
    FILE *p = ::popen(command.c_str(), "r");
    if (!p) return {"", -1};
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

TEST(InterfaceRole, each_descriptor_gets_its_role_and_anything_unknown_is_other) {
    for (const auto &c : roleCases()) {
        EXPECT_EQ(device::roleName(device::interfaceRole(c.descriptor)),
                  std::string(device::roleName(c.role)))
            << c.name;
        EXPECT_EQ(device::carriesKeystrokes(c.descriptor), c.keystrokes) << c.name;
    }
}

TEST(InterfaceRole, top_level_collections_are_listed_in_order_with_their_pages) {
    using device::HidUsage;
    EXPECT_EQ(device::topLevelCollections(event() + kSystemControl + kBootKeyboard),
              (std::vector<HidUsage>{{0x000C, 0x0001}, {0x0001, 0x0080}, {0x0001, 0x0006}}));
    // A pushed usage page comes back with the pop; nested collections are not top level.
    const Bytes nested = {0x06, 0x1C, 0xFF, 0xA4, 0x05, 0x01, 0xB4, 0x09, 0x92,
                          0xA1, 0x01, 0x09, 0x06, 0xA1, 0x02, 0xC0, 0xC0};
    EXPECT_EQ(device::topLevelCollections(nested), (std::vector<HidUsage>{{0xFF1C, 0x0092}}));
    // A usage with its page in the high 16 bits names the page itself.
    const Bytes extended = {0x0B, 0x06, 0x00, 0x01, 0x00, 0xA1, 0x01, 0xC0};
    EXPECT_EQ(device::topLevelCollections(extended), (std::vector<HidUsage>{{0x0001, 0x0006}}));
    EXPECT_EQ(device::topLevelCollections(Bytes{0xB4, 0xA1, 0x01, 0xC0}), std::nullopt);
}

TEST(InterfaceRole, the_helper_prints_the_role_of_a_node_folder) {
    test::TempDir tmp;
    const std::map<std::string, std::pair<Bytes, const char *>> nodes = {
        {"hidraw0", {command(), "command"}},
        {"hidraw1", {event(), "event"}},
        {"hidraw2", {kBootKeyboard, "other"}},
        {"hidraw3", {withoutLast(command(), 1), "other"}},
    };
    for (const auto &[node, c] : nodes) {
        const std::string dir = writeNode(tmp, node, c.first);
        EXPECT_EQ(run(std::string(T44_HIDRAW_ROLE_EXE) + " '" + dir + "'"),
                  std::make_pair("HALVEX_T44_ROLE=" + std::string(c.second) + "\n", 0))
            << node;
    }
    // A node whose descriptor cannot be read stays closed.
    fs::create_directories(tmp / "hidraw9");
    EXPECT_EQ(run(std::string(T44_HIDRAW_ROLE_EXE) + " '" + (tmp / "hidraw9") + "'"),
              std::make_pair(std::string("HALVEX_T44_ROLE=other\n"), 0));
    EXPECT_EQ(run(std::string(T44_HIDRAW_ROLE_EXE) + " 2>/dev/null").second, 2);
}

namespace {

// A sysfs tree as the kernel lays it out for USB HID devices: the USB device with its ids,
// one interface folder per HID device, the HID device with its report descriptor and its
// hidraw node, and /sys/class/hidraw linking to the node. Links name /sys/... as the tree
// is seen once mounted there.
class FakeSysfs {
public:
    void addUsbDevice(const std::string &port, const std::string &vendor,
                      const std::string &product) {
        const std::string dir = usbDir(port);
        make(dir, "bus/usb", "DEVTYPE=usb_device\n");
        std::ofstream(tmp_ / (dir + "/idVendor")) << vendor << "\n";
        std::ofstream(tmp_ / (dir + "/idProduct")) << product << "\n";
    }
    void addNode(const std::string &port, int interface, const std::string &hidName, int minor,
                 const Bytes &descriptor) {
        const std::string usbInterface =
            usbDir(port) + "/" + port + ":1." + std::to_string(interface);
        make(usbInterface, "bus/usb", "DEVTYPE=usb_interface\n");
        const std::string hid = usbInterface + "/" + hidName;
        make(hid, "bus/hid", "HID_NAME=keyboard\n");
        std::ofstream(tmp_ / (hid + "/report_descriptor"), std::ios::binary)
            .write(reinterpret_cast<const char *>(descriptor.data()),
                   static_cast<std::streamsize>(descriptor.size()));
        const std::string node = "hidraw" + std::to_string(minor);
        const std::string nodeDir = hid + "/hidraw/" + node;
        make(nodeDir, "class/hidraw",
             "MAJOR=240\nMINOR=" + std::to_string(minor) + "\nDEVNAME=" + node + "\n");
        fs::create_symlink("/sys/" + hid, tmp_ / (nodeDir + "/device"));
        fs::create_directories(tmp_ / "class/hidraw");
        fs::create_symlink("/sys/" + nodeDir, tmp_ / ("class/hidraw/" + node));
    }
    const std::string &path() const { return tmp_.path(); }

private:
    static std::string usbDir(const std::string &port) {
        return "devices/pci0000:00/0000:00:14.0/usb1/" + port;
    }
    void make(const std::string &dir, const std::string &subsystem, const std::string &uevent) {
        if (fs::exists(tmp_ / dir)) return;
        fs::create_directories(tmp_ / dir);
        fs::create_directories(tmp_ / subsystem);
        fs::create_symlink("/sys/" + subsystem, tmp_ / (dir + "/subsystem"));
        std::ofstream(tmp_ / (dir + "/uevent")) << uevent;
    }
    test::TempDir tmp_;
};

}  // namespace

TEST(UdevRule, udevadm_tags_only_the_command_and_event_nodes_with_uaccess) {
    FakeSysfs sys;
    // The keyboard's three interfaces, and another maker's keyboard that starts with the
    // same vendor collection.
    sys.addUsbDevice("1-2", "0c45", "5004");
    sys.addNode("1-2", 0, "0003:0C45:5004.0001", 2, kBootKeyboard);
    sys.addNode("1-2", 1, "0003:0C45:5004.0002", 3, command());
    sys.addNode("1-2", 2, "0003:0C45:5004.0003", 4, event() + kSystemControl);
    sys.addNode("1-2", 3, "0003:0C45:5004.0004", 5, withoutLast(event(), 1));
    sys.addUsbDevice("1-3", "046d", "c31c");
    sys.addNode("1-3", 0, "0003:046D:C31C.0005", 6, command());

    const auto [out, status] = run(std::string(T44_SOURCE_DIR) + "/tests/udev/udevadm_test.sh '" +
                                   sys.path() + "' " + T44_HIDRAW_ROLE_EXE + " " + T44_SOURCE_DIR +
                                   "/data/70-halvex-t44.rules hidraw2 hidraw3 hidraw4 hidraw5 "
                                   "hidraw6");
    if (status == 77) GTEST_SKIP() << out;
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out,
              "hidraw2 tags=none role=other\n"
              "hidraw3 tags=:uaccess: role=command\n"
              "hidraw4 tags=:uaccess: role=event\n"
              "hidraw5 tags=none role=other\n"
              "hidraw6 tags=none role=none\n");
}
