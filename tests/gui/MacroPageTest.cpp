// The macro page of the composite editor on the offscreen platform: recording from key
// events with their own time stamps, in-place editing of the action list, the macro
// list's naming and deletion, the commit on OK and its absence on Cancel, and the memory
// meter.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "KeyEditorDialogSupport.h"
#include "base/Language.h"
#include "model/Utf16.h"
#include "storage/Settings.h"
#include "ui/controls/ReportList.h"
#include "ui/editors/MacroMemoryMeter.h"
#include "ui/editors/MacroPage.h"

using namespace t44;
using namespace t44::test;
using model::AssignmentType;

namespace {

// Fixture for the key editor's macro page. Through column() the action list is checked one whole
// column at a time: column 0 holds the key's display name, column 1 an arrow for press (↓) or
// release (indented ↑), and column 2 the delay in milliseconds that follows the row's event.
class MacroPageTest : public KeyEditorDialogTest {
protected:
    // Opens the editor for A on the macro page with one new macro shown.
    void openWithNewMacro(int delayMode = 1) {
        // The record-delay mode is stored before the editor opens, so the page's check box starts
        // from it. Mode 1 records the measured pauses; mode 0 gives every pause 50 ms, as the
        // first test shows.
        storage::WriteRecordDelayMode(delayMode);
        ASSERT_TRUE(openFor(kKeyA));
        clickButton("CONTROL_MACRO");
        clickButton("FUNC_MACRO_ADD");
        // Index 0 holds only because the image starts with no macros, so the added macro is the
        // first and only item.
        ASSERT_EQ(page().edit().current(), 0);
    }
    ui::MacroPage &page() { return dlg->macroPage(); }
    ui::ReportList &list() { return page().actionList(); }
    // Reads every row of one column from top to bottom, so a single comparison checks both the
    // order and the texts.
    std::vector<std::string> column(int c) {
        std::vector<std::string> out;
        for (int r = 0; r < list().rowCount(); ++r)
            out.push_back(list().cellText(r, c).toStdString());
        return out;
    }
    using Cells = std::vector<std::string>;
    // Expected key texts go through the same display-name lookup as the list, so no expectation
    // depends on a language's wording.
    static std::string name(model::KeyCode k) { return model::KeyDisplayName(k); }
};

}  // namespace

// Each row's delay is the pause from its event to the next event, and the last row has none. In
// mode 1 the events below give 1130 - 1000 = 130 on A's press, 1400 - 1130 = 270 on A's release,
// 1475 - 1400 = 75 on B's press and 0 on B's release. Mode 0 puts 50 on every row but the last.
TEST_F(MacroPageTest, four_events_record_the_measured_pauses_or_fifty_each) {
    struct Case {
        int mode;
        Cells delays;
        // Measured pauses are kept in the keyboard's 10 ms steps, rounded: 75 ms plays as 80.
    } cases[] = {{1, {"130", "270", "80", "0"}}, {0, {"50", "50", "50", "0"}}};
    for (const Case &c : cases) {
        openWithNewMacro(c.mode);
        EXPECT_EQ(child<QCheckBox>("FUNC_MACRO_RECORD_DELAY")->isChecked(), c.mode == 1);
        // The second argument is the event time. The 100 ms from the start at 900 to the first
        // press at 1000 lands on no row, and neither do the 25 ms from B's release to the stop at
        // 1500.
        clickButton("FUNC_MACRO_RECORD", 900);
        ASSERT_TRUE(page().recording());
        EXPECT_TRUE(dlg->capturing());
        EXPECT_FALSE(child<QWidget>("FUNC_MACRO_ADD")->isEnabled());
        press(KEY_A, 1000);
        release(KEY_A, 1130);
        press(KEY_B, 1400);
        release(KEY_B, 1475);
        clickButton("FUNC_MACRO_RECORD", 1500);
        EXPECT_FALSE(page().recording());
        EXPECT_EQ(column(2), c.delays) << "mode " << c.mode;
        EXPECT_EQ(column(0), (Cells{name(0x01E), name(0x01E), name(0x030), name(0x030)}));
        EXPECT_EQ(column(1), (Cells{"↓", "  ↑", "↓", "  ↑"}));
        // Recorded key cells are painted in the palette's disabled text colour.
        EXPECT_EQ(list().cellTextColor(0, 0),
                  list().palette().color(QPalette::Disabled, QPalette::Text));
        // probe counts the key events that reach the dialog's controls; the capture must keep all
        // four from them.
        EXPECT_EQ(probe->keys, 0) << "recorded keys do not reach the controls";
        // Cancel closes the dialog, so the next case opens a fresh one that starts from its own
        // stored mode.
        clickButton("CONTROL_CANCEL");
    }
}

// Auto-repeats of a held key add no rows, so C's single press row gets 950 - 100 = 850. The volume
// key's press and release are not recorded. Print Screen arrives only as a release at 1200, and a
// press is made up for it at 1198. C's release therefore gets 1198 - 950 = 248, shown as 250,
// Print Screen's release gets 1300 - 1200 = 100, and Super's press gets 50.
TEST_F(MacroPageTest, held_key_print_screen_super_and_volume_while_recording) {
    openWithNewMacro(1);
    clickButton("FUNC_MACRO_RECORD", 0);
    press(KEY_C, 100);
    for (uint32_t t = 600; t < 900; t += 30) press(KEY_C, t, true);
    release(KEY_C, 950);
    press(KEY_VOLUMEUP, 1000);
    release(KEY_VOLUMEUP, 1010);
    release(KEY_SYSRQ, 1200);
    press(KEY_LEFTMETA, 1300);
    release(KEY_LEFTMETA, 1350);
    EXPECT_EQ(column(0), (Cells{name(0x02E), name(0x02E), name(0x137), name(0x137), name(0x15B),
                                name(0x15B)}));
    EXPECT_EQ(column(1), (Cells{"↓", "  ↑", "↓", "  ↑", "↓", "  ↑"}));
    // The 2 ms between Print Screen's made-up press and its release round to 0.
    EXPECT_EQ(column(2), (Cells{"850", "250", "0", "100", "50", "0"}));
    EXPECT_EQ(probe->keys, 2) << "the volume key went on to the system";
}

// Only presses are sent, at 0, 110, 240, 390 and 560 ms, so the pauses grow by 20 each time: 110,
// 130, 150, 170, and 0 for the last.
TEST_F(MacroPageTest, recording_with_row_three_selected_inserts_after_it) {
    openWithNewMacro(1);
    clickButton("FUNC_MACRO_RECORD", 0);
    for (uint32_t i = 0; i < 5; ++i) {
        press(KEY_1 + static_cast<uint16_t>(i), 100 * i + 10 * i * i);
    }
    clickButton("FUNC_MACRO_RECORD", 1000);
    ASSERT_EQ(column(2), (Cells{"110", "130", "150", "170", "0"}));
    list().selectOnly(2);
    // Recording again with row 2 selected inserts A's press and release after that row. Row 2
    // takes the 250 ms from the start at 2000 to the press at 2250, and the press keeps 50 ms to
    // its release. The release inherits row 2's old 150, so the pause before the old row 3 stays
    // the same. The selection moves to the last inserted row.
    clickButton("FUNC_MACRO_RECORD", 2000);
    press(KEY_A, 2250);
    release(KEY_A, 2300);
    clickButton("FUNC_MACRO_RECORD", 2400);
    EXPECT_EQ(column(2), (Cells{"110", "130", "250", "50", "150", "170", "0"}));
    EXPECT_EQ(list().cellText(3, 0).toStdString(), name(0x01E));
    EXPECT_EQ(list().selectedRow(), 4);
}

// Each of these ends a recording in progress: switching to another page, the apply-skin key,
// opening a delay cell for editing, and OK. F1 during a recording shows no help.
TEST_F(MacroPageTest, recording_stops_on_page_change_apply_and_a_delay_edit) {
    openWithNewMacro(1);
    clickButton("FUNC_MACRO_RECORD", 0);
    press(KEY_A, 10);
    clickButton("CONTROL_MEDIA");
    EXPECT_FALSE(page().recording());
    EXPECT_FALSE(dlg->capturing());
    clickButton("CONTROL_MACRO");
    clickButton("FUNC_MACRO_RECORD", 0);
    clickButton(ui::kApplySkinKey);
    EXPECT_FALSE(page().recording());
    clickButton("FUNC_MACRO_RECORD", 0);
    list().selectOnly(0);
    // Opening a cell editor stops the recording; endEdit(false) then leaves without changing the
    // cell.
    ASSERT_TRUE(list().beginEdit(0, 2));
    EXPECT_FALSE(page().recording());
    list().endEdit(false);
    clickButton("FUNC_MACRO_RECORD", 0);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &f1);
    EXPECT_EQ(host.helpShown, 0) << "no help while recording";
    clickButton("CONTROL_OK");
    EXPECT_FALSE(page().recording());
    EXPECT_FALSE(dlg->capturing());
}

// A typed delay above 40000 becomes 40000, with one message naming the limit. 1234 is stored in 10
// ms steps as 1230, with no message. An empty field keeps the previous 1230. The last check reads
// the edit model itself, not only the cell text.
TEST_F(MacroPageTest, typed_delays_are_capped_with_a_message_and_rounded) {
    openWithNewMacro(1);
    // A short recording supplies row 0 to edit.
    clickButton("FUNC_MACRO_RECORD", 0);
    press(KEY_A, 10);
    release(KEY_A, 20);
    clickButton("FUNC_MACRO_RECORD", 0);
    struct Case {
        const char *typed;
        const char *shown;
        bool message;
    } cases[] = {{"45678", "40000", true}, {"1234", "1230", false}, {"", "1230", false}};
    for (const Case &c : cases) {
        prompter.clear();
        ASSERT_TRUE(list().beginEdit(0, 2));
        auto *field = qobject_cast<QLineEdit *>(list().cellEditor());
        ASSERT_NE(field, nullptr);
        field->setText(c.typed);
        list().endEdit(true);
        EXPECT_EQ(list().cellText(0, 2).toStdString(), c.shown) << c.typed;
        const std::vector<std::string> told = prompter.texts();
        EXPECT_EQ(told.size(), c.message ? 1u : 0u) << c.typed;
        if (c.message && !told.empty()) {
            EXPECT_EQ(told[0], base::LangFormatInt("MACRO_ACTION_ERR_DELAY_MAX", 40000));
        }
    }
    EXPECT_EQ(page().edit().rows().at(0).delay, 1230u);
}

TEST_F(MacroPageTest, key_and_action_cells_change_the_action_and_moves_keep_delays) {
    openWithNewMacro(1);
    clickButton("FUNC_MACRO_RECORD", 0);
    press(KEY_A, 0);
    release(KEY_A, 40);
    press(KEY_B, 100);
    clickButton("FUNC_MACRO_RECORD", 0);
    // Events at 0, 40 and 100 ms give the rows A↓ 40, A↑ 60 and B↓ 0.
    ASSERT_EQ(column(2), (Cells{"40", "60", "0"}));

    // Row 1 is A's release. The key list holds 111 entries, 20 visible at once, with A first and C
    // at index 2, code 0x02E. Hiding the popup ends the edit, which the wait confirms.
    ASSERT_TRUE(list().beginEdit(1, 0));
    auto *keys = qobject_cast<QComboBox *>(list().cellEditor());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->count(), 111);
    EXPECT_EQ(keys->maxVisibleItems(), 20);
    EXPECT_EQ(keys->currentIndex(), 0) << "A is the first entry";
    keys->setCurrentIndex(2);  // C
    keys->hidePopup();
    ASSERT_TRUE(qtWaitFor([&] { return !list().editing(); }));
    EXPECT_EQ(page().edit().rows().at(1).key, 0x02E);
    EXPECT_EQ(list().cellText(1, 0).toStdString(), model::KeyListName(2));

    // The arrow list has press at index 0 and release at index 1. Switching row 1 to press leaves
    // its delay unchanged, as the next comparison of delays shows.
    ASSERT_TRUE(list().beginEdit(1, 1));
    auto *arrows = qobject_cast<QComboBox *>(list().cellEditor());
    EXPECT_EQ(arrows->currentIndex(), 1);
    arrows->setCurrentIndex(0);
    arrows->hidePopup();
    ASSERT_TRUE(qtWaitFor([&] { return !list().editing(); }));
    EXPECT_EQ(page().edit().rows().at(1).state, model::kPress);
    EXPECT_EQ(list().cellText(1, 1).toStdString(), "↓");

    // Moves carry each row's delay with them. Row 0's 40 goes to the bottom and the selection
    // follows it, then it goes back to the top, and then one step down gives 60, 40, 0 with A's
    // press as row 1.
    list().selectOnly(0);
    clickButton("FUNC_MACRO_DOWN_BOTTOM");
    EXPECT_EQ(column(2), (Cells{"60", "0", "40"}));
    EXPECT_EQ(list().selectedRow(), 2);
    clickButton("FUNC_MACRO_UP_TOP");
    EXPECT_EQ(column(2), (Cells{"40", "60", "0"}));
    clickButton("FUNC_MACRO_DOWN");
    EXPECT_EQ(column(2), (Cells{"60", "40", "0"}));
    EXPECT_EQ(column(0)[1], name(0x01E));
    // The selection is on row 1 after the move, so delete removes the 40 row. Clear asks the
    // confirmation checked below before it empties the list.
    clickButton("FUNC_MACRO_DELETE2");
    EXPECT_EQ(column(2), (Cells{"60", "0"}));
    clickButton("FUNC_MACRO_CLEAR");
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_EQ(prompter.texts().back(), base::LangText("MACRO_ACTION_CLEAR_CONFIRM"));
}

// The existing name is the prefix followed by 10. The prefix followed by 1 is how that name
// begins, so the new macro skips 1 and takes 2. Its id is 2, next to the existing id 1, and it
// becomes the shown item.
TEST_F(MacroPageTest, add_skips_a_number_an_existing_name_begins_with) {
    const std::u16string prefix = model::utf8ToUtf16(base::LangText("MACRO_NEW_PREFIX"));
    addMacros({{prefix + u"10", 1}});
    ASSERT_TRUE(openFor(kKeyA));
    clickButton("CONTROL_MACRO");
    clickButton("FUNC_MACRO_ADD");
    auto *macros = child<QComboBox>("FUNC_MACRO_LIST");
    ASSERT_EQ(macros->count(), 2);
    EXPECT_EQ(macros->itemText(1).toStdU16String(), prefix + u"2");
    EXPECT_EQ(macros->currentIndex(), 1);
    EXPECT_EQ(page().edit().items()[1].id, 2);
}

// Key 0x30 plays macro 1 in the profile, so deleting macro 1 asks with the of-keys confirmation.
// The list loses the item at once, but the model keeps both the macro and the key's assignment
// until OK. OK then resets the key to Default, clears its mark in the host and leaves one macro.
TEST_F(MacroPageTest, deleting_a_macro_a_key_plays_asks_and_ok_resets_the_key) {
    addMacros({{u"one", 1}, {u"two", 2}});
    image.model()->assignments->record(kProfile, 0x30).assign(AssignmentType::Macro, 1, 1);
    ASSERT_TRUE(openFor(kKeyA));
    clickButton("CONTROL_MACRO");
    ASSERT_EQ(page().edit().current(), 0) << "opened elsewhere: the first macro is shown";
    clickButton("FUNC_MACRO_DELETE");
    ASSERT_EQ(prompter.texts().size(), 1u);
    EXPECT_EQ(prompter.texts()[0], base::LangText("MACRO_DELETE_CONFIRM_OF_KEYS"));
    EXPECT_EQ(child<QComboBox>("FUNC_MACRO_LIST")->count(), 1);
    EXPECT_EQ(record(0x30).kind(), AssignmentType::Macro) << "nothing reaches the model before OK";
    clickButton("CONTROL_OK");
    EXPECT_EQ(record(0x30).kind(), AssignmentType::Default);
    EXPECT_FALSE(host.assigned[0x30]);
    EXPECT_EQ(image.model()->macros.size(), 1u);
}

// The new macro reuses the deleted macro's id 1. OK still resets key 0x30, which played the
// deleted macro, while A, the key the editor was opened for, plays the new macro under the same
// id.
TEST_F(MacroPageTest, a_new_macro_under_a_deleted_ones_id_resets_its_keys_on_ok) {
    addMacros({{u"one", 1}});
    image.model()->assignments->record(0, 0x30).assign(AssignmentType::Macro, 1, 1);
    ASSERT_TRUE(openFor(kKeyA));
    clickButton("CONTROL_MACRO");
    clickButton("FUNC_MACRO_DELETE");
    clickButton("FUNC_MACRO_ADD");
    ASSERT_EQ(page().edit().items()[0].id, 1);
    clickButton("CONTROL_OK");
    EXPECT_EQ(image.model()->assignments->record(0, 0x30).kind(), AssignmentType::Default);
    EXPECT_EQ(record(kIndexA).kind(), AssignmentType::Macro) << "A plays the new macro";
    EXPECT_EQ(record(kIndexA).code, 1u);
}

// The memcmp covers only the first record's bytes, which here is every record, since there is one
// macro.
TEST_F(MacroPageTest, cancel_after_recording_leaves_the_working_macros_unchanged) {
    addMacros({{u"one", 1}});
    const model::MacroList before = image.model()->macros;
    ASSERT_TRUE(openFor(kKeyA));
    clickButton("CONTROL_MACRO");
    clickButton("FUNC_MACRO_RECORD", 0);
    press(KEY_A, 10);
    release(KEY_A, 20);
    clickButton("CONTROL_CANCEL");
    auto m = image.model();
    ASSERT_EQ(m->macros.size(), before.size());
    EXPECT_EQ(0, std::memcmp(m->macros.data(), before.data(), sizeof(model::MacroRecord)));
    EXPECT_EQ(record(kIndexA).kind(), AssignmentType::Default);
}

// Capacity is 39. The new macro's minimal 22 bytes plus 14 for the name make 36, so it fits with
// names. One recorded press adds 4 bytes: minimal 26, full 40, too much with names but not in the
// minimal form. The loop adds a release, a press, a release and a press at 20, 40, 60 and 80 ms,
// giving 22 + 5 × 4 = 42, which exceeds 39 even without names. Deleting one row brings the minimal
// size back to 38. OK ends the recording and commits, and sizes computed from the committed list
// must equal the meter's last figures.
TEST_F(MacroPageTest, the_meter_follows_every_edit_and_agrees_with_the_list_ok_commits) {
    image.setMacroCapacity(39);
    openWithNewMacro(1);
    ui::MacroMemoryMeter &meter = page().meter();
    EXPECT_TRUE(meter.isVisible());
    // One macro without actions: 16 + 2 + 4 = 22 bytes, the name (7 characters) 14 more.
    EXPECT_EQ(meter.figures().sizes.minimal, 22u);
    EXPECT_EQ(meter.figures().fit, model::MacroImageFit::WithNames);
    clickButton("FUNC_MACRO_RECORD", 0);
    press(KEY_A, 10);
    EXPECT_EQ(meter.figures().sizes.minimal, 26u);
    EXPECT_EQ(meter.figures().fit, model::MacroImageFit::WithoutNames);
    EXPECT_EQ(meter.toolTip().toStdString(), base::LangText("EXTRA_PROFILE_SPACE_TIGHT"));
    for (uint32_t t = 20; t < 100; t += 20) (t / 20) % 2 ? release(KEY_A, t) : press(KEY_A, t);
    EXPECT_EQ(meter.figures().fit, model::MacroImageFit::TooLong);
    EXPECT_NE(meter.text().toStdString().find(base::LangText("MACRO_MEMORY_TOO_LONG")),
              std::string::npos);
    clickButton("FUNC_MACRO_DELETE2");
    clickButton("CONTROL_OK");
    const model::MacroAreaSizes committed = model::macroAreaSizes(image.model()->macros);
    EXPECT_EQ(committed.minimal, meter.figures().sizes.minimal);
    EXPECT_EQ(committed.full, meter.figures().sizes.full);
}

TEST_F(MacroPageTest, the_record_delay_box_is_stored_at_once) {
    openWithNewMacro(0);
    auto *box = child<QCheckBox>("FUNC_MACRO_RECORD_DELAY");
    EXPECT_FALSE(box->isChecked());
    // The click alone writes the mode to the settings, before any OK.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(storage::ReadRecordDelayMode(), 1);
    clickButton("FUNC_MACRO_RECORD", 100);
    press(KEY_A, 1000);
    press(KEY_B, 1234);
    // The measured 234 ms, in the keyboard's 10 ms steps.
    EXPECT_EQ(list().cellText(0, 2).toStdString(), "230")
        << "the box counts from the next recording on";
    clickButton("CONTROL_CANCEL");
    EXPECT_EQ(storage::ReadRecordDelayMode(), 1) << "Cancel does not undo a setting";
}

// A macro kept from an older recording shows the pauses the keyboard plays; typing over
// the shown macro's name says that it renames it, and says nothing once the name is back.
TEST_F(MacroPageTest, held_delays_and_the_rename_note_follow_the_shown_macro) {
    // Macro 1's actions are stored directly with delays 77 and 41000. The list must show 70 and
    // 40950 for them, and the note mentions the 10 ms rounding.
    addMacros({{u"build", 1}});
    {
        // The model handle is held only inside this block, and the block ends before the editor
        // opens.
        auto m = image.model();
        m->macros[0].actionCount = 2;
        m->macros[0].actions[0] = {77, 0x1E, model::kPress};
        m->macros[0].actions[1] = {41000, 0x1E, model::kRelease};
    }
    // A already plays macro 1, so the editor shows that macro's actions without a click on the
    // page button.
    image.model()->assignments->record(kProfile, kIndexA).assign(AssignmentType::Macro, 1, 1);
    ASSERT_TRUE(openFor(kKeyA));
    EXPECT_EQ(column(2), (Cells{"70", "40950"}));
    const QString note = page().note().text();
    EXPECT_TRUE(note.contains(QStringLiteral("rounded to 10 ms"))) << note.toStdString();
    EXPECT_FALSE(note.contains(QStringLiteral("renames"))) << note.toStdString();

    // The macro list is editable. Replacing its text with another name brings a note that typing
    // renames the shown macro and mentions the + button; typing the old name back removes that
    // part of the note.
    QLineEdit *field = page().macroList().lineEdit();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("typed"));
    EXPECT_TRUE(page().note().text().contains(QStringLiteral("Typing renames \"build\"")))
        << page().note().text().toStdString();
    EXPECT_TRUE(page().note().text().contains(QStringLiteral("press +")));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("build"));
    EXPECT_FALSE(page().note().text().contains(QStringLiteral("renames")));
}
