#include "focus/FocusRules.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "base/UserPaths.h"

namespace t44::focus {
namespace {

constexpr std::pair<MatchKind, const char *> kKinds[] = {
    {MatchKind::Exe, "exe"}, {MatchKind::Class, "class"}, {MatchKind::Title, "title"}};

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The next word of `s`, taken off it.
std::string_view takeWord(std::string_view &s) {
    s = trim(s);
    const size_t end = std::min(s.find_first_of(" \t"), s.size());
    const std::string_view word = s.substr(0, end);
    s = trim(s.substr(end));
    return word;
}

bool globMatch(const std::string &pattern, const std::string &text) {
    return !text.empty() && ::fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
}

// "1".."3" as 0..2; none for anything else.
std::optional<int> profileNumber(std::string_view text) {
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '3') return text[0] - '1';
    return std::nullopt;
}

bool isRuleKey(const std::string &key) {
    return base::IniFile::lowerName(key).rfind("rule", 0) == 0;
}

std::string settingsPath(const std::string &path) {
    return path.empty() ? base::appSettingsFile() : path;
}

}  // namespace

const char *kindName(MatchKind kind) {
    for (const auto &[k, name] : kKinds)
        if (k == kind) return name;
    return "class";
}

std::optional<MatchKind> kindFromName(std::string_view name) {
    const std::string lower = base::IniFile::lowerName(name);
    for (const auto &[k, n] : kKinds)
        if (lower == n) return k;
    return std::nullopt;
}

std::string ruleText(const Rule &rule) {
    return std::to_string(rule.profile + 1) + " " + kindName(rule.kind) + " " + rule.pattern;
}

std::optional<Rule> parseRule(std::string_view text, std::string &why) {
    const std::string_view profile = takeWord(text);
    const std::string_view kind = takeWord(text);
    Rule rule;
    if (const auto n = profileNumber(profile)) {
        rule.profile = *n;
    } else {
        why = "the profile must be 1, 2 or 3, not '" + std::string(profile) + "'";
        return std::nullopt;
    }
    if (const auto k = kindFromName(kind)) {
        rule.kind = *k;
    } else {
        why = "the match must be exe, class or title, not '" + std::string(kind) + "'";
        return std::nullopt;
    }
    if (text.empty()) {
        why = "the rule has no pattern";
        return std::nullopt;
    }
    rule.pattern = std::string(text);
    return rule;
}

bool matches(const Rule &rule, const FocusedWindow &w) {
    switch (rule.kind) {
    case MatchKind::Exe: return globMatch(rule.pattern, w.exe);
    case MatchKind::Class:
        return globMatch(rule.pattern, w.windowClass) || globMatch(rule.pattern, w.instance);
    case MatchKind::Title: {
        // A title changes with the document shown, so a plain word matches anywhere in it.
        const bool wildcards = rule.pattern.find_first_of("*?[") != std::string::npos;
        return globMatch(wildcards ? rule.pattern : "*" + rule.pattern + "*", w.title);
    }
    }
    return false;
}

std::optional<int> targetProfile(const RuleSet &rules, const FocusedWindow &window) {
    for (const Rule &r : rules.rules)
        if (matches(r, window)) return r.profile;
    if (rules.fallback >= 0) return rules.fallback;
    return std::nullopt;
}

RulesRead parseRules(const base::IniFile &file) {
    RulesRead out;
    std::set<std::string> seen;
    for (const auto &line : file.sectionLines(kRulesSection)) {
        std::string why;
        const std::string key = base::IniFile::lowerName(line.key);
        if (key.empty()) {
            why = "not a NAME=VALUE line";
        } else if (!seen.insert(key).second) {
            why = "'" + line.key + "' is given twice";
        } else if (key == "on") {
            if (line.value == "0" || line.value == "1") out.rules.on = line.value == "1";
            else why = "On must be 0 or 1";
        } else if (key == "default") {
            if (line.value == "0") out.rules.fallback = -1;
            else if (const auto n = profileNumber(line.value)) out.rules.fallback = *n;
            else why = "Default must be 0 (leave as is), 1, 2 or 3";
        } else if (isRuleKey(line.key)) {
            if (auto rule = parseRule(line.value, why)) out.rules.rules.push_back(*rule);
        } else {
            why = "unknown name '" + line.key + "'";
        }
        if (!why.empty())
            out.refused.push_back("line " + std::to_string(line.number) + " '" + line.raw +
                                  "' refused: " + why);
    }
    return out;
}

RulesRead readRules(const std::string &path) {
    base::IniFile file;
    file.load(settingsPath(path));
    return parseRules(file);
}

bool writeRules(const RuleSet &rules, const std::string &path) {
    const std::string file = settingsPath(path);
    base::IniFile ini;
    std::error_code ec;
    // A file that is there but cannot be read is left alone rather than replaced.
    if (!ini.load(file) && std::filesystem::exists(file, ec)) return false;
    // The lines that were taken, and repeats of a name, go; rule lines refused for what
    // they say stay where they are for the user to mend.
    std::set<std::string> seen, kept;  // kept: names a new line must not reuse
    for (const auto &line : ini.sectionLines(kRulesSection)) {
        const std::string key = base::IniFile::lowerName(line.key);
        if (key.empty()) continue;
        const bool repeat = !seen.insert(key).second;
        if (!repeat && (key == "on" || key == "default")) continue;  // set in place below
        std::string why;
        const bool taken = isRuleKey(line.key) && parseRule(line.value, why).has_value();
        if (repeat ? !kept.count(key) : taken) ini.set(kRulesSection, line.key, std::nullopt);
        else kept.insert(key);
    }
    // On and Default are what the caller gives, whatever the file held.
    ini.set(kRulesSection, "On", rules.on ? "1" : "0");
    ini.set(kRulesSection, "Default",
            rules.fallback >= 0 ? std::to_string(rules.fallback + 1) : "0");
    int n = 1;
    for (const Rule &r : rules.rules) {
        while (kept.count("rule" + std::to_string(n))) ++n;
        if (!ini.set(kRulesSection, "Rule" + std::to_string(n++), ruleText(r))) return false;
    }
    base::ensureFolder(std::filesystem::path(file).parent_path().string());
    return ini.save(file);
}

RuleSet mergeRules(const RuleSet &opened, const RuleSet &mine, const RuleSet &now) {
    auto has = [](const std::vector<Rule> &rules, const Rule &r) {
        return std::find(rules.begin(), rules.end(), r) != rules.end();
    };
    RuleSet out;
    out.on = mine.on != opened.on ? mine.on : now.on;
    out.fallback = mine.fallback != opened.fallback ? mine.fallback : now.fallback;
    for (const Rule &r : now.rules)
        if (has(mine.rules, r) || !has(opened.rules, r)) out.rules.push_back(r);
    for (const Rule &r : mine.rules)
        if (!has(opened.rules, r) && !has(out.rules, r)) out.rules.push_back(r);
    return out;
}

}  // namespace t44::focus
