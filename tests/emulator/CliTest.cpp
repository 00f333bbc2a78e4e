// halvex-t44ctl against the virtual keyboard as a separate process.

#include <gtest/gtest.h>

#include "support/VirtualKeyboard.h"

using namespace t44::test;

// 0x0132 is 306 in decimal and is shown as '1.32'; the expected activeProfile is one more than the
// --profile given, and 2048 is 128 times the 16 macro units.
TEST(Cli, info_reports_what_the_keyboard_says) {
    SimProcess sim(
        {"--firmware", "0x0132", "--profile", "2", "--macro-units", "16", "--modes", "1,3,20"});
    auto r = ctl(sim, {"info", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"firmware\":306,\"firmwareText\":\"1.32\",\"activeProfile\":3,"
              "\"macroCapacity\":2048,\"modes\":[1,3,20]}\n");
    // Exactly one request must reach the keyboard, and only its first ten hex characters are
    // compared.
    auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].substr(0, 10), "042F00032C");
}

// The listing must show both of the sim's interfaces, each with its usage page, usage and input
// report size.
TEST(Cli, list_shows_both_interfaces) {
    SimProcess sim;
    auto r = ctl(sim, {"list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("0c45:5004  usage page ff1c usage 0092  input 64 bytes"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("0c45:5004  usage page 000c usage 0001  input 3 bytes"), std::string::npos)
        << r.out;
}

// Refusals exit with 5, a missing answer with 4 and an absent keyboard with 3, and each failure
// must be exactly one stderr line.
TEST(Cli, failures_are_one_line_and_a_distinct_exit_code) {
    SimProcess sim;
    struct Case {
        const char *fault;  // sent to the keyboard first, or "unplug"
        int exitCode;
        const char *message;
        const char *whatToDo;  // the line's second half
    } cases[] = {
        {"refuse 0xFF 1", 5, "refused it (result -102)", "'halvex-t44ctl doctor'"},
        {"refuse 0xFE 1", 5, "refused it (result -103)", "'halvex-t44ctl doctor'"},
        {"drop 4", 4, "did not answer (result 0)", "plug it in again and run the command again"},
        {"unplug", 3, "no keyboard found", "plug it in with"},
    };
    // The cases share one sim and run in order, with each fault set just before its own run.
    for (const auto &c : cases) {
        ASSERT_TRUE(sim.ctl(c.fault));
        auto r = ctl(sim, {"info"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.fault;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.whatToDo), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// The first sim is stopped cleanly (exit 0) before a second sim opens the same state file, and the
// second must report the profile the first was given (1 shows as 2).
TEST(Cli, state_file_keeps_the_keyboards_memory_across_runs) {
    TempDir tmp;
    const std::string state = tmp / "kb.state";
    {
        SimProcess sim({"--state", state, "--profile", "1"});
        EXPECT_EQ(sim.stop(), 0);
    }
    SimProcess again({"--state", state});
    auto r = ctl(again, {"info", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"activeProfile\":2"), std::string::npos) << r.out;
}
