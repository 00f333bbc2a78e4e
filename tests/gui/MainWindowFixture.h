#pragma once
// The fixture of the tests that open the main window in this process (offscreen) with the
// virtual keyboard as a separate process: the one QApplication (there before any window a
// test fixture makes), a private user environment, the texts the core shows, and a fresh
// configuration image for each test. Afterwards the command link is closed and the
// process-wide state the window leaves (connection, image, shown light profile) reset.

#include <gtest/gtest.h>

#include <QApplication>

#include "SkinTestSupport.h"
#include "device/PresenceMonitor.h"
#include "model/ConfigImage.h"
#include "model/LightModel.h"
#include "shell/qt/UiThread.h"
#include "support/RecordingPrompter.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

namespace t44::test {

class MainWindowFixture : public ::testing::Test {
protected:
    // `answer` is what the prompter answers the questions the window asks.
    explicit MainWindowFixture(bool answer = false) : prompts(answer) {}
    void SetUp() override {
        shell::qt::resetUiShutdown();
        model::configImage().reset();
    }
    void TearDown() override {
        disconnectCommandLink();
        device::lastReported = false;
        model::configImage().reset();
        model::LightModel::setLightProfile(0);
    }

    QApplication &app = qtApp();
    UserEnvironment env;
    RecordingPrompter prompts;
};

}  // namespace t44::test
