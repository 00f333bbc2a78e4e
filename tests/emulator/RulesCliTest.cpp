// halvex-t44ctl rules: the rules kept in the settings file, changed one command at a time,
// a bad command refused in one line with nothing changed, and doctor's word on following
// focus once the rules are on.

#include <gtest/gtest.h>

#include "base/AtomicFile.h"
#include "base/UserPaths.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::test;

namespace {

// halvex-t44ctl in the test's user environment, on a desktop that tells nothing.
RunResult ctlRun(std::vector<std::string> args) {
    std::vector<std::string> argv = {"/usr/bin/env",    "-u",       "DISPLAY",  "-u",
                                     "WAYLAND_DISPLAY", "-u",       "SWAYSOCK", "-u",
                                     "I3SOCK",          T44_CTL_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

}  // namespace

TEST(RulesCli, rules_are_added_listed_removed_and_switched_on) {
    UserEnvironment env;
    EXPECT_EQ(ctlRun({"rules", "list"}).out,
              "rules: off\nno rule matches: leave the profile as it is\n");
    ASSERT_EQ(ctlRun({"rules", "add", "2", "class", "steam"}).exitCode, 0);
    ASSERT_EQ(ctlRun({"rules", "add", "3", "title", "Big Picture"}).exitCode, 0);
    ASSERT_EQ(ctlRun({"rules", "add", "1", "exe", "blender"}).exitCode, 0);
    ASSERT_EQ(ctlRun({"rules", "rm", "2"}).exitCode, 0);
    ASSERT_EQ(ctlRun({"rules", "default", "3"}).exitCode, 0);
    const RunResult on = ctlRun({"rules", "on", "--json"});
    ASSERT_EQ(on.exitCode, 0) << on.err;
    EXPECT_EQ(on.out,
              "{\"default\":3,\"on\":true,\"refused\":[],\"rules\":["
              "{\"match\":\"class\",\"number\":1,\"pattern\":\"steam\",\"profile\":2},"
              "{\"match\":\"exe\",\"number\":2,\"pattern\":\"blender\",\"profile\":1}]}\n");
    EXPECT_EQ(ctlRun({"rules", "list"}).out,
              "rules: on\nno rule matches: profile 3\n1. class steam -> profile 2\n"
              "2. exe blender -> profile 1\n");

    // Bad commands: one line each, exit 2, the file as it was.
    const auto before = base::readWholeFile(base::appSettingsFile());
    struct Bad {
        std::vector<std::string> args;
        std::string line;
    } bad[] = {
        {{"rules", "add", "4", "class", "x"},
         "halvex-t44ctl: rules: the profile must be 1, 2 or 3, not '4'; see 'halvex-t44ctl rules "
         "--help'\n"},
        {{"rules", "add", "1", "window", "x"},
         "halvex-t44ctl: rules: the match must be exe, class or title, not 'window'; see "
         "'halvex-t44ctl rules --help'\n"},
        {{"rules", "rm", "3"},
         "halvex-t44ctl: rules: rm takes the number of a rule that 'rules list' shows (1..2); see "
         "'halvex-t44ctl rules --help'\n"},
        {{"rules", "default", "0"},
         "halvex-t44ctl: rules: default takes 1, 2, 3 or none; see 'halvex-t44ctl rules "
         "--help'\n"},
        {{"rules", "toggle"},
         "halvex-t44ctl: rules: unknown rules command 'toggle'; see 'halvex-t44ctl rules "
         "--help'\n"},
    };
    for (const Bad &b : bad) {
        const RunResult r = ctlRun(b.args);
        EXPECT_EQ(r.exitCode, 2) << b.line;
        EXPECT_EQ(r.err, b.line);
    }
    EXPECT_EQ(base::readWholeFile(base::appSettingsFile()), before);
}

TEST(RulesCli, doctor_says_when_the_desktop_cannot_tell_the_focused_window) {
    UserEnvironment env;
    SimProcess sim;
    RunResult r = ctlRun({"--virtual", sim.dir(), "doctor"});
    EXPECT_EQ(r.out.find("focus"), std::string::npos) << r.out;  // rules off: not a concern
    ASSERT_EQ(ctlRun({"rules", "on"}).exitCode, 0);
    r = ctlRun({"--virtual", sim.dir(), "doctor"});
    EXPECT_EQ(r.exitCode, 0) << r.out;  // the keyboard is fine; this does not change that
    EXPECT_NE(r.out.find("[!!] Profile rules are on, but this desktop does not tell programs "
                         "which window has focus (no desktop session).\n"),
              std::string::npos)
        << r.out;
    r = ctlRun({"--virtual", sim.dir(), "doctor", "--json"});
    EXPECT_NE(r.out.find(",\"focus\":{\"state\":\"failed\",\"key\":\"DOCTOR_FOCUS_NONE\""),
              std::string::npos)
        << r.out;

    // A malformed line is named on stderr by every rules command, and kept.
    ASSERT_TRUE(base::writeFileAtomically(base::appSettingsFile(),
                                          "[PROFILE_RULES]\nOn=1\nRule1=2 class a\nRule2=x\n"));
    r = ctlRun({"rules", "add", "3", "class", "b"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err,
              "halvex-t44ctl: rules: line 4 'Rule2=x' refused: the profile must be 1, 2 or 3, "
              "not 'x'\n");
    EXPECT_EQ(base::readWholeFile(base::appSettingsFile()),
              "[PROFILE_RULES]\nOn=1\nRule2=x\nDefault=0\nRule1=2 class a\nRule3=3 class b\n");
}
