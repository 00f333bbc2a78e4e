// The composite editor's logic without a window: which key a window-system scan code
// names and whether the single-key page takes it; the page a record opens on; the record
// Apply builds from the page state, and its write into the working model.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "model/ConfigImage.h"
#include "model/KeyCapture.h"
#include "model/KeyEdit.h"

using namespace t44::model;

namespace {

// Window-system scan codes here sit 8 above evdev codes, so KEY_A (30) becomes 38; the capture
// test builds its expected scan codes this way.
constexpr uint32_t xkb(uint16_t evdev) { return evdev + 8u; }

// Besides the assignment itself, sets selected and reserved to non-default values so that a test
// can see the built record carry both over from the old one.
KeyAssignment record(AssignmentType type, uint32_t code, uint16_t aux = 0) {
    KeyAssignment r;
    r.assign(type, code, aux);
    r.selected = 1;
    r.reserved = 0xA5A5A5A5;
    return r;
}

// Table index of key A: KeyCode 0x01E maps to index 30, which is 0x1E, so the same number names
// the key and its index.
constexpr uint16_t kIndexA = 0x1E;

}  // namespace

// Each scan code must yield the KeyCode the low-level hook names, such as Pause 0x045 and Right
// Ctrl 0x11D; a key without a KeyCode, 0, 7 (below the offset of 8) and 0x10008 (past any 16-bit
// evdev code) all give 0.
TEST(KeyCapture, scan_codes_give_the_keys_the_hook_would_name) {
    struct Case {
        uint32_t scan;
        KeyCode code;
        // clang-format off
    } cases[] = {
        {xkb(KEY_A), 0x01E},         {xkb(KEY_PAUSE), 0x045},      {xkb(KEY_SYSRQ), 0x137},
        {xkb(KEY_RIGHTCTRL), 0x11D}, {xkb(KEY_NUMLOCK), 0x145},    {xkb(KEY_LEFTMETA), 0x15B},
        {xkb(KEY_RIGHTMETA), 0x15C}, {xkb(KEY_COMPOSE), 0x15D},    {xkb(KEY_RIGHTSHIFT), 0x036},
        {xkb(KEY_KPENTER), 0x11C},   {xkb(KEY_RIGHTALT), 0x138},   {xkb(KEY_VOLUMEUP), 0x130},
        {xkb(KEY_KPEQUAL), 0},       {0, 0},                       {7, 0},
        {0x10008, 0},
    };
    // clang-format on
    for (const Case &c : cases) {
        EXPECT_EQ(KeyCodeFromNativeScanCode(c.scan), c.code) << c.scan;
        // Only codes that name a key are checked in reverse, since a 0 result has no single scan
        // code to go back to.
        if (c.code) {
            EXPECT_EQ(NativeScanCodeOfKey(c.code), c.scan) << std::hex << c.code;
        }
    }
}

// The page takes a key's first press, then swallows its repeats, marked or not, and its release
// until the next press, and swallows everything while the mouse choice is set; media keys and
// events without a KeyCode pass on either way, Print Screen is taken on its release, and Super and
// App are taken on every event.
TEST(KeyCapture, the_single_key_page_takes_a_key_once_and_leaves_media_keys_alone) {
    struct Step {
        KeyEvent event;
        bool keyboardChosen;
        KeyDisposition expected;
    } steps[] = {
        {{0x01E, false, false, 1}, true, KeyDisposition::Take},  // first press of A
        {{0x01E, false, true, 2}, true, KeyDisposition::Swallow},  // marked auto-repeat
        {{0x01E, false, false, 3}, true, KeyDisposition::Swallow},  // unmarked repeat
        {{0x01E, true, false, 4}, true, KeyDisposition::Swallow},  // its release
        {{0x01E, false, false, 5}, true, KeyDisposition::Take},  // pressed again
        {{0x01E, true, false, 6}, true, KeyDisposition::Swallow},
        {{0x030, false, false, 7}, false, KeyDisposition::Swallow},  // mouse choice set
        {{0x030, true, false, 8}, false, KeyDisposition::Swallow},
        {{0x130, false, false, 9}, true, KeyDisposition::PassOn},  // volume up
        {{0x120, true, false, 10}, true, KeyDisposition::PassOn},  // mute
        {{0, false, false, 11}, true, KeyDisposition::PassOn},  // no KeyCode
        {{0x137, true, false, 12}, true, KeyDisposition::Take},  // Print Screen: release alone
        {{0x15B, false, false, 13}, false, KeyDisposition::Take},  // Super, whatever the choice
        {{0x15B, true, false, 14}, false, KeyDisposition::Take},
        {{0x15D, false, true, 15}, true, KeyDisposition::Take},  // App, even repeated
    };
    // One capture serves every step because it remembers a key taken and not yet released, so the
    // expected results hold only in this order.
    SingleKeyCapture capture;
    for (const Step &s : steps)
        EXPECT_EQ(capture.feed(s.event, s.keyboardChosen), s.expected)
            << "at time " << s.event.time;
}

// Every case opens with key index 12, which the state must echo; a mouse target clears
// keyboardChosen and sets mouseChoice to its place in 0x171, 0x172, 0x173, 0x161, 0x162, so 0x172
// gives 1 and 0x162 gives 4.
TEST(KeyEdit, records_open_on_the_page_of_their_type_or_the_single_key_page) {
    struct Case {
        KeyAssignment record;
        bool macroOnly;
        uint16_t page;
        bool singleKeyShown;
        bool keyboardChosen;
        KeyCode captured;
        int mouseChoice;
    } cases[] = {
        {record(AssignmentType::Default, 0), false, 0, true, true, 0, 0},
        {record(AssignmentType::Key, 0x030), false, 2, true, true, 0x030, 0},
        {record(AssignmentType::Key, 0x162), false, 2, true, false, 0x162, 4},
        {record(AssignmentType::Key, 0x172), false, 2, true, false, 0x172, 1},
        {record(AssignmentType::Macro, 3, 2), false, 4, false, true, 0, 0},
        {record(AssignmentType::Multimedia, 5), false, 7, false, true, 0, 0},
        {record(AssignmentType::Function, 10), false, 8, false, true, 0, 0},
        {record(AssignmentType::Key, 0x030), true, 4, false, true, 0, 0},
        // Types the editor does not produce; a stray code is never shown as a key.
        {record(AssignmentType::Disabled, 0), false, 1, true, true, 0, 0},
        {record(AssignmentType::StopMacro, 0x1E), false, 5, true, true, 0, 0},
        {record(AssignmentType::TextBlock, 0), false, 6, true, true, 0, 0},
        {record(static_cast<AssignmentType>(42), 7), false, 42, true, true, 0, 0},
    };
    for (const Case &c : cases) {
        // With macroOnly set even a Key record opens on macro page 4 and nothing is captured.
        const KeyEditState s = OpenKeyEditState(c.record, 12, c.macroOnly);
        SCOPED_TRACE(testing::Message() << "type " << c.record.type);
        EXPECT_EQ(s.page, c.page);
        EXPECT_EQ(ShowsSingleKeyPage(s.page), c.singleKeyShown);
        EXPECT_EQ(s.keyboardChosen, c.keyboardChosen);
        EXPECT_EQ(s.capturedKey, c.captured);
        EXPECT_EQ(s.mouseChoice, c.mouseChoice);
        EXPECT_EQ(s.keyIndex, 12);
    }
}

TEST(KeyEdit, apply_builds_the_record_from_the_page_state) {
    // Sets only page and key index; every other field keeps KeyEditState's defaults, under which a
    // captured key is used as a keyboard key.
    auto state = [](uint16_t page, uint16_t keyIndex) {
        KeyEditState s;
        s.page = page;
        s.keyIndex = keyIndex;
        return s;
    };
    struct Case {
        const char *what;
        KeyEditState state;
        KeyAssignment old;
        AssignmentType type;
        uint32_t code;
        uint16_t aux;
    };
    // Cases go into a vector so one state can be changed between pushes; each Case holds its own
    // copy of the state as it stood when pushed.
    std::vector<Case> cases;
    cases.push_back({"Default opened, nothing done", state(0, kIndexA),
                     record(AssignmentType::Default, 0), AssignmentType::Default, 0, 0});
    {
        KeyEditState s = state(2, kIndexA);
        s.capturedKey = 0x030;
        cases.push_back({"A captures B", s, {}, AssignmentType::Key, 0x030, 0});
        s.capturedKey = 0x01E;
        // Capturing the key being edited gives Default, yet the code still holds 0x01E.
        cases.push_back({"A captures itself", s, {}, AssignmentType::Default, 0x01E, 0});
        s.capturedKey = 0;
        cases.push_back(
            {"single-key page with nothing taken", s, {}, AssignmentType::Default, 0, 0});
    }
    {
        KeyEditState s = state(2, kIndexA);
        s.keyboardChosen = false;
        s.capturedKey = 0x030;
        s.mouseChoice = 4;
        // With keyboardChosen false the captured B is ignored and the mouse choice picks the
        // target: 4 gives roll-down 0x162, and 0 gives the left button 0x171.
        cases.push_back({"mouse and roll-down", s, {}, AssignmentType::Key, 0x162, 0});
        s.mouseChoice = 0;
        cases.push_back({"mouse and left button", s, {}, AssignmentType::Key, 0x171, 0});
    }
    {
        // Index 256 is G1; a G-key record outside a macro gets aux equal to index plus 513, so 256
        // gives 769, 257 gives 770 and 264 gives 777, while key A keeps aux 0.
        KeyEditState s = state(2, 256);
        s.capturedKey = 0x030;
        cases.push_back({"G1 captures B", s, {}, AssignmentType::Key, 0x030, 769});
    }
    {
        KeyEditState s = state(4, 264);
        s.macroListEmpty = false;
        s.macroId = 7;
        s.loopCount = 3;
        // On the macro page the aux is the loop count, 3, instead of the G-key value.
        cases.push_back({"G9 plays macro 7 three times", s, {}, AssignmentType::Macro, 7, 3});
        s.macroListEmpty = true;
        // An empty macro list turns the record into Default, and G9 still gets its aux 777.
        cases.push_back({"macro page with no macros", s, {}, AssignmentType::Default, 0, 777});
    }
    {
        KeyEditState s = state(7, kIndexA);
        s.mediaIndex = 5;
        cases.push_back({"volume down", s, {}, AssignmentType::Multimedia, 5, 0});
        s = state(8, 257);
        s.functionIndex = 10;
        cases.push_back({"function 11 on G2", s, {}, AssignmentType::Function, 10, 770});
    }
    for (const Case &c : cases) {
        const EditedRecord e = BuildEditedRecord(c.state, c.old);
        EXPECT_EQ(e.record.kind(), c.type) << c.what;
        EXPECT_EQ(e.record.code, c.code) << c.what;
        EXPECT_EQ(e.record.aux, c.aux) << c.what;
        // Whatever the page built, selected and reserved come from the old record, and each record
        // the editor makes sets releaseText.
        EXPECT_EQ(e.record.selected, c.old.selected) << c.what;
        EXPECT_EQ(e.record.reserved, c.old.reserved) << c.what;
        EXPECT_TRUE(e.releaseText) << c.what;
    }
}

// Opening and building without a change gives back a record equal to the old one for Disabled,
// LaunchProgram, StopMacro, TextBlock and the unknown type 42, and releaseText stays false so a
// text attached to them is kept.
TEST(KeyEdit, records_of_types_the_editor_does_not_make_are_written_back_untouched) {
    const AssignmentType types[] = {AssignmentType::Disabled, AssignmentType::LaunchProgram,
                                    AssignmentType::StopMacro, AssignmentType::TextBlock,
                                    static_cast<AssignmentType>(42)};
    for (AssignmentType t : types) {
        const KeyAssignment old = record(t, 0x99, 5);
        const KeyEditState s = OpenKeyEditState(old, kIndexA, false);
        const EditedRecord e = BuildEditedRecord(s, old);
        EXPECT_EQ(e.record, old) << static_cast<int>(t);
        EXPECT_FALSE(e.releaseText) << static_cast<int>(t);
    }
}

namespace {

// Each test starts from a working image reset to an empty profile; n is the record number of key A
// on profile 1, the index that both the assignment records and the text store use.
class KeyEditWrite : public ::testing::Test {
protected:
    KeyEditWrite() { image.resetWorkingToEmptyProfile(); }
    ConfigImage image;
    static constexpr int kProfile = 1;
    const size_t n = recordNumber(kProfile, kIndexA);
};

}  // namespace

TEST_F(KeyEditWrite, a_chosen_page_replaces_a_program_key_and_frees_its_text) {
    {
        // m lives only inside this block, so its handle is gone before ReadKeyRecord and
        // WriteKeyEdit work on the image.
        auto m = image.model();
        m->assignments->records[n] = record(AssignmentType::LaunchProgram, 0);
        m->texts.set(n, u"/usr/bin/true");
    }
    const uint32_t textSize = image.model()->texts.totalSize();
    ASSERT_GT(textSize, 0u);

    // Opening on a LaunchProgram record and writing with no page chosen leaves the record, its
    // text and the store's total size as they were.
    KeyEditState s = OpenKeyEditState(ReadKeyRecord(image, kProfile, kIndexA), kIndexA, false);
    EXPECT_EQ(WriteKeyEdit(image, kProfile, s).kind(), AssignmentType::LaunchProgram);
    EXPECT_TRUE(image.model()->texts.hasText(n)) << "applied without a choice: the text stays";
    EXPECT_EQ(image.model()->texts.totalSize(), textSize);

    // Choosing the single-key page with B captured makes a Key record, keeps selected 1 from the
    // old record and frees the program text, which empties the text store.
    s.page = EditorPage::SingleKey;
    s.capturedKey = 0x030;
    const KeyAssignment written = WriteKeyEdit(image, kProfile, s);
    EXPECT_EQ(written.kind(), AssignmentType::Key);
    EXPECT_EQ(written.code, 0x030u);
    EXPECT_EQ(written.selected, 1u);
    auto m = image.model();
    EXPECT_EQ(m->assignments->records[n], written);
    EXPECT_FALSE(m->texts.hasText(n));
    EXPECT_EQ(m->texts.totalSize(), 0u);
    // Only the edited record changed: the same key on the other profiles is Default.
    EXPECT_EQ(m->assignments->record(0, kIndexA).kind(), AssignmentType::Default);
    EXPECT_EQ(m->assignments->record(2, kIndexA).kind(), AssignmentType::Default);
}

// Once the working assignment table is freed, a write changes nothing, and both it and a read of
// the same key return an empty KeyAssignment.
TEST_F(KeyEditWrite, nothing_is_written_without_a_working_table) {
    freeAssignmentTable(*image.model());
    KeyEditState s;
    s.page = EditorPage::SingleKey;
    s.capturedKey = 0x030;
    EXPECT_EQ(WriteKeyEdit(image, kProfile, s), KeyAssignment{});
    EXPECT_EQ(ReadKeyRecord(image, kProfile, kIndexA), KeyAssignment{});
}
