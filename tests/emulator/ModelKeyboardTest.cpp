// The configuration model against the virtual keyboard in this process: the active
// profile and its cache, every kind of assignment through the keyboard's own matrix
// and back, and loading the keyboard's profiles and macros into the working model.

#include <gtest/gtest.h>

#include <cstring>

#include "device/DeviceFacts.h"
#include "device/Protocol.h"
#include "model/Apply.h"
#include "model/ConfigImage.h"
#include "support/SessionCalls.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::model;
using device::ResultCode::Success;
using test::InProcessKeyboard;

namespace {

// Builds simulator options that differ from the defaults only in the profile the keyboard starts
// on.
sim::KeyboardOptions onProfile(int profile) {
    sim::KeyboardOptions o;
    o.profile = profile;
    return o;
}

// Macros read without names are named from the language file: the settings live in a
// private user environment.
class ModelKeyboard : public ::testing::Test, protected test::SessionCalls {
protected:
    void SetUp() override {
        // Each test starts connected, with the frame log emptied, so request counts include only
        // the test's own traffic.
        ASSERT_TRUE(kb.connect());
        kb.clearFrameLog();
    }
    // Restores the default exchange timeouts, so the shortened ones set in the silent-keyboard
    // test do not carry into later tests.
    void TearDown() override { device::setExchangeTimeouts({}); }
    // Reads one byte of the simulated keyboard's info block inside the server's withKeyboard call;
    // in these tests byte 10 follows the stored active profile.
    uint8_t keyboardByte(size_t at) {
        return kb.server().withKeyboard([at](sim::Keyboard &k) { return k.info[at]; });
    }
    test::UserEnvironment env_;
    // Every test starts with the keyboard on profile 1, and the assertions below rely on that.
    InProcessKeyboard kb{onProfile(1)};
};

// Takes the two characters at offsets 6 and 7 of a logged request as its command, so a request
// with "03" there yields "03"; the tests below see "03" for a profile read and "04" for the write.
std::string commandOf(const std::string &request) { return request.substr(6, 2); }

// Builds a macro record from a name, an id and actions; actionCount is the vector's size, and the
// actions are copied into the record's fixed action array.
MacroRecord namedMacro(std::u16string_view name, uint16_t id, std::vector<MacroAction> actions) {
    MacroRecord m;
    m.setName(name);
    m.id = id;
    m.actionCount = static_cast<uint16_t>(actions.size());
    std::copy(actions.begin(), actions.end(), m.actions.begin());
    return m;
}

}  // namespace

TEST_F(ModelKeyboard, active_profile_is_read_once_then_cached_until_the_keyboard_goes) {
    // A first query sends one read; a second query is served from the cache with no request.
    session::Session &image = session;
    EXPECT_EQ(image.activeProfile(), 1);
    EXPECT_EQ(image.activeProfile(), 1);
    auto reqs = kb.requests();
    ASSERT_EQ(reqs.size(), 1u) << "the second call uses the cache";
    EXPECT_EQ(commandOf(reqs[0]), "03");

    kb.clearFrameLog();
    // Setting the profile reads the block, writes it back with the new profile, then reads again
    // to confirm it, giving three requests.
    EXPECT_EQ(image.setActiveProfile(2), Success);
    reqs = kb.requests();
    ASSERT_EQ(reqs.size(), 3u) << "read, written, read back";
    EXPECT_EQ(commandOf(reqs[0]), "03");
    EXPECT_EQ(commandOf(reqs[1]), "04");
    EXPECT_EQ(commandOf(reqs[2]), "03");
    EXPECT_EQ(keyboardByte(10), 2);
    EXPECT_EQ(keyboardByte(8), 0x01) << "the rest of the block is written back as read";

    kb.clearFrameLog();
    EXPECT_EQ(image.activeProfile(), 2);
    EXPECT_TRUE(kb.requests().empty());

    // Removal (the presence monitor) drops the cache; the next call asks the keyboard.
    device::deviceFactsSink()->activeProfileUnknown();
    // After activeProfileUnknown the cache is empty, so this query sends exactly one read.
    EXPECT_EQ(image.activeProfile(), 2);
    EXPECT_EQ(kb.requests().size(), 1u);
}

// A switch answered with success that the keyboard does not keep is not taken as done.
TEST_F(ModelKeyboard, a_switch_the_keyboard_does_not_keep_is_reported_and_forgotten) {
    ASSERT_EQ(session.arrive(), Success);  // the keyboard is on profile 1
    ASSERT_EQ(kb.control("forget 1"), "ok");
    // The keyboard answers the write with success but does not keep the value. The read-back shows
    // the old profile, so kNotKept is returned, the cache is cleared to -1, and the next query
    // asks the keyboard.
    EXPECT_EQ(session.setActiveProfile(2), model::kNotKept);
    EXPECT_EQ(keyboardByte(10), 1);
    EXPECT_EQ(session.knownActiveProfile(), -1);
    EXPECT_EQ(session.activeProfile(), 1) << "asked again";
}

TEST_F(ModelKeyboard, profiles_outside_zero_to_two_send_nothing) {
    ASSERT_EQ(session.arrive(), Success);  // the keyboard is on profile 1
    kb.clearFrameLog();
    // Each value outside 0 to 2 is rejected with BadProfile before anything is sent, and the
    // cached profile 1 stays.
    for (int profile : {-1, 3, 200}) {
        EXPECT_EQ(session.setActiveProfile(profile), device::ResultCode::BadProfile) << profile;
        EXPECT_EQ(session.knownActiveProfile(), 1);
    }
    EXPECT_TRUE(kb.requests().empty());
    EXPECT_EQ(keyboardByte(10), 1);
}

TEST_F(ModelKeyboard, a_silent_keyboard_gives_minus_one_and_is_asked_again_each_time) {
    session::Session &image = session;
    device::setExchangeTimeouts({1000, 30, 4});
    // While the keyboard is silent, the two reads together send eight requests and each gives -1.
    // A failed read caches nothing, so the third query asks again and is answered.
    ASSERT_EQ(kb.control("drop 8"), "ok");
    EXPECT_EQ(image.activeProfile(), -1);
    EXPECT_EQ(image.activeProfile(), -1);
    EXPECT_EQ(kb.requests().size(), 8u);
    EXPECT_EQ(image.knownActiveProfile(), -1);
    EXPECT_EQ(image.activeProfile(), 1);

    // A refused read changes nothing; no keyboard at all sends nothing.
    ASSERT_EQ(kb.control("refuse 0xFF 1"), "ok");
    // A refused read stops the switch before the write, so the cache and the keyboard both still
    // hold 1.
    EXPECT_EQ(image.setActiveProfile(0), device::ResultCode::RefusedFF);
    EXPECT_EQ(image.knownActiveProfile(), 1);
    EXPECT_EQ(keyboardByte(10), 1);
    test::disconnectCommandLink();
    image.forgetActiveProfile();
    kb.clearFrameLog();
    // With the command link closed and the cache forgotten, the read gives -1 and the switch gives
    // NoKeyboard, and no request is logged.
    EXPECT_EQ(image.activeProfile(), -1);
    EXPECT_EQ(image.setActiveProfile(2), device::ResultCode::NoKeyboard);
    EXPECT_TRUE(kb.requests().empty());
}

TEST_F(ModelKeyboard, every_assignment_type_of_every_key_round_trips_through_the_keyboard) {
    KeyMatrixBlock defaults;
    ASSERT_EQ(device::readDefaultMatrix(defaults.data()), Success);
    // The default matrix the keyboard reports must match the simulator's factory matrix. Passing
    // it to the facts sink makes config().defaultMatrix() the table that encoding and decoding
    // use.
    ASSERT_TRUE(std::equal(defaults.begin(), defaults.end(), sim::factoryDefaultMatrix().begin()));
    device::deviceFactsSink()->defaultMatrixRead(defaults.data());
    ASSERT_EQ(config().defaultMatrix(), defaults);

    // Macro ids run backwards through the list, so a position is never its own id.
    MacroList macros;
    // Position 0 holds id 100 and position 1 holds id 99. An assignment to macro id 100 therefore
    // decodes as code 1 and id 99 as code 2.
    for (uint16_t i = 0; i < kMaxMacros; ++i)
        macros.push_back(namedMacro(u"m", static_cast<uint16_t>(100 - i), {}));

    enum Kind {
        Default,
        Disabled,
        KeyOther,
        KeySelf,
        Launch,
        Macro,
        Stop,
        Text,
        Media,
        Function,
        Kinds
    };
    // One pass per kind, and each pass puts that kind on every key. Records with no expect call
    // must decode exactly as the reset block.
    for (int kind = 0; kind < Kinds; ++kind) {
        AssignmentTable in, expected;
        ResetAssignmentBlock(in.block(0));
        ResetAssignmentBlock(expected.block(0));
        for (size_t p = 0; p < kMatrixPositions; ++p) {
            const KeyCode k = KeyCodeOfEntry(entryAt(defaults, p));
            // Positions with key code 0 in the default matrix carry no key and are skipped.
            // Records are indexed by KeyTableIndexOf, not by matrix position.
            if (k == 0) continue;
            const uint16_t index = KeyTableIndexOf(k);
            KeyAssignment &r = in.block(0)[index];
            KeyAssignment &e = expected.block(0)[index];
            auto expect = [&e](AssignmentType t, uint32_t code) {
                e.type = static_cast<uint16_t>(t);
                e.code = code;
            };
            switch (kind) {
            case Default: break;
            case Disabled:
                r.type = static_cast<uint16_t>(AssignmentType::Disabled);
                expect(AssignmentType::Disabled, 0);
                break;
            case KeyOther: {
                // Starting at p*7 spreads targets over the assignable list. The loop steps past
                // any entry whose target maps back to this key, so the target is always a
                // different key. For example, p = 3 starts at entry 21 modulo the list size.
                size_t t = p * 7;
                while (KeyCodeOfEntry(keyTargetEntry(AssignKeyList[t % kAssignKeyCount])) == k) ++t;
                const KeyCode target = AssignKeyList[t % kAssignKeyCount];
                r.type = static_cast<uint16_t>(AssignmentType::Key);
                r.code = target;
                expect(AssignmentType::Key,
                       target == 0x146 ? 0x045 : target);  // Break reads as Pause
                break;
            }
            case KeySelf:
                // A key given its own function reads back as Default. (G keys have no
                // code of their own to be given.)
                if (index >= 256) break;
                // No expect call, so the expected record stays as reset: a key assigned to itself
                // must decode as Default.
                r.type = static_cast<uint16_t>(AssignmentType::Key);
                r.code = k;
                break;
            case Launch:
                // No expect call, so a launch assignment must decode as the reset record.
                r.type = static_cast<uint16_t>(AssignmentType::LaunchProgram);
                r.code = 40;
                break;
            case Macro: {
                // Ids fall from 1 to 100; p = 0 gives id 1. The expected code is that id's
                // position in the list plus one.
                const uint16_t id = static_cast<uint16_t>(p % 100 + 1);
                r.type = static_cast<uint16_t>(AssignmentType::Macro);
                r.code = id;
                expect(AssignmentType::Macro, macroPositionIn(macros, id) + 1u);
                break;
            }
            case Stop:
                r.type = static_cast<uint16_t>(AssignmentType::StopMacro);
                expect(AssignmentType::StopMacro, 0);
                break;
            case Text:
                r.type = static_cast<uint16_t>(AssignmentType::TextBlock);
                r.code = 8;
                // A text block assignment written to the keyboard decodes as Disabled with code 0.
                expect(AssignmentType::Disabled, 0);
                break;
            case Media:
                r.type = static_cast<uint16_t>(AssignmentType::Multimedia);
                r.code = static_cast<uint32_t>(p % kConsumerKeyCount);
                expect(AssignmentType::Multimedia, r.code);
                break;
            case Function:
                r.type = static_cast<uint16_t>(AssignmentType::Function);
                r.code = static_cast<uint32_t>(p % 11);
                expect(AssignmentType::Function, r.code);
                break;
            }
        }
        // The profile cycles 0, 1, 2 across kinds, so every profile slot is written and read back.
        const int profile = kind % 3;
        const KeyMatrixBlock sent = EncodeKeyMatrix(in.block(0), config().defaultMatrix(), macros);
        ASSERT_EQ(device::writeKeyMatrix(sent.data(), profile), Success);
        KeyMatrixBlock back;
        ASSERT_EQ(device::readKeyMatrix(back.data(), profile), Success);
        // The keyboard must return the written block byte for byte before decoding is checked.
        ASSERT_EQ(back, sent);
        AssignmentTable decoded;
        DecodeKeyMatrix(back, config().defaultMatrix(), decoded.block(0));
        for (size_t i = 0; i < kRecordsPerBlock; ++i) {
            const KeyAssignment &got = decoded.block(0)[i], &want = expected.block(0)[i];
            EXPECT_EQ(got.type, want.type) << "kind " << kind << " record " << i;
            EXPECT_EQ(got.code, want.code) << "kind " << kind << " record " << i;
            EXPECT_EQ(got.aux, want.aux) << "kind " << kind << " record " << i;
        }
    }
}

TEST_F(ModelKeyboard, keyboard_profiles_and_macros_load_into_the_working_model) {
    ConfigImage &image = config();
    KeyMatrixBlock defaults;  // as the presence monitor reads it on arrival
    ASSERT_EQ(device::readDefaultMatrix(defaults.data()), Success);
    device::deviceFactsSink()->defaultMatrixRead(defaults.data());
    // What Apply would write: an edited working model, frozen and encoded.
    image.resetWorkingToEmptyProfile();
    {
        auto m = image.model();
        m->assignments->record(0, 0x01E).assign(AssignmentType::Macro, 9);
        m->assignments->record(1, 0x030).assign(AssignmentType::Key, 0x138);
        m->assignments->record(2, KeyTableIndexOf(0x203)).assign(AssignmentType::Multimedia, 7);
        m->macros = {namedMacro(u"first", 4, {{50, 0x01E, kPress}, {60, 0x01E, kRelease}}),
                     namedMacro(u"", 9, {{41000, 0x171, kPress}}), namedMacro(u"third", 2, {})};
    }
    // The encoders below work from the snapshot, not from the live working model, so the snapshot
    // is taken first.
    ASSERT_TRUE(image.takeSnapshot());
    const std::vector<uint8_t> area = image.encodeSnapshotMacroArea(true);
    ASSERT_EQ(device::writeMacroArea(area.data(), area.size()), Success);
    for (int p = 0; p < 3; ++p) {
        KeyMatrixBlock m;
        ASSERT_TRUE(image.encodeSnapshotKeyMatrix(p, m));
        // Profiles 0 to 2 are written. Profile 3 is not, and after loading it must come back all
        // empty.
        ASSERT_EQ(device::writeKeyMatrix(m.data(), p), Success);
    }

    // The cache is dropped so that loading has to ask the keyboard which profile is active.
    session.forgetActiveProfile();
    ASSERT_TRUE(loadWorkingModelFromKeyboard());
    auto m = image.model();
    const AssignmentTable &t = *m->assignments;
    EXPECT_EQ(t.record(0, 0x01E).kind(), AssignmentType::Macro);
    // Loading renumbers macros by position, 1 to 3. Id 9 sat at position 1, so the assignment now
    // reads code 2.
    EXPECT_EQ(t.record(0, 0x01E).code, 2u) << "the macro at position 1 now has id 2";
    EXPECT_EQ(t.record(1, 0x030).kind(), AssignmentType::Key);
    EXPECT_EQ(t.record(1, 0x030).code, 0x138u);
    EXPECT_EQ(t.record(2, KeyTableIndexOf(0x203)).kind(), AssignmentType::Multimedia);
    EXPECT_EQ(t.record(2, KeyTableIndexOf(0x203)).code, 7u);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(t.record(p, 256).aux, 769) << "each decoded block has its G labels";
    for (size_t i = 0; i < kRecordsPerBlock; ++i) ASSERT_EQ(t.record(3, i), KeyAssignment{}) << i;
    // Byte 14 of the header is 3 here and 0 when no macros load. Byte 31 must match
    // profileHeaderChecksum over the header, and bytes 32 to 63 must equal kProfileDeviceBlock.
    EXPECT_EQ(t.header[14], 3);
    EXPECT_EQ(t.header[31], profileHeaderChecksum(t.header.data()));
    EXPECT_EQ(0, std::memcmp(t.header.data() + 32, kProfileDeviceBlock.data(), 32));

    ASSERT_EQ(m->macros.size(), 3u);
    EXPECT_EQ(std::u16string(m->macros[0].nameView()), u"first");
    EXPECT_EQ(std::u16string(m->macros[1].nameView()), u"Macro 2")
        << "an unnamed macro is named on reading";
    // The 41000 ms delay written for this action reads back as kMaxEncodedDelayMs.
    EXPECT_EQ(m->macros[1].actions[0].delay, kMaxEncodedDelayMs);
    EXPECT_EQ(m->macros[1].actions[0].key, 0x171);
    for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(m->macros[i].id, i + 1);
    EXPECT_EQ(m->macros[0].actionCount, 2);
    EXPECT_EQ(m->macros[0].actions[1], (MacroAction{60, 0x01E, kRelease}));
}

TEST_F(ModelKeyboard, a_macro_area_never_written_or_damaged_gives_no_macros) {
    // An area that was never written still lets loading succeed, with an empty macro list.
    ASSERT_TRUE(loadWorkingModelFromKeyboard());
    EXPECT_TRUE(config().model()->macros.empty());

    // Magic and a size that fit the area, but a directory pointing outside the image.
    ASSERT_EQ(kb.control("poke macro 0 AA552000020001000000000000000000FF00"), "ok");
    // Loading still succeeds with the damaged area, but no macros are taken from it and header
    // byte 14 stays 0.
    ASSERT_TRUE(loadWorkingModelFromKeyboard());
    EXPECT_TRUE(config().model()->macros.empty());
    EXPECT_EQ(config().model()->assignments->header[14], 0);
}

TEST_F(ModelKeyboard, an_unreadable_keyboard_leaves_a_fresh_empty_profile) {
    ConfigImage &image = config();
    // The working model is given an assignment, a macro and a text, so the test can show that a
    // failed load discards all three.
    image.resetWorkingToEmptyProfile();
    image.model()->assignments->record(1, 0x01E).assign(AssignmentType::Disabled, 0);
    image.model()->macros.push_back(namedMacro(u"x", 1, {}));
    image.model()->texts.set(4, u"gone");

    test::disconnectCommandLink();
    // With no link, loading fails and leaves the working model byte for byte the same as a freshly
    // made empty assignment table, with no macros and no text.
    EXPECT_FALSE(loadWorkingModelFromKeyboard());
    auto m = image.model();
    AssignmentTable empty;
    makeEmptyAssignmentTable(empty);
    EXPECT_EQ(0, std::memcmp(m->assignments->bytes(), empty.bytes(), AssignmentTable::size()));
    EXPECT_TRUE(m->macros.empty());
    EXPECT_EQ(m->texts.totalSize(), 0u);
}
