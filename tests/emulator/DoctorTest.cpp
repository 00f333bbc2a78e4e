// halvex-t44ctl doctor against the virtual keyboard as a separate process: one line per
// step in the user's language, and exit 0 only when every step is fine.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "Descriptors.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

using namespace t44::test;

namespace {

// Runs the doctor against the virtual folder, with any extra arguments placed after the word
// doctor.
RunResult doctor(const std::string &dir, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {T44_CTL_EXE, "--virtual", dir, "doctor"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return runProgram(argv);
}

// Text after the last newline is dropped, so a final line without its newline is lost, and output
// ending in a newline gives no empty last entry.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

// A healthy run must print one [ok] line per step in a fixed order and then a closing line; each
// fault below must end the output on its own failing step.
TEST(Doctor, says_each_step_and_exits_by_the_first_failure) {
    UserEnvironment env;
    SimProcess sim;
    RunResult r = doctor(sim.dir());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{
                  "[ok] The virtual keyboard runs in " + sim.dir() + " and is plugged in.",
                  "[ok] Both HID interfaces are there: " + sim.dir() + "/dev/hidraw0, " +
                      sim.dir() + "/dev/hidraw1.",
                  "[ok] This user may open both interfaces.",
                  "[ok] No other program holds the command interface.",
                  "[ok] The keyboard answers (firmware 2.01).",
                  "Everything is fine.",
              }));
    // The device-information read reached the keyboard, and nothing else did.
    const auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].substr(0, 10), "042F00032C");

    // Present but not answering: four tries dropped.
    ASSERT_TRUE(sim.ctl("drop 4"));
    r = doctor(sim.dir());
    // Exit 4 for no answer, the same code the CLI uses, with the last line telling the user what
    // to do.
    EXPECT_EQ(r.exitCode, 4) << r.out;
    EXPECT_EQ(lines(r.out).back(),
              "[!!] The keyboard does not answer: unplug it and plug it in again.");
    // The total request count is pinned, so a change in how many tries the doctor makes shows up
    // here.
    EXPECT_EQ(sim.requests().size(), 5u);

    ASSERT_TRUE(sim.ctl("refuse 0xFF 1"));
    r = doctor(sim.dir());
    // A refusal exits with 5 and carries the keyboard's result code in the line.
    EXPECT_EQ(r.exitCode, 5) << r.out;
    EXPECT_EQ(lines(r.out).back(),
              "[!!] The keyboard refused to tell its device information (result -102).");

    // Unplugged: one line with the fix, the later steps say nothing.
    ASSERT_TRUE(sim.ctl("unplug"));
    r = doctor(sim.dir());
    // The output must be this single line, so none of the later steps may print anything.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "[!!] The virtual keyboard in " + sim.dir() +
                         " is unplugged. Fix: halvex-t44-sim ctl " + sim.dir() + " plug\n");

    // No keyboard at all.
    TempDir empty;
    // No sim was ever started in this fresh folder, which must give a different line from the
    // unplugged case.
    r = doctor(empty.path());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "[!!] No virtual keyboard runs in " + empty.path() +
                         ". Fix: halvex-t44-sim --dir " + empty.path() + "\n");
}

// Under the pt_BR.UTF-8 locale the texts are in Portuguese; in JSON the failed step carries its
// key, text, detail and fix, and each later step appears only as skipped.
TEST(Doctor, json_and_the_users_language) {
    UserEnvironment env("pt_BR.UTF-8");
    SimProcess sim;
    RunResult r = doctor(sim.dir());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("[ok] O teclado responde (firmware 2.01)."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Está tudo certo."), std::string::npos) << r.out;

    ASSERT_TRUE(sim.ctl("unplug"));
    r = doctor(sim.dir(), {"--json"});
    EXPECT_EQ(r.exitCode, 3);
    const std::string dir = sim.dir();
    EXPECT_EQ(r.out,
              "{\"ok\":false,\"steps\":[{\"step\":\"bus\",\"state\":\"failed\",\"key\":"
              "\"DOCTOR_VIRTUAL_UNPLUGGED\",\"text\":\"O teclado virtual em " +
                  dir + " está desconectado.\",\"detail\":\"" + dir +
                  "\",\"fix\":\"halvex-t44-sim ctl " + dir +
                  " plug\"},{\"step\":\"interfaces\",\"state\":\"skipped\"},{\"step\":\"access\","
                  "\"state\":\"skipped\"},{\"step\":\"holders\",\"state\":\"skipped\"},{\"step\":"
                  "\"answer\",\"state\":\"skipped\"}]}\n");
}

// Runs the doctor as uid and gid 65534 against a command node that only root may open, so this
// needs root and setpriv.
TEST(Doctor, a_node_this_user_may_not_open_is_named_with_its_owner_and_mode) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv";
    const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups"};
    std::vector<std::string> probe = asNobody;
    probe.insert(probe.end(), {"/usr/bin/test", "-x", T44_CTL_EXE});
    // Checks first that user 65534 can run the binary at all, so that a failure to run it is not
    // mistaken for the access failure under test.
    if (runProgram(probe).exitCode != 0)  // a build under /root, say
        GTEST_SKIP() << "other users cannot run " << T44_CTL_EXE;
    // Only hidraw0, the command node, is left at 0600 owned by root, so the doctor must stop at
    // the access step with exit 3.
    SimProcess sim;
    // The folder open to everyone, the command node to root only.
    for (const std::string &p : {sim.dir(), sim.dir() + "/dev"}) ::chmod(p.c_str(), 0755);
    ::chmod((sim.dir() + "/ctl.sock").c_str(), 0777);
    ::chmod((sim.dir() + "/dev/hidraw1").c_str(), 0777);
    ::chmod((sim.dir() + "/dev/hidraw0").c_str(), 0600);
    // env sets the C locale so English text is expected, and points HOME and XDG_CONFIG_HOME at a
    // folder that does not exist.
    std::vector<std::string> doctor = asNobody;
    doctor.insert(doctor.end(),
                  {"/usr/bin/env", "LC_ALL=C", "HOME=/nonexistent", "XDG_CONFIG_HOME=/nonexistent",
                   T44_CTL_EXE, "--virtual", sim.dir(), "doctor"});
    const RunResult r = runProgram(doctor);
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("[!!] This user may not open " + sim.dir() +
                         "/dev/hidraw0 (root:root, mode 0600);"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Fix: sudo chmod a+rw " + sim.dir() + "/dev/hidraw0"), std::string::npos)
        << r.out;
    // No read was tried on a node that could not be opened.
    EXPECT_TRUE(sim.requests().empty());
}

// A third node with a boot-keyboard descriptor is added; the doctor still says 'both interfaces'
// for its own two, but it lists all three this user may open and marks the extra one as
// keystrokes.
TEST(Doctor, lists_the_interfaces_this_user_may_open_when_the_keyboard_has_more) {
    UserEnvironment env;
    SimProcess sim;
    // A keyboard interface beside the virtual keyboard's two: a boot keyboard collection.
    const std::vector<uint8_t> keystrokes = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07,
                                             0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
                                             0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xC0};
    ASSERT_TRUE(t44::sim::writeSysfsEntry(sim.dir() + "/sys", "hidraw2", keystrokes, "keyboard"));
    // Creating the empty file is enough for the node to exist and be opened.
    std::ofstream(sim.dir() + "/dev/hidraw2").flush();
    const std::string dev = sim.dir() + "/dev/";
    RunResult r = doctor(sim.dir());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{
                  "[ok] The virtual keyboard runs in " + sim.dir() + " and is plugged in.",
                  "[ok] Both HID interfaces are there: " + dev + "hidraw0, " + dev + "hidraw1.",
                  "[ok] This user may open both interfaces.",
                  "     This user may open: " + dev + "hidraw0 (command), " + dev +
                      "hidraw1 (event), " + dev + "hidraw2 (keystrokes).",
                  "[ok] No other program holds the command interface.",
                  "[ok] The keyboard answers (firmware 2.01).",
                  "Everything is fine.",
              }));
    // In JSON the extra node has role other with keystrokes true, while the sim's own two keep
    // their command and event roles.
    r = doctor(sim.dir(), {"--json"});
    EXPECT_NE(r.out.find(",\"interfaces\":[{\"node\":\"" + dev +
                         "hidraw0\",\"role\":\"command\",\"keystrokes\":false,\"open\":true},"
                         "{\"node\":\"" +
                         dev +
                         "hidraw1\",\"role\":\"event\",\"keystrokes\":false,\"open\":true},"
                         "{\"node\":\"" +
                         dev + "hidraw2\",\"role\":\"other\",\"keystrokes\":true,\"open\":true}]}"),
              std::string::npos)
        << r.out;
}
