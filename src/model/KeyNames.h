#pragma once
// Names of keys, multimedia keys and keyboard functions as text: what the command-line
// tool and the text form of profile files accept and print.
//
// Every key with a KeyTable row has a short name that does not depend on the language:
// its label without spaces ("A", "F12", "RightCtrl", "Num7", "WheelUp"); the G keys are
// "G1" … "G18" (G10 … G18: the second bank). Looking a key up also accepts the key's
// name in the current language and "0x" followed by its KeyCode in hexadecimal.
// Comparisons ignore case, and spaces, '-' and '_' in a short name.

#include <optional>
#include <string>
#include <string_view>

#include "model/ConfigImage.h"
#include "model/KeyCodes.h"

namespace t44::model {

// The number of keyboard functions a Function record chooses from (FUNC_KEY_DESC1-11).
inline constexpr size_t kFunctionCount = 11;

// The short name of a key; empty when the code has no row and is not a G key.
std::string KeyShortName(KeyCode code);
// The key a name stands for; nullopt when none.
std::optional<KeyCode> KeyCodeFromName(std::string_view name);
// The short name, else "0x" and the code in hexadecimal (three digits at least).
std::string KeyTextName(KeyCode code);

// The record index (KeyTableIndexOf) a key name stands for when the key has a record:
// a named KeyTable row or a G key.
std::optional<size_t> RecordIndexFromName(std::string_view name);
// The short name of the key of record index `index` of a block; empty when none.
std::string RecordShortName(size_t index);

// A multimedia key: its ConsumerKeyTable index from the index in decimal, the short name
// of its key or its name in the current language.
std::optional<uint32_t> MediaIndexFromName(std::string_view name);
// A keyboard function 0..10 from its number in decimal or its text (FUNC_KEY_DESC1 …).
std::optional<uint32_t> FunctionIndexFromName(std::string_view name);
// The language text of function n (0..10).
std::string FunctionText(uint32_t function);

// What a key does, in the words of the key buttons' tooltips: the key's display name
// (G keys "G%d"), and for anything but Default the KEY_PROMPT_SET text followed by the
// kind and its argument, e.g. "A → Key (B)". Reads the working macros for macro names.
std::string AssignmentTooltip(size_t index, const KeyAssignment &record, const MacroList &macros);
// The key's display name as the tooltip starts with it.
std::string RecordDisplayName(size_t index);

}  // namespace t44::model
