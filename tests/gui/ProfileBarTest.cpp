// The profile bar of the main window in this process (offscreen), the virtual keyboard
// as a separate process, checked on the keyboard's side: what the profile, report-rate
// and restore-default buttons send, the profile-name button's caption, import of a good
// and of a damaged file from the window, the keyboard going away during an import, the
// profile manager closed by the exit, and the button menu's undo and change history.

#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>

#include "MainWindowFixture.h"
#include "SkinTestSupport.h"
#include "base/Language.h"
#include "device/PresenceMonitor.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "model/KeyMatrix.h"
#include "model/LightModel.h"
#include "storage/ProfileJson.h"
#include "storage/ProfileStore.h"
#include "support/DeviceFacts.h"
#include "support/Files.h"
#include "support/FrameText.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/PngButton.h"
#include "ui/controls/ReportList.h"
#include "ui/editors/HistoryDialog.h"
#include "ui/editors/ProfileManagerDialog.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ProfileBar.h"

using namespace t44;
using namespace std::chrono_literals;
using ui::MainWindow;

namespace {

// One request as the keyboard received it: command, offset, payload length and the payload bytes.
struct Frame {
    int command, offset, length;
    std::vector<uint8_t> data;
};

// Decodes sim.requests() from index `from` on, so a test takes the count before an action and
// reads only the requests it caused. Byte 3 is the command, byte 4 the payload length, bytes 5 and
// 6 a little-endian offset, and the payload starts at byte 8; offset bytes 0x7A, 0x01 give 0x017A
// = 378.
std::vector<Frame> framesOf(const std::vector<std::string> &requests, size_t from) {
    std::vector<Frame> out;
    for (size_t i = from; i < requests.size(); ++i) {
        const std::vector<uint8_t> b = test::frameBytes(requests[i]);
        out.push_back({b[3], b[5] | b[6] << 8, b[4],
                       std::vector<uint8_t>(b.begin() + 8, b.begin() + 8 + b[4])});
    }
    return out;
}

// Only these five write commands count; reads and the batch begin and end markers do not, so batch
// structure is checked with commandsOf instead.
bool isWrite(int command) {
    return command == device::CmdWriteDeviceInfo || command == device::CmdWriteLightArea ||
           command == device::CmdWriteKeyMatrix || command == device::CmdWriteMacroArea ||
           command == device::CmdWriteKeyColours;
}

// Keeps the write frames in the order they were sent.
std::vector<Frame> writesOf(const std::vector<Frame> &frames) {
    std::vector<Frame> out;
    for (const Frame &f : frames)
        if (isWrite(f.command)) out.push_back(f);
    return out;
}

// The writes of a profile or restore action itself: reloading a profile's lighting
// pushes its present user mode (key colours, what the keyboard holds already), which is
// the lighting's business and left out here.
std::vector<Frame> profileWritesOf(const std::vector<Frame> &frames) {
    std::vector<Frame> out;
    for (const Frame &f : writesOf(frames))
        if (f.command != device::CmdWriteKeyColours) out.push_back(f);
    return out;
}

// The first batch of `frames`, from its begin to its end: a write reads the areas it
// replaces before it and reads them back after it.
std::vector<Frame> batchOf(const std::vector<Frame> &frames) {
    // With no begin marker, begin is frames.end() and the result is empty; with no end marker the
    // batch runs to the last frame; otherwise the end marker is included.
    auto begin = std::find_if(frames.begin(), frames.end(),
                              [](const Frame &f) { return f.command == device::CmdBeginBatch; });
    auto end = std::find_if(begin, frames.end(),
                            [](const Frame &f) { return f.command == device::CmdEndBatch; });
    return {begin, end == frames.end() ? end : end + 1};
}

// Reduced to commands, whole sequences compare in one EXPECT_EQ.
std::vector<int> commandsOf(const std::vector<Frame> &frames) {
    std::vector<int> out;
    for (const Frame &f : frames) out.push_back(f.command);
    return out;
}

// The frames of one batch: begin, a macro image of `imageFrames` pieces, 7 frames per
// matrix, end.
std::vector<int> batch(size_t imageFrames, size_t matrices) {
    // batch(1, 1), as restore default sends it, is begin, one macro frame, seven matrix frames and
    // end: ten entries.
    std::vector<int> out{device::CmdBeginBatch};
    out.insert(out.end(), imageFrames, device::CmdWriteMacroArea);
    out.insert(out.end(), 7 * matrices, device::CmdWriteKeyMatrix);
    out.push_back(device::CmdEndBatch);
    return out;
}

// Tests drive the real window against the simulated keyboard in sim; sim is declared before w, so
// w is destroyed first.
class ProfileBarTest : public test::MainWindowFixture {
protected:
    ProfileBarTest() : MainWindowFixture(true) {}
    // The window as a keyboard arrival leaves it.
    void arrive() {
        // An arrival in order: the command link, the device facts read into the session's image,
        // then initialise and loadProfile.
        ASSERT_TRUE(test::connectCommandLink(sim.dir()));
        device::lastReported = true;
        ASSERT_NO_FATAL_FAILURE(test::readDeviceFacts(w.session().image()));
        w.initialise();
        w.loadProfile();
    }
    // Finds a window button by its skin key.
    ui::PngButton *button(const char *key) { return w.button(QString::fromLatin1(key)); }
    std::vector<Frame> framesSince(size_t from) { return framesOf(sim.requests(), from); }
    // Imports, restores and undos leave the window busy after the call; this waits up to 60 s for
    // it to become idle and fails the test if it does not.
    void waitIdle() {
        ASSERT_TRUE(test::qtWaitFor([&] { return !w.keyboardBusy(); }, 60s));
    }
    // The keyboard's whole memory, as its state file.
    std::vector<uint8_t> keyboardMemory() {
        // The simulator writes its memory to state.bin in its own directory; comparing whole dumps
        // proves that an undo restored every byte.
        const std::string path = sim.dir() + "/state.bin";
        EXPECT_TRUE(sim.ctl("dump " + path));
        return test::readFile(path);
    }
    // Byte 10 of the device info is the active profile counted from 0: the third profile button
    // gives 2.
    int keyboardProfile() {
        device::DeviceInfo info;
        EXPECT_EQ(device::readDeviceInfo(info), device::ResultCode::Success);
        return info.bytes[10];
    }
    // A profile file of the working model with key A of each profile disabled.
    std::string goodImportFile() {
        {
            // The edit goes into the model, is written out by the export and is then dropped by
            // reloading the working file, so the model and keyboard keep the old keys while the
            // file holds key 0x1E disabled in profiles 0 to 2.
            auto m = w.session().image().model();
            for (int p = 0; p < 3; ++p)
                m->assignments->record(p, 0x1E).assign(model::AssignmentType::Disabled, 0);
        }
        const std::string path = env.dir() / "three.fwc";
        EXPECT_TRUE(w.session().exportFile(path));
        EXPECT_TRUE(w.session().loadWorkingFile());  // the edit stays in the file only
        return path;
    }

    // What goodImportFile holds is in the model and on the keyboard: A disabled in
    // every profile.
    void expectTheImportedKeys() {
        // Both the model's record and each profile's matrix read back from the keyboard must match
        // the working image.
        for (int p = 0; p < 3; ++p) {
            model::KeyMatrixBlock back;
            ASSERT_EQ(device::readKeyMatrix(back.data(), p), device::ResultCode::Success);
            EXPECT_EQ(w.session().image().model()->assignments->record(p, 0x1E).kind(),
                      model::AssignmentType::Disabled);
            EXPECT_EQ(back, test::workingMatrix(w.session().image(), p));
        }
    }

    test::SimProcess sim;
    MainWindow w;
};

TEST_F(ProfileBarTest,
       a_report_rate_button_sends_one_byte_at_light_profile_times_42_plus_15_in_a_batch) {
    arrive();
    button("FUNC_PROFILE2")->click();  // the lighting shown: profile 1
    ASSERT_EQ(w.lightModel().profile(), 1);
    // The count is taken before the click, so framesSince sees only this click's frames.
    const size_t before = sim.requests().size();
    // Here report-rate button 3 writes the value 2.
    button("FUNC_REPORT3")->click();
    const std::vector<Frame> f = framesSince(before);
    // Profile 2's light block read for the snapshot, the batch, the block read back.
    ASSERT_EQ(commandsOf(f), (std::vector<int>{device::CmdReadLightArea, device::CmdBeginBatch,
                                               device::CmdWriteLightArea, device::CmdEndBatch,
                                               device::CmdReadLightArea}));
    // The light profile is 1, so the block starts at 1 x 42 = 42 and the report-rate byte at 42 +
    // 15 = 57.
    EXPECT_EQ(f[0].offset, 1 * 42);
    EXPECT_EQ(f[2].offset, 1 * 42 + 15);
    EXPECT_EQ(f[2].data, std::vector<uint8_t>{2});
    // The clicked rate button is checked; REPORT1 stands for the others, which are not.
    EXPECT_TRUE(button("FUNC_REPORT3")->isChecked());
    EXPECT_FALSE(button("FUNC_REPORT1")->isChecked());
}

TEST_F(ProfileBarTest, the_active_profile_button_writes_nothing_but_turns_light_view_off) {
    arrive();
    // Clicking the profile already active sends no profile write, turns the light view off and
    // shows no prompt.
    ASSERT_EQ(w.session().activeProfile(), 0);
    ASSERT_TRUE(w.lightModel().setLightView(true));
    const size_t before = sim.requests().size();
    button("FUNC_PROFILE1")->click();
    EXPECT_TRUE(profileWritesOf(framesSince(before)).empty());
    EXPECT_FALSE(w.lightModel().lightView());
    EXPECT_TRUE(button("FUNC_PROFILE1")->isChecked());
    EXPECT_TRUE(prompts.texts().empty());
}

TEST_F(ProfileBarTest, another_profile_button_sends_the_set_profile_command) {
    arrive();
    const size_t before = sim.requests().size();
    button("FUNC_PROFILE3")->click();
    // profileWritesOf drops the key-colour writes that reloading the lighting sends, leaving one
    // device-info write.
    const std::vector<Frame> writes = profileWritesOf(framesSince(before));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].command, device::CmdWriteDeviceInfo);
    // Byte 10 carries the zero-based profile, 2 for the third button; keyboardProfile confirms it
    // on the keyboard's side.
    EXPECT_EQ(writes[0].data[10], 2);
    EXPECT_EQ(keyboardProfile(), 2);
    EXPECT_FALSE(button("FUNC_PROFILE1")->isChecked());
    EXPECT_TRUE(button("FUNC_PROFILE3")->isChecked());
    EXPECT_TRUE(button("FUNC_PROFILE3")->assignedMark()) << "shown with the checked picture";
    EXPECT_FALSE(button("FUNC_PROFILE1")->assignedMark());
    EXPECT_EQ(w.lightModel().profile(), 2);
    EXPECT_EQ(w.profileBar().profileMenu().checked, 4);
    // The name button shows the new profile's name.
    EXPECT_EQ(button("FUNC_PROFILES")->text(), QStringLiteral("Profile 3"));
}

TEST_F(ProfileBarTest, a_switch_is_refused_while_an_editor_is_open) {
    arrive();
    // An editor registered with the window and shown blocks a profile switch: nothing is written,
    // one prompt is shown, and profile 0 stays checked and active.
    QDialog editor(&w);
    w.registerEditor(&editor);
    editor.show();
    const size_t before = sim.requests().size();
    button("FUNC_PROFILE2")->click();
    EXPECT_TRUE(profileWritesOf(framesSince(before)).empty());
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{base::LangText("PROFILE_SEELCT_PROMPT2")});
    EXPECT_TRUE(button("FUNC_PROFILE1")->isChecked());
    EXPECT_FALSE(button("FUNC_PROFILE2")->isChecked());
    EXPECT_EQ(keyboardProfile(), 0);
}

TEST_F(ProfileBarTest,
       the_profile_name_button_shows_the_default_name_while_the_profile_is_unknown) {
    // initialise without arrive leaves the profile unknown.
    w.initialise();  // no keyboard
    const QString name = QString::fromStdString(base::LangText("DEFAULT_PROFILE_NAME"));
    EXPECT_EQ(button("FUNC_PROFILES")->text(), name);
    EXPECT_EQ(button("FUNC_PROFILES")->buttonTooltip(),
              QString::fromStdString(base::LangText("PROFILE_TIP")) + name);
    arrive();
    EXPECT_EQ(button("FUNC_PROFILES")->text(), QStringLiteral("Profile 1"));
}

TEST_F(ProfileBarTest, restore_default_with_light_view_off_resets_and_writes_only_the_keys) {
    arrive();
    // This unapplied edit is what restore default must throw away; afterwards every record of
    // profile 0 has type 0 and the window is not modified.
    w.session().image().model()->assignments->record(0, 0x1E).assign(
        model::AssignmentType::Disabled, 0);
    const size_t before = sim.requests().size();
    button("FUNC_DEFAULT")->click();
    waitIdle();
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{base::LangText("MAIN_PROMPT_DEFAULT")});
    const std::vector<Frame> f = framesSince(before);
    // The first batch holds one macro frame and one matrix of seven frames.
    EXPECT_EQ(commandsOf(batchOf(f)), batch(1, 1));
    // Matrices are 378 bytes each, profile p starting at p x 378, so offsets below 378 mean that
    // only the first profile's matrix was written.
    for (const Frame &m : f)
        if (m.command == device::CmdWriteKeyMatrix) {
            EXPECT_LT(m.offset, 378);  // profile 1's matrix
        }
    EXPECT_FALSE(w.modified());
    for (const model::KeyAssignment &r : w.session().image().model()->assignments->block(0))
        EXPECT_EQ(r.type, 0u);
}

TEST_F(ProfileBarTest, restore_default_with_light_view_on_also_writes_the_35_light_bytes) {
    arrive();
    button("FUNC_PROFILE2")->click();
    ASSERT_TRUE(w.lightModel().setLightView(true));
    const size_t before = sim.requests().size();
    button("FUNC_DEFAULT")->click();
    waitIdle();
    const std::vector<Frame> f = framesSince(before);
    // The expected block is 35 bytes, zero after the eight values set here.
    std::vector<uint8_t> light(35, 0);
    for (int i = 0; i < 8; ++i)
        light[static_cast<size_t>(i)] =
            std::array<uint8_t, 8>{1, 4, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF}[i];
    // The 35 bytes at the shown profile x 42, before Apply's batch with profile 2's matrix.
    int lightAt = -1, firstMatrixAt = -1;
    for (size_t i = 0; i < f.size(); ++i) {
        // Only a 35-byte light write is taken as the restored block; shorter light writes are not
        // counted.
        if (f[i].command == device::CmdWriteLightArea && f[i].length == 35) {
            EXPECT_EQ(lightAt, -1) << "one restored light block";
            lightAt = static_cast<int>(i);
            // PROFILE2 was clicked, so the shown profile is 1 and the block sits at 1 x 42 = 42.
            EXPECT_EQ(f[i].offset, 42);
            EXPECT_EQ(f[i].data, light);
        }
        if (f[i].command == device::CmdWriteKeyMatrix && firstMatrixAt < 0)
            firstMatrixAt = static_cast<int>(i);
    }
    ASSERT_GE(lightAt, 0);
    EXPECT_LT(lightAt, firstMatrixAt);
    // The first matrix frame is preceded by the begin marker and the macro frame, so the batch
    // starts two frames earlier; tail[2] is that first matrix frame, at 1 x 378 = 378 for the
    // second profile's matrix.
    const std::vector<Frame> tail = batchOf({f.begin() + firstMatrixAt - 2, f.end()});
    EXPECT_EQ(commandsOf(tail), batch(1, 1));
    EXPECT_EQ(tail[2].offset, 378);
    EXPECT_FALSE(w.modified());
}

TEST_F(ProfileBarTest, import_writes_one_macro_image_and_three_matrices) {
    arrive();
    const std::string path = goodImportFile();
    // The chooser returns the file for opening and an empty path for saving, so no dialog opens.
    w.profileBar().setFileChooser([&](bool save) { return save ? std::string() : path; });
    const size_t before = sim.requests().size();
    w.command(ui::MainId::MenuImport);
    // The import returns before the keyboard is written; the window stays busy until waitIdle sees
    // it finish.
    EXPECT_TRUE(w.keyboardBusy());
    waitIdle();
    const std::vector<Frame> f = writesOf(framesSince(before));
    std::vector<int> offsets;
    size_t macroFrames = 0;
    for (const Frame &m : f) {
        if (m.command == device::CmdWriteKeyMatrix) offsets.push_back(m.offset);
        macroFrames += m.command == device::CmdWriteMacroArea;
    }
    // One macro image frame and 21 matrix frames, seven for each of three profiles; the last
    // starts 336 bytes into the third matrix, at 2 x 378 + 336 = 1092, and the offsets only rise.
    EXPECT_EQ(macroFrames, 1u);
    ASSERT_EQ(offsets.size(), 21u);
    EXPECT_EQ(offsets.front(), 0);
    EXPECT_EQ(offsets.back(), 2 * 378 + 336);
    EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
    EXPECT_FALSE(w.modified());
    expectTheImportedKeys();
    EXPECT_TRUE(prompts.texts().empty());
}

TEST_F(ProfileBarTest, a_damaged_file_imported_from_the_window_is_one_message_and_changes_nothing) {
    arrive();
    std::vector<uint8_t> bytes = storage::encodeProfileFile(*w.session().image().model());
    bytes[31] ^= 0x5A;  // checksum
    const std::string badHeader = env.dir() / "bad.fwc", tooShort = env.dir() / "short.fwc";
    test::writeFile(badHeader, bytes);
    // 32831 is one byte short of the 32832 a profile file needs; this copy also has the flipped
    // byte, yet it is refused for its length, so the length is checked before the header.
    bytes.resize(32831);
    test::writeFile(tooShort, bytes);
    std::string chosen;
    w.profileBar().setFileChooser([&](bool) { return chosen; });
    const size_t before = sim.requests().size();

    // Each refusal is one prompt: this text, a space, the path, ": ", the reason and whatToDo.
    const std::string refused = base::LangText("MAIN_PROMPT_INPORT") + " ";
    const std::string whatToDo =
        ". Choose a profile file that Export or Dump wrote (.fwc or JSON).";
    struct Case {
        std::string path, reason;
    } cases[] = {
        {badHeader, "its header is not a profile file's"},
        {tooShort, "it is 32831 bytes, shorter than a profile file (32832 bytes)"},
    };
    for (const Case &c : cases) {
        prompts.clear();
        chosen = c.path;
        w.command(ui::MainId::MenuImport);
        waitIdle();
        EXPECT_EQ(prompts.texts(),
                  std::vector<std::string>{refused + c.path + ": " + c.reason + whatToDo});
    }
    // Neither file leads to a write, a modified window or a pending import.
    EXPECT_TRUE(writesOf(framesSince(before)).empty());
    EXPECT_FALSE(w.modified());
    EXPECT_FALSE(storage::ImportPending());
}

TEST_F(ProfileBarTest, the_window_imports_a_json_profile_as_the_command_line_does) {
    arrive();
    const std::vector<uint8_t> fwc = test::readFile(goodImportFile());
    std::string error;
    // The good .fwc file is converted to JSON, so both formats carry the same keys.
    const auto json = storage::profileFileToJson(fwc, error);
    ASSERT_TRUE(json) << error;
    const std::string path = env.dir() / "three.json";
    test::writeFile(path, std::vector<uint8_t>(json->begin(), json->end()));
    w.profileBar().setFileChooser([&](bool save) { return save ? std::string() : path; });
    w.command(ui::MainId::MenuImport);
    waitIdle();
    EXPECT_TRUE(prompts.texts().empty());
    EXPECT_FALSE(w.modified());
    expectTheImportedKeys();
    // The name button shows the file taken, by the name the user gave it.
    EXPECT_EQ(button("FUNC_PROFILES")->text(), QStringLiteral("three"));
}

// An export onto a path that is a directory fails with one prompt and leaves the directory in
// place; a good path receives the bytes encodeProfileFile makes from the model, with no prompt.
TEST_F(ProfileBarTest, an_export_that_cannot_be_written_is_said_and_a_good_one_is_not) {
    arrive();
    const std::string folder = env.dir() / "a-folder.fwc", good = env.dir() / "out.fwc";
    std::filesystem::create_directory(folder);
    std::string chosen;
    w.profileBar().setFileChooser([&](bool save) { return save ? chosen : std::string(); });

    chosen = folder;
    w.command(ui::MainId::MenuExport);
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{base::LangText("MAIN_PROMPT_EXPORT")});
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    prompts.clear();

    chosen = good;
    w.command(ui::MainId::MenuExport);
    EXPECT_TRUE(prompts.texts().empty());
    EXPECT_EQ(test::readFile(good), storage::encodeProfileFile(*w.session().image().model()));
}

TEST_F(ProfileBarTest,
       the_keyboard_unplugged_during_an_import_keeps_modified_and_a_later_apply_writes_all_three) {
    arrive();
    const std::string path = goodImportFile();
    w.profileBar().setFileChooser([&](bool) { return path; });
    // The keyboard goes after the sixth frame of the import, however fast the machine is.
    ASSERT_TRUE(sim.ctl("after 6 unplug"));
    // Cut off after six frames, the import leaves the window modified, Apply enabled and the
    // import pending.
    w.command(ui::MainId::MenuImport);
    waitIdle();
    EXPECT_TRUE(w.modified());
    EXPECT_TRUE(button("CONTROL2_APPLY")->isEnabled());
    EXPECT_TRUE(storage::ImportPending());

    // The keyboard is plugged back in and the command link connected again before Apply.
    ASSERT_TRUE(sim.ctl("plug"));
    ASSERT_TRUE(test::connectCommandLink(sim.dir()));
    const size_t second = sim.requests().size();
    button("CONTROL2_APPLY")->click();
    waitIdle();
    // Apply sends the whole import again: 1 macro frame plus 21 matrix frames.
    EXPECT_EQ(commandsOf(writesOf(framesSince(second))).size(), 1u + 21u);
    EXPECT_FALSE(w.modified());
    for (int p = 0; p < 3; ++p) {
        model::KeyMatrixBlock back;
        ASSERT_EQ(device::readKeyMatrix(back.data(), p), device::ResultCode::Success);
        EXPECT_EQ(back, test::workingMatrix(w.session().image(), p));
    }
}

TEST_F(ProfileBarTest, the_exit_closes_an_open_profile_manager_first) {
    arrive();
    bool ended = false;
    QObject::connect(&w, &MainWindow::exitRequested, [&] { ended = true; });
    bool wasOpen = false;
    // The single shot runs once command(Profiles) has entered the dialog's modal loop; it records
    // that the manager is visible and open once, then calls orderlyExit, which has to close the
    // dialog for command to return.
    QTimer::singleShot(0, &w, [&] {
        ui::ProfileManagerDialog *manager = w.profileBar().profileManager();
        wasOpen = manager && manager->isVisible() && manager->openCount() == 1;
        w.orderlyExit();
    });
    w.command(ui::MainId::Profiles);  // modal until the exit closes it
    EXPECT_TRUE(wasOpen);
    ASSERT_TRUE(w.profileBar().profileManager());
    // After the exit the manager object still exists but is closed, with openCount 0, and
    // exitRequested was emitted.
    EXPECT_EQ(w.profileBar().profileManager()->openCount(), 0);
    EXPECT_FALSE(w.profileBar().profileManager()->isVisible());
    EXPECT_TRUE(ended);
}

}  // namespace

// --- the button menu's way back ---

TEST_F(ProfileBarTest, the_menu_undoes_the_last_apply_and_the_list_goes_back_to_any_change) {
    arrive();
    // A dump before the edit and one after the Apply must differ, or the undo would prove nothing.
    const std::vector<uint8_t> before = keyboardMemory();
    w.session().image().model()->assignments->record(0, 0x1E).assign(
        model::AssignmentType::Disabled, 0);
    w.setModified(true);
    ASSERT_TRUE(w.applyChanges());
    waitIdle();
    const std::vector<uint8_t> applied = keyboardMemory();
    ASSERT_NE(applied, before);

    // MenuUndo takes back the last Apply: the memory matches the first dump byte for byte, and the
    // window shows the key as Default and unmodified.
    w.command(ui::MainId::MenuUndo);
    waitIdle();
    EXPECT_EQ(keyboardMemory(), before);
    EXPECT_EQ(w.session().image().model()->assignments->record(0, 0x1E).kind(),
              model::AssignmentType::Default)
        << "the window shows the keyboard again";
    EXPECT_FALSE(w.modified());

    // Newest first: the undo, then the Apply it took back.
    w.openHistory();
    // One row per change, newest first; column 2 names the change, and the Apply row's tooltip
    // names what it wrote.
    ui::HistoryDialog *list = w.historyDialog();
    ASSERT_TRUE(list && list->isVisible());
    ASSERT_EQ(list->list()->rowCount(), 2);
    EXPECT_EQ(list->list()->cellText(0, 2).toStdString(), "undo 1 (Apply)");
    EXPECT_EQ(list->list()->cellText(1, 2).toStdString(), "Apply");
    EXPECT_NE(list->list()->item(1, 2)->toolTip().toStdString().find("keys of profile 1, macros"),
              std::string::npos);
    // Going back to before the undo brings the Apply back.
    list->list()->selectOnly(0);
    // With row 0, the undo, selected, OK goes back to the state before that undo, which is the
    // applied memory.
    QTest::mouseClick(list->findChild<ui::PngButton *>(QStringLiteral("CONTROL_OK")),
                      Qt::LeftButton);
    waitIdle();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(keyboardMemory(), applied);
    EXPECT_EQ(w.session().image().model()->assignments->record(0, 0x1E).kind(),
              model::AssignmentType::Disabled);
    // What the window told: nothing went wrong.
    EXPECT_TRUE(prompts.texts().empty()) << prompts.texts().front();
}

// An Apply, then a second edit left unapplied; undoChange asks HISTORY_DROP_EDITS first, and the
// answer no leaves the edit, the modified flag and the keyboard memory as they were.
TEST_F(ProfileBarTest, going_back_with_unapplied_edits_asks_first_and_no_keeps_them) {
    arrive();
    w.session().image().model()->assignments->record(0, 0x1E).assign(
        model::AssignmentType::Disabled, 0);
    w.setModified(true);
    ASSERT_TRUE(w.applyChanges());
    waitIdle();
    w.session().image().model()->assignments->record(0, 0x30).assign(
        model::AssignmentType::Disabled, 0);
    w.setModified(true);
    const std::vector<uint8_t> applied = keyboardMemory();
    // This prompter answers no and records the question.
    test::RecordingPrompter no(false);
    EXPECT_FALSE(w.undoChange());
    EXPECT_EQ(no.texts(), std::vector<std::string>{base::LangText("HISTORY_DROP_EDITS")});
    EXPECT_TRUE(w.modified());
    EXPECT_EQ(keyboardMemory(), applied);
}

// The column 1 and 2 headers follow the language set by SetLanguageId; the list's place comes from
// the skin and is the same in both languages.
TEST_F(ProfileBarTest, the_list_is_titled_in_both_languages) {
    struct Case {
        uint32_t language;
        const char *time, *change;
    } cases[] = {{base::kLanguageEnglishUS, "Time", "Change"},
                 {base::kLanguagePortugueseBR, "Hora", "Alteração"}};
    for (const Case &c : cases) {
        base::SetLanguageId(c.language);
        ui::HistoryDialog list([](uint32_t) {});
        list.openWith({});
        EXPECT_EQ(list.list()->horizontalHeaderItem(1)->text().toStdString(), c.time);
        EXPECT_EQ(list.list()->horizontalHeaderItem(2)->text().toStdString(), c.change);
        EXPECT_EQ(list.list()->geometry(), QRect(20, 58, 480, 192)) << "where the skin puts it";
        list.reject();
    }
    // The language stays set after the loop, so it is put back to English for the tests that
    // follow.
    base::SetLanguageId(base::kLanguageEnglishUS);
}
