// The main window in this process on the offscreen platform, the virtual keyboard as a
// separate process: Apply off the user-interface thread with the keyboard going away
// half-way, the private messages and their tags, the texts of both languages, the
// keyboard filter, showing without a keyboard, the orderly exit, and the firmware check's
// decisions and updater start.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>

#include "MainWindowFixture.h"
#include "SkinTestSupport.h"
#include "base/Language.h"
#include "base/ProgramPaths.h"
#include "device/PresenceMonitor.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "model/KeyMatrix.h"
#include "shell/MainWindowMessages.h"
#include "shell/SkinKeys.h"
#include "shell/SkinRect.h"
#include "shell/qt/TrayIcon.h"
#include "storage/ProfileStore.h"
#include "support/DeviceFacts.h"
#include "support/FrameText.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/PngButton.h"
#include "ui/editors/FirmwareCheck.h"
#include "ui/main/KeyboardView.h"
#include "ui/main/MainWindow.h"

using namespace t44;
using namespace std::chrono_literals;
using ui::MainWindow;
using ui::MainId::Apply;

namespace {

using test::readDeviceFacts;

// Returns byte 3 of each frame the keyboard received, from index `from` on. The expectations
// compare these bytes with the device's command numbers, so the list gives the order of commands
// in one exchange.
std::vector<int> commandsOf(const std::vector<std::string> &requests, size_t from) {
    std::vector<int> out;
    for (size_t i = from; i < requests.size(); ++i) out.push_back(test::frameBytes(requests[i])[3]);
    return out;
}

// Sends a press and then a release straight to the widget, synchronously and regardless of focus.
void sendKey(QWidget *to, int key) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, key, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
    }
}

// Uses the fixture's default, so every question the window asks is answered no.
class MainWindowTest : public test::MainWindowFixture {};

}  // namespace

// The window shows before the keyboard's configuration is read ("PROF" follows its first
// frame): until then it draws the keys from the working file, what the keyboard held when
// last read, and lights the active profile; the read shows what the keyboard holds now, and
// a later show keeps that whatever the file says.
TEST_F(MainWindowTest, shown_before_the_read_it_draws_the_working_file_then_the_keyboard) {
    // The virtual keyboard starts with profile 1 active. lastReported marks it as present for the
    // window, the opposite of the no-keyboard test, and the fixture clears the flag afterwards.
    test::SimProcess sim({"--profile", "1"});
    ASSERT_TRUE(test::connectCommandLink(sim.dir()));
    device::lastReported = true;
    // A's record disabled in the working file of the keyboard's active profile, which the
    // keyboard does not hold.
    auto fileDisablesA = [](MainWindow &w) {
        w.session().image().model()->assignments->record(1, 0x1E).assign(
            model::AssignmentType::Disabled, 0);
        return storage::SaveWorkingProfile(w.session().image());
    };
    {
        // The first window's loadProfile fills the working file from the keyboard, and its change
        // is then saved over that file. Leaving the block destroys the window before the second
        // one is made, so the second starts from that file.
        MainWindow before;
        readDeviceFacts(before.session().image());
        before.initialise();
        before.loadProfile();
        ASSERT_TRUE(fileDisablesA(before));
    }
    MainWindow w;
    readDeviceFacts(w.session().image());
    w.initialise();
    // `a` is the button whose mark follows A's record below, and `second` is the second profile's
    // button. Neither is marked before the window is shown.
    ui::PngButton *a = w.keyboardView().buttonFor(1058);
    ui::PngButton *second = w.button(QStringLiteral("FUNC_PROFILE2"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(second);
    ASSERT_FALSE(a->assignedMark());
    w.showWindow();
    ASSERT_TRUE(w.isVisible());
    EXPECT_TRUE(a->assignedMark()) << "the first frame draws the working file";
    EXPECT_TRUE(second->assignedMark());

    // Reading the keyboard replaces the model; the redraw is posted, so events are processed
    // before the check.
    w.loadProfile();
    QApplication::processEvents();  // the keys are redrawn posted
    EXPECT_FALSE(a->assignedMark()) << "the read shows what the keyboard holds";
    EXPECT_TRUE(second->assignedMark());
    // While the window is hidden, the file disables A again but the model goes back to Default,
    // and refreshKeys redraws from the model. A later show must draw that model instead of
    // reloading the file.
    w.hide();
    ASSERT_TRUE(fileDisablesA(w));
    w.session().image().model()->assignments->record(1, 0x1E).assign(model::AssignmentType::Default,
                                                                     0);
    w.refreshKeys();
    w.showWindow();
    QApplication::processEvents();
    EXPECT_FALSE(a->assignedMark()) << "after the read, a show does not go back to the file";
}

TEST_F(MainWindowTest,
       apply_runs_beside_the_window_and_a_keyboard_gone_half_way_keeps_modified_for_a_later_apply) {
    test::SimProcess sim;
    ASSERT_TRUE(test::connectCommandLink(sim.dir()));
    device::lastReported = true;
    MainWindow w;
    readDeviceFacts(w.session().image());
    w.initialise();
    w.loadProfile();  // "PROF": the working file and model from the keyboard
    ui::PngButton *apply = w.button("CONTROL2_APPLY");
    ASSERT_TRUE(apply);
    EXPECT_FALSE(w.modified());
    // Nothing is modified straight after the read, so Apply is disabled.
    EXPECT_FALSE(apply->isEnabled());

    const int active = w.session().activeProfile();
    ASSERT_GE(active, 0);
    // A is disabled in the active profile of the freshly read model, and setModified then enables
    // Apply.
    w.session()
        .image()
        .model()
        ->assignments->record(active, 0x1E)
        .assign(model::AssignmentType::Disabled, 0);
    w.setModified(true);
    EXPECT_TRUE(apply->isEnabled());

    // A slow keyboard: the batch takes a while, and meanwhile the window lives.
    ASSERT_TRUE(sim.ctl("delay 40"));
    // The keyboard goes after the sixth frame of the batch, however fast the machine is.
    ASSERT_TRUE(sim.ctl("after 6 unplug"));
    // Counting requests before the click lets the waits below measure only this Apply's frames.
    const size_t before = sim.requests().size();
    // The click returns while the batch still runs on another thread. The window therefore reports
    // itself busy and refuses a second applyChanges by returning false.
    apply->click();
    ASSERT_TRUE(w.keyboardBusy());
    EXPECT_FALSE(w.applyChanges()) << "a second Apply waits for the first";
    auto *progress = w.control<QLabel>("CONTROL_JDTStatic");
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisibleTo(&w));
    // The progress picture's frame is noted here and compared once four more frames have reached
    // the keyboard. A different frame shows that the user-interface thread kept processing events
    // during the write.
    const int firstFrame = w.progressFrame();
    ASSERT_TRUE(test::qtWaitFor([&] { return sim.requests().size() >= before + 4; }, 20s));
    EXPECT_NE(w.progressFrame(), firstFrame)
        << "the progress picture turns while the batch goes out";

    // The unplug after the sixth frame makes the batch fail. The window stays modified with Apply
    // enabled, hides the progress picture and shows the apply failure once.
    ASSERT_TRUE(test::qtWaitFor([&] { return !w.keyboardBusy(); }, 60s));
    EXPECT_TRUE(w.modified());
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_FALSE(progress->isVisibleTo(&w));
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{base::LangText("MAIN_PROMPT_APPLY")});
    prompts.clear();

    // Back again: the next Apply sends the whole batch and the keyboard holds the edit.
    ASSERT_TRUE(sim.ctl("plug"));
    ASSERT_TRUE(sim.ctl("delay 0"));
    ASSERT_TRUE(test::connectCommandLink(sim.dir()));
    const size_t second = sim.requests().size();
    bool done = false, result = false;
    // applyChanges returns at once and reports through the callback, so done and result are read
    // only after the wait.
    ASSERT_TRUE(w.applyChanges([&](bool ok) { done = true, result = ok; }));
    ASSERT_TRUE(test::qtWaitFor([&] { return done; }, 30s));
    EXPECT_TRUE(result);
    EXPECT_TRUE(prompts.texts().empty());
    EXPECT_FALSE(w.modified());
    EXPECT_FALSE(apply->isEnabled());
    // Profile 1's matrix and the macro area read, the batch, both read back.
    const std::vector<int> reads = {15, 15, 15, 15, 15, 15, 15, device::CmdReadMacroArea};
    std::vector<int> exchange = reads;
    for (int c : std::vector<int>{device::CmdBeginBatch, device::CmdWriteMacroArea, 8, 8, 8, 8, 8,
                                  8, 8, device::CmdEndBatch})
        exchange.push_back(c);
    exchange.insert(exchange.end(), reads.begin(), reads.end());
    EXPECT_EQ(commandsOf(sim.requests(), second), exchange);
    // Reading the active profile's matrix straight from the keyboard and comparing it with the
    // image's working matrix shows that the edit was stored, not only sent.
    model::KeyMatrixBlock back;
    ASSERT_EQ(device::readKeyMatrix(back.data(), active), device::ResultCode::Success);
    EXPECT_EQ(back, test::workingMatrix(w.session().image(), active));
}

// Apply's failures the user is told of, once each: a keyboard that stopped answering gets
// the window's own text; macros that do not fit were explained already and get no second one.
TEST_F(MainWindowTest, an_apply_that_writes_nothing_is_said_once) {
    // In the first case a drop command sent before Apply leaves the keyboard silent. In the second
    // the keyboard has one macro unit, 128 bytes, while the macro below needs 16 + 2 + 4 + 60 × 4
    // = 262 bytes even in the minimal form the macro page's meter counts. Each case shows exactly
    // one text and leaves the window modified.
    struct Case {
        const char *what;
        std::vector<std::string> simOptions;
        std::vector<std::string> told;
    } cases[] = {
        {"a keyboard that does not answer", {}, {base::LangText("MAIN_PROMPT_APPLY")}},
        {"macros the keyboard cannot hold",
         {"--macro-units", "1"},
         {base::LangText("EXTRA_MACRO_TOO_LONG")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::SimProcess sim(c.simOptions);
        ASSERT_TRUE(test::connectCommandLink(sim.dir()));
        device::lastReported = true;
        MainWindow w;
        readDeviceFacts(w.session().image());
        w.initialise();
        w.loadProfile();
        model::MacroRecord m;  // 60 actions: 128 bytes of macro memory cannot hold them
        m.id = 1;
        m.actionCount = 60;
        // The actions alternate between state 0 and state 1 on the same key, every one with a 10
        // ms delay.
        for (uint16_t i = 0; i < m.actionCount; ++i) m.actions[i] = {10, 0x1E, uint16_t(i % 2)};
        w.session().image().model()->macros = {m};
        w.setModified(true);
        if (c.simOptions.empty()) {
            ASSERT_TRUE(sim.ctl("drop 100000"));
        }
        prompts.clear();
        bool done = false;
        ASSERT_TRUE(w.applyChanges([&](bool) { done = true; }));
        ASSERT_TRUE(test::qtWaitFor([&] { return done; }, 30s));
        EXPECT_EQ(prompts.texts(), c.told);
        EXPECT_TRUE(w.modified());
        // Each case has its own virtual keyboard, so the link to it is closed before the next
        // case.
        test::disconnectCommandLink();
    }
}

// Every pair here is a message with some tag other than its own, or an unknown message, and each
// must be refused with 0. So the kill and show messages among them leave the window neither
// exiting nor visible.
TEST_F(MainWindowTest, private_messages_act_only_with_their_own_tag_and_lang_sets_the_texts) {
    MainWindow w;
    w.initialise();
    const std::pair<uint32_t, uint32_t> wrong[] = {{shell::kMsgKill, 0},
                                                   {shell::kMsgKill, shell::kTagOpen},
                                                   {shell::kMsgInit, shell::kTagKill},
                                                   {shell::kMsgLanguage, 0},
                                                   {shell::kMsgShow, shell::kTagProf},
                                                   {shell::kMsgShow, 0},
                                                   {shell::kMsgProfile, shell::kTagRev},
                                                   {0x1234, shell::kTagKill}};
    for (const auto &[message, tag] : wrong)
        EXPECT_EQ(w.privateMessage(message, tag), 0) << message << " " << tag;
    EXPECT_FALSE(w.exiting());
    EXPECT_FALSE(w.isVisible());

    // "INIT" (posted at the end of initialisation) marks it done and keeps it hidden.
    ASSERT_TRUE(test::qtWaitFor([&] { return w.initDone(); }));
    EXPECT_FALSE(w.isVisible());

    // The language message switches the texts, language 1 first and then 0, and each is checked
    // against that language's texts. Ending on language 0 is why Apply's text afterwards differs
    // from language 1's.
    for (int index : {1, 0}) {
        auto text = [&](const char *section, const char *key) {
            return QString::fromStdString(base::LangText(section, key, index));
        };
        EXPECT_EQ(w.privateMessage(shell::kMsgLanguage, shell::kTagLanguage, index), 1);
        EXPECT_EQ(w.button("CONTROL2_APPLY")->text(), text(base::kTextSection, "PROFILE_APPLY"))
            << index;
        EXPECT_EQ(w.button("CONTROL_CANCEL")->text(), text(base::kTextSection, "PROFILE_CANCLE"))
            << index;
        EXPECT_EQ(w.button("FUNC_PROFILE2")->text(), text(base::kTextSection, "PROFILE_2"))
            << index;
        EXPECT_EQ(w.button("CONTROL_MENU")->buttonTooltip(),
                  text(base::kTextSection, "MAIN_MENU_PROMPT"))
            << index;
        EXPECT_EQ(w.button("CONTROL_MINIMIZE")->buttonTooltip(),
                  text(base::kTextSection, "MAIN_MINIMIZE_PROMPT"));
    }
    EXPECT_NE(w.button("CONTROL2_APPLY")->text(),
              QString::fromStdString(base::LangText(base::kTextSection, "PROFILE_APPLY", 1)));
    // The link button's tooltip is the window's link address.
    EXPECT_EQ(w.button("VOLUTE_LINK")->buttonTooltip(), QString::fromStdString(w.linkAddress()));
}

// Every entry of the main window's skin table is looked up by its key among the window's direct
// children. A None entry must produce nothing; any other entry produces exactly one widget of the
// class mapped from its kind, placed at its skin rectangle. Only editable-list entries give an
// editable combo box.
TEST_F(MainWindowTest, the_main_skin_table_makes_each_control_once_as_its_kind_at_its_place) {
    MainWindow w;
    w.initialise();
    using C = shell::SkinControl;
    const std::map<C, const char *> classOf = {{C::Command, "t44::ui::PngButton"},
                                               {C::Button, "t44::ui::PngButton"},
                                               {C::WebButton, "t44::ui::PngButton"},
                                               {C::KeyboardButton, "t44::ui::PngButton"},
                                               {C::Progress, "QLabel"},
                                               {C::Label, "QLabel"},
                                               {C::Picture, "t44::ui::PictureStatic"},
                                               {C::List, "QComboBox"},
                                               {C::EditableList, "QComboBox"},
                                               {C::Slider, "t44::ui::BitmapSlider"},
                                               {C::ColourButton, "t44::ui::SkinColorButton"},
                                               {C::Field, "QLineEdit"}};
    const shell::SkinFile &skin = w.skin();
    for (const shell::SkinKey &k : shell::MainWindowSkin().buttonInfo) {
        const auto found =
            w.findChildren<QWidget *>(QString::fromStdString(k.key), Qt::FindDirectChildrenOnly);
        if (k.control == C::None) {
            EXPECT_TRUE(found.isEmpty()) << k.key;
            continue;
        }
        ASSERT_EQ(found.size(), 1) << k.key;
        const QWidget *c = found.front();
        EXPECT_TRUE(c->inherits(classOf.at(k.control))) << k.key;
        // Before the first reload every control stands where its own key puts it.
        const shell::SkinRect r = skin.rect(k.key);
        EXPECT_EQ(c->pos(), QPoint(r.x, r.y)) << k.key;
        if (auto *list = qobject_cast<const QComboBox *>(c)) {
            EXPECT_EQ(list->isEditable(), k.control == C::EditableList) << k.key;
        }
    }
    // The lighting panel's labels take the texts of each language.
    for (int index : {1, 0}) {
        // Switching language also relabels the lighting panel, whose texts come from the light
        // section rather than the text section.
        ASSERT_EQ(w.privateMessage(shell::kMsgLanguage, shell::kTagLanguage, index), 1);
        for (const auto &[key, text] : {std::pair{"CONTROL_DengStatic", "Deng"},
                                        {"CONTROL_SpeedStatic", "Speed"},
                                        {"CONTROL_HXsjsStatic", "DC"},
                                        {"CONTROL_USERjsStatic", "JColor"}})
            EXPECT_EQ(w.control<QLabel>(key)->text().toStdString(),
                      base::LangText(base::kLightSection, text, index))
                << key << " " << index;
    }
}

// Each button's picture must equal the piece of the window-sized normal picture beneath it, cut
// from one pixel above and to the left of its skin rectangle; a rectangle at 10, 20 takes its
// piece from 9, 19. After switching to picture set 1, the same piece comes from the over picture
// instead.
TEST_F(MainWindowTest,
       each_button_draws_its_own_piece_of_the_state_pictures_and_takes_another_set) {
    MainWindow w;
    w.initialise();
    const QString skins = QString::fromStdString(base::programPaths().data("Skins/"));
    const QImage normal =
        ui::LoadSkinPicture(skins + "main_normal.jpg").convertToFormat(QImage::Format_RGB32);
    const QImage over =
        ui::LoadSkinPicture(skins + "main_over.jpg").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(normal.isNull());
    shell::SkinFile skin(base::programPaths().data("Skins/Main.ini"));
    for (const char *key :
         {"CONTROL_CANCEL", "KEY_01E", "FUNC_G1", "FUNC_REPORT4", "CONTROL_Facebook"}) {
        ui::PngButton *b = w.button(key);
        ASSERT_TRUE(b) << key;
        const shell::SkinRect r = skin.rect(key);
        const QRect piece(r.x - 1, r.y - 1, r.width, r.height);
        EXPECT_EQ(b->grab().toImage().convertToFormat(QImage::Format_RGB32), normal.copy(piece))
            << key;
        w.setButtonPictures(*b, 1);  // the highlight: its normal look is the "over" picture
        EXPECT_EQ(b->grab().toImage().convertToFormat(QImage::Format_RGB32), over.copy(piece))
            << key;
    }
    // The window-sized pictures are gone after initialisation, but for the arrow frames.
    EXPECT_TRUE(w.pictures().picture("main_normal.jpg").isNull());
    // Once the pieces are cut, the window-sized picture is released while the arrow picture stays
    // loaded.
    EXPECT_FALSE(w.pictures().picture("Arrow.jpg").isNull());
}

// The looks under the pointer are cut once their pictures are decoded after initialisation:
// each button then shows its own pieces, and one that the pointer was already over keeps
// showing its "over" look.
// They are decoded once the first frame is drawn, so that they take nothing from it; until
// then a button under the pointer shows its normal look.
TEST_F(MainWindowTest, the_looks_under_the_pointer_come_in_after_the_first_frame) {
    // The pointer enters KEY_030 before any frame is drawn, and 200 ms later its over look is
    // still the normal piece. Drawing the first frame with grab() brings the looks in: the marked
    // look equals the disable picture's piece without waiting, the over look arrives within five
    // seconds, and the pressed look is the down picture's piece. The button the pointer entered
    // ends up showing its over look.
    MainWindow w;
    w.initialise();
    const QString skins = QString::fromStdString(base::programPaths().data("Skins/"));
    auto picture = [&](const char *file) {
        return ui::LoadSkinPicture(skins + file).convertToFormat(QImage::Format_RGB32);
    };
    const QImage over = picture("main_over.jpg"), down = picture("main_down.jpg"),
                 checked = picture("main_disable.jpg"), normal = picture("main_normal.jpg");
    shell::SkinFile skin(base::programPaths().data("Skins/Main.ini"));
    ui::PngButton *hovered = w.button("KEY_030");
    ASSERT_TRUE(hovered);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hovered, &enter);
    auto look = [](ui::PngButton *b, ui::PngButton::Look l) {
        return b->pictureFor(l).convertToFormat(QImage::Format_RGB32);
    };
    const shell::SkinRect h = skin.rect("KEY_030");
    QTest::qWait(200);
    EXPECT_EQ(look(hovered, ui::PngButton::Look::Over),
              normal.copy(QRect(h.x - 1, h.y - 1, h.width, h.height)));
    w.grab();  // the first frame
    for (const char *key : {"KEY_030", "KEY_01E", "FUNC_G1", "CONTROL_OK", "FUNC_PROFILE2"}) {
        ui::PngButton *b = w.button(key);
        ASSERT_TRUE(b) << key;
        const shell::SkinRect r = skin.rect(key);
        const QRect piece(r.x - 1, r.y - 1, r.width, r.height);
        EXPECT_EQ(look(b, ui::PngButton::Look::Marked), checked.copy(piece)) << key;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return look(b, ui::PngButton::Look::Over) == over.copy(piece); }, 5000))
            << key;
        EXPECT_EQ(look(b, ui::PngButton::Look::Pressed), down.copy(piece)) << key;
    }
    EXPECT_TRUE(hovered->hovered());
    EXPECT_EQ(hovered->currentLook(), ui::PngButton::Look::Over);
}

// Return, Enter and Escape are sent both to the window and to the red colour field. None of them
// hides the window, and the field emits no returnPressed.
TEST_F(MainWindowTest,
       enter_and_esc_never_close_the_window_and_arrows_stay_out_of_the_effect_list) {
    device::lastReported = true;
    MainWindow w;
    w.initialise();
    w.showWindow();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowType(), Qt::Window) << "shown, it has a task-bar entry";

    auto *red = w.control<QLineEdit>("COLOR_R");
    ASSERT_TRUE(red);
    int returns = 0;
    QObject::connect(red, &QLineEdit::returnPressed, [&] { ++returns; });
    for (QWidget *target : {static_cast<QWidget *>(&w), static_cast<QWidget *>(red)})
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) sendKey(target, key);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(returns, 0);

    // The lighting panel's effect list ignores the arrows; another list does not.
    auto *effects = new QComboBox(&w);
    effects->setObjectName("CONTROL_XGcombox");
    auto *other = new QComboBox(&w);
    for (QComboBox *c : {effects, other}) c->addItems({"Wave", "Breathing", "Ripple"});
    sendKey(effects, Qt::Key_Down);
    sendKey(other, Qt::Key_Down);
    EXPECT_EQ(effects->currentIndex(), 0);
    EXPECT_EQ(other->currentIndex(), 1);

    // Cancel and the window's close request hide it; the program goes on.
    w.button("CONTROL_CANCEL")->click();
    EXPECT_FALSE(w.isVisible());
    w.showWindow();
    ASSERT_TRUE(w.isVisible());
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.exiting());
    EXPECT_TRUE(test::qtWaitFor([&] { return w.windowType() == Qt::Tool; }))
        << "hidden, no task-bar entry";
}

// With no keyboard reported, the show message with the open tag is taken (1), but the window only
// shows the no-device text and stays hidden.
TEST_F(MainWindowTest, open_without_a_keyboard_tells_the_no_device_text_and_stays_hidden) {
    device::lastReported = false;
    MainWindow w;
    w.initialise();
    EXPECT_EQ(w.privateMessage(shell::kMsgShow, shell::kTagOpen), 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{base::LangText("MAIN_NO_DEVICE_PROMPT")});
}

// A single orderlyExit call rejects the registered editor, hides the about box and the window,
// disables the tray icon, clears the modified flag and frees the assignments of both the model and
// the snapshot. It emits exitRequested synchronously, since `ended` is checked right after the
// call.
TEST_F(MainWindowTest,
       the_orderly_exit_closes_the_editors_and_the_about_box_first_and_frees_the_models) {
    device::lastReported = true;
    MainWindow w;
    w.initialise();
    w.showWindow();
    QDialog editor;
    bool cancelled = false;
    QObject::connect(&editor, &QDialog::rejected, [&] { cancelled = true; });
    w.registerEditor(&editor);
    editor.show();
    EXPECT_EQ(w.openEditorCount(), 1);
    w.showAbout();
    ui::AboutDialog *about = w.aboutBox();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), QString::fromStdString(base::LangText("LANG_ABOUT_TITLE")));
    // It says which version runs, as `halvex-t44ctl --version` does.
    auto *version = about->findChild<QLabel *>(QStringLiteral("VERSION"));
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->text().contains(QRegularExpression(QStringLiteral("\\d+\\.\\d+"))))
        << version->text().toStdString();
    about->hide();
    w.showAbout();
    EXPECT_EQ(w.aboutBox(), about) << "one about box, shown again";
    EXPECT_TRUE(about->isVisible());
    w.setModified(true);

    bool ended = false;
    QObject::connect(&w, &MainWindow::exitRequested, [&] { ended = true; });
    w.orderlyExit();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(w.openEditorCount(), 0);
    EXPECT_FALSE(about->isVisible());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.trayIcon()->enabled());
    EXPECT_EQ(w.trayIconId(), 0);
    EXPECT_FALSE(w.modified());
    EXPECT_FALSE(w.session().image().model()->assignments);
    EXPECT_FALSE(w.session().image().snapshot()->assignments);

    // What still arrives afterwards changes nothing.
    w.showWindow();
    w.setTrayIcon(0, shell::kIconConnected);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.trayIconId(), 0);
    EXPECT_FALSE(w.applyChanges());
}

// Only versions 1 to 260 count as too old. The user is asked, the updater starts only on yes, and
// the end callback runs either way, while 0 and anything above 260 do nothing. FirmwareTooOld must
// agree with whether any callback ran.
TEST(FirmwareCheck,
     versions_1_to_260_are_offered_the_updater_and_end_the_program_whatever_the_answer) {
    struct Case {
        uint16_t version;
        bool answer;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, true, {}},
        {1, false, {"ask", "end"}},
        {260, true, {"ask", "start", "end"}},
        {260, false, {"ask", "end"}},
        {261, true, {}},
        {0xFFFF, true, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> done;
        // The callbacks are ask, start and end in that order, and the recorded sequence shows
        // which of them ran.
        ui::CheckFirmwareVersion(
            c.version, {[&] {
                            done.push_back("ask");
                            return c.answer;
                        },
                        [&] { done.push_back("start"); }, [&] { done.push_back("end"); }});
        EXPECT_EQ(done, c.expected) << c.version << " " << c.answer;
        EXPECT_EQ(ui::FirmwareTooOld(c.version), !c.expected.empty()) << c.version;
    }
}

// With no updater under the program folder, StartUpdater reports false and shows nothing. A shell
// script is then placed at Help/FLASHKIT-0105 and made executable; it writes its working folder,
// its argument count and each argument to a marker file. Starting it must give the Help folder,
// one argument and that argument's text.
TEST(
    FirmwareCheck,
    the_updater_beside_the_program_gets_one_argument_and_its_folder_and_a_missing_one_is_no_error) {
    test::qtApp();
    test::TempDir program;
    const std::string saved = base::programPaths().programDir;
    base::setProgramDir(program.path());
    EXPECT_FALSE(ui::StartUpdater()) << "no updater: not started, nothing shown";

    std::filesystem::create_directory(program / "Help");
    const std::string marker = program / "ran";
    std::ofstream(program / "Help/FLASHKIT-0105")
        << "#!/bin/sh\n{ pwd; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" << marker
        << "'\n";
    std::filesystem::permissions(program / "Help/FLASHKIT-0105", std::filesystem::perms::owner_all);
    EXPECT_EQ(ui::UpdaterPath(), program / "Help/FLASHKIT-0105");
    EXPECT_TRUE(ui::StartUpdater());
    // The updater runs as its own process, so the test waits up to ten seconds for all three lines
    // to appear.
    ASSERT_TRUE(test::waitFor([&] { return test::readLines(marker).size() == 3; }, 10s));
    EXPECT_EQ(test::readLines(marker),
              (std::vector<std::string>{std::filesystem::canonical(program / "Help").string(), "1",
                                        "In the upgrade"}));
    // The process-wide program folder is set back so that the tests that follow see it as before.
    base::setProgramDir(saved);
}
