// halvex-t44ctl's profile commands against the virtual keyboard as a separate process,
// in a private user environment (the profile folder lives in a temporary folder).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/Language.h"
#include "model/ConfigImage.h"
#include "storage/ProfileStore.h"
#include "support/Files.h"
#include "support/FrameText.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::test;

namespace {

using Bytes = std::vector<uint8_t>;

// The command byte and offset of each request, e.g. "8@378".
std::vector<std::string> commandsIn(const std::vector<std::string> &requests, size_t from = 0) {
    // Each entry is the frame's command byte (byte 3) followed by its offset, read little-endian
    // from bytes 5 and 6. The shift binds tighter than the "|", so bytes 0x7A and 0x01 give 122 +
    // 256 = 378. `from` skips the frames an earlier command already sent, so a test sees only what
    // its own command sent.
    std::vector<std::string> out;
    for (size_t i = from; i < requests.size(); ++i) {
        const Bytes b = frameBytes(requests[i]);
        out.push_back(std::to_string(b[3]) + "@" + std::to_string(b[5] | b[6] << 8));
    }
    return out;
}

// Builds a profile file that touches three key tables and one macro. Key 0x1E in table 0 points at
// macro id 4, which is the id given to the single macro, so the assignment and the macro refer to
// each other. `actions` sets how many steps the macro has; the default of 2 is small enough for
// any keyboard.
Bytes sampleProfile(uint16_t actions = 2) {
    model::ProfileImage image = emptyProfileImage();
    image.assignments->record(0, 0x1E).assign(model::AssignmentType::Macro, 4);
    image.assignments->record(1, 0x1F).assign(model::AssignmentType::Disabled, 0);
    image.assignments->record(2, 0x20).assign(model::AssignmentType::LaunchProgram, 0);
    image.texts.set(model::recordNumber(2, 0x20), u"/usr/bin/true");
    model::MacroRecord m;
    m.setName(u"hello");
    m.id = 4;
    m.actionCount = actions;
    // The third field alternates 0, 1, 0, 1, so the steps come in pairs on the same key code.
    for (uint16_t i = 0; i < actions; ++i) m.actions[i] = {10, 0x23, static_cast<uint16_t>(i % 2)};
    image.macros = {m};
    return storage::encodeProfileFile(image);
}

// Each test gets a fresh private user environment and a fresh temporary folder, so no working
// profile carries over from one test to the next.
class ProfileCli : public ::testing::Test {
protected:
    UserEnvironment env;
    TempDir files;
};

}  // namespace

TEST_F(ProfileCli, import_then_export_gives_back_the_imported_profile) {
    SimProcess sim;
    const Bytes profile = sampleProfile();
    writeFile(files / "in.fwc", profile);

    // No working file yet: import reads the keyboard into one first, then writes the
    // file's macros and all three profiles as one batch.
    auto r = ctl(sim, {"import", files / "in.fwc"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto requests = sim.requests();
    const auto commands = commandsIn(requests);
    // The batch, between the reads of the areas it writes and their read-back.
    const auto begin = std::find(commands.begin(), commands.end(), "1@0");
    const auto end = std::find(begin, commands.end(), "2@0");
    ASSERT_NE(end, commands.end());
    const std::vector<std::string> batch(begin, end + 1);
    // After the begin and the macro area (10@0) come three key matrices of 7 frames each. Six
    // frames are 56 bytes and the last is 42, so each matrix is 6 × 56 + 42 = 378 bytes. The
    // second matrix therefore starts at 378 and the third at 756.
    EXPECT_EQ(batch, (std::vector<std::string>{
                         "1@0",   "10@0",  "8@0",   "8@56",  "8@112", "8@168",  "8@224",  "8@280",
                         "8@336", "8@378", "8@434", "8@490", "8@546", "8@602",  "8@658",  "8@714",
                         "8@756", "8@812", "8@868", "8@924", "8@980", "8@1036", "8@1092", "2@0"}));
    EXPECT_EQ(std::count(commands.begin(), begin, "15@0"), 2)
        << "the keyboard was read once into the working file, then what the batch replaces";
    EXPECT_EQ(std::count(end, commands.end(), "15@0"), 1) << "and read back once";

    r = ctl(sim, {"export", files / "out.fwc"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Export must not add a single frame: it writes the working file that the import left behind.
    EXPECT_EQ(sim.requests().size(), requests.size()) << "export does not read the keyboard";
    EXPECT_EQ(readFile(files / "out.fwc"), profile);
}

TEST_F(ProfileCli, export_without_a_working_file_reads_the_keyboard_first) {
    SimProcess sim({"--profile", "2"});
    // The third matrix starts at 2 × 378 = 756. Position 8, at three bytes per position, lies 24
    // bytes further on, at 780.
    ASSERT_TRUE(sim.ctl("poke matrix 780 000000"));  // profile 2, position 8 (Esc): nothing
    auto r = ctl(sim, {"export", files / "out.fwc"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    model::ProfileImage image;
    ASSERT_TRUE(storage::LoadProfileFile(files / "out.fwc", image));
    EXPECT_EQ(image.assignments->record(2, model::KeyTableIndexOf(0x001)).kind(),
              model::AssignmentType::Disabled);
    // With no working file, export first made one from the keyboard, and the exported file is a
    // byte-for-byte copy of it.
    EXPECT_EQ(readFile(files / "out.fwc"), readFile(storage::WorkingProfilePath()));
}

TEST_F(ProfileCli, each_bad_file_is_refused_in_one_line_naming_it_the_reason_and_what_to_do) {
    SimProcess sim;
    Bytes badFlag = sampleProfile();
    badFlag[30] = 2;
    // The header checksum is recomputed after the flag is changed, so only the flag is wrong and
    // the refusal cannot come from a bad checksum.
    badFlag[31] = model::profileHeaderChecksum(badFlag.data());
    writeFile(files / "flag.fwc", badFlag);
    writeFile(files / "short.fwc", Bytes(100, 0x46));
    Bytes cut = sampleProfile();
    cut.resize(cut.size() - 2);
    writeFile(files / "cut.fwc", cut);
    Bytes noise(40000);
    // 40000 bytes is longer than a profile file, so the length check passes and the header check
    // has to catch this file.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
    writeFile(files / "noise.fwc", noise);
    auto text = [](const std::string &t) { return Bytes(t.begin(), t.end()); };
    writeFile(files / "null.json", text("null\n"));
    writeFile(files / "list.json", text("[]"));
    writeFile(files / "bom.json", text("\xEF\xBB\xBF{\"format\": \"halvex-t44 profile\"}"));

    // The language's text starts the line, as the window's message box says it.
    const std::string refused = base::LangText("MAIN_PROMPT_INPORT");
    // The language text is pinned literally here, so a changed wording fails at this line rather
    // than in every case below.
    EXPECT_EQ(refused, "The profile file could not be imported.");
    const std::string whatToDo = "Choose a profile file that Export or Dump wrote (.fwc or JSON).";
    struct Case {
        std::string file, reason;
    } cases[] = {
        {"flag.fwc", "its header is not a profile file's"},
        {"short.fwc", "it is 100 bytes, shorter than a profile file (32832 bytes)"},
        {"cut.fwc", "it is shorter than its header says"},
        {"noise.fwc", "its header is not a profile file's"},
        {"null.json", "it holds JSON but not a profile"},
        {"list.json", "it holds JSON but not a profile"},
        {"bom.json", "it starts with a byte-order mark"},
    };
    // A snapshot taken before any import. Each refused file must leave the working file exactly as
    // it was.
    const auto working = readFile(storage::WorkingProfilePath());
    for (const auto &c : cases) {
        const std::string path = files / c.file;
        const size_t before = sim.requests().size();
        auto r = ctl(sim, {"import", path});
        EXPECT_EQ(r.exitCode, 1) << c.file;
        // rfind with position 0 is a starts-with test: the line must open with the program name,
        // the command, the refusal text, the path and the reason, in that order.
        EXPECT_EQ(
            r.err.rfind("halvex-t44ctl: import: " + refused + " " + path + ": " + c.reason, 0), 0u)
            << r.err;
        EXPECT_TRUE(r.err.ends_with(whatToDo + "\n")) << r.err;
        // Exactly one newline means the whole refusal fits on one line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        const auto commands = commandsIn(sim.requests(), before);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "1@0"), 0)
            << c.file << ": no batch was sent";
        EXPECT_EQ(readFile(storage::WorkingProfilePath()), working) << c.file;

        // Validate reports the same reason for the same file, but without the import's refusal
        // text in front of it.
        r = ctl(sim, {"validate", path});
        EXPECT_EQ(r.exitCode, 1) << c.file;
        EXPECT_EQ(r.err.rfind("halvex-t44ctl: validate: " + path + ": " + c.reason, 0), 0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(ProfileCli, an_import_the_keyboard_cannot_take_is_refused_before_anything_changes) {
    // One macro unit gives the keyboard 128 bytes for macros, which is the figure the message
    // below quotes.
    SimProcess sim({"--macro-units", "1"});
    // The key change creates a working profile, so the test can show that a refused import leaves
    // an existing file untouched.
    ASSERT_EQ(ctl(sim, {"key", "A", "set", "B"}).exitCode, 0);  // makes the working profile
    const auto working = readFile(storage::WorkingProfilePath());
    const size_t before = sim.requests().size();
    writeFile(files / "in.fwc", sampleProfile(40));  // 182 bytes without names
    auto r = ctl(sim, {"import", files / "in.fwc"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "halvex-t44ctl: import: " + base::LangText("EXTRA_MACRO_TOO_LONG") +
                         " The macros of " + files / "in.fwc" +
                         " need 182 bytes even without their names and the keyboard holds 128; "
                         "nothing was changed. Import a file with fewer or shorter macros\n");
    EXPECT_EQ(readFile(storage::WorkingProfilePath()), working);
    EXPECT_FALSE(storage::ImportPending());
    const auto commands = commandsIn(sim.requests(), before);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "1@0"), 0) << "no batch was sent";
}

TEST_F(ProfileCli, dump_and_validate) {
    SimProcess sim;
    auto r = ctl(sim, {"dump", files / "kb.fwc"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = ctl(sim, {"validate", files / "kb.fwc"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, files / "kb.fwc" + ": valid profile file, 0 macros\n");
    // 32832 bytes is the same size that the short-file refusal names as a profile file's size.
    EXPECT_EQ(readFile(files / "kb.fwc").size(), 32832u);

    r = ctl(sim, {"validate", files / "none.fwc"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no such file"), std::string::npos) << r.err;

    ASSERT_TRUE(sim.ctl("unplug"));
    r = ctl(sim, {"dump", files / "gone.fwc"});
    // Exit code 3 is the code for a missing keyboard, the same one an interrupted import reports
    // below.
    EXPECT_EQ(r.exitCode, 3) << r.err;
}

TEST_F(ProfileCli, profile_shows_and_sets_the_active_profile) {
    SimProcess sim({"--profile", "1"});
    auto r = ctl(sim, {"profile"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The virtual keyboard was started with profile 1 and the command prints 2, so the command
    // counts profiles from one.
    EXPECT_EQ(r.out, "2\n");
    r = ctl(sim, {"profile", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = ctl(sim, {"profile", "--json"});
    EXPECT_EQ(r.out, "{\"activeProfile\":3}\n");
    // Only 1 to 3 are accepted; zero, four and text that is not a number are usage errors with
    // exit code 2.
    for (const char *bad : {"0", "4", "x"}) {
        r = ctl(sim, {"profile", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
    }
    // A switch the keyboard answers with success but does not keep is read back.
    ASSERT_TRUE(sim.ctl("after 1 forget 1"));
    r = ctl(sim, {"profile", "1"});
    EXPECT_EQ(r.exitCode, 8) << r.err;
    EXPECT_EQ(r.err, "halvex-t44ctl: profile: the keyboard did not keep what was written\n");
    // The switch to 1 was not kept, so profile 3, set earlier, is still the active one.
    EXPECT_EQ(ctl(sim, {"profile"}).out, "3\n");
}

// The import's batch: begin, the macro area, three key matrices, end (command@offset).
// The last batch: from its begin to its end (the read-back that follows is left out).
static std::vector<std::string> lastBatch(const std::vector<std::string> &requests) {
    // Walks backwards to find the last begin (command 1), then forwards from there to the first
    // end (command 2). If no end follows, the slice runs to the last frame; if there is no begin
    // at all, the result is empty.
    for (size_t i = requests.size(); i-- > 0;)
        if (frameBytes(requests[i])[3] == 1) {
            size_t end = i;
            while (end < requests.size() && frameBytes(requests[end])[3] != 2) ++end;
            return {requests.begin() + static_cast<long>(i),
                    requests.begin() + static_cast<long>(std::min(end + 1, requests.size()))};
        }
    return {};
}

TEST_F(ProfileCli, apply_after_an_import_cut_short_writes_all_three_profiles_as_the_import_does) {
    SimProcess sim;
    writeFile(files / "in.fwc", sampleProfile());
    ASSERT_EQ(ctl(sim, {"export", files / "before.fwc"}).exitCode,
              0);  // the working profile exists

    // The keyboard goes away after the arrival reads (7 + 1 frames), the reads of what the
    // batch replaces (3 x 7, the macro area's header and as far as the image reaches), the
    // batch's begin and the first frame of the macro area.
    ASSERT_TRUE(sim.ctl("after 33 unplug"));
    auto r = ctl(sim, {"import", files / "in.fwc"});
    EXPECT_EQ(r.exitCode, 3) << "no keyboard is the cause";
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("halvex-t44ctl: import: the keyboard was unplugged; ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("halvex-t44ctl: import: "), std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find(
            "; the profile is kept in the working profile; write it with 'halvex-t44ctl apply'\n"),
        std::string::npos)
        << r.err;
    // The import failed, but the working profile already holds the imported file unchanged, and
    // the pending mark tells apply that all three profiles must be written.
    EXPECT_EQ(readFile(storage::WorkingProfilePath()), readFile(files / "in.fwc"));
    EXPECT_TRUE(storage::ImportPending());

    ASSERT_TRUE(sim.ctl("plug"));
    const size_t before = sim.requests().size();
    r = ctl(sim, {"apply"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> applied = lastBatch(sim.requests());
    const auto sent = commandsIn(sim.requests(), before);
    // Exactly one batch shows that apply neither repeated the batch the import had begun nor split
    // its work into several batches.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "1@0"), 1) << "one batch";
    EXPECT_FALSE(storage::ImportPending());

    // A whole import sends exactly these frames; the next Apply writes the active profile
    // only. The keyboard is made to hold something else first, or there is nothing to write.
    ASSERT_TRUE(sim.ctl("poke matrix 0 000000"));
    ASSERT_EQ(ctl(sim, {"import", files / "in.fwc"}).exitCode, 0);
    // The batch apply sent after the cut-short import is frame for frame the batch a whole import
    // sends.
    EXPECT_EQ(lastBatch(sim.requests()), applied);
    EXPECT_EQ(commandsIn(applied).size(), 24u);
    ASSERT_TRUE(sim.ctl("poke matrix 0 000000"));
    ASSERT_EQ(ctl(sim, {"apply"}).exitCode, 0);
    const auto single = commandsIn(lastBatch(sim.requests()));
    // Once the pending mark is cleared, apply writes one matrix only: begin, the macro area, the 7
    // frames at offsets 0 to 336, and end, which makes 10 frames.
    EXPECT_EQ(single, (std::vector<std::string>{"1@0", "10@0", "8@0", "8@56", "8@112", "8@168",
                                                "8@224", "8@280", "8@336", "2@0"}));
}

TEST_F(ProfileCli, apply_without_a_working_profile_says_how_to_make_one) {
    SimProcess sim;
    auto r = ctl(sim, {"apply"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "halvex-t44ctl: apply: there is no working profile yet (" +
                         storage::WorkingProfilePath() +
                         "); 'halvex-t44ctl import FILE.fwc' makes one\n");
    // No frame reaches the keyboard: the missing working profile is found before the keyboard is
    // contacted.
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(ProfileCli, an_import_the_keyboard_does_not_answer_or_refuses_changes_nothing) {
    SimProcess sim;
    writeFile(files / "in.fwc", sampleProfile());
    ASSERT_EQ(ctl(sim, {"export", files / "before.fwc"}).exitCode, 0);
    const auto working = readFile(storage::WorkingProfilePath());
    struct Case {
        const char *fault;
        int exitCode;
        std::string err;
    } cases[] = {
        {"drop 4", 4,
         "halvex-t44ctl: import: the keyboard did not answer (result 0); nothing was changed; "
         "unplug "
         "the keyboard, plug it in again and run the command again\n"},
        {"refuse 0xFF 1", 5,
         "halvex-t44ctl: import: the keyboard refused it (result -102); nothing was changed; "
         "'halvex-t44ctl doctor' shows what the keyboard offers\n"},
    };
    // Each fault is set just before its own import. The working file and the pending mark are then
    // checked against their state from before the first case.
    for (const auto &c : cases) {
        ASSERT_TRUE(sim.ctl(c.fault));
        const size_t before = sim.requests().size();
        auto r = ctl(sim, {"import", files / "in.fwc"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.fault;
        EXPECT_EQ(r.err, c.err) << c.fault;
        const auto commands = commandsIn(sim.requests(), before);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "1@0"), 0)
            << c.fault << ": no batch was sent";
        EXPECT_EQ(readFile(storage::WorkingProfilePath()), working) << c.fault;
        EXPECT_FALSE(storage::ImportPending()) << c.fault;
    }
}

TEST_F(ProfileCli, ctrl_c_during_an_import_ends_it_between_batches_and_says_so) {
    SimProcess sim;
    writeFile(files / "in.fwc", sampleProfile());
    ASSERT_EQ(ctl(sim, {"export", files / "before.fwc"}).exitCode, 0);
    ASSERT_TRUE(sim.ctl("delay 30"));  // slow enough to press Ctrl-C inside a batch
    // Ctrl-C twice once the keyboard has seen `frames` requests of the import: the arrival
    // reads are the first 8, then the batch begins.
    const std::string pressCtrlC =
        "\"$0\" --virtual \"$1\" import \"$2\" & pid=$!; "
        "while [ \"$(grep -c '^> ' \"$3\")\" -lt \"$4\" ]; do sleep 0.005; done; "
        "kill -INT $pid; sleep 0.05; kill -INT $pid; wait $pid";
    struct Case {
        size_t frames, batches;
    } cases[] = {{3, 0}, {12, 1}};
    for (const Case &c : cases) {
        const size_t before = sim.requests().size();
        const RunResult r =
            runProgram({"/bin/sh", "-c", pressCtrlC, T44_CTL_EXE, sim.dir(), files / "in.fwc",
                        sim.frameLog(), std::to_string(before + c.frames)});
        // 130 is 128 plus the number of SIGINT (2), the usual exit status for a program ended by
        // Ctrl-C.
        EXPECT_EQ(r.exitCode, 130) << r.err;
        // Exactly these two lines: the second Ctrl-C adds no message of its own.
        EXPECT_EQ(r.err,
                  "halvex-t44ctl: stopping once the batch under way has ended\n"
                  "halvex-t44ctl: import: interrupted; no batch was left half-written, and what "
                  "was not begun was not sent: run the command again to finish it\n");
        const auto commands = commandsIn(sim.requests(), before);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "1@0"), c.batches) << c.frames;
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "2@0"), c.batches)
            << c.frames << ": the batch under way was completed";
    }
}
