#pragma once
// The fixture of the end-to-end tests of the program on an X server: Xvfb of 1280 x 1024
// with the trayer panel as the tray, the program's session shown on that display, and the
// main window's skin to find its controls by. The tests skip where Xvfb, trayer or xdotool
// is not installed.

#include <gtest/gtest.h>

#include <string>

#include "AppProcess.h"
#include "XSession.h"
#include "shell/SkinRect.h"

namespace t44::test {

class X11DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *tool : {"Xvfb", "trayer", "xdotool"})
            if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(x.startServer(1280, 1024));
        ASSERT_TRUE(x.startTray());
        session.useDisplay(x.display());
        mainSkin.load(std::string(T44_BINARY_DIR) + "/Skins/Main.ini");
    }
    // Clicks the middle of the control with skin key `key` of `skin` in `window`.
    void click(const std::string &window, const shell::SkinFile &skin, const std::string &key,
               const std::string &button = "1") {
        const shell::SkinRect r = skin.rect(shell::kButtonInfoSection, key);
        x.xdotool({"mousemove", "--window", window, std::to_string(r.x + r.width / 2),
                   std::to_string(r.y + r.height / 2), "click", button});
    }

    XSession x;
    AppSession session;
    shell::SkinFile mainSkin;
};

}  // namespace t44::test
