// The composite key editor on the offscreen platform with the default skin: key events
// carrying real scan codes (evdev + 8) and time stamps go through the dialog's own
// capture; pages, placement, Apply, OK and Cancel work on a working model of their own.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <fstream>

#include "KeyEditorDialogSupport.h"
#include "SkinTestSupport.h"

using namespace t44;
using namespace t44::test;
using model::AssignmentType;
using model::KeyCode;

// Each case is a full press and release of one key, so every press starts fresh rather than
// counting as a repeat of a key still held. The key field must then read the display name of the
// captured code. Enter, Esc and F1 are among the cases, so they must be taken as keys like any
// other.
TEST_F(KeyEditorDialogTest, scan_codes_give_the_keys_the_editor_takes) {
    struct Case {
        uint16_t evdev;
        KeyCode code;
    } cases[] = {
        {KEY_B, 0x030},       {KEY_PAUSE, 0x045},    {KEY_SYSRQ, 0x137},     {KEY_RIGHTCTRL, 0x11D},
        {KEY_NUMLOCK, 0x145}, {KEY_LEFTMETA, 0x15B}, {KEY_RIGHTMETA, 0x15C}, {KEY_COMPOSE, 0x15D},
        {KEY_KPENTER, 0x11C}, {KEY_RIGHTALT, 0x138}, {KEY_F1, 0x03B},        {KEY_ENTER, 0x01C},
        {KEY_ESC, 0x001},
    };
    // openFor resets the probe's count, so any key event that gets past the capture shows up as a
    // non-zero probe count.
    ASSERT_TRUE(openFor(kKeyA));
    for (const Case &c : cases) {
        press(c.evdev, 100);
        release(c.evdev, 150);
        EXPECT_EQ(dlg->state().capturedKey, c.code) << c.evdev;
        EXPECT_EQ(keyField()->text().toStdString(), model::KeyDisplayName(c.code)) << c.evdev;
        EXPECT_EQ(probe->keys, 0) << "a taken key never reaches the control";
    }
    // These two checks hold only if Enter, Esc and F1 were captured: none of them closed the
    // editor or opened help.
    EXPECT_TRUE(dlg->isVisible()) << "Enter and Esc did not close the editor";
    EXPECT_EQ(host.helpShown, 0) << "F1 was taken as a key";
}

// B is pressed at 10 and never released until 900, so every press in between belongs to the same
// hold.
TEST_F(KeyEditorDialogTest, a_held_key_is_taken_once) {
    ASSERT_TRUE(openFor(kKeyA));
    press(KEY_B, 10);
    EXPECT_EQ(dlg->state().capturedKey, 0x030);
    // Clearing drops the captured key but not the hold, so the presses that follow must still be
    // ignored.
    dlg->ClearKey();
    ASSERT_EQ(dlg->state().capturedKey, 0);
    // This gives ten presses marked as auto-repeat, at 500 through 770 in steps of 30.
    for (uint32_t t = 500; t < 800; t += 30) press(KEY_B, t, true);  // auto-repeat
    // This press has no auto-repeat flag, but B is still down since 10. Without a release it must
    // not count as a new press.
    press(KEY_B, 810);  // unmarked repeat
    EXPECT_EQ(dlg->state().capturedKey, 0);
    EXPECT_TRUE(keyField()->text().isEmpty());
    release(KEY_B, 900);
    // The release at 900 ends the hold, so this press is a new one and is captured.
    press(KEY_B, 1000);
    EXPECT_EQ(dlg->state().capturedKey, 0x030) << "pressed again, taken again";
}

// C is captured. Volume-up (press and release) and mute (press only) are not captured, so those
// three events pass on to the probe, and the captured key stays C.
TEST_F(KeyEditorDialogTest, media_keys_are_not_taken_and_reach_the_controls) {
    ASSERT_TRUE(openFor(kKeyA));
    press(KEY_C, 10);
    release(KEY_C, 20);
    press(KEY_VOLUMEUP, 30);
    release(KEY_VOLUMEUP, 40);
    press(KEY_MUTE, 50);
    EXPECT_EQ(dlg->state().capturedKey, 0x02E);
    EXPECT_EQ(probe->keys, 3) << "the three media events went on to the control";
}

// A release with no press before it is enough to capture the key. It also moves the page from None
// to SingleKey and marks the editor modified.
TEST_F(KeyEditorDialogTest, print_screen_is_taken_from_its_release_alone) {
    ASSERT_TRUE(openFor(kKeyA));
    release(KEY_SYSRQ, 10);
    EXPECT_EQ(dlg->state().capturedKey, 0x137);
    EXPECT_EQ(dlg->state().page, model::EditorPage::SingleKey);
    EXPECT_TRUE(dlg->modified());
}

// With the mouse choice on, a plain key is swallowed but not captured. The super keys are still
// captured, the left one on its press and the right one from a release alone.
TEST_F(KeyEditorDialogTest, super_keys_are_taken_even_with_the_mouse_choice) {
    ASSERT_TRUE(openFor(kKeyA));
    QTest::mouseClick(child<QCheckBox>("FUNC_KEY_RADIO_MOU"), Qt::LeftButton);
    ASSERT_FALSE(child<QCheckBox>("FUNC_KEY_RADIO_KB")->isChecked());
    press(KEY_B, 10);
    EXPECT_EQ(dlg->state().capturedKey, 0) << "a plain key needs the keyboard choice";
    EXPECT_EQ(probe->keys, 0) << "but it is swallowed all the same";
    press(KEY_LEFTMETA, 20);
    EXPECT_EQ(dlg->state().capturedKey, 0x15B);
    release(KEY_RIGHTMETA, 30);
    EXPECT_EQ(dlg->state().capturedKey, 0x15C);
}

// A key whose record is default opens on page None with an empty field and the keyboard choice. OK
// closes the editor, writes a default record and calls setModified once.
TEST_F(KeyEditorDialogTest, a_default_key_opens_empty_and_ok_writes_default) {
    ASSERT_TRUE(openFor(kKeyA));
    EXPECT_EQ(dlg->state().page, model::EditorPage::None);
    EXPECT_TRUE(child<QWidget>("FUNC_KEY_INPUT")->isVisible());
    EXPECT_TRUE(keyField()->text().isEmpty());
    EXPECT_TRUE(child<QCheckBox>("FUNC_KEY_RADIO_KB")->isChecked());
    EXPECT_FALSE(child<QWidget>("FUNC_MACRO_LIST2")->isVisible());
    clickButton("CONTROL_OK");
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->openCount(), 0);
    EXPECT_EQ(record(kIndexA).kind(), AssignmentType::Default);
    EXPECT_EQ(host.modifiedCalls, 1) << "OK always applies";
}

// The editor is reopened for key A in every case. Capturing B writes a Key record. Capturing A,
// the key's own code, writes Default instead, and then the host is told the key has no assignment.
TEST_F(KeyEditorDialogTest, the_key_taken_becomes_the_record_and_itself_gives_default) {
    struct Case {
        uint16_t evdev;
        AssignmentType type;
        uint32_t code;
    } cases[] = {{KEY_B, AssignmentType::Key, 0x030}, {KEY_A, AssignmentType::Default, 0x01E}};
    for (const Case &c : cases) {
        ASSERT_TRUE(openFor(kKeyA));
        press(c.evdev, 10);
        clickButton("CONTROL_OK");
        EXPECT_EQ(record(kIndexA).kind(), c.type) << c.evdev;
        EXPECT_EQ(record(kIndexA).code, c.code) << c.evdev;
        EXPECT_EQ(host.assigned[kIndexA], c.type != AssignmentType::Default);
    }
}

TEST_F(KeyEditorDialogTest, mouse_and_roll_down_write_key_0x162) {
    ASSERT_TRUE(openFor(kKeyA));
    QTest::mouseClick(child<QCheckBox>("FUNC_KEY_RADIO_MOU"), Qt::LeftButton);
    auto *mouse = child<QComboBox>("FUNC_KEY_COMBO_MOU");
    EXPECT_TRUE(mouse->isEnabled());
    EXPECT_FALSE(keyField()->isEnabled());
    // Entry 4 of the mouse list is the one this test expects to be written as Key 0x162.
    mouse->setCurrentIndex(4);
    clickButton("CONTROL_OK");
    EXPECT_EQ(record(kIndexA).kind(), AssignmentType::Key);
    EXPECT_EQ(record(kIndexA).code, 0x162u);

    // The editor reads the stored Key 0x162 back as the mouse choice with entry 4, not as a
    // captured key.
    ASSERT_TRUE(openFor(kKeyA));  // and it opens again on the mouse choice
    EXPECT_TRUE(child<QCheckBox>("FUNC_KEY_RADIO_MOU")->isChecked());
    EXPECT_EQ(mouse->currentIndex(), 4);
    clickButton("CONTROL_CANCEL");
}

// The key ends 20 px from the screen's right edge, so the editor goes to its left. Its x is the
// key's left edge minus the editor's width, and its y is 160, the key's bottom (120 + 40).
TEST_F(KeyEditorDialogTest, a_key_near_the_right_edge_opens_the_editor_to_its_left) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    host.keyRect = QRect(screen.right() - 60, 120, 40, 40);
    ASSERT_TRUE(openFor(kKeyA));
    EXPECT_EQ(dlg->pos(), QPoint(host.keyRect.x() - dlg->width(), 160));
    clickButton("CONTROL_CANCEL");

    // With room on the right, the editor's corner sits at the key's bottom-right corner: 10 + 40 =
    // 50 on each axis.
    host.keyRect = QRect(10, 10, 40, 40);
    ASSERT_TRUE(openFor(kKeyA));
    EXPECT_EQ(dlg->pos(), QPoint(50, 50)) << "below and to the right where it fits";
}

TEST_F(KeyEditorDialogTest, with_no_room_on_any_side_the_editor_stays_whole_on_the_screen) {
    // A key in the middle of a screen barely larger than the editor: below-right would put
    // OK and Cancel off the bottom of the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    host.keyRect = QRect(screen.center(), QSize(40, 40));
    ASSERT_TRUE(openFor(kKeyA));
    // This checks the test's own precondition: there must be too little room to the right of the
    // key for the editor, or the placement rule being tested never comes into play.
    ASSERT_LT(screen.width() - host.keyRect.right(), dlg->width()) << "the screen is too large";
    EXPECT_TRUE(screen.contains(dlg->geometry()))
        << "editor at " << dlg->pos().x() << "," << dlg->pos().y();
    clickButton("CONTROL_CANCEL");
}

// The macro-only button opens the editor centred on the screen, on the Macro page, with the other
// pages and Clear disabled.
TEST_F(KeyEditorDialogTest, the_macro_button_opens_a_centred_macro_only_editor_for_g9) {
    addMacros({{u"one", 1}, {u"two", 2}});
    ASSERT_TRUE(dlg->OpenKeyEditorAsync(ui::kMacroOnlyButton));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(dlg->geometry().center().x(), screen.center().x()) << "centred";
    EXPECT_NEAR(dlg->geometry().center().y(), screen.center().y(), 1);
    EXPECT_TRUE(dlg->macroOnly());
    EXPECT_EQ(dlg->state().page, model::EditorPage::Macro);
    for (const char *key : {"CONTROL_KEY", "CONTROL_MEDIA", "CONTROL_FUNCTION", "CONTROL_CLEAR"})
        EXPECT_FALSE(child<QWidget>(key)->isEnabled()) << key;
    EXPECT_TRUE(child<QWidget>("FUNC_MACRO_LIST2")->isVisible());
    // Entry 1 is the second macro added, whose id is 2, so 2 is the code written. activated is
    // also emitted here, because setCurrentIndex alone does not emit it in Qt.
    child<QComboBox>("FUNC_MACRO_LIST")->setCurrentIndex(1);
    emit child<QComboBox>("FUNC_MACRO_LIST")->activated(1);
    clickButton("CONTROL_OK");
    // Record 264 is where this test expects the macro-only editor's result to be stored.
    const model::KeyAssignment g9 = record(264);
    EXPECT_EQ(g9.kind(), AssignmentType::Macro);
    EXPECT_EQ(g9.code, 2u);
    EXPECT_EQ(g9.aux, 1u) << "the loop count";
}

// Apply writes B and disables itself while the editor stays open. The C captured afterwards is
// thrown away by Cancel, so the record stays as Apply left it.
TEST_F(KeyEditorDialogTest, cancel_after_apply_keeps_what_apply_wrote) {
    ASSERT_TRUE(openFor(kKeyA));
    press(KEY_B, 10);
    ASSERT_TRUE(child<QWidget>(ui::kApplySkinKey)->isEnabled());
    clickButton(ui::kApplySkinKey);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(child<QWidget>(ui::kApplySkinKey)->isEnabled());
    EXPECT_EQ(record(kIndexA).code, 0x030u);
    press(KEY_C, 20);
    clickButton("CONTROL_CANCEL");
    EXPECT_EQ(record(kIndexA).kind(), AssignmentType::Key);
    EXPECT_EQ(record(kIndexA).code, 0x030u);
}

// A TextBlock record with a text is placed straight into the model. The block ends the model
// handle's scope before the editor opens.
TEST_F(KeyEditorDialogTest, a_record_of_a_type_the_editor_does_not_make_is_written_back_as_it_was) {
    const size_t n = model::recordNumber(kProfile, kIndexA);
    model::KeyAssignment textKey;
    textKey.assign(AssignmentType::TextBlock, 0);
    {
        auto m = image.model();
        m->assignments->records[n] = textKey;
        m->texts.set(n, u"hello");
    }
    ASSERT_TRUE(openFor(kKeyA));
    // The page holds the record's type value as it is, since the editor has no page of its own for
    // this type.
    EXPECT_EQ(dlg->state().page, static_cast<uint16_t>(AssignmentType::TextBlock));
    EXPECT_TRUE(child<QWidget>("FUNC_KEY_INPUT")->isVisible()) << "shown on the single-key page";
    EXPECT_TRUE(keyField()->text().isEmpty());
    clickButton("CONTROL_OK");
    EXPECT_EQ(record(kIndexA), textKey);
    EXPECT_TRUE(image.model()->texts.hasText(n)) << "applied without a choice: the text stays";

    // Any choice made in the editor replaces the record, and the record's stored text is removed
    // along with it.
    ASSERT_TRUE(openFor(kKeyA));  // a choice replaces it, text and all
    press(KEY_B, 10);
    clickButton("CONTROL_OK");
    EXPECT_EQ(record(kIndexA).kind(), AssignmentType::Key);
    EXPECT_FALSE(image.model()->texts.hasText(n));
}

// Choosing the Media page alone marks the editor modified. The entry index is written as the
// record's code.
TEST_F(KeyEditorDialogTest, media_and_function_pages_write_their_index) {
    ASSERT_TRUE(openFor(kKeyA));
    clickButton("CONTROL_MEDIA");
    EXPECT_TRUE(child<QWidget>("FUNC_MEDIA_SELECT")->isVisible());
    EXPECT_FALSE(child<QWidget>("FUNC_KEY_INPUT")->isVisible());
    EXPECT_TRUE(dlg->modified());
    child<QComboBox>("FUNC_MEDIA_SELECT")->setCurrentIndex(7);
    // Off the single-key page no capture takes place, so B reaches the probe.
    press(KEY_B, 10);  // not captured off the single-key page
    EXPECT_EQ(probe->keys, 1);
    clickButton("CONTROL_OK");
    EXPECT_EQ(record(kIndexA).kind(), AssignmentType::Multimedia);
    EXPECT_EQ(record(kIndexA).code, 7u);

    // Reopening selects the stored media entry. The Function page then writes its own index in the
    // same way.
    ASSERT_TRUE(openFor(kKeyA));
    EXPECT_EQ(child<QComboBox>("FUNC_MEDIA_SELECT")->currentIndex(), 7) << "opens on its entry";
    clickButton("CONTROL_FUNCTION");
    child<QComboBox>("FUNC_FUNCTION_SELECT")->setCurrentIndex(10);
    clickButton("CONTROL_OK");
    EXPECT_EQ(record(kIndexA).kind(), AssignmentType::Function);
    EXPECT_EQ(record(kIndexA).code, 10u);

    ASSERT_TRUE(openFor(kKeyA));
    clickButton("CONTROL_CLEAR");  // back to the single-key page, then nothing chosen
    EXPECT_EQ(dlg->state().page, model::EditorPage::None);
    EXPECT_TRUE(child<QWidget>("FUNC_KEY_INPUT")->isVisible());
    clickButton("CONTROL_OK");
    EXPECT_EQ(record(kIndexA).kind(), AssignmentType::Default);
}

// These events carry Qt keys with no scan code and go straight to the dialog while the Media page
// is shown, so the capture never sees them. Only F1 has an effect: it opens help once.
TEST_F(KeyEditorDialogTest, enter_and_esc_never_close_and_f1_opens_help_off_the_capture) {
    ASSERT_TRUE(openFor(kKeyA));
    clickButton("CONTROL_MEDIA");
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(dlg.get(), &e);
    }
    EXPECT_TRUE(dlg->isVisible());
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &f1);
    EXPECT_EQ(host.helpShown, 1);
}

TEST_F(KeyEditorDialogTest,
       the_on_screen_keyboard_starts_when_installed_and_never_through_a_shell) {
    const std::string bin = env.dir() / "bin", marker = env.dir() / "started";
    std::filesystem::create_directories(bin);
    {
        std::ofstream s(bin + "/onboard");
        // Written aside and renamed, so the test never reads the marker before its line.
        s << "#!/bin/sh\necho \"$#\" > '" << marker << ".tmp' && mv '" << marker << ".tmp' '"
          << marker << "'\n";
    }
    std::filesystem::permissions(bin + "/onboard", std::filesystem::perms::owner_all);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + oldPath);
    ASSERT_TRUE(openFor(kKeyA));
    clickButton("CONTROL_OSK");
    EXPECT_TRUE(qtWaitFor([&] { return std::filesystem::exists(marker); }));
    std::ifstream in(marker);
    std::string args;
    std::getline(in, args);
    // A count of 0 means the program was started with no arguments.
    EXPECT_EQ(args, "0") << "started with no arguments";

    // With the script gone, clicking the button must start nothing. The 100 ms wait gives a
    // wrongly started process time to leave a marker.
    std::filesystem::remove(bin + "/onboard");
    std::filesystem::remove(marker);
    clickButton("CONTROL_OSK");  // nothing installed: nothing happens
    QTest::qWait(100);
    EXPECT_FALSE(std::filesystem::exists(marker));
    qputenv("PATH", oldPath);
}

// A key is captured first, so the key page has content. The picture of each page is then grabbed
// after switching to it.
TEST_F(KeyEditorDialogTest, each_page_shows_its_own_page_picture) {
    addMacros({{u"Jump", 1}});
    ASSERT_TRUE(openFor(kKeyA));
    press(KEY_B, 10);
    std::map<std::string, QImage> shots;
    for (const char *pageButton :
         {"CONTROL_KEY", "CONTROL_MACRO", "CONTROL_MEDIA", "CONTROL_FUNCTION"}) {
        if (std::string(pageButton) != "CONTROL_KEY") clickButton(pageButton);
        shots[pageButton] = dlg->grab().toImage();
        // Where the skin draws a page's own field, the pictures of two pages differ.
        if (const char *dir = std::getenv("T44_SHOT_DIR"))
            shots[pageButton].save(QString("%1/composite_%2.png").arg(dir, pageButton));
    }
    // This point lies inside the macro page's action list, so the macro and media pictures must
    // differ there.
    const QPoint listWell(365, 200);  // inside the macro page's action list
    EXPECT_NE(shots["CONTROL_MACRO"].pixel(listWell), shots["CONTROL_MEDIA"].pixel(listWell));
    EXPECT_EQ(shots["CONTROL_MEDIA"].size(), QSize(720, 480));
}
