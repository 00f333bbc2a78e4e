#pragma once
// A macro's actions as text, one action per token, separated by spaces or commas:
//   +KEY or KEY↓     press KEY
//   -KEY or KEY↑     release KEY
//   N                the pause after the action before it, in milliseconds
// for example "+A 30 -A 50 +B 30 -B" or "A↓ 30 A↑ 50 B↓ 30 B↑". KEY is a key name as
// KeyCodeFromName takes it (a short name, the language's name without spaces, or 0x and
// the KeyCode). A pause belongs to the action before it, as in the macro editor's list,
// where a row's delay is the pause after its action; an action without one has 0.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/Macros.h"

namespace t44::model {

// The longest delay that can be typed, in milliseconds; typed delays are multiples of 10.
inline constexpr uint32_t kMaxTypedDelayMs = 40000;

enum class MacroTextRules {
    Typed,  // as typed by a user: delays 0..40000 in steps of 10, keys the keyboard plays
    Recorded,  // as stored: any 32-bit delay, any KeyCode
};

// Why a pause of `ms` cannot be typed (beyond 40000 ms, not a multiple of 10), naming it
// as `token` gives it; nullopt when it can.
std::optional<std::string> typedPauseProblem(uint64_t ms, std::string_view token);

// The actions of `text`, at most 2000; on a bad token nullopt and `error` names it.
std::optional<std::vector<MacroAction>> parseMacroText(std::string_view text, MacroTextRules rules,
                                                       std::string &error);
// The ASCII form of actions; a pause of 0 is left out. With `held`, each pause is the one
// the keyboard plays (whole 10 ms steps, at most 40950 ms), as the editor shows it.
// Actions whose state is neither press nor release have no text form: nullopt.
std::optional<std::string> formatMacroText(std::span<const MacroAction> actions, bool held = false);

}  // namespace t44::model
