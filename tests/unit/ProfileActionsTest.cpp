// The whole-profile decisions without a window: when a profile switch is refused or asks
// first, what Yes and No do to the working model and the keyboard, what restoring the
// defaults resets, the profile menu, and the profile manager's rows and their record.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/Language.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "session/ProfileActions.h"
#include "session/ProfileList.h"
#include "storage/ProfileStore.h"
#include "storage/Settings.h"
#include "support/DeviceFacts.h"
#include "support/FrameText.h"
#include "support/RecordingPrompter.h"
#include "support/SessionCalls.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::session;

namespace {

// The cases set the order of the rules: an open editor refuses even when there are changes, and a
// question already on screen or a busy keyboard refuses even when there are changes. Only changes
// to the model or to the manager lead to the question.
TEST(ProfileSwitchDecision, editor_refuses_first_then_busy_then_unapplied_changes_ask) {
    struct Case {
        SwitchState state;
        SwitchDecision want;
    };
    // An empty SwitchState means no editor open, nothing changed, nothing being asked and the
    // keyboard idle, so the switch happens at once.
    const Case cases[] = {
        {{}, SwitchDecision::Switch},
        {{.openEditors = 1}, SwitchDecision::RefuseEditorOpen},
        {{.openEditors = 1, .modified = true}, SwitchDecision::RefuseEditorOpen},
        {{.modified = true}, SwitchDecision::AskFirst},
        {{.managerChanged = true}, SwitchDecision::AskFirst},
        {{.modified = true, .asking = true}, SwitchDecision::RefuseBusy},
        {{.keyboardBusy = true}, SwitchDecision::RefuseBusy},
        {{.modified = true, .keyboardBusy = true}, SwitchDecision::RefuseBusy},
    };
    for (const Case &c : cases) EXPECT_EQ(DecideProfileSwitch(c.state), c.want);
}

TEST(ProfileSwitchDecision, profiles_outside_0_to_2_switch_to_0) {
    // Only 0, 1 and 2 are kept as they are. Anything else, whether just above the range or
    // negative, falls back to profile 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {7, 0}, {-1, 0}};
    for (auto [k, want] : cases) EXPECT_EQ(SwitchTarget(k), want) << k;
}

TEST(ProfileBarLogic, report_rate_byte_is_byte_15_of_the_light_block_of_the_profile) {
    // The offsets grow by 42 for each profile, so each profile's light block is 42 bytes long and
    // the rate byte sits 15 bytes in. For profile 2 that is 15 + 2 * 42 = 99.
    EXPECT_EQ(ReportRateOffset(0), 15);
    EXPECT_EQ(ReportRateOffset(1), 57);
    EXPECT_EQ(ReportRateOffset(2), 99);
}

TEST(ProfileBarLogic, restore_default_touches_the_lighting_only_with_light_view_on) {
    // With the light view off, the keys are reset and the lighting is left alone. With it on, the
    // lighting is restored too and the plan includes an apply.
    EXPECT_TRUE(PlanRestoreDefault(false).resetKeys);
    EXPECT_FALSE(PlanRestoreDefault(false).restoreLight);
    EXPECT_TRUE(PlanRestoreDefault(true).restoreLight);
    EXPECT_TRUE(PlanRestoreDefault(true).apply);
}

TEST(ProfileBarLogic, profile_menu_checks_the_active_profile_or_the_default_entry) {
    // All three entries share one path on purpose. The caption is the part after the last slash,
    // so the same name is expected for every active profile.
    const std::vector<std::string> files(3,
                                         "/home/u/.local/share/Halvex T44-ARC Keyboard/$Profile0");
    const ProfileMenu unknown = MakeProfileMenu(-1, files, "Default profile");
    // The five items are the default entry, a separator with command 0, and one entry for each of
    // the three files.
    ASSERT_EQ(unknown.items.size(), 5u);
    EXPECT_EQ(unknown.checked, 0);
    EXPECT_EQ(unknown.caption(), "Default profile");
    EXPECT_EQ(unknown.items[0].command, kProfileMenuDefault);
    EXPECT_EQ(unknown.items[1].command, 0);  // separator
    for (int k = 0; k < 3; ++k) {
        const ProfileMenu m = MakeProfileMenu(k, files, "Default profile");
        // A profile's entry sits two places after its index because the default entry and the
        // separator come first. For profile 1, the checked item is 3 and its command is
        // kProfileMenuFirst + 1.
        EXPECT_EQ(m.checked, k + 2);
        EXPECT_EQ(m.items[static_cast<size_t>(k) + 2].command, kProfileMenuFirst + k);
        EXPECT_EQ(m.caption(), "$Profile0");
    }
}

TEST(ProfileBarLogic, reset_clears_one_profile_with_its_g_labels_and_texts_and_nothing_else) {
    model::ProfileImage image;
    image.assignments = std::make_unique<model::AssignmentTable>();
    model::makeEmptyAssignmentTable(*image.assignments);
    // A program key with its text on profiles 1 and 2 (records 0x1E), a G-key label on each.
    for (int p : {0, 1}) {
        // Record 0x1E gets a program type and a text in profiles 0 and 1, and the G-key record of
        // each gets an aux value. Resetting profile 1 must then leave profile 0's copies
        // untouched.
        model::KeyAssignment &r = image.assignments->record(p, 0x1E);
        r.type = static_cast<uint32_t>(model::AssignmentType::LaunchProgram);
        image.texts.set(model::recordNumber(p, 0x1E), u"prog.exe");
        image.assignments->record(p, model::kGKeyRecord).aux = 777;
    }
    ASSERT_TRUE(ResetAssignments(image, 1));
    // OR-ing type, aux and code together checks all three fields of every record in the block for
    // zero in one comparison.
    for (const model::KeyAssignment &r : image.assignments->block(1))
        EXPECT_EQ(r.type | r.aux | r.code, 0u);
    EXPECT_FALSE(image.texts.hasText(model::recordNumber(1, 0x1E)));
    EXPECT_TRUE(image.texts.hasText(model::recordNumber(0, 0x1E)));
    EXPECT_EQ(image.assignments->record(0, model::kGKeyRecord).aux, 777u);
    // The file written next names exactly the texts it carries.
    const std::vector<uint8_t> file = storage::encodeProfileFile(image);
    // Decoding the encoded image proves that the reset left no text belonging to profile 1 that
    // the encoder would still count in the header.
    model::ProfileImage back;
    ASSERT_TRUE(storage::decodeProfileFile(file, back));
    EXPECT_TRUE(storage::checkProfileHeader(file.data()));
    EXPECT_EQ(back.texts[model::recordNumber(0, 0x1E)].text, u"prog.exe");
    // Profile 3 is outside 0..2, so the reset refuses it and reports false.
    EXPECT_FALSE(ResetAssignments(image, 3));
}

TEST(ProfileManagerRows, paths_split_into_name_and_folder_and_are_recorded_with_fwc) {
    struct Case {
        std::string path, name, folder, recorded;
    };
    const Case cases[] = {
        {"/home/u/p/$Profile0", "$Profile0", "/home/u/p/", "/home/u/p/$Profile0.fwc"},
        {"/home/u/p/game.fwc", "game", "/home/u/p/", "/home/u/p/game.fwc"},
        {"/home/u/p.d/game", "game", "/home/u/p.d/", "/home/u/p.d/game.fwc"},
        {"/home/u/.hidden", ".hidden", "/home/u/", "/home/u/.hidden.fwc"},
        {"bare.fwc", "bare", "", "bare.fwc"},
    };
    // The name is the last path part with one trailing ".fwc" removed, and the folder is
    // everything up to and including the last slash, or empty if there is none. A dot inside the
    // folder, as in "p.d", or at the start of the name, as in ".hidden", is not treated as an
    // extension. The recorded path is folder + name + ".fwc".
    for (const Case &c : cases) {
        const ProfileRow row = SplitProfilePath(c.path);
        EXPECT_EQ(row.name, c.name) << c.path;
        EXPECT_EQ(row.folder, c.folder) << c.path;
        EXPECT_EQ(RecordedProfilePath(row), c.recorded) << c.path;
    }
}

TEST(ProfileManagerRows, deleting_moves_the_selection_to_the_next_row_or_the_one_above_the_last) {
    struct Case {
        int selected, rows, want;
    };
    // The row that follows a deleted one moves up into its place, so the index stays the same
    // unless the last row went; then the selection moves one up (2 of 3 gives 1). Deleting the
    // only row, or a selection that is -1 or past the end, gives -1.
    const Case cases[] = {{0, 3, 0}, {1, 3, 1}, {2, 3, 1}, {0, 1, -1}, {-1, 3, -1}, {3, 3, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(SelectionAfterDelete(c.selected, c.rows), c.want) << c.selected;
}

TEST(ProfileManagerRows, the_list_is_recorded_as_profile_settings_with_its_count) {
    test::UserEnvironment env;
    // PROFILE00 holds the number of rows as decimal text. PROFILE01 onwards hold one recorded path
    // each, in list order.
    ASSERT_TRUE(RecordProfileList({{"$Profile0", "/p/"}, {"game", "/q/"}}));
    EXPECT_EQ(storage::ReadAppSetting("PROFILE00", ""), "2");
    EXPECT_EQ(storage::ReadAppSetting("PROFILE01", ""), "/p/$Profile0.fwc");
    EXPECT_EQ(storage::ReadAppSetting("PROFILE02", ""), "/q/game.fwc");
}

// --- the profile switch against the virtual keyboard ---

class FakeSwitchHost : public ProfileSwitchHost {
public:
    // Prompts go through base::prompter(), so a RecordingPrompter in the test sees them. Apply
    // runs the session's real apply against the in-process keyboard.
    explicit FakeSwitchHost(session::Session &s) : session_(s) {}
    session::Session &session() override { return session_; }
    void tell(const std::string &text) override { base::prompter().tell(text); }
    bool ask(const std::string &text) override { return base::prompter().ask(text); }
    SwitchState switchState() const override { return state; }
    // The count and the result are stored for the tests. The modified flag is then copied back
    // from the apply host, so only a successful apply clears it. The continuation runs whatever
    // the outcome.
    void apply(std::function<void()> then) override {
        ++applies;
        applied = session_.apply(applyHost).ok();
        state.modified = applyHost.modified();
        then();
    }
    // The switch state and the apply host are kept in step, because apply reads the flag back from
    // the apply host.
    void setModified(bool m) override {
        state.modified = m;
        applyHost.setModified(m);
    }
    void managerSwitched(int k) override { managerRow = k; }
    void switched(int k) override { switchedTo.push_back(k); }

    SwitchState state;
    model::PlainApplyHost applyHost;
    // A managerRow of -1 means the manager was never told of a switch.
    int applies = 0, managerRow = -1;
    bool applied = false;
    std::vector<int> switchedTo;

private:
    session::Session &session_;
};

// The device-information writes of a frame log: the profile each one set.
std::vector<int> profilesSet(const std::vector<std::string> &requests, size_t from = 0) {
    // Frames before index `from` are skipped, so only the requests a test itself caused are
    // counted.
    std::vector<int> out;
    for (size_t i = from; i < requests.size(); ++i) {
        const std::vector<uint8_t> f = test::frameBytes(requests[i]);
        // Byte 3 is the command byte. The profile number is byte 10 after the first 8 bytes, which
        // is byte 18 of the frame.
        if (f[3] == device::CmdWriteDeviceInfo) out.push_back(f[8 + 10]);
    }
    return out;
}

size_t matrixWrites(const std::vector<std::string> &requests, size_t from) {
    size_t n = 0;
    // The comparison adds 1 for each frame whose command byte is a key-matrix write.
    for (size_t i = from; i < requests.size(); ++i)
        n += test::frameBytes(requests[i])[3] == device::CmdWriteKeyMatrix;
    return n;
}

// Before each test, the working model is loaded from a freshly connected in-process keyboard, so
// every test starts with the model and the keyboard in agreement and profile 0 active. The session
// comes from the SessionCalls base, which is built before the fixture's own members.
class SelectProfileTest : public ::testing::Test, protected test::SessionCalls {
protected:
    void SetUp() override {
        ASSERT_TRUE(keyboard.connect());
        ASSERT_NO_FATAL_FAILURE(test::readDefaultMatrixIntoImage(config()));
        config().setMacroCapacity(255 * 128);
        ASSERT_TRUE(LoadFromKeyboard(host.applyHost));
    }
    void TearDown() override { test::disconnectCommandLink(); }
    // Edits key A on profiles 1 and 3 without applying them.
    void editTwoProfiles() {
        // The same record, 0x1E, is disabled in profiles 0 and 2 but not in profile 1. Switching
        // to profile 1 therefore leaves one edited profile and moves away from the other.
        auto model = config().model();
        model->assignments->record(0, 0x1E).type =
            static_cast<uint32_t>(model::AssignmentType::Disabled);
        model->assignments->record(2, 0x1E).type =
            static_cast<uint32_t>(model::AssignmentType::Disabled);
        // The host's setModified is used so that both the switch state and the apply host see the
        // change.
        host.setModified(true);
    }
    uint32_t typeOf(int profile) {
        return config().model()->assignments->record(profile, 0x1E).type;
    }

    test::UserEnvironment env;
    test::InProcessKeyboard keyboard;
    FakeSwitchHost host{session};
    ProfileSwitcher switcher;
};

TEST_F(SelectProfileTest, refused_while_an_editor_is_open_with_nothing_sent) {
    // The prompter would answer Yes, but the refusal only tells the user and never asks.
    test::RecordingPrompter prompts(true);
    host.state.openEditors = 1;
    const size_t before = keyboard.requests().size();
    EXPECT_EQ(switcher.SelectProfile(1, host), 0);
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{base::LangText("PROFILE_SEELCT_PROMPT2")});
    EXPECT_EQ(keyboard.requests().size(), before);
    EXPECT_TRUE(host.switchedTo.empty());
}

TEST_F(SelectProfileTest, without_changes_switches_at_once_and_tells_the_manager) {
    test::RecordingPrompter prompts(false);
    const size_t before = keyboard.requests().size();
    // A return of 1 means the switch went through, and 0 means it did not.
    EXPECT_EQ(switcher.SelectProfile(2, host), 1);
    EXPECT_TRUE(prompts.texts().empty());
    // Exactly one device-information write, carrying profile 2, reached the keyboard.
    EXPECT_EQ(profilesSet(keyboard.requests(), before), std::vector<int>{2});
    EXPECT_EQ(host.managerRow, 2);
    EXPECT_EQ(host.switchedTo, std::vector<int>{2});
    EXPECT_EQ(session.knownActiveProfile(), 2);
}

// The keyboard refuses the switch, or answers success without keeping it: the user is
// told, the profile it stays on is shown, and nothing counts as switched.
TEST_F(SelectProfileTest, a_switch_the_keyboard_does_not_take_leaves_the_profile_it_stays_on) {
    // Each fault string is handed to the virtual keyboard's control channel before the switch, and
    // the keyboard acknowledges it with "ok".
    for (const char *fault : {"refuse 255 1", "forget 1"}) {
        test::RecordingPrompter prompts(false);
        // The lighting view is moved to profile 2 first, so the test can check that a failed
        // switch brings it back to profile 0.
        session.light().showProfile(2);  // the button pressed shows its lighting first
        ASSERT_EQ(keyboard.control(fault), "ok");
        EXPECT_EQ(switcher.SelectProfile(2, host), 0) << fault;
        EXPECT_EQ(prompts.texts(),
                  std::vector<std::string>{base::LangText("PROFILE_SWITCH_FAILED")});
        EXPECT_TRUE(host.switchedTo.empty());
        EXPECT_EQ(host.managerRow, -1);
        EXPECT_EQ(session.knownActiveProfile(), 0);
        EXPECT_EQ(session.light().profile(), 0) << "the key editor edits the profile in use";
    }
}

TEST_F(SelectProfileTest, yes_applies_the_profile_being_left_then_switches) {
    test::RecordingPrompter prompts(true);
    editTwoProfiles();
    const size_t before = keyboard.requests().size();
    // The prompter answers Yes: the edits are applied through the host and then the switch is
    // made.
    EXPECT_EQ(switcher.SelectProfile(1, host), 1);
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{base::LangText("PROFILE_SELECT_PROMPT")});
    EXPECT_EQ(host.applies, 1);
    EXPECT_TRUE(host.applied);
    EXPECT_FALSE(host.state.modified);
    // Both edited matrices (profiles 1 and 3, 7 frames each) went before the switch, not
    // only the active one's: the edit of profile 3 would otherwise be marked applied and
    // never reach the keyboard. The switch is read back.
    const std::vector<std::string> after = keyboard.requests();
    EXPECT_EQ(matrixWrites(after, before), 14u);
    EXPECT_EQ(profilesSet(after, before), std::vector<int>{1});
    // The last two frames are the switch and its read-back, so every matrix write came before the
    // switch.
    EXPECT_EQ(test::frameBytes(after[after.size() - 2])[3], device::CmdWriteDeviceInfo);
    EXPECT_EQ(test::frameBytes(after.back())[3], device::CmdReadDeviceInfo);
    EXPECT_EQ(host.managerRow, -1);  // the manager is told only on a switch without changes
}

TEST_F(SelectProfileTest, no_discards_the_edits_of_all_three_profiles_then_switches) {
    test::RecordingPrompter prompts(false);
    editTwoProfiles();
    const size_t before = keyboard.requests().size();
    EXPECT_EQ(switcher.SelectProfile(1, host), 1);
    // With No, nothing is applied. The edits are dropped by reloading, not by writing anything.
    EXPECT_EQ(host.applies, 0);
    EXPECT_FALSE(host.state.modified);
    // The records go back to type 0, the type they had before editTwoProfiles.
    EXPECT_EQ(typeOf(0), 0u);
    EXPECT_EQ(typeOf(2), 0u);
    EXPECT_EQ(matrixWrites(keyboard.requests(), before), 0u);
    EXPECT_EQ(profilesSet(keyboard.requests(), before), std::vector<int>{1});
}

TEST_F(SelectProfileTest, no_with_an_unreadable_working_file_keeps_the_edits_marked) {
    test::RecordingPrompter prompts(false);
    editTwoProfiles();
    // Without the working file, No has nothing to reload from, so the edits and the modified mark
    // stay. The switch still happens.
    std::filesystem::remove(storage::WorkingProfilePath());
    EXPECT_EQ(switcher.SelectProfile(1, host), 1);
    EXPECT_TRUE(host.state.modified);
    EXPECT_EQ(typeOf(2), static_cast<uint32_t>(model::AssignmentType::Disabled));
}

// The working file can hold edits the keyboard never took: a write of all three profiles
// that failed leaves them there. "No" reloads that file, and its edits stay unapplied.
TEST_F(SelectProfileTest, no_after_a_failed_write_of_all_profiles_keeps_the_edits_marked) {
    test::RecordingPrompter prompts(false);
    editTwoProfiles();
    // The exchange timeouts are shortened so the write that is set to be refused gives up quickly.
    // They are restored with {} before the switch.
    device::setExchangeTimeouts({200, 20, 2});
    keyboard.control("refuse 255 100");
    // The write fails after the working file has been saved with the edits. That file then holds
    // changes the keyboard does not have.
    EXPECT_FALSE(session.saveAndWriteAll().ok());
    keyboard.control("clear");
    device::setExchangeTimeouts({});
    // No reloads the working file, which still has profile 2's record disabled, so the model stays
    // marked as modified.
    EXPECT_EQ(switcher.SelectProfile(1, host), 1);
    EXPECT_TRUE(host.state.modified);
    EXPECT_EQ(typeOf(2), static_cast<uint32_t>(model::AssignmentType::Disabled));
}

TEST_F(SelectProfileTest, the_manager_changed_state_also_asks) {
    test::RecordingPrompter prompts(false);
    host.state.managerChanged = true;
    // The prompter answers No. Profile 4 is outside 0..2, so the switch goes to 0.
    EXPECT_EQ(switcher.SelectProfile(4, host), 1);
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{base::LangText("PROFILE_SELECT_PROMPT")});
    EXPECT_EQ(host.switchedTo, std::vector<int>{0});
}

}  // namespace
