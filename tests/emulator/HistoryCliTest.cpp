// Every write checked and undoable, against the virtual keyboard as a separate process and
// checked on its side: a write it answers but does not keep is reported by its area, each
// change taken back leaves its memory byte for byte as before (and the undo can be undone),
// a write of what it already holds sends no write frame, and snapshots stay whole when the
// writer is killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "device/Protocol.h"
#include "model/Apply.h"
#include "session/History.h"
#include "session/Session.h"
#include "storage/ProfileStore.h"
#include "support/Files.h"
#include "support/FrameText.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

extern char **environ;

using namespace t44;
using namespace t44::test;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes memoryOf(const SimProcess &sim) {
    const std::string path = sim.dir() + "/state.bin";
    EXPECT_TRUE(sim.ctl("dump " + path));
    return readFile(path);
}

// The commands of the requests logged since `from`.
std::vector<int> commandsIn(const SimProcess &sim, size_t from = 0) {
    std::vector<int> out;
    const std::vector<std::string> requests = sim.requests();
    for (size_t i = from; i < requests.size(); ++i) out.push_back(frameBytes(requests[i])[3]);
    return out;
}

bool writes(const std::vector<int> &commands) {
    using namespace device;
    for (int c : commands)
        if (c == CmdBeginBatch || c == CmdWriteDeviceInfo || c == CmdWriteLightArea ||
            c == CmdWriteKeyMatrix || c == CmdWriteMacroArea || c == CmdWriteKeyColours)
            return true;
    return false;
}

class HistoryCli : public ::testing::Test {
protected:
    UserEnvironment env;
    TempDir files;
    session::History history;
};

}  // namespace

TEST_F(HistoryCli, a_write_the_keyboard_does_not_keep_is_named_and_stays_to_be_applied) {
    SimProcess sim;
    ASSERT_EQ(ctl(sim, {"key", "B", "set", "C"}).exitCode, 0);
    const Bytes before = memoryOf(sim);
    const size_t logged = sim.requests().size();
    ASSERT_TRUE(sim.ctl("forget 100"));
    auto r = ctl(sim, {"key", "A", "set", "B"});
    EXPECT_EQ(r.exitCode, 8) << r.err;
    EXPECT_NE(r.err.find("The keyboard did not keep the key assignments of profile 1"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(memoryOf(sim), before);
    // After the batch's end the matrix was read back.
    const std::vector<int> commands = commandsIn(sim, logged);
    const auto end = std::find(commands.begin(), commands.end(), device::CmdEndBatch);
    ASSERT_NE(end, commands.end());
    EXPECT_NE(std::find(end, commands.end(), device::CmdReadKeyMatrix), commands.end());
    // The edit is kept for Apply, which writes it once the keyboard keeps writes again.
    ASSERT_TRUE(sim.ctl("forget 0"));
    r = ctl(sim, {"apply"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(memoryOf(sim), before);

    // A light write is checked at its light block.
    ASSERT_TRUE(sim.ctl("forget 100"));
    r = ctl(sim, {"light", "brightness", "1"});
    EXPECT_EQ(r.exitCode, 8) << r.err;
    EXPECT_NE(r.err.find("The keyboard did not keep the lighting of profile 1"), std::string::npos)
        << r.err;
}

TEST_F(HistoryCli, each_change_undone_leaves_the_memory_as_before_and_undoing_the_undo_redoes_it) {
    SimProcess sim;
    ASSERT_EQ(ctl(sim, {"key", "F2", "set", "F11"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"export", files / "mine.fwc"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"macro", "add", "keepme", "--keys", "+K 20 -K"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"key", "--profile", "2", "G5", "set", "macro", "keepme"}).exitCode, 0);
    const std::vector<std::vector<std::string>> changes = {
        {"key", "A", "set", "B"},       {"macro", "rm", "--yes", "keepme"},
        {"import", files / "mine.fwc"}, {"light", "effect", "3"},
        {"report-rate", "3"},
    };
    for (const auto &change : changes) {
        const std::string what = change[0] + " " + change[1];
        const Bytes before = memoryOf(sim);
        auto r = ctl(sim, change);
        ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
        const Bytes after = memoryOf(sim);
        ASSERT_NE(after, before) << what;
        EXPECT_EQ(history.newest()->cause.rfind("halvex-t44ctl " + change[0], 0), 0u)
            << history.newest()->cause;
        r = ctl(sim, {"undo"});
        ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
        EXPECT_EQ(memoryOf(sim), before) << what;
        r = ctl(sim, {"undo"});
        ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
        EXPECT_EQ(memoryOf(sim), after) << what << ": the undo of the undo";
    }
    // Going back to a snapshot by its number; one that does not exist is one line.
    const std::vector<session::Snapshot> list = history.list();
    auto r = ctl(sim, {"undo", std::to_string(list.front().id)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = ctl(sim, {"undo", "9999"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "halvex-t44ctl: undo: There is no snapshot 9999 in " + history.folder() + "\n");
    r = ctl(sim, {"history", "--json"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("\"cause\":\"halvex-t44ctl key A set B\""), std::string::npos) << r.out;
}

TEST_F(HistoryCli, restoring_the_defaults_is_undone_to_the_same_memory) {
    SimProcess sim;
    ASSERT_EQ(ctl(sim, {"key", "Q", "set", "F1"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"key", "G1", "set", "Z"}).exitCode, 0);
    const Bytes before = memoryOf(sim);
    {
        ASSERT_TRUE(connectCommandLink(sim.dir()));
        session::Session session;
        ASSERT_EQ(session.arrive(), device::ResultCode::Success);
        model::PlainApplyHost host;
        storage::EnsureProfileFolder();
        ASSERT_TRUE(session.loadFromKeyboard(host));
        session.restoreDefaults();
        host.setModified(true);
        EXPECT_TRUE(session.apply(host).ok());
        disconnectCommandLink();
    }
    EXPECT_NE(memoryOf(sim), before);
    EXPECT_EQ(history.newest()->cause, "restore default");
    auto r = ctl(sim, {"undo"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(memoryOf(sim), before);
}

TEST_F(HistoryCli, writing_what_the_keyboard_holds_sends_only_reads) {
    SimProcess sim;
    ASSERT_EQ(ctl(sim, {"key", "A", "set", "B"}).exitCode, 0);
    const size_t snapshots = history.list().size();
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"key", "A", "set", "B"}},
        {{"apply"}},
        {{"export", files / "same.fwc"}},
        {{"import", files / "same.fwc"}},
    };
    for (const Case &c : cases) {
        const size_t logged = sim.requests().size();
        auto r = ctl(sim, c.args);
        ASSERT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
        if (c.args[0] != "export")
            EXPECT_EQ(r.out, std::string(session::kAlreadyHeld) + "\n") << c.args[0];
        EXPECT_FALSE(writes(commandsIn(sim, logged))) << c.args[0];
    }
    EXPECT_EQ(history.list().size(), snapshots) << "nothing written, nothing to undo";
}

TEST_F(HistoryCli, a_snapshot_that_cannot_be_saved_stops_the_write) {
    SimProcess sim;
    storage::EnsureProfileFolder();
    // A file where the history folder should be.
    writeFile(history.folder(), {1});
    const Bytes before = memoryOf(sim);
    auto r = ctl(sim, {"key", "A", "set", "B"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Nothing was written: the snapshot"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(memoryOf(sim), before);
}

TEST_F(HistoryCli, snapshots_stay_whole_and_in_order_when_the_writer_is_killed) {
    SimProcess sim;
    ASSERT_TRUE(sim.ctl("delay 3"));  // a write takes long enough to be cut anywhere
    const std::string keys[] = {"B", "C", "D", "E", "F", "G", "H", "I"};
    for (int i = 0; i < 8; ++i) {
        const std::string virt = sim.dir();
        const std::string key = keys[i];
        std::vector<std::string> words = {T44_CTL_EXE, "--virtual", virt, "key", "A", "set", key};
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // Killed at a different point of its reads, snapshot and batch each time.
        struct timespec ts {
            0, 50'000'000L * (i + 1)
        };
        nanosleep(&ts, nullptr);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    // One more that runs to its end: there is at least one change to list and undo.
    // The killed writers may have left A changed on the keyboard after the base was kept: the
    // same key changed on both sides, so this one writes its own.
    ASSERT_EQ(ctl(sim, {"key", "A", "set", "Z", "--force"}).exitCode, 0);
    // Every file named as a snapshot is whole, and the list is in order.
    size_t files = 0;
    for (const auto &e : std::filesystem::directory_iterator(history.folder()))
        if (e.path().extension() == ".snap") ++files;
    const std::vector<session::Snapshot> list = history.list();
    EXPECT_EQ(list.size(), files);
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].id, list[i].id);
    auto r = ctl(sim, {"history"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), long(list.size()));
    // Whatever the kills left on the keyboard, undo takes the newest change back.
    ASSERT_TRUE(sim.ctl("delay 0"));
    r = ctl(sim, {"undo"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ctl(sim, {"key", "A"}).out.find("Key (Z)"), std::string::npos);
}
