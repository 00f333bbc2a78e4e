// The session's own rules: when a failed Apply is worth the window's message, what the
// arrival reads leave behind, and what restoring the defaults resets and writes.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/Language.h"
#include "device/Protocol.h"
#include "model/LightModel.h"
#include "session/Session.h"
#include "support/FrameText.h"
#include "support/SessionCalls.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using device::ResultCode::Success;

namespace {

// Read across the table, the message is due whenever the working file was not saved or the import
// file was refused. When both are fine, it is due only for a written code other than Success and
// kNothingSent.
TEST(SessionOutcome, a_failed_apply_is_told_unless_nothing_was_sent_for_a_reason_told_already) {
    using device::ResultCode::NoKeyboard;
    using device::ResultCode::RefusedFF;
    struct Case {
        const char *what;
        bool refused, saved;
        int written;
        bool tell;
    } cases[] = {
        {"done", false, true, Success, false},
        {"the keyboard refused", false, true, RefusedFF, true},
        {"no keyboard", false, true, NoKeyboard, true},
        {"the macros do not fit", false, true, model::kNothingSent, false},
        {"the working file not written", false, false, Success, true},
        {"neither written", false, false, model::kNothingSent, true},
        {"a refused import file", true, true, Success, true},
    };
    for (const Case &c : cases) {
        session::Outcome out;
        out.refused = c.refused;
        out.saved = c.saved;
        out.written = c.written;
        EXPECT_EQ(out.tellApplyFailed(), c.tell) << c.what;
    }
}

// The virtual keyboard is connected and its frame log cleared before each test, so every check
// sees only the frames that test causes. TearDown resets the exchange timeouts and drops the
// command link, so the next test starts unconnected.
class SessionKeyboard : public ::testing::Test, protected test::SessionCalls {
protected:
    void SetUp() override {
        ASSERT_TRUE(kb.connect());
        kb.clearFrameLog();
    }
    void TearDown() override {
        device::setExchangeTimeouts({});
        test::disconnectCommandLink();
    }
    // Byte 3 of each logged request is its command. The log is cleared after reading, so two calls
    // in a row return only what was sent between them.
    std::vector<int> commands() {
        std::vector<int> out;
        for (const std::string &r : kb.requests()) out.push_back(test::frameBytes(r)[3]);
        kb.clearFrameLog();
        return out;
    }
    test::UserEnvironment env;
    // These options are what the arrival test reads back: a macro capacity of 3 * 128 = 384 and
    // active profile 2.
    test::InProcessKeyboard kb{sim::KeyboardOptions{.profile = 2, .macroUnits = 3}};
};

TEST_F(SessionKeyboard, arrival_reads_the_default_matrix_then_the_device_information) {
    ASSERT_EQ(session.arrive(), Success);
    // Seven reads are needed because 6 * 56 = 336 falls short of 378 while 7 * 56 = 392 covers it;
    // the device information read comes last.
    std::vector<int> reads(7, device::CmdReadDefaultMatrix);  // 378 bytes in 56-byte pieces
    reads.push_back(device::CmdReadDeviceInfo);
    EXPECT_EQ(commands(), reads);
    EXPECT_EQ(config().macroCapacity(), 3u * 128);
    EXPECT_NE(config().defaultMatrix(), model::kInitialDefaultMatrix);
    EXPECT_EQ(session.knownActiveProfile(), 2);
    EXPECT_EQ(session.activeProfile(), 2);
    EXPECT_TRUE(commands().empty()) << "the active profile is known from the arrival";

    // A keyboard that refuses the first read: its code, and nothing taken.
    session::Session fresh;
    // The control command must answer "ok" before the refusal is relied on. The fresh session must
    // then keep a macro capacity of 0 and the unknown active profile, -1.
    ASSERT_EQ(kb.control("refuse 0xFF 1"), "ok");
    EXPECT_EQ(fresh.arrive(), device::ResultCode::RefusedFF);
    EXPECT_EQ(fresh.image().macroCapacity(), 0u);
    EXPECT_EQ(fresh.knownActiveProfile(), -1);
}

TEST_F(SessionKeyboard,
       restoring_defaults_resets_the_active_profile_and_its_lighting_only_in_light_view) {
    ASSERT_EQ(session.arrive(), Success);
    model::PlainApplyHost host;
    ASSERT_TRUE(LoadFromKeyboard(host));
    // Both passes share the session and model, so each pass sets the text blocks on key 0x1E again
    // and checks the reset from the same start.
    for (const bool lightView : {false, true}) {
        SCOPED_TRACE(lightView ? "light view on" : "light view off");
        {
            auto m = config().model();
            for (int p = 0; p < 3; ++p)
                m->assignments->record(p, 0x1E).assign(model::AssignmentType::TextBlock, 0);
            m->texts.set(model::recordNumber(2, 0x1E), u"typed");
            m->texts.set(model::recordNumber(0, 0x1E), u"kept");
        }
        session.light().showProfile(2);
        ASSERT_EQ(session.light().loadLightSettings(), 0);
        // The short-circuit calls setLightView only in the second pass, so the first pass restores
        // with light view off.
        ASSERT_TRUE(!lightView || session.light().setLightView(true));
        // Discards the frames sent while preparing, so sent holds only those of restoreDefaults.
        commands();
        const session::Session::Restored done = session.restoreDefaults();
        EXPECT_EQ(done.profile, 2);
        EXPECT_EQ(done.light, lightView);
        EXPECT_TRUE(done.apply);
        const std::vector<int> sent = commands();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), device::CmdWriteLightArea) > 0, lightView);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), device::CmdWriteKeyMatrix), 0)
            << "the keys are written by the Apply that follows";
        auto m = config().model();
        // Only profile 2, the one shown and active, is cleared. Profile 1 keeps its text block
        // assignment and profile 0 keeps its text.
        EXPECT_EQ(m->assignments->record(2, 0x1E), model::KeyAssignment{});
        EXPECT_FALSE(m->texts.hasText(model::recordNumber(2, 0x1E)));
        EXPECT_EQ(m->assignments->record(1, 0x1E).kind(), model::AssignmentType::TextBlock);
        EXPECT_TRUE(m->texts.hasText(model::recordNumber(0, 0x1E)));
    }
}

}  // namespace
