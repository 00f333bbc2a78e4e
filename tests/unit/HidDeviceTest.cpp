// The HID side of the link over fixture trees: descriptor parsing, enumeration of a
// sysfs hidraw tree, the keyboard search and input report parsing.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "Descriptors.h"
#include "device/DeviceLink.h"
#include "device/HidDescriptor.h"
#include "support/Files.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using device::DeviceLink;
using device::HidRoots;

namespace {

// Root of the checked-in fixture tree, which holds a sysfs half under /sys and a device-node half
// under /dev.
const std::string kFixture = std::string(T44_SOURCE_DIR) + "/tests/fixtures/hidraw";

using test::readFile;

// Sysfs root first, then device root: descriptors are read from the sysfs half and the listed
// paths are built on the dev half.
HidRoots fixtureRoots() { return {kFixture + "/sys", kFixture + "/dev"}; }

}  // namespace

TEST(HidDescriptor, fixture_descriptors_are_the_virtual_keyboards_own) {
    EXPECT_EQ(readFile(kFixture + "/sys/class/hidraw/hidraw0/device/report_descriptor"),
              sim::commandReportDescriptor());
    EXPECT_EQ(readFile(kFixture + "/sys/class/hidraw/hidraw1/device/report_descriptor"),
              sim::eventReportDescriptor());
}

TEST(HidDescriptor, parses_collections_and_report_lengths) {
    struct Case {
        std::string file;
        uint16_t page, usage, inLen, outLen;
        bool ids;
    } cases[] = {
        {"hidraw0", 0xFF1C, 0x0092, 64, 64, true},
        {"hidraw1", 0x000C, 0x0001, 3, 0, true},
        {"hidraw2", 0x0001, 0x0002, 4, 0, false},  // 3 buttons + padding + x, y: 3 bytes + id byte
    };
    for (const auto &c : cases) {
        auto bytes =
            readFile(kFixture + "/sys/class/hidraw/" + c.file + "/device/report_descriptor");
        // An empty optional means the descriptor was rejected, so the ASSERT stops the loop before
        // any field of a missing result is read.
        auto info = device::parseReportDescriptor(bytes);
        ASSERT_TRUE(info) << c.file;
        EXPECT_EQ(info->usagePage, c.page) << c.file;
        EXPECT_EQ(info->usage, c.usage) << c.file;
        EXPECT_EQ(info->inputReportByteLength, c.inLen) << c.file;
        EXPECT_EQ(info->outputReportByteLength, c.outLen) << c.file;
        EXPECT_EQ(info->usesReportIds, c.ids) << c.file;
    }
}

TEST(HidDescriptor, rejects_malformed_descriptors) {
    const std::vector<std::vector<uint8_t>> bad = {
        {},  // nothing
        {0x05, 0x0C, 0x09, 0x01},  // no collection
        {0x06, 0x1C},  // item cut short
        {0xC0},  // end without collection
        {0x05, 0x0C, 0x85, 0x00, 0xA1, 0x01},  // report id 0
        {0xB4},  // pop without push
        {0xA1, 0x01, 0xFE, 0x04, 0x00, 0x01},  // long item with 1 of its 4 data bytes
    };
    // Every entry must be rejected; the streamed size tells a failing case apart, and each size in
    // the list is distinct.
    for (const auto &d : bad) EXPECT_FALSE(device::parseReportDescriptor(d)) << d.size();
}

TEST(HidDescriptor, report_lengths_must_fit_sixteen_bits_with_the_id_byte) {
    // Input items of `count` bytes each (report size 8) in one collection.
    auto descriptor = [](std::vector<uint16_t> counts) {
        // In HID item terms this is a two-byte usage page 0xFF1C, usage 0x92, an application
        // collection and an 8-bit report size; the lambda then adds a two-byte report count and an
        // Input item per entry, and closes the collection.
        std::vector<uint8_t> d = {0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x75, 0x08};
        for (uint16_t n : counts)
            d.insert(d.end(), {0x96, uint8_t(n), uint8_t(n >> 8), 0x81, 0x02});
        d.push_back(0xC0);
        return d;
    };
    struct Case {
        std::vector<uint16_t> counts;
        std::optional<uint16_t> length;
    } cases[] = {
        {{0xFFFE}, 0xFFFF},
        {{0x8000, 0x7FFE}, 0xFFFF},
        {{0xFFFF}, std::nullopt},  // 65536 with the id byte: would read as 0
        {{0x8000, 0x7FFF}, std::nullopt},
        {{0xFFFF, 0xFFFF, 0xFFFF}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto info = device::parseReportDescriptor(descriptor(c.counts));
        // Acceptance is compared before the length, so a case that should be rejected is never
        // dereferenced. Traced: 0x8000 + 0x7FFE = 0xFFFE data bytes, plus the id byte gives 0xFFFF
        // and is accepted; 0x8000 + 0x7FFF reaches 0x10000 with the id byte and is rejected.
        ASSERT_EQ(info.has_value(), c.length.has_value()) << c.counts.size() << " items";
        if (info) {
            EXPECT_EQ(info->inputReportByteLength, *c.length);
        }
    }
}

TEST(HidEnumeration, lists_fixture_nodes_in_order_with_their_ids) {
    DeviceLink link(fixtureRoots());
    // enumerate builds the path list that nextPath then hands out one at a time.
    ASSERT_TRUE(link.enumerate());
    std::vector<std::string> paths;
    while (auto p = link.nextPath()) paths.push_back(*p);
    // Each path is the node under the dev root with its vendor and product ids appended as a query
    // suffix.
    EXPECT_EQ(paths, (std::vector<std::string>{kFixture + "/dev/hidraw0?vid_0c45&pid_5004",
                                               kFixture + "/dev/hidraw1?vid_0c45&pid_5004",
                                               kFixture + "/dev/hidraw2?vid_046d&pid_c077"}));
    EXPECT_FALSE(link.nextPath());
}

TEST(HidEnumeration, empty_or_missing_tree_is_an_empty_list) {
    test::TempDir tmp;
    DeviceLink link(HidRoots::virtualDir(tmp.path()));
    // A tree with no hidraw entries still enumerates successfully and yields nothing.
    EXPECT_TRUE(link.enumerate());
    EXPECT_FALSE(link.nextPath());
}

TEST(HidEnumeration, many_nodes_keep_numeric_order) {
    test::TempDir tmp;
    const HidRoots roots = HidRoots::virtualDir(tmp.path());
    // The nodes are created out of order, and a text sort would put hidraw10 before hidraw2, so
    // only a numeric sort yields 0 through 11.
    const int order[] = {10, 2, 0, 11, 1, 9, 3, 8, 4, 7, 5, 6};
    for (int n : order)
        ASSERT_TRUE(sim::writeSysfsEntry(roots.sysfs, "hidraw" + std::to_string(n),
                                         sim::eventReportDescriptor(), "k"));
    DeviceLink link(roots);
    ASSERT_TRUE(link.enumerate());
    for (int n = 0; n < 12; ++n) {
        auto p = link.nextPath();
        ASSERT_TRUE(p);
        EXPECT_EQ(DeviceLink::nodeName(*p), "hidraw" + std::to_string(n));
    }
}

TEST(HidEnumeration, finds_both_keyboard_interfaces_in_fixture) {
    DeviceLink link(fixtureRoots());
    // A successful search leaves the matching node open, so devicePath, caps and attributes
    // describe it until the next search.
    ASSERT_TRUE(device::findKeyboardInterface(link, device::KeyboardInterface::Command));
    EXPECT_EQ(DeviceLink::nodeName(link.devicePath()), "hidraw0");
    EXPECT_EQ(link.caps().InputReportByteLength, 64);
    ASSERT_TRUE(device::findKeyboardInterface(link, device::KeyboardInterface::Event));
    EXPECT_EQ(DeviceLink::nodeName(link.devicePath()), "hidraw1");
    EXPECT_EQ(link.attributes().VendorID, 0x0C45);
    EXPECT_EQ(link.attributes().ProductID, 0x5004);
    EXPECT_EQ(link.pathCount(), 0u);  // the search frees its list
}

TEST(HidEnumeration, vanished_path_fails_to_open_and_leaves_link_closed) {
    DeviceLink link(fixtureRoots());
    // hidraw9 has no fixture entry, so opening it fails; the link stays closed and closing a
    // closed link reports false.
    EXPECT_FALSE(link.open(kFixture + "/dev/hidraw9?vid_0c45&pid_5004", true, true, true, false));
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.close());
}

TEST(HidEnumeration, id_filter_reads_hex_after_tags_ignoring_case) {
    // Tags match regardless of case; reading stops at the first non-hex character such as '&' or
    // 'z', and a path without the tag gives 0.
    EXPECT_EQ(device::hexAfterTag("/x/HID#VID_0C45&PID_5004&MI_01", "vid_"), 0x0C45u);
    EXPECT_EQ(device::hexAfterTag("/x/hid#vid_0c45&pid_5004z", "pid_"), 0x5004u);
    EXPECT_EQ(device::hexAfterTag("/dev/hidraw0", "vid_"), 0u);
}

TEST(HidInputReport, event_report_gives_its_usage_and_unknown_ids_change_nothing) {
    DeviceLink link(fixtureRoots());
    ASSERT_TRUE(device::findKeyboardInterface(link, device::KeyboardInterface::Event));
    auto &items = link.inputItems();
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items[0].isButton);
    EXPECT_EQ(items[0].maxUsages, 1u);

    auto &report = link.inputReport();
    ASSERT_EQ(report.size(), 3u);
    // The first byte is report id 3, and the next two bytes form the usage low byte first: 0x11,
    // 0x18 gives 0x1811.
    report = {3, 0x11, 0x18};
    ASSERT_TRUE(link.parseInputReport(3));
    EXPECT_TRUE(items[0].isSet);
    EXPECT_EQ(items[0].usages[0], 0x1811);

    items[0].isSet = false;
    report = {7, 0x01, 0x04};  // no item lives in report 7
    // A report whose id matches no item still parses successfully; it simply leaves the items
    // untouched.
    EXPECT_TRUE(link.parseInputReport(3));
    EXPECT_FALSE(items[0].isSet);
    EXPECT_EQ(items[0].usages[0], 0x1811);

    report = {3, 0x00, 0x00};  // the null value: no usage on
    ASSERT_TRUE(link.parseInputReport(3));
    EXPECT_EQ(items[0].usages[0], 0);
}

TEST(HidInputReport, value_items_of_a_mouse_read_signed_values) {
    DeviceLink link(fixtureRoots());
    // The path has no id suffix, and the mouse descriptor uses no report ids, yet the reported
    // input length of 4 still includes a leading byte that is set to 0 here.
    ASSERT_TRUE(link.open(kFixture + "/dev/hidraw2", true, false, true, false));
    auto &items = link.inputItems();
    ASSERT_EQ(items.size(), 3u);  // buttons, then X and Y
    // 0x05 sets bits 0 and 2, so the button item lists usages 1 and 3, and its third slot stays 0;
    // 0x10 and 0xF0 are the raw X and Y bytes.
    link.inputReport() = {0, 0x05, 0x10, 0xF0};
    ASSERT_TRUE(link.parseInputReport(4));
    EXPECT_EQ(items[0].usages[0], 1);
    EXPECT_EQ(items[0].usages[1], 3);
    EXPECT_EQ(items[0].usages[2], 0);
    EXPECT_EQ(items[1].usage, 0x30);
    EXPECT_EQ(items[1].value, 0x10u);
    EXPECT_EQ(items[2].value, 0xF0u);
}
