/*
 * Checks the values a user gives for macros and key assignments against what the keyboard can
 * store, and builds the refusal sentences that the command line and profile files share. Small
 * checks on name length, pauses and keys feed the per-field refusals. assignmentProblem and
 * macroProblem combine these into a ValueProblem naming the field that failed. Keys are judged by
 * encoding them the way the keyboard stores them and decoding them again; a key is storable only
 * when it comes back unchanged. Each check returns the first refusal it meets, or nullopt.
 */
#include "model/StorableValues.h"

#include <algorithm>

#include "model/KeyMatrix.h"
#include "model/KeyNames.h"
#include "model/MacroText.h"

namespace t44::model {

// Counts UTF-16 code units, so a character beyond U+FFFF, stored as a surrogate pair, takes two
// places.
size_t macroNamePlaces(std::u16string_view name) { return name.size(); }

std::optional<std::string> macroNameProblem(std::u16string_view name) {
    if (name.empty()) return "a macro needs a name";
    const size_t places = macroNamePlaces(name);
    // A name of exactly kMaxMacroNameLength places is still accepted; one more place is refused.
    if (places <= kMaxMacroNameLength) return std::nullopt;
    return "the name is too long: a macro name has " + std::to_string(kMaxMacroNameLength) +
           " places and this one takes " + std::to_string(places) +
           " (an emoji or another character beyond U+FFFF takes two places, any other one)";
}

uint32_t recordedDelay(uint32_t measuredMs) {
    // Adds half a step before dropping the remainder, so 1234 ms becomes 1230 and 1235 becomes
    // 1240. The 64-bit sum keeps a measurement near the uint32_t maximum from wrapping.
    const uint64_t rounded = (uint64_t{measuredMs} + 5) / 10 * 10;
    return static_cast<uint32_t>(std::min<uint64_t>(rounded, kMaxTypedDelayMs));
}

// Truncates rather than rounds, so 1239 ms is played as 1230. Anything above kMaxEncodedDelayMs is
// held at that limit.
uint32_t heldDelay(uint32_t delayMs) { return std::min(delayMs / 10 * 10, kMaxEncodedDelayMs); }

bool storableMacroKey(KeyCode key) {
    if (!KeyRowOf(key)) return false;
    // Round-trips a press with zero delay through the stored macro encoding; a key whose code the
    // encoding cannot carry decodes to a different key and is refused.
    const MacroAction back = decodeMacroAction(encodeMacroAction({0, key, kPress}).data());
    return back.key == key;
}

bool storableKeyTarget(KeyCode target) {
    // Uses the same round trip for a key target: the entry the keyboard stores must give back the
    // same key code.
    return KeyRowOf(target) && KeyCodeOfEntry(keyTargetEntry(target)) == target;
}

std::optional<std::string> macroKeyProblem(std::optional<KeyCode> key, std::string_view given) {
    // A missing key and a key outside the matrix both get the same "no key is named" text as an
    // unknown name.
    if (!key || !KeyRowOf(*key)) return noKeyText(given);
    if (!storableMacroKey(*key))
        return "the keyboard cannot play '" + std::string(given) + "' in a macro";
    return std::nullopt;
}

std::optional<std::string> keyTargetProblem(std::optional<KeyCode> key, std::string_view given) {
    if (!key || !KeyRowOf(*key)) return noKeyText(given);
    if (!storableKeyTarget(*key))
        return "the keyboard cannot send '" + std::string(given) + "' from another key";
    return std::nullopt;
}

std::string noKeyText(std::string_view given) {
    return "no key is named '" + std::string(given) + "'";
}

std::string noMediaText(std::string_view given) {
    return "no multimedia key is named '" + std::string(given) + "' (a name or 0.." +
           std::to_string(kConsumerKeyCount - 1) + ")";
}

std::string noFunctionText(std::string_view given) {
    return "no keyboard function is named '" + std::string(given) + "' (a name or 0.." +
           std::to_string(kFunctionCount - 1) + ")";
}

std::string noMacroIdText(std::string_view given) {
    return "no macro has the id " + std::string(given);
}

std::string cyclesText() { return "a macro plays 1..255 times"; }

std::optional<ValueProblem> assignmentProblem(const KeyAssignment &record,
                                              const MacroList &macros) {
    const std::string code = std::to_string(record.code);
    switch (record.kind()) {
    case AssignmentType::Key:
        // A code above 0xFFFF is passed as no key at all, so it is refused with the no-key text.
        if (auto problem = keyTargetProblem(
                record.code > 0xFFFF ? std::nullopt
                                     : std::optional<KeyCode>(static_cast<KeyCode>(record.code)),
                KeyTextName(static_cast<KeyCode>(record.code))))
            return ValueProblem{"target", *problem};
        break;
    case AssignmentType::Multimedia:
        // Multimedia and function codes index tables of kConsumerKeyCount and kFunctionCount
        // entries. The refusal names the number as given, in decimal.
        if (record.code >= kConsumerKeyCount) return ValueProblem{"media", noMediaText(code)};
        break;
    case AssignmentType::Function:
        if (record.code >= kFunctionCount) return ValueProblem{"function", noFunctionText(code)};
        break;
    case AssignmentType::Macro:
        // A macro assignment must point at the id of a macro in the same list. An id above 0xFFFF
        // is refused before the search.
        if (record.code > 0xFFFF ||
            std::none_of(macros.begin(), macros.end(),
                         [&](const MacroRecord &m) { return m.id == record.code; }))
            return ValueProblem{"macro", noMacroIdText(code)};
        break;
    // Other kinds, such as program or text, are not checked and give no problem.
    default: break;
    }
    return std::nullopt;
}

std::optional<ValueProblem> macroProblem(const MacroRecord &macro) {
    // The checks run in a fixed order (name, cycles, action count, then each used action), and the
    // first failure is the one reported.
    if (auto problem = macroNameProblem(macro.nameView())) return ValueProblem{"name", *problem};
    if (macro.cycles == 0) return ValueProblem{"cycles", cyclesText()};
    if (macro.actionCount > kMaxMacroActions)
        return ValueProblem{
            "actions", "a macro holds at most " + std::to_string(kMaxMacroActions) + " actions"};
    for (const MacroAction &a : macro.usedActions()) {
        // Only press and release are states; a larger value is refused before its key is looked
        // at.
        if (a.state > kRelease)
            return ValueProblem{"actions", "an action is neither +KEY nor -KEY"};
        // The refusal quotes the action as +KEY or -KEY, followed by the key's own problem.
        if (auto problem = macroKeyProblem(a.key, KeyTextName(a.key)))
            return ValueProblem{"actions", "'" + std::string(a.state == kPress ? "+" : "-") +
                                               KeyTextName(a.key) + "': " + *problem};
        if (auto problem = typedPauseProblem(a.delay, std::to_string(a.delay)))
            return ValueProblem{"actions", *problem};
    }
    return std::nullopt;
}

}  // namespace t44::model
