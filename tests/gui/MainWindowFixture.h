#pragma once
// The fixture of the tests that open the main window in this process (offscreen) with the
// virtual keyboard as a separate process: the one QApplication (there before any window a
// test fixture makes), a private user environment and the texts the core shows; each
// window brings its own session. Afterwards the command link is closed and the
// process-wide connection state the window leaves reset.

#include <gtest/gtest.h>

#include <QApplication>

#include "SkinTestSupport.h"
#include "device/PresenceMonitor.h"
#include "shell/qt/UiThread.h"
#include "support/RecordingPrompter.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

namespace t44::test {

class MainWindowFixture : public ::testing::Test {
protected:
    // `answer` is what the prompter answers the questions the window asks.
    explicit MainWindowFixture(bool answer = false) : prompts(answer) {}
    void SetUp() override { shell::qt::resetUiShutdown(); }
    void TearDown() override {
        disconnectCommandLink();
        device::lastReported = false;
    }

    QApplication &app = qtApp();
    UserEnvironment env;
    RecordingPrompter prompts;
};

}  // namespace t44::test
