#pragma once
// The values the keyboard holds exactly as given, and the words that refuse the others.
// The command line (`macro add`, `key … set`) and the JSON form of profile files check
// with the same functions, so both refuse the same values in the same words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/KeyAssignment.h"
#include "model/Macros.h"

namespace t44::model {

// A macro name is kept in UTF-16: a character beyond U+FFFF (an emoji) takes two of the
// 249 places, every other character one. The places a name takes.
size_t macroNamePlaces(std::u16string_view name);
// Why the keyboard cannot keep `name` as a macro's name: empty, or more places than a
// name has; nullopt when it can.
std::optional<std::string> macroNameProblem(std::u16string_view name);

// A recorded pause as the keyboard keeps it: the nearest multiple of 10 ms, at most the
// longest pause that can be typed (40000 ms).
uint32_t recordedDelay(uint32_t measuredMs);
// The pause the keyboard plays for a stored one: whole 10 ms steps (the rest dropped), at
// most 4095 of them.
uint32_t heldDelay(uint32_t delayMs);

// Whether a macro action with this key plays that key on the keyboard, and whether a key
// set to act as `target` acts as it.
bool storableMacroKey(KeyCode key);
bool storableKeyTarget(KeyCode target);
// Why a key named `given` cannot be played in a macro, or sent by another key: no key
// has that name, or the keyboard cannot send it there; nullopt when it can.
std::optional<std::string> macroKeyProblem(std::optional<KeyCode> key, std::string_view given);
std::optional<std::string> keyTargetProblem(std::optional<KeyCode> key, std::string_view given);

// The refusals of the command line and the JSON form, naming what was given.
std::string noKeyText(std::string_view given);
std::string noMediaText(std::string_view given);
std::string noFunctionText(std::string_view given);
std::string noMacroIdText(std::string_view given);
std::string cyclesText();

// Why the keyboard would not hold `record` as it is (a Key record whose target it cannot
// send, a multimedia or function number beyond its table, a Macro record whose id no
// macro of `macros` has): the field and the refusal. nullopt for records it holds, and
// for the types it does not hold at all (program, text), which stay in the profile.
struct ValueProblem {
    std::string field;
    std::string text;
};
std::optional<ValueProblem> assignmentProblem(const KeyAssignment &record, const MacroList &macros);
// The same for a macro: its name, its cycles (1..255) and its actions (pauses in steps
// of 10 ms up to 40000, keys the keyboard plays, press or release).
std::optional<ValueProblem> macroProblem(const MacroRecord &macro);

}  // namespace t44::model
