#pragma once
// What one hidraw node of the keyboard is for, told from its report descriptor. The udev
// helper halvex-t44-hidraw-role prints it so that the rule opens only the two interfaces the
// program uses to the user at the computer; the doctor uses it to say which interfaces this
// user may open.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "device/DeviceLink.h"

namespace t44::device {

enum class InterfaceRole { Command, Event, Other };

// Command when every top-level collection is the vendor collection of the command
// interface; Event when the first is the consumer collection and the others carry only
// system control (power and sleep keys); Other for anything else, a damaged descriptor
// included. A node whose descriptor also holds a keyboard collection is therefore never
// Command or Event, whatever it starts with.
InterfaceRole interfaceRole(std::span<const uint8_t> descriptor);
// "command", "event", "other".
const char *roleName(InterfaceRole role);
// The interface a role stands for; nullopt for Other.
std::optional<KeyboardInterface> interfaceOf(InterfaceRole role);

// Whether the descriptor has a keyboard or keypad collection: the node then carries every
// keystroke typed.
bool carriesKeystrokes(std::span<const uint8_t> descriptor);

// The role of the node whose sysfs folder is `nodeDir` (".../class/hidraw/hidraw3"), from
// its device/report_descriptor; Other when that cannot be read. `keystrokes`, when
// given, is set to carriesKeystrokes of the same bytes.
InterfaceRole roleOfNode(const std::string &nodeDir, bool *keystrokes = nullptr);

}  // namespace t44::device
