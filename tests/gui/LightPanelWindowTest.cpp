// The lighting panel inside the main window, the virtual keyboard as a separate process:
// "PROF" shows the keyboard's lighting, a control writes its one batch, and a change made
// on the keyboard itself (timer 1051) is shown without anything being sent back.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "SkinTestSupport.h"
#include "device/PresenceMonitor.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "model/KeyMatrix.h"
#include "model/LightSwitch.h"
#include "shell/qt/UiThread.h"
#include "support/DeviceFacts.h"
#include "support/FrameText.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/main/MainWindow.h"

using namespace t44;
using namespace std::chrono_literals;

TEST(LightPanelWindow,
     prof_shows_the_keyboard_a_control_writes_once_and_a_keyboard_change_is_only_shown) {
    test::qtApp();
    shell::qt::resetUiShutdown();
    test::UserEnvironment env;
    model::WriteDengCheck(true);
    test::SimProcess sim;
    ASSERT_TRUE(sim.ctl("poke light 0 0C0301"));  // effect 12, brightness 3, speed 1
    ASSERT_TRUE(test::connectCommandLink(sim.dir()));
    device::lastReported = true;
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
        ASSERT_TRUE(test::qtWaitFor([&] { return sim.requests().size() >= from + 3; }, 10s));
        EXPECT_EQ(test::describeRequests(sim.requests(), from),
                  (std::vector<std::string>{"begin", "light@1=05", "end"}));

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
    test::disconnectCommandLink();
    device::lastReported = false;
}
