// The lighting panel inside the main window, the virtual keyboard as a separate process:
// "PROF" shows the keyboard's lighting, a control writes its one batch, and a change made
// on the keyboard itself (timer 1051) is shown without anything being sent back.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <optional>

#include "SkinTestSupport.h"
#include "device/PresenceMonitor.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "model/KeyEdits.h"
#include "model/KeyMatrix.h"
#include "model/LightSwitch.h"
#include "shell/qt/UiThread.h"
#include "support/DeviceFacts.h"
#include "support/FrameText.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/PngButton.h"
#include "ui/main/KeyboardView.h"
#include "ui/main/LightPanel.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ProfileBar.h"

using namespace t44;
using namespace std::chrono_literals;

namespace {

// The main window against the virtual keyboard: a user of our own with the lighting view
// stored on, the keyboard's profile 1 lighting set by `lighting` (the poked light bytes),
// the command link connected (each window reads the default matrix into its session).
class LightPanelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        shell::qt::resetUiShutdown();
        env.emplace();
        model::WriteDengCheck(true);
    }
    void TearDown() override {
        test::disconnectCommandLink();
        device::lastReported = false;
    }
    void connectWithLighting(const std::string &lighting) {
        ASSERT_TRUE(sim.ctl("poke light 0 " + lighting));
        ASSERT_TRUE(test::connectCommandLink(sim.dir()));
        device::lastReported = true;
    }

    std::optional<test::UserEnvironment> env;
    test::SimProcess sim;
};

}  // namespace

TEST_F(LightPanelWindow,
       prof_shows_the_keyboard_a_control_writes_once_and_a_keyboard_change_is_only_shown) {
    // Effect 12, brightness 3, speed 1.
    ASSERT_NO_FATAL_FAILURE(connectWithLighting("0C0301"));
    {
        ui::MainWindow w;
        ASSERT_NO_FATAL_FAILURE(test::readDefaultMatrixIntoImage(w.session().image()));
        w.initialise();
        w.loadProfile();
        auto *list = w.control<QComboBox>("CONTROL_XGcombox");
        auto *bright = w.control<ui::BitmapSlider>("CONTROL_LightSlider");
        auto *speed = w.control<ui::BitmapSlider>("CONTROL_SpeedSlider");
        ASSERT_TRUE(list && bright && speed);
        EXPECT_TRUE(list->isVisibleTo(&w));
        EXPECT_EQ(list->currentText().toStdString(), model::effectName(12));
        EXPECT_EQ(bright->pos(), 3);
        EXPECT_EQ(speed->pos(), 4);

        size_t from = sim.requests().size();
        QTest::keyClick(bright, Qt::Key_End);
        // The block read for the change's snapshot, the batch, the block read back.
        ASSERT_TRUE(test::qtWaitFor([&] { return sim.requests().size() >= from + 5; }, 10s));
        EXPECT_EQ(
            test::describeRequests(sim.requests(), from),
            (std::vector<std::string>{"read@0/56", "begin", "light@1=05", "end", "read@0/56"}));

        // The keyboard changes its own lighting and says so: the window reloads and shows it.
        ASSERT_TRUE(sim.ctl("poke light 0 1102"));  // effect 17, brightness 2
        from = sim.requests().size();
        w.startLightReloadTimer();
        ASSERT_TRUE(test::qtWaitFor([&] { return bright->pos() == 2; }, 10s));
        EXPECT_EQ(list->currentText().toStdString(), model::effectName(17));
        EXPECT_FALSE(speed->isVisibleTo(&w));
        for (const std::string &r : test::describeRequests(sim.requests(), from))
            EXPECT_TRUE(r == "begin" || r == "end" || r == "info" || r.rfind("read@", 0) == 0) << r;
    }
}

// The preview tints every key while the lighting view is on; switching the view off must
// take those colours off again and leave the key functions showing, not the last step.
TEST_F(LightPanelWindow, switching_the_lighting_view_off_takes_the_preview_tints_off) {
    // Effect 1 (waves), brightness 3, speed 1.
    ASSERT_NO_FATAL_FAILURE(connectWithLighting("010301"));
    {
        ui::MainWindow w;
        w.initialise();
        w.loadProfile();
        ASSERT_TRUE(w.lightModel().lightView());
        w.previewStep();
        auto tinted = [&] {
            int n = 0;
            for (ui::PngButton *b : w.keyboardView().keyButtons()) n += b->tintOn();
            return n;
        };
        ASSERT_GT(tinted(), 100);
        w.lightPanel().lightViewClicked();
        EXPECT_FALSE(w.lightModel().lightView());
        EXPECT_EQ(tinted(), 0);
        w.previewStep();  // a tick that was already due changes nothing
        EXPECT_EQ(tinted(), 0);
    }
}

// Choosing an effect clears the key tints, not the legends of what the keys do: a static
// effect (7) has no tints to show, and the keys must still say what they are set to.
TEST_F(LightPanelWindow, choosing_an_effect_keeps_the_key_legends) {
    ASSERT_NO_FATAL_FAILURE(connectWithLighting("010301"));
    {
        ui::MainWindow w;
        ASSERT_NO_FATAL_FAILURE(test::readDefaultMatrixIntoImage(w.session().image()));
        w.initialise();
        w.loadProfile();
        const int profile = w.session().activeProfile();
        ASSERT_GE(profile, 0);
        const size_t a = model::KeyTableIndexOf(0x1E);
        {
            auto image = w.session().image().model();
            model::storeAssignment(*image, profile, a, model::AssignmentType::Key, 0x30, 0);
        }
        w.keyboardView().ShowAssignments();
        ui::PngButton *key = w.keyboardView().buttonForRecord(static_cast<int>(a));
        ASSERT_NE(key, nullptr);
        const QString legend = key->legend();
        ASSERT_FALSE(legend.isEmpty());
        for (int effect : {7, 20, 1}) {
            w.lightPanel().effectChosen(w.lightModel().modeTable().positionOf(effect));
            w.previewStep();
            EXPECT_EQ(key->legend(), legend) << effect;
        }
    }
}

// A profile button shows that profile's lighting in the panel and on the keys: the other
// profile's painted keys do not stay on the picture.
TEST_F(LightPanelWindow, a_profile_button_shows_that_profiles_lighting) {
    // Profile 1: the user-defined effect; profile 2: effect 12.
    ASSERT_TRUE(sim.ctl("poke light 42 0C0301"));
    ASSERT_NO_FATAL_FAILURE(connectWithLighting("140301"));
    {
        ui::MainWindow w;
        ASSERT_NO_FATAL_FAILURE(test::readDefaultMatrixIntoImage(w.session().image()));
        w.initialise();
        w.loadProfile();
        auto *list = w.control<QComboBox>("CONTROL_XGcombox");
        ASSERT_EQ(w.lightModel().settings().effect, model::kUserDefinedEffect);
        w.keyboardView().ShowKeyColours();  // profile 1's key colours, as the shown window has
        int tinted = 0;
        for (ui::PngButton *b : w.keyboardView().keyButtons()) tinted += b->tintOn();
        EXPECT_GT(tinted, 100);
        w.profileBar().OnProfileButton(1);
        EXPECT_EQ(w.lightModel().profile(), 1);
        EXPECT_EQ(w.lightModel().settings().effect, 12);
        EXPECT_EQ(list->currentText().toStdString(), model::effectName(12));
        tinted = 0;
        for (ui::PngButton *b : w.keyboardView().keyButtons()) tinted += b->tintOn();
        EXPECT_EQ(tinted, 0);
        // And back: profile 1's lighting again.
        w.profileBar().OnProfileButton(0);
        EXPECT_EQ(w.lightModel().settings().effect, model::kUserDefinedEffect);
        EXPECT_EQ(list->currentText().toStdString(), model::effectName(model::kUserDefinedEffect));
    }
}

// The lighting switch only shows or hides the lighting here: while a profile button has
// turned it off the note under it names the effect the keyboard still runs, and on again
// the user-defined effect outlines every key, the ones never painted included.
TEST_F(LightPanelWindow, the_switch_off_names_the_running_effect_and_on_outlines_every_key) {
    ASSERT_TRUE(sim.ctl("poke light 42 0C0301"));
    ASSERT_NO_FATAL_FAILURE(connectWithLighting("010301"));
    {
        ui::MainWindow w;
        ASSERT_NO_FATAL_FAILURE(test::readDefaultMatrixIntoImage(w.session().image()));
        w.initialise();
        w.loadProfile();
        const QLabel *note = w.lightPanel().viewNote();
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->isVisibleTo(&w)) << "the switch is on";
        auto outlined = [&] {
            size_t n = 0;
            for (ui::PngButton *b : w.keyboardView().keyButtons()) n += b->tintOn();
            return n;
        };
        const size_t keys = w.keyboardView().keyButtons().size();
        w.lightPanel().effectChosen(
            w.lightModel().modeTable().positionOf(model::kUserDefinedEffect));
        EXPECT_EQ(outlined(), keys);

        w.profileBar().OnProfileButton(1);
        ASSERT_FALSE(w.lightModel().lightView());
        EXPECT_TRUE(note->isVisibleTo(&w));
        EXPECT_TRUE(note->text().contains(QString::fromStdString(model::effectName(12))))
            << note->text().toStdString();
        EXPECT_EQ(outlined(), 0u);

        w.profileBar().OnProfileButton(0);
        EXPECT_TRUE(note->text().contains(
            QString::fromStdString(model::effectName(model::kUserDefinedEffect))));
        w.lightPanel().lightViewClicked();
        EXPECT_FALSE(note->isVisibleTo(&w));
        EXPECT_EQ(outlined(), keys) << "profile 1's user colours without a key touched";
    }
}
