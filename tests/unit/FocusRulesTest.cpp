// Profile rules: matching, the rules section read line by line, storing it again, and the
// decision a settled focus change leads to.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/AtomicFile.h"
#include "base/UserPaths.h"
#include "focus/FocusRules.h"
#include "focus/FollowRules.h"
#include "support/UserEnvironment.h"

using namespace t44::focus;
using t44::session::SwitchState;
using t44::test::UserEnvironment;

namespace {

const FocusedWindow kSteam{"steam", "Steam", "steamwebhelper", "Steam - News"};
const FocusedWindow kEditor{"gvim", "Gvim", "gvim", "notes.txt (~/doc) - GVIM"};

}  // namespace

TEST(FocusRules, match_by_program_class_instance_or_title) {
    struct Case {
        const char *rule;
        const FocusedWindow &window;
        bool matches;
    } cases[] = {
        {"1 exe steam", kSteam, true},
        {"1 exe ste*", kSteam, true},
        {"1 exe steam", kEditor, false},
        {"1 class steam", kSteam, true},  // case does not count
        {"1 class steamweb*", kSteam, true},  // the instance name counts too
        {"1 class Gvim", kSteam, false},
        {"1 title gvim", kEditor, true},  // a plain word anywhere in the title
        {"1 title notes.txt*", kEditor, true},
        {"1 title *.pdf", kEditor, false},
        {"1 exe *", FocusedWindow{}, false},  // nothing known matches nothing
    };
    for (const Case &c : cases) {
        std::string why;
        const auto rule = parseRule(c.rule, why);
        ASSERT_TRUE(rule) << c.rule << ": " << why;
        EXPECT_EQ(matches(*rule, c.window), c.matches) << c.rule << " / " << c.window.title;
    }

    RuleSet set;
    std::string why;
    set.rules = {*parseRule("2 class steam", why), *parseRule("3 exe *", why)};
    EXPECT_EQ(targetProfile(set, kSteam), 1);  // the first rule that matches wins
    EXPECT_EQ(targetProfile(set, kEditor), 2);
    EXPECT_EQ(targetProfile(set, FocusedWindow{}), std::nullopt);  // leave as is
    set.fallback = 0;
    EXPECT_EQ(targetProfile(set, FocusedWindow{}), 0);
}

TEST(FocusRules, a_rule_text_is_refused_with_the_reason) {
    struct Case {
        const char *text, *why;
    } cases[] = {
        {"0 class x", "the profile must be 1, 2 or 3, not '0'"},
        {"12 class x", "the profile must be 1, 2 or 3, not '12'"},
        {"2 window x", "the match must be exe, class or title, not 'window'"},
        {"2 class", "the rule has no pattern"},
        {"", "the profile must be 1, 2 or 3, not ''"},
    };
    for (const Case &c : cases) {
        std::string why;
        EXPECT_FALSE(parseRule(c.text, why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
    std::string why;
    const auto spaced = parseRule("  3   TITLE   Big  Picture ", why);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(*spaced, (Rule{MatchKind::Title, "Big  Picture", 2}));
    EXPECT_EQ(ruleText(*spaced), "3 title Big  Picture");
}

TEST(FocusRules, a_malformed_section_is_refused_line_by_line_and_the_rest_kept) {
    UserEnvironment env;
    const std::string file = t44::base::appSettingsFile();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << "[PROFILES]\nFlip=1\n"
                           "[PROFILE_RULES]\n"
                           "On=yes\n"
                           "; a comment\n"
                           "Rule1=2 class steam\n"
                           "Rule2=7 class game\n"
                           "just some words\n"
                           "Rule3=3 title Vim\n"
                           "Rule3=1 exe other\n"
                           "Colour=red\n"
                           "Default=2\n";
    const RulesRead read = readRules();
    EXPECT_FALSE(read.rules.on);
    EXPECT_EQ(read.rules.fallback, 1);
    EXPECT_EQ(read.rules.rules,
              (std::vector<Rule>{{MatchKind::Class, "steam", 1}, {MatchKind::Title, "Vim", 2}}));
    EXPECT_EQ(read.refused,
              (std::vector<std::string>{
                  "line 4 'On=yes' refused: On must be 0 or 1",
                  "line 7 'Rule2=7 class game' refused: the profile must be 1, 2 or 3, not '7'",
                  "line 8 'just some words' refused: not a NAME=VALUE line",
                  "line 10 'Rule3=1 exe other' refused: 'Rule3' is given twice",
                  "line 11 'Colour=red' refused: unknown name 'Colour'",
              }));

    // Storing keeps the other sections and the refused rule lines for the user to mend;
    // a new rule does not take the name of one of them.
    RuleSet changed = read.rules;
    changed.on = true;
    changed.rules.push_back({MatchKind::Exe, "blender", 0});
    ASSERT_TRUE(writeRules(changed));
    EXPECT_EQ(t44::base::readWholeFile(file),
              "[PROFILES]\nFlip=1\n"
              "[PROFILE_RULES]\n"
              "On=1\n"
              "; a comment\n"
              "Rule2=7 class game\n"
              "just some words\n"
              "Colour=red\n"
              "Default=2\n"
              "Rule1=2 class steam\n"
              "Rule3=3 title Vim\n"
              "Rule4=1 exe blender\n");
    const RulesRead again = readRules();
    EXPECT_TRUE(again.rules.on);
    EXPECT_EQ(again.rules.rules, changed.rules);
    EXPECT_EQ(again.refused.size(), 3u);
}

TEST(FocusRules, rules_cannot_be_written_over_a_settings_file_that_cannot_be_read) {
    UserEnvironment env;
    const std::string file = t44::base::appSettingsFile();
    std::filesystem::create_directories(file);  // a folder where the file belongs
    EXPECT_FALSE(writeRules(RuleSet{true, 0, {{MatchKind::Exe, "x", 1}}}));
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

// The rules window saves over rules changed with halvex-t44ctl while it was open: each
// side's additions and removals stay, the switch and the default follow whoever changed them.
TEST(FocusRules, a_window_saving_keeps_rules_changed_elsewhere_while_it_was_open) {
    const Rule game{MatchKind::Class, "Steam", 1}, mail{MatchKind::Title, "Inbox", 0},
        vim{MatchKind::Exe, "gvim", 2}, blender{MatchKind::Exe, "blender", 2};
    const RuleSet opened{false, -1, {game, mail}};
    RuleSet mine = opened;  // the window removes mail, adds vim and turns the rules on
    mine.on = true;
    mine.rules = {game, vim};
    RuleSet now = opened;  // meanwhile the command line added blender and set a default
    now.fallback = 0;
    now.rules = {game, mail, blender};
    const RuleSet merged = mergeRules(opened, mine, now);
    EXPECT_TRUE(merged.on);
    EXPECT_EQ(merged.fallback, 0);
    EXPECT_EQ(merged.rules, (std::vector<Rule>{game, blender, vim}));
    // Nothing changed elsewhere: the window's own rules, in its order.
    EXPECT_EQ(mergeRules(opened, mine, opened).rules, mine.rules);
}

TEST(FollowRules, a_due_switch_happens_or_waits_for_the_window) {
    RuleSet rules{true, -1, {{MatchKind::Class, "steam", 1}}};
    const SwitchState free;
    SwitchState editor, modified, busy, asking;
    editor.openEditors = 1;
    modified.modified = true;
    busy.keyboardBusy = true;
    asking.asking = true;
    RuleSet off = rules;
    off.on = false;
    struct Case {
        const char *what;
        const RuleSet &rules;
        const FocusedWindow &window;
        int active;
        SwitchState state;
        std::optional<int> switchTo;
        FollowWait wait;
    } cases[] = {
        {"switch", rules, kSteam, 0, free, 1, FollowWait::None},
        {"active unknown", rules, kSteam, -1, free, 1, FollowWait::None},
        {"already active", rules, kSteam, 1, editor, std::nullopt, FollowWait::None},
        {"no rule matches", rules, kEditor, 0, free, std::nullopt, FollowWait::None},
        {"rules off", off, kSteam, 0, free, std::nullopt, FollowWait::None},
        {"editor open", rules, kSteam, 0, editor, std::nullopt, FollowWait::EditorOpen},
        {"unapplied edits", rules, kSteam, 0, modified, std::nullopt, FollowWait::Unapplied},
        {"keyboard written", rules, kSteam, 0, busy, std::nullopt, FollowWait::Writing},
        {"question open", rules, kSteam, 0, asking, std::nullopt, FollowWait::Writing},
    };
    for (const Case &c : cases) {
        const FollowStep step = decideFollow(c.rules, c.window, c.active, c.state);
        EXPECT_EQ(step.switchTo, c.switchTo) << c.what;
        EXPECT_EQ(step.wait, c.wait) << c.what;
    }
}

TEST(FollowRules, focus_that_moves_on_quickly_settles_once_where_it_ends) {
    FocusSettle settle;
    EXPECT_EQ(settle.dueAt(), std::nullopt);
    settle.moved(kEditor, 1000);
    settle.moved(kSteam, 1100);  // Alt+Tab passes the editor on its way
    settle.moved(kEditor, 1250);
    EXPECT_EQ(settle.dueAt(), 1250 + kSettleMs);
    EXPECT_EQ(settle.settled(1300), std::nullopt);  // 300 ms after the first move: not yet
    EXPECT_EQ(settle.settled(1549), std::nullopt);
    EXPECT_EQ(settle.settled(1550), kEditor);
    EXPECT_EQ(settle.settled(5000), std::nullopt);  // taken once
    EXPECT_EQ(settle.dueAt(), std::nullopt);
}
