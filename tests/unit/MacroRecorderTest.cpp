// The macro recorder's timing and the action list's rows: events with their own time
// stamps go in, rows with the pauses between them come out; the delay hand-over when
// rows are inserted; typed delays, moves and removals.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "model/MacroActionRows.h"
#include "model/MacroRecorder.h"

using namespace t44::model;

namespace {

constexpr KeyCode A = 0x01E, B = 0x030, PrintScreen = 0x137, LeftWin = 0x15B, VolumeUp = 0x130;

// Builds an event with the key, whether it is a release, whether it is marked as a repeat, and its
// time stamp.
KeyEvent press(KeyCode k, uint32_t t, bool repeat = false) { return {k, false, repeat, t}; }
KeyEvent release(KeyCode k, uint32_t t, bool repeat = false) { return {k, true, repeat, t}; }

// What the macro page does with each event while recording: the recorder's actions go in
// after the selected row, the delay handed over, the new row selected.
struct Recording {
    MacroActionRows rows;
    MacroRecorder recorder;

    // Hands the event to the recorder and adds each action it returns the way the page does, then
    // reports what should happen to the event.
    KeyDisposition feed(const KeyEvent &e) {
        MacroRecorder::Outcome out = recorder.feed(e);
        for (const MacroAction &a : out.actions) rows.add(a, true, false, true);
        return out.disposition;
    }
    // Each row's delay in list order.
    std::vector<uint32_t> delays() const {
        std::vector<uint32_t> d;
        for (const MacroAction &a : rows.rows()) d.push_back(a.delay);
        return d;
    }
    // Each row's key and state in list order.
    std::vector<std::pair<KeyCode, uint16_t>> keys() const {
        std::vector<std::pair<KeyCode, uint16_t>> k;
        for (const MacroAction &a : rows.rows()) k.emplace_back(a.key, a.state);
        return k;
    }
};

using KeyStates = std::vector<std::pair<KeyCode, uint16_t>>;

}  // namespace

// In mode 1 each row holds the measured time to the next event: 1130 - 1000 = 130, 1400 - 1130 =
// 270, 1475 - 1400 = 75; modes 0 and 7 give 50 instead; the last row always holds 0.
TEST(MacroRecorder, four_events_give_the_measured_pauses_then_zero_or_fifty_each) {
    struct Case {
        int mode;
        std::vector<uint32_t> delays;
    } cases[] = {{1, {130, 270, 75, 0}}, {0, {50, 50, 50, 0}}, {7, {50, 50, 50, 0}}};
    for (const Case &c : cases) {
        Recording r;
        r.recorder.start(900, c.mode);
        EXPECT_EQ(r.feed(press(A, 1000)), KeyDisposition::Take);
        r.feed(release(A, 1130));
        r.feed(press(B, 1400));
        r.feed(release(B, 1475));
        EXPECT_EQ(r.delays(), c.delays) << "mode " << c.mode;
        EXPECT_EQ(r.keys(), (KeyStates{{A, kPress}, {A, kRelease}, {B, kPress}, {B, kRelease}}));
    }
}

// The difference is taken modulo 2^32, so 0x40 - 0xFFFFFFF0 gives 0x50.
TEST(MacroRecorder, pauses_come_from_the_time_stamps_even_across_a_wrapped_tick_count) {
    Recording r;
    r.recorder.start(0xFFFFFF00u, 1);
    r.feed(press(A, 0xFFFFFFF0u));
    r.feed(release(A, 0x00000040u));  // 0x50 ms later, after the 32-bit count wrapped
    r.feed(press(B, 0x00000041u));
    EXPECT_EQ(r.delays(), (std::vector<uint32_t>{0x50, 1, 0}));
}

// Repeats are swallowed whether marked or not, so only the first press and the last release give
// rows, 800 - 10 = 790 apart.
TEST(MacroRecorder, a_held_key_gives_one_press_and_one_release) {
    Recording r;
    r.recorder.start(0, 1);
    r.feed(press(A, 10));
    // Marked repeats (one X11 style as release and press pairs), then unmarked ones.
    EXPECT_EQ(r.feed(press(A, 510, true)), KeyDisposition::Swallow);
    EXPECT_EQ(r.feed(release(A, 540, true)), KeyDisposition::Swallow);
    EXPECT_EQ(r.feed(press(A, 540, true)), KeyDisposition::Swallow);
    EXPECT_EQ(r.feed(press(A, 570)), KeyDisposition::Swallow);
    r.feed(release(A, 800));
    EXPECT_EQ(r.keys(), (KeyStates{{A, kPress}, {A, kRelease}}));
    EXPECT_EQ(r.delays(), (std::vector<uint32_t>{790, 0}));
}

// A release of PrintScreen with no press before it gets a press 2 ms ahead; the A release row
// holds the 500 ms up to that press.
TEST(MacroRecorder, print_screen_release_alone_gets_its_press_just_before_it) {
    struct Case {
        int mode;
        std::vector<uint32_t> delays;
    } cases[] = {{1, {100, 500, 2, 0}}, {0, {50, 50, 50, 0}}};
    for (const Case &c : cases) {
        Recording r;
        r.recorder.start(0, c.mode);
        r.feed(press(A, 100));
        r.feed(release(A, 200));
        EXPECT_EQ(r.feed(release(PrintScreen, 700)), KeyDisposition::Take);
        EXPECT_EQ(r.keys(),
                  (KeyStates{
                      {A, kPress}, {A, kRelease}, {PrintScreen, kPress}, {PrintScreen, kRelease}}));
        EXPECT_EQ(r.delays(), c.delays) << "mode " << c.mode;
    }
    // Alone in an empty list, the press holds the 2 ms before its release.
    Recording r;
    r.recorder.start(0, 1);
    r.feed(release(PrintScreen, 300));
    EXPECT_EQ(r.keys(), (KeyStates{{PrintScreen, kPress}, {PrintScreen, kRelease}}));
    EXPECT_EQ(r.delays(), (std::vector<uint32_t>{2, 0}));
}

// For these four keys a lone release is given a press; for A and the left Super key a lone release
// is recorded alone; every one of them records a press that arrives normally.
TEST(MacroRecorder, keys_whose_press_arrives_are_recorded_as_pressed) {
    struct Case {
        KeyCode key;
        bool synthesized;  // a lone release gets a press
    } cases[] = {{PrintScreen, true}, {0x045, true}, {0x071, true},
                 {0x072, true},       {A, false},    {LeftWin, false}};
    for (const Case &c : cases) {
        Recording withPress;
        withPress.recorder.start(0, 1);
        withPress.feed(press(c.key, 10));
        withPress.feed(release(c.key, 90));
        EXPECT_EQ(withPress.keys(), (KeyStates{{c.key, kPress}, {c.key, kRelease}}))
            << std::hex << c.key;
        EXPECT_EQ(withPress.delays(), (std::vector<uint32_t>{80, 0}));

        Recording alone;
        alone.recorder.start(0, 1);
        alone.feed(release(c.key, 10));
        const KeyStates expected = c.synthesized ? KeyStates{{c.key, kPress}, {c.key, kRelease}}
                                                 : KeyStates{{c.key, kRelease}};
        EXPECT_EQ(alone.keys(), expected) << std::hex << c.key;
    }
}

// The volume key and key 0 are passed on and leave no row, so A's release is measured from its
// press at 100, giving 200.
TEST(MacroRecorder, media_and_unknown_keys_are_left_to_the_system) {
    Recording r;
    r.recorder.start(0, 1);
    r.feed(press(A, 100));
    EXPECT_EQ(r.feed(press(VolumeUp, 150)), KeyDisposition::PassOn);
    EXPECT_EQ(r.feed(release(VolumeUp, 160)), KeyDisposition::PassOn);
    EXPECT_EQ(r.feed(press(0, 170)), KeyDisposition::PassOn);
    r.feed(release(A, 300));
    EXPECT_EQ(r.keys(), (KeyStates{{A, kPress}, {A, kRelease}}));
    EXPECT_EQ(r.delays(), (std::vector<uint32_t>{200, 0}));
    EXPECT_EQ(r.feed(press(LeftWin, 310)), KeyDisposition::Take);  // the Super key is recorded

    // After stop every event is passed on and the three rows made before stay.
    r.recorder.stop();
    EXPECT_EQ(r.feed(press(B, 400)), KeyDisposition::PassOn);
    EXPECT_EQ(r.rows.size(), 3u);
}

// Rows 10, 20, 30, 40, 0 with the third selected; recording inserts after it, the selected row
// gets the 250 ms from start to the first event, the press gets the 50 ms up to the release, and
// the release takes the 30 the selected row had.
TEST(MacroRecorder, recording_after_row_three_inserts_with_the_delays_handed_over) {
    Recording r;
    for (uint32_t d : {10u, 20u, 30u, 40u, 0u}) r.rows.add({d, B, kPress}, false, true, false);
    r.rows.select(2);
    r.recorder.start(1000, 1);
    r.feed(press(A, 1250));
    r.feed(release(A, 1300));
    // Row 3 holds the pause until the first event; the last new row the 30 row 3 had.
    EXPECT_EQ(r.delays(), (std::vector<uint32_t>{10, 20, 250, 50, 30, 40, 0}));
    EXPECT_EQ(r.rows.at(3).key, A);
    EXPECT_EQ(r.rows.at(4).state, kRelease);
    // The selection follows each inserted row and ends on the last one.
    EXPECT_EQ(r.rows.selected(), 4);
}

// add returns a row index while there is room and -1 once kMaxRows rows exist, leaving the list
// unchanged.
TEST(MacroActionRows, a_row_beyond_two_thousand_is_not_added) {
    MacroActionRows rows;
    for (size_t i = 0; i < MacroActionRows::kMaxRows; ++i)
        ASSERT_GE(rows.add({10, A, kPress}, false, true, false), 0);
    EXPECT_EQ(rows.add({10, B, kPress}, false, false, true), -1);
    EXPECT_EQ(rows.size(), MacroActionRows::kMaxRows);
    EXPECT_EQ(rows.at(MacroActionRows::kMaxRows - 1).key, A);
}

// Rows are named by their delays 10 to 40; a move carries the whole action, key and state with the
// delay, and the selection follows it; a move at the edge or with no selection returns false.
TEST(MacroActionRows, moves_keep_each_rows_action_and_delay) {
    struct Case {
        int selected;
        RowMove move;
        bool moved;
        std::vector<uint32_t> delays;  // each row's delay names it
        int selectedAfter;
    } cases[] = {
        {2, RowMove::Top, true, {30, 10, 20, 40}, 0},
        {2, RowMove::Up, true, {10, 30, 20, 40}, 1},
        {2, RowMove::Down, true, {10, 20, 40, 30}, 3},
        {0, RowMove::Bottom, true, {20, 30, 40, 10}, 3},
        {0, RowMove::Up, false, {10, 20, 30, 40}, 0},
        {3, RowMove::Down, false, {10, 20, 30, 40}, 3},
        {0, RowMove::Top, false, {10, 20, 30, 40}, 0},
        {-1, RowMove::Down, false, {10, 20, 30, 40}, -1},
    };
    for (const Case &c : cases) {
        MacroActionRows rows;
        KeyCode key = A;
        for (uint32_t d : {10u, 20u, 30u, 40u})
            rows.add({d, key++, static_cast<uint16_t>(d == 30 ? 1 : 0)}, false, true, false);
        rows.select(c.selected);
        EXPECT_EQ(rows.moveSelected(c.move), c.moved);
        std::vector<uint32_t> delays;
        for (const MacroAction &a : rows.rows()) {
            delays.push_back(a.delay);
            EXPECT_EQ(a.key, A + (a.delay / 10 - 1)) << "the row's key travels with it";
            EXPECT_EQ(a.state, a.delay == 30 ? kRelease : kPress);
        }
        EXPECT_EQ(delays, c.delays)
            << "from " << c.selected << " move " << static_cast<int>(c.move);
        EXPECT_EQ(rows.selected(), c.selectedAfter);
    }
}

// Removing the middle row selects the one that moved into its place; removing the last selects the
// one before; removing the only row leaves no selection.
TEST(MacroActionRows, removing_selects_the_next_row_or_the_one_before_the_end) {
    MacroActionRows rows;
    for (uint32_t d : {10u, 20u, 30u}) rows.add({d, A, kPress}, false, true, false);
    EXPECT_FALSE(rows.removeSelected());
    rows.select(1);
    ASSERT_TRUE(rows.removeSelected());
    EXPECT_EQ(rows.selected(), 1);
    EXPECT_EQ(rows.at(1).delay, 30u);
    ASSERT_TRUE(rows.removeSelected());
    EXPECT_EQ(rows.selected(), 0);
    ASSERT_TRUE(rows.removeSelected());
    EXPECT_EQ(rows.selected(), -1);
    EXPECT_TRUE(rows.empty());
}

// Leading digits are read and the rest ignored ("15x" gives 10), text not starting with a digit
// gives no value, values lose their last digit, and anything above 40000 becomes 40000 with
// tooLong set.
TEST(MacroActionRows, typed_delays_are_capped_and_rounded_down) {
    struct Case {
        const char *text;
        std::optional<uint32_t> value;
        bool tooLong;
    } cases[] = {
        {"45678", 40000, true},    {"1234", 1230, false},
        {"40000", 40000, false},   {"40001", 40000, true},
        {"0", 0, false},           {"9", 0, false},
        {"", std::nullopt, false}, {"x12", std::nullopt, false},
        {"15x", 10, false},        {"99999999999999999999999", 40000, true},
    };
    for (const Case &c : cases) {
        const TypedDelay d = ParseTypedDelay(c.text);
        EXPECT_EQ(d.value, c.value) << c.text;
        EXPECT_EQ(d.tooLong, c.tooLong) << c.text;
    }
}

// Loading replaces the rows already there, clears the selection and reads any state other than
// release as a press.
TEST(MacroActionRows, loading_keeps_delays_and_reads_unknown_states_as_presses) {
    const MacroAction actions[] = {{70, A, kRelease}, {0, B, 9}};
    MacroActionRows rows;
    rows.add({5, A, kPress}, false, true, true);
    rows.load(actions);
    EXPECT_EQ(rows.selected(), -1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(0), (MacroAction{70, A, kRelease}));
    EXPECT_EQ(rows.at(1), (MacroAction{0, B, kPress}));

    MacroRecord record;
    record.actions[2] = {1, 1, 1};  // a stale slot beyond the rows is cleared
    // storeInto writes the row count and zeroes every action slot past the rows.
    rows.storeInto(record);
    EXPECT_EQ(record.actionCount, 2u);
    EXPECT_EQ(record.actions[1], (MacroAction{0, B, kPress}));
    EXPECT_EQ(record.actions[2], MacroAction{});
}
