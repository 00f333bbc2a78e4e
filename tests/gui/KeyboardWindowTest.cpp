// The keyboard view inside the main window, in this process on the offscreen platform,
// with the virtual keyboard as a separate process: "PROF" draws the keyboard's own
// assignments, a click paints through to the keyboard's frame log while the lighting
// view runs the user-defined effect, and Flip outlives the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "MainWindowFixture.h"
#include "SkinTestSupport.h"
#include "base/UserPaths.h"
#include "device/PresenceMonitor.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "model/KeyMatrix.h"
#include "model/LightSwitch.h"
#include "support/DeviceFacts.h"
#include "support/FrameText.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/PngButton.h"
#include "ui/main/KeyboardView.h"
#include "ui/main/MainWindow.h"

using namespace t44;
using ui::MainWindow;
using ui::PngButton;

namespace {

class KeyboardWindowTest : public test::MainWindowFixture {
protected:
    // What the presence monitor reads on arrival, into the window's session.
    static void arrive(const test::SimProcess &sim, MainWindow &w) {
        ASSERT_TRUE(test::connectCommandLink(sim.dir()));
        device::lastReported = true;
        test::readDefaultMatrixIntoImage(w.session().image());
    }
    static PngButton *key(MainWindow &w, const char *skinKey) {
        return w.button(QString::fromLatin1(skinKey));
    }
};

}  // namespace

TEST_F(KeyboardWindowTest, the_window_shows_one_set_of_buttons_and_flip_outlives_it) {
    {
        MainWindow w;
        w.initialise();
        for (const char *k :
             {"KEY_01E", "FUNC_G1", "KEY_FN", "LOCK_CAPS", "FLIP_0", "FLIP_1", "LEFT_ARROW"})
            EXPECT_EQ(w.findChildren<PngButton *>(k).size(), 1) << k;
        EXPECT_EQ(w.keyboardView().keyButtons().size(), 115u);
        EXPECT_TRUE(key(w, "KEY_03B")->isEnabled());  // F1
        key(w, "FLIP_2")->click();
        EXPECT_FALSE(key(w, "KEY_03B")->isEnabled());
        EXPECT_TRUE(key(w, "KEY_D1")->isEnabled());
    }
    MainWindow again;
    again.initialise();
    EXPECT_EQ(again.keyboardView().flip(), 1);
    EXPECT_FALSE(key(again, "KEY_03E")->isEnabled());  // F4
    EXPECT_TRUE(key(again, "KEY_D6")->isEnabled());
    EXPECT_TRUE(key(again, "KEY_03F")->isEnabled());  // F5 is not switched
}

TEST_F(KeyboardWindowTest,
       prof_draws_the_keyboards_keys_and_a_click_paints_through_to_the_keyboard) {
    // The third profile is active and runs the user-defined effect; on it, A acts as B.
    test::SimProcess sim({"--profile", "2"});
    ASSERT_TRUE(sim.ctl("poke matrix " + std::to_string(2 * 378 + 3 * 19) + " 020205"));
    MainWindow w;
    arrive(sim, w);
    ASSERT_TRUE(model::WriteDengCheck(true));
    // The lighting shown is the active profile's (the profile bar sets it so on "PROF").
    w.lightModel().showProfile(2);
    w.initialise();
    w.loadProfile();
    ASSERT_TRUE(test::qtWaitFor([&] { return key(w, "KEY_01E")->assignedMark(); }));
    EXPECT_EQ(key(w, "KEY_01E")->buttonTooltip().toStdString(), "A → Key (B)");
    EXPECT_EQ(key(w, "KEY_01E")->legend(), "B");
    EXPECT_FALSE(key(w, "KEY_030")->assignedMark());
    ASSERT_TRUE(w.lightModel().lightView());
    EXPECT_TRUE(key(w, "KEY_01E")->tintOn()) << "the key colours show with the assignments";

    int editor = 0;
    QObject::connect(&w.keyboardView(), &ui::KeyboardView::editorRequested, [&] { ++editor; });
    size_t seen = sim.requests().size();
    auto frames = [&] {
        const auto all = sim.requests();
        std::vector<std::string> out;
        for (const std::string &f : test::describeRequests(all, seen))
            out.push_back(f.substr(0, f.find('=')));
        seen = all.size();
        return out;
    };
    auto batch = [](int led) {
        return std::vector<std::string>{"begin", "keys@" + std::to_string(2 * 512 + 3 * led),
                                        "end"};
    };
    key(w, "KEY_01E")->click();
    EXPECT_EQ(frames(), batch(64));
    key(w, "FUNC_G1")->click();
    EXPECT_EQ(frames(), batch(125));
    key(w, "FUNC_G5")->click();
    EXPECT_EQ(frames(), batch(125));
    key(w, "KEY_FN")->click();
    EXPECT_EQ(frames(), batch(116));
    w.keyboardView().OnKeyButton(1016);  // D1
    EXPECT_EQ(frames(), batch(0));
    EXPECT_EQ(editor, 0);

    // Another effect: a click sends nothing.
    ASSERT_TRUE(w.lightModel().selectEffect(5).ok());
    frames();
    key(w, "KEY_01E")->click();
    EXPECT_EQ(frames(), std::vector<std::string>{});
    EXPECT_EQ(editor, 0);

    // With the lighting view off a click chooses the key for the editor.
    ASSERT_TRUE(w.lightModel().setLightView(false));
    // The key editor is modal: it is cancelled as soon as it shows.
    QTimer::singleShot(0, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) d->reject();
    });
    const QImage ownLook = key(w, "KEY_01E")->pictureFor(PngButton::Look::Normal);
    key(w, "KEY_01E")->click();
    EXPECT_EQ(editor, 1);
    EXPECT_EQ(w.keyboardView().editorTarget().record, 0x1E);
    // The edited key stood out only while its editor was open.
    EXPECT_EQ(key(w, "KEY_01E")->pictureFor(PngButton::Look::Normal), ownLook);
    EXPECT_EQ(frames(), std::vector<std::string>{});
}
