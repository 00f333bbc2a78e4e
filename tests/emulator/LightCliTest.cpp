// halvex-t44ctl light and report-rate against the virtual keyboard as a separate process:
// each change goes out as exactly its batch, between the read of its light block for the
// change's snapshot and the read that checks it, and `light` shows back what the keyboard kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "session/Session.h"
#include "support/FrameText.h"
#include "support/VirtualKeyboard.h"

using namespace t44::test;

namespace {

// Fixture for driving halvex-t44ctl against a simulator process. Each test gets a fresh TempDir,
// and SetUp points the XDG data and config homes into it. Passing 1 to setenv overwrites any value
// already in the environment.
class LightCli : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    }
    // Runs halvex-t44ctl and returns what it printed; `sent` gets the requests it made.
    RunResult ctl(const SimProcess &sim, std::vector<std::string> args,
                  std::vector<std::string> *sent = nullptr) {
        // The simulator's request log keeps growing across runs within one test, so the count is
        // taken first. Only the requests made by this run are then described.
        const size_t before = sim.requests().size();
        RunResult r = ctlIn(sim.dir(), args);
        // describeRequests starts at `before`, so `sent` holds this run's requests alone, even
        // when the same simulator served earlier runs.
        if (sent) *sent = describeRequests(sim.requests(), before);
        return r;
    }
    // The requests of a change that follow the reading of the lighting.
    static std::vector<std::string> afterLoad(const std::vector<std::string> &sent) {
        // If the run did not begin with the full light load sequence, a single sentinel line is
        // returned instead of slicing. EXPECT_EQ then fails with a readable message rather than
        // comparing a wrong tail.
        if (sent.size() < kLightLoadRequests.size() ||
            !std::equal(kLightLoadRequests.begin(), kLightLoadRequests.end(), sent.begin()))
            return {"(the lighting was not read first)"};
        // Drops the load prefix. For example, a load sequence of N requests followed by three more
        // gives back those three. The cast to long fits iterator arithmetic.
        return {sent.begin() + static_cast<long>(kLightLoadRequests.size()), sent.end()};
    }
    // A change to light block `block` as it goes out: the block read for the change's
    // snapshot, the batch, and the block read back to check what the keyboard kept.
    static std::vector<std::string> checked(int block, const std::vector<std::string> &writes) {
        // For block 42 this is "read@42/56". The same read frame comes before and after the batch.
        const std::string read = "read@" + std::to_string(block) + "/56";
        std::vector<std::string> out{read};
        // The writes are placed between the two reads exactly as batch() frames them.
        for (const std::string &w : batch(writes)) out.push_back(w);
        out.push_back(read);
        return out;
    }
    TempDir home;
};

}  // namespace

// All cases run in order against one simulator, so each starts from the state the one before left.
// Every case uses the second profile, so every write lands in block 42.
TEST_F(LightCli, each_field_is_sent_as_its_batch_and_shown_back) {
    SimProcess sim;
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> writes;  // at the second profile's block, 42..83
        const char *shown;
    } cases[] = {
        {{"effect", "3"}, {light(42, "03"), light(46, "00")}, "\"effect\":3,"},
        {{"brightness", "0"}, {light(43, "00")}, "\"brightness\":0,"},
        {{"speed", "5"}, {light(44, "05")}, "\"speed\":5,"},
        {{"direction", "first"}, {light(45, "FF")}, "\"direction\":\"first\""},
        {{"colour", "1,2,3"}, {light(46, "00"), light(47, "010203")}, "\"colour\":[1,2,3]"},
        {{"colourful", "on"}, {light(46, "01")}, "\"colourful\":true"},
        {{"choice", "green"}, {light(59, "02")}, "\"colourChoice\":\"green\""},
        {{"effect", "17"}, {light(42, "11")}, "\"effect\":17,"},
    };
    // The order matters. "colour" sets byte 46 to 00, so the next "colourful on" has a real change
    // to send and writes 01. Effect 3 also clears byte 46 and effect 17 does not, which shows that
    // only some effects touch that flag.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // On the command line, profile 2 maps to block 42: profile 1 is block 0 and profile 3 is
        // block 84, as the report-rate test shows.
        std::vector<std::string> args = {"light", "--profile", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::string> sent;
        RunResult r = ctl(sim, args, &sent);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Compares only what follows the load, so the expectation is the block read, the batch,
        // and the checking read.
        EXPECT_EQ(afterLoad(sent), checked(42, c.writes));
        // A second, separate run reads back what the keyboard kept. The trailing comma in strings
        // such as "\"effect\":3," stops a longer number like 31 from matching.
        RunResult shown = ctl(sim, {"light", "--profile", "2", "--json"});
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_NE(shown.out.find(c.shown), std::string::npos) << shown.out;
    }
    // The other profiles were not touched.
    RunResult first = ctl(sim, {"light", "--profile", "1", "--json"});
    // (The effect's name comes from the language file and is not what this checks.)
    EXPECT_NE(first.out.find("\"effect\":1,\"effectName\":"), std::string::npos) << first.out;
    // Profile 1 still shows the simulator's starting brightness 4 and speed 2, so the eight
    // changes touched only block 42.
    EXPECT_NE(first.out.find(",\"brightness\":4,\"speed\":2,"), std::string::npos) << first.out;
}

// The simulator's --profile 2 option makes the third profile active. That is what ctl uses when no
// --profile is given.
TEST_F(LightCli, report_rate_is_one_byte_of_the_profiles_block) {
    SimProcess sim({"--profile", "2"});
    std::vector<std::string> sent;
    RunResult r = ctl(sim, {"report-rate", "4"}, &sent);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Without --profile the keyboard's active profile (the third) is used.
    std::vector<std::string> third = checked(84, {light(84 + 15, "03")});
    // Without --profile, ctl first asks for "info" to learn the active profile, so that request
    // comes before the checked change.
    third.insert(third.begin(), "info");
    EXPECT_EQ(sent, third);
    // An explicit --profile skips the info request, so `sent` starts directly with the block read.
    r = ctl(sim, {"report-rate", "--profile", "1", "2"}, &sent);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Profile 1 is block 0. Report rate "2" becomes byte 01 at offset 15.
    EXPECT_EQ(sent, checked(0, {light(15, "01")}));

    // Both reads show the command-line values, 4 and 2, not the stored bytes 03 and 01.
    EXPECT_NE(ctl(sim, {"light", "--json"}).out.find("\"reportRate\":4,"), std::string::npos);
    EXPECT_NE(ctl(sim, {"light", "--profile", "1", "--json"}).out.find("\"reportRate\":2,"),
              std::string::npos);
}

// Every case must fail with exit code 2 and a single stderr line, without a single request, not
// even "info". Among the limits these cases set: brightness 6, report-rate 0 and 5, profile 4,
// colours with two or four parts, a part of 256, paint position 126, G0, user-mode 0 and 11, and
// effect 0 are all refused.
TEST_F(LightCli, bad_arguments_are_refused_before_anything_is_sent) {
    SimProcess sim;
    // clang-format off
    const std::vector<std::vector<std::string>> cases = {
        {"light", "brightness", "6"},     {"light", "brightness"},          {"light", "speed", "x"},
        {"light", "direction", "left"},   {"light", "colour", "1,2"},       {"light", "colour", "1,2,256"},
        {"light", "colour", "1,2,3,4"},   {"light", "colourful", "yes"},    {"light", "choice", "purple"},
        {"light", "paint", "126", "1,2,3"}, {"light", "paint", "G0", "1,2,3"}, {"light", "paint", "5"},
        {"light", "user-mode", "0"},      {"light", "user-mode", "11"},     {"light", "effect", "0"},
        {"light", "sparkle", "1"},        {"light", "default", "now"},      {"light", "--profile", "4"},
        {"light", "--profile"},           {"report-rate", "0"},             {"report-rate", "5"},
        {"report-rate", "--profile", "0"}, {"report-rate", "1", "2"},   {"light", "effects", "all"},
    };
    // clang-format on
    for (const auto &args : cases) {
        std::string line;
        // Joins the arguments into one line so a failing case names itself in the message.
        for (auto &a : args) line += a + " ";
        std::vector<std::string> sent;
        RunResult r = ctl(sim, args, &sent);
        // Exit code 2 marks bad arguments. A refusal by the model exits with 1 and a refusal by
        // the keyboard with 5, as the next test shows.
        EXPECT_EQ(r.exitCode, 2) << line;
        // Exactly one newline means a single-line message, with no usage dump.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << line << r.err;
        // An empty `sent` shows the arguments are checked before the keyboard is opened at all.
        EXPECT_TRUE(sent.empty()) << line;
    }
}

// The simulator offers only effects 1, 19 and 20. Effect 5 is not offered. Effect 19 is offered
// but has no settings to send. Painting needs effect 20, while profile 1 runs effect 1. Brightness
// 4 is already the value, so nothing changes and the run succeeds.
TEST_F(LightCli, what_cannot_be_done_says_so_and_sends_nothing_more) {
    SimProcess sim({"--modes", "1,19,20"});
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *message;
    } cases[] = {
        {{"light", "--profile", "1", "effect", "5"}, 1, "does not offer effect 5"},
        {{"light", "--profile", "1", "effect", "19"}, 1, "nothing was sent"},
        {{"light", "--profile", "1", "paint", "G1", "1,2,3"},
         1,
         "user-defined effect (20) is selected"},
        {{"light", "--profile", "1", "brightness", "4"}, 0, ""},  // unchanged: nothing to send
        // A refusal says what to do.
        {{"light", "--profile", "1", "effect", "5"},
         1,
         "nothing was sent. It offers effects 1, 19, 20 ('halvex-t44ctl light effects' names "
         "them)"},
        {{"light", "--profile", "1", "paint", "G1", "1,2,3"},
         1,
         "Select it first with 'halvex-t44ctl light effect 20'"},
    };
    for (const auto &c : cases) {
        // Every case has at least five arguments; [3] and [4] are the field and its value.
        SCOPED_TRACE(c.args[3] + " " + c.args[4]);
        std::vector<std::string> sent;
        RunResult r = ctl(sim, c.args, &sent);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // For the brightness case the message is empty. find("") returns 0, so this check passes
        // for any stderr.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The lighting is read in every case, but nothing may follow the load.
        EXPECT_EQ(afterLoad(sent), std::vector<std::string>{});
    }

    // A second simulator without effect 20 refuses user-mode, and the refusal lists the effects it
    // does offer.
    SimProcess noUserModes({"--modes", "1,2"});
    RunResult r = ctl(noUserModes, {"light", "user-mode", "2"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("does not offer the user-defined effect"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("It offers effects 1, 2 ("), std::string::npos) << r.err;

    // A refused write is a failure with the keyboard's result.
    ASSERT_TRUE(sim.ctl("refuse 0xFE 3"));
    r = ctl(sim, {"report-rate", "--profile", "1", "3"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_NE(r.err.find("refused it (result -103)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("'halvex-t44ctl doctor'"), std::string::npos) << r.err;
}

// Selecting a user mode sends the whole key table of the third profile, which starts at 2 * 512 =
// 1024, as eight writes spaced 54 bytes apart.
TEST_F(LightCli, user_modes_and_painting) {
    SimProcess sim;
    std::vector<std::string> sent;
    // The defaults bring the template's user modes into the third profile's light file.
    ASSERT_EQ(ctl(sim, {"light", "--profile", "3", "default"}).exitCode, 0);
    // User modes and painting only act while effect 20 is selected, so it is chosen first.
    ASSERT_EQ(ctl(sim, {"light", "--profile", "3", "effect", "20"}).exitCode, 0);

    RunResult r = ctl(sim, {"light", "--profile", "3", "user-mode", "3"}, &sent);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> writes;
    // Cuts each frame at '=' so only the offsets are compared, not the colour data.
    for (auto &f : afterLoad(sent)) writes.push_back(f.substr(0, f.find('=')));
    EXPECT_EQ(writes, batch({"keys@1024", "keys@1078", "keys@1132", "keys@1186", "keys@1240",
                             "keys@1294", "keys@1348", "keys@1402"}));

    // Any G key is the one shared position 125; Fn is 116.
    for (const char *g : {"G1", "G7"}) {
        // Each key takes three bytes, so position 125 starts at 1024 + 375. Both G1 and G7 write
        // there. The colour 10,20,30 goes out as hex 0A141E.
        r = ctl(sim, {"light", "--profile", "3", "paint", g, "10,20,30"}, &sent);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(afterLoad(sent), batch({"keys@" + std::to_string(1024 + 375) + "=0A141E"})) << g;
    }
    r = ctl(sim, {"light", "--profile", "3", "paint", "Fn", "1,1,1"}, &sent);
    // Fn at position 116 starts at byte 116 * 3 = 348 of the table.
    EXPECT_EQ(afterLoad(sent), batch({"keys@" + std::to_string(1024 + 348) + "=010101"}));

    // A new base colour sends 10 requests after the load. Repeating the same colour sends none and
    // says so on stdout.
    r = ctl(sim, {"light", "--profile", "3", "base", "9,9,9"}, &sent);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(afterLoad(sent).size(), 10u);
    r = ctl(sim, {"light", "--profile", "3", "base", "9,9,9"}, &sent);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("nothing was sent"), std::string::npos);
    EXPECT_EQ(afterLoad(sent), std::vector<std::string>{});

    // The JSON keeps the state from above: user mode 3, base 9,9,9, and 1,1,1 as the last colour
    // painted (the Fn key).
    r = ctl(sim, {"light", "--profile", "3", "--json"});
    EXPECT_NE(
        r.out.find("\"userMode\":{\"mode\":3,\"name\":\"3\",\"tool\":0,\"baseColour\":[9,9,9],"
                   "\"paintColour\":[1,1,1]}"),
        std::string::npos)
        << r.out;
}

// LC_ALL and LC_MESSAGES take precedence over LANG, so both are cleared to make the English names
// apply. Effect 19 has no name: the text listing prints "(no name)" and the JSON gives an empty
// string.
TEST_F(LightCli, readers_show_the_report_rate_and_the_offered_effects_by_name_and_send_nothing) {
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    SimProcess sim({"--modes", "1,3,19,20"});
    std::vector<std::string> sent;
    ASSERT_EQ(ctl(sim, {"report-rate", "--profile", "2", "4"}).exitCode, 0);
    RunResult r = ctl(sim, {"report-rate", "--profile", "2"}, &sent);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Reading the value back prints it in command-line terms, 4, with its frequency.
    EXPECT_EQ(r.out, "4 (1000 Hz)\n");
    // A read-only run sends nothing after the load.
    EXPECT_EQ(afterLoad(sent), std::vector<std::string>{});
    // The --profile=1 form is accepted too. Profile 1 was never changed here.
    r = ctl(sim, {"report-rate", "--profile=1", "--json"});
    EXPECT_EQ(r.out, "{\"profile\":1,\"reportRate\":1}\n");

    r = ctl(sim, {"light", "effects"}, &sent);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "  1  Wave\n  3  Snake\n 19  (no name)\n 20  Custom\n");
    // Listing the effects needs only the info request, not the light blocks.
    EXPECT_EQ(sent, std::vector<std::string>{"info"});
    r = ctl(sim, {"light", "effects", "--json"});
    EXPECT_EQ(r.out,
              "[{\"effect\":1,\"name\":\"Wave\"},{\"effect\":3,\"name\":\"Snake\"},"
              "{\"effect\":19,\"name\":\"\"},{\"effect\":20,\"name\":\"Custom\"}]\n");
}

// Runs on the first and third profiles. The report rate set to 3 must survive "default", while the
// brightness changed to 1 returns to 4.
TEST_F(LightCli, restoring_the_default_lighting_keeps_the_report_rate) {
    SimProcess sim;
    for (const char *profile : {"1", "3"}) {
        SCOPED_TRACE(profile);
        ASSERT_EQ(ctl(sim, {"report-rate", "--profile", profile, "3"}).exitCode, 0);
        ASSERT_EQ(ctl(sim, {"light", "--profile", profile, "brightness", "1"}).exitCode, 0);
        RunResult r = ctl(sim, {"light", "--profile", profile, "default"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = ctl(sim, {"light", "--profile", profile, "--json"});
        // The lighting is back to its defaults, the report rate is not lighting.
        EXPECT_NE(r.out.find("\"brightness\":4,"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"reportRate\":3,"), std::string::npos) << r.out;
    }
}

// A leading '-' on a value must not be parsed as an option. The single error line must name the
// value itself (args.back()).
TEST_F(LightCli, a_negative_number_is_a_bad_value_not_an_unknown_option) {
    SimProcess sim;
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"light", "colour", "-1,0,0"},
          std::vector<std::string>{"light", "brightness", "-2"},
          std::vector<std::string>{"report-rate", "-1"}}) {
        std::vector<std::string> sent;
        RunResult r = ctl(sim, args, &sent);
        // args[1] is the field, or for report-rate the value itself.
        EXPECT_EQ(r.exitCode, 2) << args[1];
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(args.back()), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(sent.empty());
    }
}

// A lighting change made with halvex-t44ctl while another program of ours has the lighting
// loaded: that program's next change starts from the keyboard's block, not its old copy.
TEST_F(LightCli, a_change_made_elsewhere_is_read_before_the_next_change_goes_out) {
    // The simulator runs as its own process. connectCommandLink lets the in-process Session talk
    // to it while ctl runs beside it.
    SimProcess sim;
    ASSERT_TRUE(connectCommandLink(sim.dir()));
    t44::session::Session window;
    // Profile 0 in the model is --profile 1 on the command line; the window loads its copy of that
    // block.
    window.light().showProfile(0);
    ASSERT_EQ(window.light().loadLightSettings(), 0);
    ASSERT_EQ(ctl(sim, {"light", "--profile", "1", "speed", "5"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"report-rate", "--profile", "1", "3"}).exitCode, 0);
    using Change = t44::session::Session::LightChange;
    // The window's brightness change re-reads the block first. It then knows ctl's speed 5 and
    // report rate 3, which the model holds as 2, one less than the command-line value.
    EXPECT_TRUE(window.setLight({Change::Brightness, 1}).ok());
    EXPECT_EQ(window.light().settings().speed, 5);
    EXPECT_EQ(window.light().settings().reportRate, 2);
    // The window's brightness write did not put back its old speed.
    EXPECT_NE(ctl(sim, {"light", "--profile", "1", "--json"}).out.find("\"speed\":5,"),
              std::string::npos);
    // Closes the link so later tests do not share it.
    disconnectCommandLink();
}
