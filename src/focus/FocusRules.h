#pragma once
// Profile rules: "when the focused window belongs to APP, make profile N active". APP is
// matched by the program's executable name, by the window's class (X11 WM_CLASS, either
// of its two names) or app id (Wayland), or by a pattern on its title. The first rule
// that matches wins; when none does, the default profile is made active, or nothing
// changes when there is no default. The rules are switched on and off as a whole.
//
// They are kept with the other settings, in section PROFILE_RULES of the application's
// settings file:
//   [PROFILE_RULES]
//   On=1
//   Default=0              ; 1..3, or 0: leave the active profile as it is
//   Rule1=2 class steam    ; PROFILE KIND PATTERN, KIND one of exe, class, title
// Patterns are shell-style (`*`, `?`, `[...]`) and ignore case. A line of the section that
// cannot be read is refused on its own, with one line saying why; the others are kept.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/IniFile.h"

namespace t44::focus {

inline constexpr const char *kRulesSection = "PROFILE_RULES";

enum class MatchKind { Exe, Class, Title };

// The focused window as a desktop tells it. Empty fields are unknown.
struct FocusedWindow {
    std::string exe;  // the executable's file name (/proc/PID/exe), e.g. "firefox-esr"
    std::string windowClass;  // X11 WM_CLASS class, or the Wayland app id
    std::string instance;  // X11 WM_CLASS instance name
    std::string title;
    bool operator==(const FocusedWindow &) const = default;
};

struct Rule {
    MatchKind kind = MatchKind::Class;
    std::string pattern;
    int profile = 0;  // 0..2
    bool operator==(const Rule &) const = default;
};

struct RuleSet {
    bool on = false;
    int fallback = -1;  // 0..2, or -1: no rule matched leaves the active profile alone
    std::vector<Rule> rules;
};

const char *kindName(MatchKind kind);
std::optional<MatchKind> kindFromName(std::string_view name);

// The stored text of a rule, "PROFILE KIND PATTERN" with the profile counted from 1.
std::string ruleText(const Rule &rule);
// A rule from its stored text (or the command line's words joined); on failure `why`
// says what is wrong.
std::optional<Rule> parseRule(std::string_view text, std::string &why);

bool matches(const Rule &rule, const FocusedWindow &window);
// The profile (0..2) the focused window asks for; none when the active profile stays.
std::optional<int> targetProfile(const RuleSet &rules, const FocusedWindow &window);

struct RulesRead {
    RuleSet rules;
    std::vector<std::string> refused;  // one line per section line that was not taken
};
RulesRead parseRules(const base::IniFile &file);
// The settings file's rules (base::appSettingsFile, or `path`).
RulesRead readRules(const std::string &path = {});
// Stores `rules` in the settings file, keeping its other sections and the lines of the
// rules section that were refused (they stay for the user to mend). False when the file
// cannot be written.
bool writeRules(const RuleSet &rules, const std::string &path = {});

// The rules a window saves when the stored ones changed while it was open: this window's
// edits (`mine` against `opened`, what it read) carried onto what is stored `now`: the rules
// it added are added, the rules it removed removed, the switch and the default taken from
// it only where it changed them. So a rule added meanwhile with halvex-t44ctl is kept.
RuleSet mergeRules(const RuleSet &opened, const RuleSet &mine, const RuleSet &now);

}  // namespace t44::focus
