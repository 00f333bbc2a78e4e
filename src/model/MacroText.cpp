/*
 * Turns macro text into MacroActions and back. Text splits into tokens at separators; each token
 * is a press or release with its key name or a run of digits, the pause that goes into the delay
 * of the action before it. Typed rules limit pauses to 10 ms steps up to 40000 and keys to those
 * the keyboard plays, while recorded rules take any 32-bit pause and any known key. Formatting
 * always writes the +KEY and -KEY forms.
 */
#include "model/MacroText.h"

#include "model/KeyNames.h"
#include "model/StorableValues.h"

namespace t44::model {
namespace {

constexpr std::string_view kDownArrow = "\xE2\x86\x93";  // ↓
constexpr std::string_view kUpArrow = "\xE2\x86\x91";  // ↑

std::vector<std::string_view> tokensOf(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    auto separator = [](char c) {
        return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r';
    };
    // Runs of separators collapse, so "+A,,-A" gives two tokens and an empty or blank text gives
    // none.
    while (i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !separator(text[i])) ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

bool allDigits(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

bool endsWith(std::string_view t, std::string_view tail) {
    // The token must be longer than the arrow, so a lone arrow is not an action and falls to the
    // error.
    return t.size() > tail.size() && t.substr(t.size() - tail.size()) == tail;
}

}  // namespace

std::optional<std::string> typedPauseProblem(uint64_t ms, std::string_view token) {
    const std::string quoted = "'" + std::string(token) + "'";
    // The length is checked first, so 40005 is reported as too long rather than as off the 10 ms
    // steps.
    if (ms > kMaxTypedDelayMs)
        return "the pause " + quoted + " is longer than " + std::to_string(kMaxTypedDelayMs) +
               " ms";
    if (ms % 10 != 0) return "the pause " + quoted + " is not a multiple of 10 ms";
    return std::nullopt;
}

std::optional<std::vector<MacroAction>> parseMacroText(std::string_view text, MacroTextRules rules,
                                                       std::string &error) {
    const bool typed = rules == MacroTextRules::Typed;
    std::vector<MacroAction> actions;
    bool delaySet = false;
    for (std::string_view token : tokensOf(text)) {
        const std::string quoted = "'" + std::string(token) + "'";
        if (allDigits(token)) {
            // A leading pause has no action to belong to.
            if (actions.empty()) {
                error = "the pause " + quoted +
                        " comes before any action; a pause follows the action it belongs to";
                return std::nullopt;
            }
            // An action takes at most one pause; delaySet goes false again when the next action is
            // added.
            if (delaySet) {
                error = "the pause " + quoted + " follows another pause";
                return std::nullopt;
            }
            uint64_t ms = 0;
            for (char c : token) {
                ms = ms * 10 + static_cast<uint64_t>(c - '0');
                // Stopping once past 32 bits keeps the uint64_t from overflowing on a long run of
                // digits; the value is then still too large and is rejected by either rule set.
                if (ms > 0xFFFFFFFFu) break;
            }
            if (!typed && ms > 0xFFFFFFFFu) {
                error = "the pause " + quoted + " is longer than " + std::to_string(0xFFFFFFFFu) +
                        " ms";
                return std::nullopt;
            }
            if (typed) {
                if (auto problem = typedPauseProblem(ms, token)) {
                    error = *problem;
                    return std::nullopt;
                }
            }
            actions.back().delay = static_cast<uint32_t>(ms);
            delaySet = true;
            continue;
        }
        std::string_view name;
        uint16_t state;
        // Tokens are never empty, so token[0] exists.
        if (token[0] == '+' || token[0] == '-') {
            name = token.substr(1);
            state = token[0] == '+' ? kPress : kRelease;
        } else if (endsWith(token, kDownArrow)) {
            name = token.substr(0, token.size() - kDownArrow.size());
            state = kPress;
        } else if (endsWith(token, kUpArrow)) {
            name = token.substr(0, token.size() - kUpArrow.size());
            state = kRelease;
        } else {
            error = quoted +
                    " is neither an action (+KEY, -KEY, KEY↓, KEY↑) nor a pause in milliseconds";
            return std::nullopt;
        }
        const auto key = KeyCodeFromName(name);
        // Typed text also asks whether the keyboard can play the key; recorded text only needs a
        // known KeyCode.
        const auto problem = typed ? macroKeyProblem(key, name)
                             : key ? std::nullopt
                                   : std::optional<std::string>(noKeyText(name));
        if (problem) {
            error = quoted + ": " + *problem;
            return std::nullopt;
        }
        // Checked after the key so a bad key is reported first; the 2001st action is refused.
        if (actions.size() == kMaxMacroActions) {
            error =
                quoted + ": a macro holds at most " + std::to_string(kMaxMacroActions) + " actions";
            return std::nullopt;
        }
        // The delay stays 0 until a pause token follows.
        actions.push_back({0, *key, state});
        delaySet = false;
    }
    return actions;
}

std::optional<std::string> formatMacroText(std::span<const MacroAction> actions, bool held) {
    std::string text;
    for (const MacroAction &a : actions) {
        if (a.state > kRelease) return std::nullopt;
        if (!text.empty()) text += ' ';
        text += a.state == kPress ? '+' : '-';
        text += KeyTextName(a.key);
        // Actions {30, KEY, press} and {0, KEY, release} give "+KEY 30 -KEY"; the zero pause is
        // left out.
        const uint32_t delay = held ? heldDelay(a.delay) : a.delay;
        if (delay != 0) text += ' ' + std::to_string(delay);
    }
    return text;
}

}  // namespace t44::model
