// rules: the profile rules that make the focused application's profile active while the
// window runs, read and changed in the settings file it reads them from.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "Cli.h"
#include "focus/FocusRules.h"

namespace t44::cli {
namespace {

using focus::RuleSet;

int usage(const std::string &why) { return usageFail("rules", why); }

// The lines of the rules section that were not taken, each on its own line.
void warnRefused(const focus::RulesRead &read) {
    // Refused lines go to stderr, each with the tool and command prefix, so stdout carries only
    // the rules.
    for (const std::string &line : read.refused)
        std::fprintf(stderr, "halvex-t44ctl: rules: %s\n", line.c_str());
}

void printRules(const RuleSet &rules, const std::vector<std::string> &refused, bool json) {
    if (json) {
        // In JSON a fallback of -1 becomes null and any other fallback is shown 1-based, as is
        // each rule's profile.
        nlohmann::json out = {{"on", rules.on},
                              {"default", rules.fallback >= 0 ? nlohmann::json(rules.fallback + 1)
                                                              : nlohmann::json(nullptr)},
                              {"rules", nlohmann::json::array()},
                              {"refused", refused}};
        int n = 0;
        // Rules are numbered from 1 in their stored order; these are the numbers 'rm N' takes.
        for (const auto &r : rules.rules)
            out["rules"].push_back({{"number", ++n},
                                    {"profile", r.profile + 1},
                                    {"match", focus::kindName(r.kind)},
                                    {"pattern", r.pattern}});
        std::printf("%s\n",
                    out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return;
    }
    std::printf("rules: %s\n", rules.on ? "on" : "off");
    if (rules.fallback >= 0) std::printf("no rule matches: profile %d\n", rules.fallback + 1);
    else std::printf("no rule matches: leave the profile as it is\n");
    int n = 0;
    for (const auto &r : rules.rules)
        std::printf("%d. %s %s -> profile %d\n", ++n, focus::kindName(r.kind), r.pattern.c_str(),
                    r.profile + 1);
}

int runRules(CliContext &ctx) {
    const std::string what = ctx.args[0];
    // The rules are read, and refused lines named, on every call, list included.
    focus::RulesRead read = focus::readRules();
    RuleSet &rules = read.rules;
    warnRefused(read);
    // words counts the subcommand too, so 'rules add 2 class steam' has 4.
    const size_t words = ctx.args.size();
    if (what == "list") {
        if (words != 1) return usage("list takes no more words");
        printRules(rules, read.refused, ctx.json);
        return kExitOk;
    }
    if (what == "on" || what == "off") {
        if (words != 1) return usage(what + " takes no more words");
        rules.on = what == "on";
    } else if (what == "add") {
        if (words < 4) return usage("add takes PROFILE exe|class|title PATTERN");
        std::string text;
        // The words after add are joined with single spaces for parseRule, so 'rules add 2 title
        // my game' gives '2 title my game'.
        for (size_t i = 1; i < words; ++i) text += (i > 1 ? " " : "") + ctx.args[i];
        std::string why;
        const auto rule = focus::parseRule(text, why);
        if (!rule) return usage(why);
        rules.rules.push_back(*rule);
    } else if (what == "rm") {
        const std::string n = words == 2 ? ctx.args[1] : "";
        // Under six digits keeps stoul in range. Anything that is not a number becomes 0 and then
        // fails the range check below.
        const bool number =
            !n.empty() && n.size() < 6 && n.find_first_not_of("0123456789") == std::string::npos;
        const size_t at = number ? std::stoul(n) : 0;
        // The empty case is caught first, so the range message never reads 1..0.
        if (rules.rules.empty()) return usage("there is no rule to remove");
        if (at < 1 || at > rules.rules.size())
            return usage("rm takes the number of a rule that 'rules list' shows (1.." +
                         std::to_string(rules.rules.size()) + ")");
        // 'rm 2' erases the second rule, at index 1, and the later rules move up one number.
        rules.rules.erase(rules.rules.begin() + static_cast<long>(at - 1));
    } else if (what == "default") {
        const std::string p = words == 2 ? ctx.args[1] : "";
        // A fallback of -1 means no profile change when no rule matches.
        if (p == "none") rules.fallback = -1;
        else if (p == "1" || p == "2" || p == "3") rules.fallback = p[0] - '1';
        else return usage("default takes 1, 2, 3 or none");
    } else {
        return usage("unknown rules command '" + what + "'");
    }
    // Every path that changes the rules reaches this write of the whole rule set; list has already
    // returned before it.
    if (!focus::writeRules(rules))
        return fail("rules", kExitFailure, "the settings file could not be written");
    // Plain output stays silent on success, while JSON output shows the rules as written.
    if (ctx.json) printRules(rules, read.refused, true);
    return kExitOk;
}

CliRegistration rulesCommand(
    {.name = "rules",
     .synopsis = "list | add PROFILE exe|class|title PATTERN | rm N | on | off | default P|none",
     .description = "the profile rules that follow the focused application",
     .example = "rules add 2 class steam",
     .run = runRules,
     .minWords = 1,
     .maxWords = -1,
     .details = "While the window runs with the rules on, the profile of the focused\n"
                "application is made active: the first rule whose PATTERN matches the\n"
                "program's file name (exe), its window class or app id (class) or its\n"
                "title (title; a word without * or ? matches anywhere in it). Patterns use\n"
                "* and ? and ignore case. When no rule matches, 'default P' makes profile P\n"
                "active and 'default none' leaves the profile as it is. 'rm N' deletes\n"
                "the rule numbered N by 'rules list'. Lines of the rules section that\n"
                "cannot be read are named on stderr, one line each, and left as they are."});

}  // namespace
}  // namespace t44::cli
