/*
 * Sorts a hidraw node into command, event or other by the usages of its report descriptor's
 * top-level collections, and tells whether any of them is a keyboard or keypad. roleOfNode reads
 * the descriptor from sysfs and passes the same bytes to carriesKeystrokes and interfaceRole.
 * interfaceRole needs both the parsed first collection and the list of all of them; if either
 * parse fails, the node is Other.
 */
#include "device/InterfaceRole.h"

#include <algorithm>

#include "base/AtomicFile.h"
#include "device/HidDescriptor.h"

namespace t44::device {
namespace {

constexpr HidUsage kCommandCollection{0xFF1C, 0x0092};
constexpr HidUsage kEventCollection{0x000C, 0x0001};
constexpr HidUsage kSystemControl{0x0001, 0x0080};
constexpr HidUsage kKeyboard{0x0001, 0x0006};
constexpr HidUsage kKeypad{0x0001, 0x0007};

// A report descriptor is at most 4096 bytes (HID_MAX_DESCRIPTOR_SIZE).
constexpr size_t kLargestDescriptor = 4096;

}  // namespace

InterfaceRole interfaceRole(std::span<const uint8_t> descriptor) {
    // The first collection is the one the program matches (parseReportDescriptor); the
    // others decide whether opening the node gives away more than that.
    const auto first = parseReportDescriptor(descriptor);
    const auto all = topLevelCollections(descriptor);
    if (!first || !all) return InterfaceRole::Other;
    const HidUsage top{first->usagePage, first->usage};
    auto every = [&](auto allowed) { return std::all_of(all->begin(), all->end(), allowed); };
    // A single extra collection of any other usage turns a command node into Other.
    if (top == kCommandCollection && every([](HidUsage u) { return u == kCommandCollection; }))
        return InterfaceRole::Command;
    // For example, the event collection followed by a system control collection is Event, but the
    // same node with a keyboard collection added is Other.
    if (top == kEventCollection &&
        every([](HidUsage u) { return u == kEventCollection || u == kSystemControl; }))
        return InterfaceRole::Event;
    return InterfaceRole::Other;
}

const char *roleName(InterfaceRole role) {
    switch (role) {
    case InterfaceRole::Command: return "command";
    case InterfaceRole::Event: return "event";
    default: return "other";
    }
}

std::optional<KeyboardInterface> interfaceOf(InterfaceRole role) {
    if (role == InterfaceRole::Command) return KeyboardInterface::Command;
    if (role == InterfaceRole::Event) return KeyboardInterface::Event;
    return std::nullopt;
}

bool carriesKeystrokes(std::span<const uint8_t> descriptor) {
    const auto all = topLevelCollections(descriptor);
    return all && std::any_of(all->begin(), all->end(),
                              [](HidUsage u) { return u == kKeyboard || u == kKeypad; });
}

InterfaceRole roleOfNode(const std::string &nodeDir, bool *keystrokes) {
    const auto bytes =
        base::readWholeFile(nodeDir + "/device/report_descriptor", kLargestDescriptor);
    // A missing or unreadable descriptor becomes an empty span, which both parsers reject, so the
    // node is Other and carries no keystrokes.
    const std::span<const uint8_t> d =
        bytes ? std::span(reinterpret_cast<const uint8_t *>(bytes->data()), bytes->size())
              : std::span<const uint8_t>();
    if (keystrokes) *keystrokes = carriesKeystrokes(d);
    return interfaceRole(d);
}

}  // namespace t44::device
