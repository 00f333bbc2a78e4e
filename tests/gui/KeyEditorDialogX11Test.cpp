// The composite editor's keyboard grab on a real X server (Xvfb): while the single-key page
// shows in the active editor, another X client cannot grab the keyboard; after OK, Cancel,
// a change to another page or closing the window it can again. The checks run in a child
// of this test program on that display (a process has one Qt platform).

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <QWindow>

#include "KeyEditorDialogSupport.h"
#include "XSession.h"

using namespace t44;
using namespace t44::test;
using namespace std::chrono_literals;

namespace {

bool inChild() { return std::getenv("T44_X11_GRAB_CHILD") != nullptr; }

// Whether another client of the display is kept from grabbing the keyboard: it asks for a
// grab of its own and lets it go at once when it got one.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(connection_); }
    bool ok() const { return !xcb_connection_has_error(connection_); }
    bool keyboardTaken() {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_grab_keyboard_reply_t *reply =
            xcb_grab_keyboard_reply(connection_,
                                    xcb_grab_keyboard(connection_, 0, root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        const bool taken = !reply || reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        free(reply);
        return taken;
    }

private:
    xcb_connection_t *connection_;
};

class CompositeGrabChild : public KeyEditorDialogTest {
protected:
    bool openActive(int button) {
        if (!openFor(button)) return false;
        dlg->activateWindow();
        return qtWaitFor([&] { return dlg->isActiveWindow(); }, 10s);
    }
    bool grabbedSoon(OtherClient &x) {
        return qtWaitFor([&] { return x.keyboardTaken(); }, 5s);
    }
    bool releasedSoon(OtherClient &x) {
        return qtWaitFor([&] { return !x.keyboardTaken(); }, 5s);
    }
};

}  // namespace

TEST(KeyEditorDialogX11, the_keyboard_grab_follows_the_single_key_page) {
    if (inChild()) GTEST_SKIP() << "the parent case";
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    XSession x;
    ASSERT_TRUE(x.startServer());
    const RunResult r = x.runTestsOnDisplay("CompositeGrabChild.*", {{"T44_X11_GRAB_CHILD", "1"}});
    const std::string output = r.out + r.err;
    EXPECT_EQ(r.exitCode, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
}

TEST_F(CompositeGrabChild, taken_on_the_single_key_page_and_released_on_every_way_out) {
    if (!inChild()) GTEST_SKIP() << "runs on the X server of KeyEditorDialogX11";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    OtherClient other;
    ASSERT_TRUE(other.ok());
    ASSERT_FALSE(other.keyboardTaken()) << "nobody holds the keyboard before the editor opens";

    ASSERT_TRUE(openActive(kKeyA));
    EXPECT_TRUE(grabbedSoon(other)) << "single-key page";
    EXPECT_TRUE(dlg->keyboardGrabbed());
    clickButton("CONTROL_MEDIA");
    EXPECT_TRUE(releasedSoon(other)) << "page change";
    clickButton("CONTROL_KEY");
    EXPECT_TRUE(grabbedSoon(other)) << "back on the single-key page";
    clickButton("CONTROL_OK");
    EXPECT_TRUE(releasedSoon(other)) << "OK";

    ASSERT_TRUE(openActive(kKeyA));
    EXPECT_TRUE(grabbedSoon(other));
    clickButton("CONTROL_CANCEL");
    EXPECT_TRUE(releasedSoon(other)) << "Cancel";

    ASSERT_TRUE(openActive(kKeyA));
    EXPECT_TRUE(grabbedSoon(other));
    clickButton("CONTROL_MACRO");
    EXPECT_TRUE(releasedSoon(other)) << "the macro page captures only while recording";
    clickButton("FUNC_MACRO_ADD");
    clickButton("FUNC_MACRO_RECORD");
    EXPECT_TRUE(grabbedSoon(other)) << "recording";
    clickButton("FUNC_MACRO_RECORD");
    EXPECT_TRUE(releasedSoon(other)) << "recording stopped";
    clickButton("CONTROL_KEY");
    EXPECT_TRUE(grabbedSoon(other));
    dlg->close();
    EXPECT_TRUE(releasedSoon(other)) << "window closed";
    EXPECT_EQ(dlg->openCount(), 0);
}
