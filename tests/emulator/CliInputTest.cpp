// halvex-t44ctl given what a user gets wrong, against the virtual keyboard as a separate
// process: each mistake is one line naming it and a documented exit code, and nothing
// reaches the keyboard, the working profile or the user's files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "model/ConfigImage.h"
#include "storage/ProfileStore.h"
#include "support/Files.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Every file under `dir` with its bytes and its mode.
std::map<std::string, std::pair<Bytes, unsigned>> snapshot(const std::string &dir) {
    // Keyed by the full path string, so any entry under the folder that is created, removed, or
    // changed in content or mode makes two snapshots compare unequal.
    std::map<std::string, std::pair<Bytes, unsigned>> out;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        // The stat result is not checked, but st starts zeroed, so an entry that cannot be stat'ed
        // records mode 0 rather than leftover bytes.
        struct stat st {};
        ::stat(e.path().c_str(), &st);
        // Folders and other non-regular entries record empty bytes, so for them only their
        // presence and their mode take part in the comparison.
        out[e.path().string()] = {e.is_regular_file() ? readFile(e.path()) : Bytes{}, st.st_mode};
    }
    return out;
}

// Each test gets a fresh UserEnvironment and a fresh TempDir for the user's files, built before
// the test body and destroyed after it.
class CliInput : public ::testing::Test {
protected:
    UserEnvironment env;
    TempDir files;
};

}  // namespace

// Every case runs against one sim and one set of files, and each case is compared against the
// baselines taken once before the loop.
TEST_F(CliInput, mistakes_are_one_line_with_their_exit_code_and_touch_nothing) {
    SimProcess sim;
    // A working profile to guard, and the user's files: a read-only profile, an empty
    // file and a folder.
    writeFile(files / "in.fwc", emptyProfileFile());
    // This import must succeed so that a working profile exists whose folder the loop snapshots;
    // ASSERT ends the test if it does not.
    ASSERT_EQ(ctlIn(sim.dir(), {"import", files / "in.fwc"}).exitCode, 0);
    // ro.fwc is made read-only (0444) right after it is written, so export and dump without
    // --force must refuse it.
    writeFile(files / "ro.fwc", emptyProfileFile());
    ::chmod((files / "ro.fwc").c_str(), 0444);
    // An empty file, which import and validate must reject rather than read as a profile.
    writeFile(files / "empty.fwc", {});
    fs::create_directory(files / "folder");

    // Mistakes found before any command is known end with this pointer to the general help; a
    // command's own mistakes point to that command's help instead.
    const std::string see = "; see 'halvex-t44ctl --help'";
    // One case holds the arguments after the program name, the expected exit code, and the single
    // stderr line without its newline.
    struct Case {
        std::vector<std::string> args;
        // The cases use 2 for a malformed command line and 1 for a well-formed command whose file
        // cannot be used.
        int exitCode;
        std::string line;
        // clang-format off
    } cases[] = {
        {{"frobnicate"}, 2, "halvex-t44ctl: unknown command 'frobnicate'" + see},
        {{"--bogus", "info"}, 2, "halvex-t44ctl: unknown option '--bogus'" + see},
        {{}, 2, "halvex-t44ctl: no command given" + see},
        {{"info", "--bogus"}, 2, "halvex-t44ctl: info: unknown option '--bogus'; see 'halvex-t44ctl info --help'"},
        {{"info", "extra"}, 2, "halvex-t44ctl: info: unexpected word 'extra'; see 'halvex-t44ctl info --help'"},
        {{"info", "--force"}, 2, "halvex-t44ctl: info: unknown option '--force'; see 'halvex-t44ctl info --help'"},
        {{"import"}, 2,
         "halvex-t44ctl: import: missing words; usage: halvex-t44ctl import FILE; see 'halvex-t44ctl import "
         "--help'"},
        {{"import", files / "in.fwc", "again"}, 2,
         "halvex-t44ctl: import: unexpected word 'again'; see 'halvex-t44ctl import --help'"},
        {{"export", "--force=yes", files / "x.fwc"}, 2,
         "halvex-t44ctl: export: --force takes no value; see 'halvex-t44ctl export --help'"},
        {{"help", "frobnicate"}, 2, "halvex-t44ctl: help: unknown command 'frobnicate'; see 'halvex-t44ctl help --help'"},
        {{"profile", "4"}, 2,
         "halvex-t44ctl: profile: '4' is not a profile; profiles are 1, 2 and 3; see 'halvex-t44ctl profile --help'"},
        {{"report-rate", "9"}, 2,
         "halvex-t44ctl: report-rate: the rate is 1, 2, 3 or 4, not '9'; see 'halvex-t44ctl report-rate --help'"},
        {{"light", "--profile"}, 2, "halvex-t44ctl: light: --profile takes a value; see 'halvex-t44ctl light --help'"},
        {{"export", files / "ro.fwc"}, 1,
         "halvex-t44ctl: export: " + files / "ro.fwc" + ": the file is read-only; --force replaces it"},
        {{"dump", files / "ro.fwc"}, 1,
         "halvex-t44ctl: dump: " + files / "ro.fwc" + ": the file is read-only; --force replaces it"},
        {{"export", files / "folder"}, 1,
         "halvex-t44ctl: export: " + files / "folder" + ": is a folder; name a file in it"},
        {{"dump", files / "none/kb.fwc"}, 1,
         "halvex-t44ctl: dump: " + files / "none/kb.fwc" + ": the folder " + files / "none" + " does not exist"},
        {{"import", files / "folder"}, 1,
         "halvex-t44ctl: import: " + files / "folder" + ": is a folder, not a profile file"},
        {{"import", files / "missing.fwc"}, 1, "halvex-t44ctl: import: " + files / "missing.fwc" + ": no such file"},
        {{"import", files / "empty.fwc"}, 1, "halvex-t44ctl: import: " + files / "empty.fwc" + ": the file is empty"},
        {{"validate", files / "folder"}, 1,
         "halvex-t44ctl: validate: " + files / "folder" + ": is a folder, not a profile file"},
        {{"validate", files / "empty.fwc"}, 1,
         "halvex-t44ctl: validate: " + files / "empty.fwc" + ": the file is empty"},
    };
    // clang-format on

    const std::string working = storage::WorkingProfilePath();
    // The baselines are taken after setup and before the first case, so every case must leave the
    // files, the profile folder and the frame log exactly as they were then.
    const auto userFiles = snapshot(files.path());
    const auto profileFolder = snapshot(fs::path(working).parent_path());
    const size_t frames = readLines(sim.frameLog()).size();
    for (const auto &c : cases) {
        std::string line;
        // The joined arguments, each followed by a space, name the failing case in any assertion
        // message through SCOPED_TRACE.
        for (const auto &a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const RunResult r = ctlIn(sim.dir(), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // All of stderr must equal this one line plus its newline, so an extra line or a missing
        // newline fails the case.
        EXPECT_EQ(r.err, c.line + "\n");
        EXPECT_EQ(r.out, "");
        // Checking after every case, rather than once at the end, pins a change to the case that
        // made it.
        EXPECT_EQ(readLines(sim.frameLog()).size(), frames) << "nothing is sent to the keyboard";
        EXPECT_EQ(snapshot(files.path()), userFiles) << "the user's files are unchanged";
        EXPECT_EQ(snapshot(fs::path(working).parent_path()), profileFolder)
            << "the working profile is unchanged";
    }
}

// Read-only only stops a file from being replaced: validate and import still read it, and dump and
// export overwrite it when given --force.
TEST_F(CliInput, read_only_files_are_read_and_replaced_only_with_force) {
    SimProcess sim;
    writeFile(files / "ro.fwc", emptyProfileFile());
    ::chmod((files / "ro.fwc").c_str(), 0444);
    RunResult r = ctlIn(sim.dir(), {"validate", files / "ro.fwc"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = ctlIn(sim.dir(), {"import", files / "ro.fwc"});
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // Once the keyboard's matrix is changed, a dump can no longer equal the empty profile, so the
    // inequality below proves the file was rewritten.
    ASSERT_TRUE(sim.ctl("poke matrix 0 000000"));  // the keyboard now differs from the file
    // --force comes before the file here and after it in the export below, so both positions must
    // be accepted.
    r = ctlIn(sim.dir(), {"dump", "--force", files / "ro.fwc"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(readFile(files / "ro.fwc"), emptyProfileFile()) << "--force replaced it";
    // Export is expected to give back the empty profile's bytes even after the poke, so it writes
    // what import stored and not what the keyboard holds now.
    r = ctlIn(sim.dir(), {"export", files / "ro.fwc", "--force"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(files / "ro.fwc"), emptyProfileFile());
}

// No SimProcess is started, so help and version must work without any keyboard.
TEST_F(CliInput, help_goes_to_stdout_with_a_line_and_an_example_per_command) {
    const RunResult all = runProgram({T44_CTL_EXE, "--help"});
    ASSERT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.err, "");
    for (const char *name : {"list", "info", "profile", "dump", "import", "export", "validate",
                             "apply", "light", "report-rate", "help"}) {
        SCOPED_TRACE(name);
        // In the general help, each command needs a line of two spaces and its name, then within
        // at most one more line an example line of six spaces and 'e.g. halvex-t44ctl NAME'.
        EXPECT_TRUE(std::regex_search(all.out, std::regex("\n  " + std::string(name) +
                                                          " .*\n(.*\n)?      e\\.g\\. "
                                                          "halvex-t44ctl " +
                                                          name)))
            << all.out;
        const RunResult one = runProgram({T44_CTL_EXE, "help", name});
        EXPECT_EQ(one.exitCode, 0);
        // rfind with position 0 can only match at the start, so this checks that the output begins
        // with the usage line.
        EXPECT_EQ(one.out.rfind("usage: halvex-t44ctl [--virtual DIR] " + std::string(name), 0), 0u)
            << one.out;
        EXPECT_NE(one.out.find("example:\n  halvex-t44ctl " + std::string(name)), std::string::npos)
            << one.out;
        // 'NAME --help' must print exactly what 'help NAME' prints.
        EXPECT_EQ(runProgram({T44_CTL_EXE, name, "--help"}).out, one.out);
    }
    const RunResult version = runProgram({T44_CTL_EXE, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    // regex_match must cover the whole output: the program name, three dot-separated numbers and
    // one newline, with nothing else.
    EXPECT_TRUE(
        std::regex_match(version.out, std::regex("halvex-t44ctl [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
}

// Exit code 3 covers every way of finding no keyboard, and only the cause after 'no keyboard
// found: ' differs between them.
TEST_F(CliInput, no_keyboard_found_names_the_cause_and_the_fix) {
    TempDir empty;
    // A path inside an empty TempDir that is never created, for the case where the virtual folder
    // does not exist.
    const std::string missing = empty / "nothing-here";
    struct Case {
        std::string dir;
        std::string cause;
    } cases[] = {
        {missing, "the virtual keyboard's folder " + missing +
                      " does not exist; start one with 'halvex-t44-sim --dir " + missing + "'"},
        {empty.path(), "no virtual keyboard runs in " + empty.path() +
                           "; start one with 'halvex-t44-sim --dir " + empty.path() + "'"},
    };
    for (const auto &c : cases) {
        const RunResult r = ctlIn(c.dir, {"info"});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.err, "halvex-t44ctl: info: no keyboard found: " + c.cause + "\n");
    }
    SimProcess sim;
    // The sim keeps running but is unplugged, which must be told apart from a folder with no sim
    // running in it.
    ASSERT_TRUE(sim.ctl("unplug"));
    RunResult r = ctlIn(sim.dir(), {"profile"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "halvex-t44ctl: profile: no keyboard found: the virtual keyboard in " +
                         sim.dir() + " is unplugged; plug it in with 'halvex-t44-sim ctl " +
                         sim.dir() + " plug'\n");

    // The system's own HID devices: this machine has no such keyboard.
    ::unsetenv("HALVEX_T44_VIRTUAL");
    // With the variable removed from this process, the child looks at the system's own HID
    // devices, and the expected line holds only where no 0c45:5004 device is present.
    r = runProgram({T44_CTL_EXE, "info"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(
        r.err,
        "halvex-t44ctl: info: no keyboard found: no Halvex T44-ARC is connected (no HID device "
        "0c45:5004); plug the keyboard in\n");
}

// The test runs only as root with unshare and setpriv present, and skips again if a mount
// namespace cannot be made.
TEST_F(CliInput, a_keyboard_node_this_user_may_not_open_is_named_with_the_udev_fix) {
    // The system's HID tree is replaced, in a mount namespace of its own, by one keyboard
    // node that only root may open; halvex-t44ctl runs there as an ordinary user.
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0 ||
        ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root, unshare and setpriv";
    // The fake tree holds one hidraw entry whose uevent HID_ID carries the keyboard's vendor and
    // product, plus an empty node that, created by root at 0600, only root may open.
    TempDir tree;
    fs::create_directories(tree / "class/hidraw/hidraw7/device");
    fs::create_directories(tree / "dev");
    std::ofstream(tree / "class/hidraw/hidraw7/device/uevent") << "HID_ID=0003:00000C45:00005004\n";
    writeFile(tree / "dev/hidraw7", {});
    ::chmod((tree / "dev/hidraw7").c_str(), 0600);
    ::chmod(tree.path().c_str(), 0755);
    // If any mount step fails the shell exits with 99, which becomes a skip; only when all of them
    // succeed does setpriv drop to uid and gid 65534 with no groups and run info.
    const std::string script =
        "mount -t tmpfs none /sys/class && mkdir /sys/class/hidraw && cp -r " +
        tree / "class/hidraw/hidraw7" + " /sys/class/hidraw/ && mount --bind " + tree / "dev" +
        " /dev || exit 99; exec setpriv --reuid=65534 --regid=65534 --clear-groups " + T44_CTL_EXE +
        " info";
    ::unsetenv("HALVEX_T44_VIRTUAL");
    // unshare -m gives the shell its own mount namespace, so the tmpfs over /sys/class and the
    // bind mount over /dev do not reach the rest of the system.
    const RunResult r = runProgram({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script});
    if (r.exitCode == 99 || r.err.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    // The node is found but cannot be opened, so the same exit code 3 as for no keyboard is
    // expected, with a cause that names the udev rule.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(
        r.err,
        "halvex-t44ctl: info: no keyboard found: the keyboard is there but this user may not open "
        "/dev/hidraw7; install the udev rule 70-halvex-t44.rules into /etc/udev/rules.d, run "
        "'udevadm control --reload-rules && udevadm trigger' and plug the keyboard in again\n");
}
