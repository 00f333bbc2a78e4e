// halvex-t44-sim's start-up as a separate process: a --state that is not a state file is
// refused and left alone, a start-up error removes what the run made, and a second
// virtual keyboard on a folder in use is refused while the first keeps working.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "support/Files.h"
#include "support/VirtualKeyboard.h"

using namespace t44::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Using the `error_code` overload, a missing or unreadable folder gives an empty list instead of
// an exception. Sorting keeps comparisons independent of the order the directory lists its
// entries.
std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(SimStart, a_state_that_is_not_a_state_file_is_refused_and_left_alone) {
    TempDir tmp;
    // The fixed seed 7 makes the random content the same on every run. At 40960 bytes it is larger
    // than the largest state file, 35858 bytes.
    Bytes random(40 * 1024);
    std::mt19937 gen(7);
    for (auto &b : random) b = static_cast<uint8_t>(gen());
    writeFile(tmp / "random.bin", random);
    fs::create_directory(tmp / "folder");
    // A real state file cut by one byte.
    {
        // The state file is written when this run stops. The inner scope ends that run before the
        // file is read back.
        SimProcess sim({"--state", tmp / "cut.state"});
        ASSERT_EQ(sim.stop(), 0);
    }
    Bytes cut = readFile(tmp / "cut.state");
    // 3218 + 255 * 128 = 35858 bytes for a keyboard with 255 macro units. Dropping one byte gives
    // the 35857 that the third case's message names.
    ASSERT_EQ(cut.size(), 3218u + 255u * 128u);
    cut.pop_back();
    writeFile(tmp / "cut.state", cut);

    struct Case {
        std::string file, reason;
    } cases[] = {
        {"folder", "is a folder, not a state file"},
        {"random.bin", "not a state file (40960 bytes; the largest is 35858)"},
        {"cut.state",
         "not a state file (35857 bytes, where a keyboard with 255 macro units saves 35858)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // Each case uses its own `--dir` that does not exist yet. After the refused start, that
        // folder must not exist either.
        const std::string dir = tmp / ("kb-" + c.file);
        const Bytes before = readFile(tmp / c.file);
        const RunResult r = runProgram({T44_SIM_EXE, "--dir", dir, "--state", tmp / c.file},
                                       std::chrono::seconds(10));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "halvex-t44-sim: --state " + tmp / c.file + ": " + c.reason +
                             "; it is left as it is\n");
        EXPECT_EQ(readFile(tmp / c.file), before);
        EXPECT_FALSE(fs::exists(dir)) << "the folder the run made is gone again";
    }
    EXPECT_TRUE(fs::is_directory(tmp / "folder"));
}

TEST(SimStart, start_up_errors_remove_what_the_run_made) {
    TempDir tmp;
    // A --dir that exists and holds the user's file: the run adds and takes away only its own.
    writeFile(tmp / "mine.txt", {1, 2, 3});
    // A folder in place of the frame log makes opening the log fail after the run has started
    // making files in `--dir`.
    fs::create_directory(tmp / "no-log-here.log");  // the frame log cannot be opened
    RunResult r =
        runProgram({T44_SIM_EXE, "--dir", tmp.path(), "--frame-log", tmp / "no-log-here.log"},
                   std::chrono::seconds(10));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Only the user's file and the blocking folder remain, so the failed run removed everything it
    // had added.
    EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{"mine.txt", "no-log-here.log"}));

    // A socket path longer than a Unix socket address can hold fails once the folders exist.
    const std::string deep = tmp / std::string(100, 'd');
    r = runProgram({T44_SIM_EXE, "--dir", deep}, std::chrono::seconds(10));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(deep));
}

TEST(SimStart, a_second_keyboard_on_a_folder_in_use_is_refused_and_the_first_keeps_working) {
    SimProcess first;
    const auto layout = entries(first.dir());
    const RunResult r = runProgram({T44_SIM_EXE, "--dir", first.dir()}, std::chrono::seconds(10));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("halvex-t44-sim: another virtual keyboard (pid "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" runs in " + first.dir() + "; stop it or choose another --dir\n"),
              std::string::npos)
        << r.err;
    // The refused second start must leave the first keyboard's folder exactly as it was. The first
    // keyboard must still answer `info` and control commands.
    EXPECT_EQ(entries(first.dir()), layout);
    const RunResult info = runProgram({T44_CTL_EXE, "--virtual", first.dir(), "info"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(first.ctl("unplug"));
    EXPECT_TRUE(first.ctl("plug"));
}

TEST(SimStart, help_and_version_print_and_exit_zero_and_mistakes_are_named) {
    const RunResult help = runProgram({T44_SIM_EXE, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    for (const char *option :
         {"--dir DIR", "--uhid", "--firmware N", "--profile P", "--macro-units U", "--modes LIST",
          "--state FILE", "--frame-log FILE", "after N COMMAND"})
        EXPECT_NE(help.out.find(std::string("  ") + option), std::string::npos) << option;
    for (const char *said :
         {"(default 0x0201)", "(default 0)", "units of 128 bytes", "(default 255, 32640 bytes)"})
        EXPECT_NE(help.out.find(said), std::string::npos) << said;

    const RunResult version = runProgram({T44_SIM_EXE, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    // `rfind` from position 0 returns 0 only when the output starts with the program name.
    EXPECT_EQ(version.out.rfind("halvex-t44-sim ", 0), 0u) << version.out;

    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--dir"}, "--dir takes a value"},
        {{"--dir", "/tmp/x", "--profile", "3"}, "--profile takes 0, 1 or 2, not '3'"},
        {{}, "--dir DIR is needed (or --uhid)"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {T44_SIM_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult r = runProgram(argv, std::chrono::seconds(10));
        EXPECT_EQ(r.exitCode, 2) << c.line;
        // Each mistake gives exit code 2 and one line that names it and points to `--help`.
        EXPECT_EQ(r.err, "halvex-t44-sim: " + c.line + "; see 'halvex-t44-sim --help'\n");
    }
}

TEST(SimStart, after_runs_a_control_command_once_that_many_requests_were_answered) {
    SimProcess sim;
    // "after 2 unplug" fires only once two requests have been answered. Each `info` run sends one
    // request, so the unplug follows the second run, as the final count of 2 confirms.
    ASSERT_TRUE(sim.ctl("after 2 unplug"));
    EXPECT_EQ(runProgram({T44_CTL_EXE, "--virtual", sim.dir(), "info"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(sim.dir() + "/dev/hidraw0")) << "one request answered: still plugged in";
    EXPECT_EQ(runProgram({T44_CTL_EXE, "--virtual", sim.dir(), "info"}).exitCode, 0);
    // The unplug may come slightly after `info` exits, so the test waits for the hidraw node to
    // disappear instead of checking once.
    EXPECT_TRUE(waitFor([&] { return !fs::exists(sim.dir() + "/dev/hidraw0"); }));
    EXPECT_EQ(sim.requests().size(), 2u);
}
