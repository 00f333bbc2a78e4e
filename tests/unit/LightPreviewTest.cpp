// The lighting preview engine without a window: its tables, the ripples of the reactive
// effects, and what each effect shows step by step.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <type_traits>
#include <vector>

#include "model/KeyboardPicture.h"
#include "model/LightPreview.h"

using namespace t44;
using namespace t44::model;

namespace {

constexpr Colour kSingle = makeColour(255, 128, 32);

LightSettings effect(int number, bool colourful = true, int direction = 255) {
    LightSettings s;
    s.effect = number;
    s.colourful = colourful;
    s.direction = direction;
    s.colour = kSingle;
    return s;
}

// Steps an engine as the window's timer does: 100 ms, then every 50 ms.
struct Runner {
    LightPreview preview{7};
    PreviewFrame frame;
    uint64_t tick = 100;
    const PreviewFrame &step(const LightSettings &s) {
        preview.step(s, tick, frame);
        tick += 50;
        return frame;
    }
    void steps(const LightSettings &s, int n) {
        for (int i = 0; i < n; ++i) step(s);
    }
};

uint8_t gridSlot(int row, int column) {
    return previewSlot(KeyGrid[static_cast<size_t>(row)][static_cast<size_t>(column)]);
}

Colour keyColour(const PreviewFrame &f, int controlId) { return f.colour[previewSlot(controlId)]; }

using Cell = std::pair<int, int>;  // column, row

std::set<Cell> marked(const RippleField &field) {
    std::set<Cell> cells;
    for (int c = 0; c < 24; ++c)
        for (int r = 0; r < 8; ++r)
            if (field.at(c) & (1u << r)) cells.insert({c, r});
    return cells;
}

}  // namespace

// ---- Tables ----

TEST(PreviewTables, every_key_is_walked_once_by_each_shape) {
    std::multiset<int> order(previewOrder.begin(), previewOrder.end());
    std::multiset<int> grid, rings;
    for (const auto &row : KeyGrid)
        for (size_t c = 0; c < row.size(); ++c)
            if (row[c] > 255 && (c == 0 || row[c - 1] != row[c]))
                grid.insert(row[c]);  // wide keys once
    for (const auto &ring : RingTable)
        for (uint16_t id : ring)
            if (id != kNoPreviewKey) rings.insert(id);
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), order.size())
        << "previewOrder repeats a key";
    EXPECT_EQ(grid, order) << "the grid walks and the spiral must tint the same keys";
    EXPECT_EQ(rings, order) << "each key belongs to exactly one ring";

    std::vector<int> twinkles(RandomOrder.begin(), RandomOrder.end());
    std::sort(twinkles.begin(), twinkles.end());
    for (int i = 0; i < kPreviewKeys; ++i)
        EXPECT_EQ(twinkles[static_cast<size_t>(i)], i) << "every key twinkles";

    for (const auto &step : ScriptPath)
        for (uint16_t id : step)
            EXPECT_TRUE(id == kNoPreviewKey || previewSlot(id) != kNoSlot) << id;
    for (const auto &pair : ScriptPairs)
        for (uint16_t id : pair) EXPECT_NE(previewSlot(id), kNoSlot) << id;
    for (int i = 0; i < kPreviewKeys; ++i)
        EXPECT_EQ(previewSlot(previewOrder[static_cast<size_t>(i)]), i);
}

TEST(PreviewTables, arithmetic) {
    struct {
        const char *what;
        int got, want;
    } cases[] = {
        {"scaled rounds each channel down", static_cast<int>(scaled(makeColour(255, 128, 1), 200)),
         static_cast<int>(makeColour(200, 100, 0))},
        {"scaled by 255 keeps the colour", static_cast<int>(scaled(kSingle, 255)),
         static_cast<int>(kSingle)},
        {"scaled by 0 is black", static_cast<int>(scaled(kSingle, 0)), 0},
        {"advance forward wraps at the modulus", advance(true, 188, 4, 192), 0},
        {"advance forward below the modulus", advance(true, 187, 4, 192), 191},
        {"advance backward wraps below 0", advance(false, 1, 4, 192), 189},
        {"advance backward to 0 stays", advance(false, 4, 4, 192), 0},
        {"decay from 128", decayed(128, false), 108},
        {"decay from 128 in the script", decayed(128, true), 98},
        {"decay from 127", decayed(127, false), 111},
        {"decay from 64 in the script", decayed(64, true), 44},
        {"decay from 63", decayed(63, true), 53},
        {"decay from 31", decayed(31, false), 26},
        {"decay from 17", decayed(17, false), 12},
        {"decay from 16", decayed(16, true), 15},
        {"decay from 1", decayed(1, false), 0},
        {"decay of 0", decayed(0, true), 0},
    };
    for (const auto &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(PreviewEngine, holds_no_heap_memory) {
    // A step cannot allocate through a member: every part of the engine is a fixed array.
    static_assert(std::is_trivially_copyable_v<LightPreview>);
    static_assert(std::is_trivially_copyable_v<PreviewFrame>);
}

// ---- Ripples ----

TEST(PreviewRipples, a_seed_grows_into_the_diamond_ring_and_leaves_the_field) {
    const std::vector<std::vector<Cell>> seeds = {
        {{11, 2}},  // middle of the keys
        {{0, 0}},  // top-left corner: most of the ring is outside
        {{22, 5}},  // bottom-right key
        {{9, 6}},  // below the grid, where effect 13 starts
        {{3, 1}, {17, 4}},  // two ripples overlap and cross
    };
    for (const auto &group : seeds) {
        RippleField field;
        for (auto [c, r] : group) field.seed(c, r);
        for (int t = 0; t <= 40; ++t) {
            std::set<Cell> want;
            for (int c = 0; c < 23; ++c)
                for (int r = 0; r < 8; ++r)
                    for (auto [c0, r0] : group)
                        if (std::abs(c - c0) + std::abs(r - r0) == t) want.insert({c, r});
            ASSERT_EQ(marked(field), want)
                << "seed " << group[0].first << "," << group[0].second << " step " << t;
            spreadRipples(field);
        }
        EXPECT_TRUE(marked(field).empty());
    }
}

TEST(PreviewRipples, drops_move_straight_down_and_up) {
    RippleField field;
    field.seed(5, 0);
    field.seed(12, 7);
    for (int t = 1; t <= 8; ++t) {
        moveDropsVertically(field);
        std::set<Cell> want;
        if (t <= 7) want.insert({5, t});  // the falling half of the top seed
        if (t <= 7) want.insert({12, 7 - t});  // the rising half of the bottom seed
        EXPECT_EQ(marked(field), want) << "step " << t;
    }
}

// ---- Effects ----

TEST(PreviewEffects, effect_4_shows_the_rainbow_whatever_the_colourful_flag) {
    struct {
        bool colourful;
        int direction;
        std::vector<int> phases;
    } cases[] = {
        {false, 255, {2, 4, 6}},
        {true, 255, {2, 4, 6}},
        {false, 0, {190, 188, 186}},
    };
    for (const auto &c : cases) {
        Runner run;
        for (int want : c.phases) {
            const PreviewFrame &f = run.step(effect(4, c.colourful, c.direction));
            EXPECT_EQ(f.show, PreviewFrame::Show::Tints);
            for (Colour got : f.colour)
                ASSERT_EQ(got, RainbowTable[static_cast<size_t>(want)]) << c.colourful;
        }
    }
}

TEST(PreviewEffects, effect_1_moves_one_column_per_step_the_way_the_direction_says) {
    struct {
        bool colourful;
        int direction;
        int shift;  // colour at column k now = colour at column k + shift a step before
    } cases[] = {
        {false, 255, +1},
        {false, 0, -1},
        {true, 255, +1},
        {true, 0, -1},
    };
    // Row 1, columns 1..13: the grave accent, 1 .. 0, minus and equals, one cell each.
    for (const auto &c : cases) {
        Runner run;
        const LightSettings s = effect(1, c.colourful, c.direction);
        const PreviewFrame before = run.step(s);
        const PreviewFrame &after = run.step(s);
        std::set<Colour> seen;
        for (int k = 2; k <= 12; ++k) {
            EXPECT_EQ(after.colour[gridSlot(1, k)], before.colour[gridSlot(1, k + c.shift)])
                << "colourful " << c.colourful << " direction " << c.direction << " column " << k;
            seen.insert(after.colour[gridSlot(1, k)]);
        }
        EXPECT_GT(seen.size(), 5u) << "the row should show a wave, not one colour";
    }
    // The first step of the single-colour wave: phase 7, then 7 more per column.
    Runner run;
    EXPECT_EQ(keyColour(run.step(effect(1, false)), 1029), scaled(kSingle, Wave96[14]));
}

TEST(PreviewEffects, a_phase_shared_by_two_forms_stays_inside_the_smaller_table) {
    // Effects 1 and 3 count their colourful phase up to 191 and the single-colour wave up
    // to 95 with the same counter; switching the flag must not index past the wave.
    struct {
        int number;
        int steps;
        int colourfulPhase, wavePhase;
    } cases[] = {
        {1, 15, 135, 32},  // 135 -> 39 in the wave's range, then 7 back
        {3, 35, 140, 40},  // 140 -> 44, then 4 back
    };
    for (const auto &c : cases) {
        Runner run;
        run.steps(effect(c.number, true), c.steps);
        ASSERT_EQ(run.preview.phase(c.number), c.colourfulPhase);
        const PreviewFrame &f = run.step(effect(c.number, false, 0));
        EXPECT_EQ(run.preview.phase(c.number), c.wavePhase);
        const Colour first = c.number == 1 ? f.colour[gridSlot(0, 2)] : f.colour[0];
        const int at = c.number == 1 ? (c.wavePhase + 2 * 7) % 96 : c.wavePhase;
        EXPECT_EQ(first, scaled(kSingle, Wave96[static_cast<size_t>(at)])) << c.number;
    }
}

TEST(PreviewEffects, effect_18_runs_its_rings_both_ways_through_phase_0) {
    struct {
        int direction;
        int skip;  // steps before the ones checked
        std::vector<int> phases;
    } cases[] = {
        {0, 0, {192, 190, 188}},
        {255, 0, {2, 4, 6}},
        {255, 94, {190, 0, 2}},
        {0, 94, {4, 2, 0, 192}},
    };
    for (const auto &c : cases) {
        Runner run;
        const LightSettings s = effect(18, false, c.direction);
        run.steps(s, c.skip);
        for (int phase : c.phases) {
            const PreviewFrame &f = run.step(s);
            ASSERT_EQ(run.preview.stepCounter(), phase) << "direction " << c.direction;
            for (int k = 0; k < kRings; ++k)
                for (uint16_t id : RingTable[static_cast<size_t>(k)]) {
                    if (id == kNoPreviewKey) continue;
                    ASSERT_EQ(keyColour(f, id),
                              RainbowTable[static_cast<size_t>((phase + 21 * (k + 1)) % 192)])
                        << "ring " << k << " phase " << phase;
                }
        }
    }
}

TEST(PreviewEffects, effect_14_restarts_its_path_once_the_ripple_has_faded_at_left_ctrl) {
    Runner run;
    const LightSettings s = effect(14, true);
    const uint8_t ctrl = previewSlot(1083);
    const uint8_t esc = previewSlot(1022);
    std::vector<int> phaseAt, ctrlAt, escAt;
    for (int i = 0; i < 600; ++i) {
        run.step(s);
        phaseAt.push_back(run.preview.scriptPhase());
        ctrlAt.push_back(run.preview.bank(14).brightness[ctrl]);
        escAt.push_back(run.preview.bank(14).brightness[esc]);
    }
    // The phases follow path, pairs, seed, ripple, fade, path ...; note where each begins.
    std::vector<size_t> starts;
    for (size_t i = 1; i < phaseAt.size(); ++i)
        if (phaseAt[i] != phaseAt[i - 1]) {
            ASSERT_EQ(phaseAt[i], (phaseAt[i - 1] + 1) % 5) << "step " << i;
            starts.push_back(i);
        }
    ASSERT_GE(starts.size(), 10u) << "two whole rounds of the script";
    EXPECT_EQ(starts[0], 19u) << "the path has 20 steps";
    for (size_t k = 0; k + 4 < starts.size(); k += 5) {
        const size_t ripple = starts[k + 2], fading = starts[k + 3], again = starts[k + 4];
        EXPECT_EQ(ctrlAt[fading - 1], 0) << "left Ctrl stays dark until the ripple reaches it";
        EXPECT_GT(ctrlAt[fading], 0) << "the step that lights left Ctrl ends the ripple";
        EXPECT_EQ(fading - ripple, 15u) << "left Ctrl is 14 cells from P";
        for (size_t i = fading; i + 1 < again; ++i)
            EXPECT_GT(ctrlAt[i], 0) << "restarted before the fade";
        EXPECT_EQ(ctrlAt[again - 1], 0);
        // The step after the restart lights the first keys of the path again.
        EXPECT_EQ(phaseAt[again + 1], 0);
        EXPECT_EQ(escAt[again + 1], 225);
    }
    EXPECT_EQ(starts[5] - starts[0], starts[10] - starts[5]) << "every round takes as long";
}

TEST(PreviewEffects, effect_14_lights_the_path_from_both_ends) {
    Runner run;
    const PreviewFrame &f = run.step(effect(14, false));
    for (int id : {1022, 1118}) EXPECT_EQ(keyColour(f, id), scaled(kSingle, 225)) << id;
    EXPECT_EQ(keyColour(f, 1052), 0u);
}

TEST(PreviewEffects, effects_13_and_16_start_each_ripple_where_the_last_arrived) {
    // A new ripple shows as the vertical marks of its first step, which only a seed
    // makes: an up mark above a seed below the grid, a down mark below one in the top row.
    struct {
        int number;
        std::vector<int> fromBelow, fromTop;  // steps that started a ripple
    } cases[] = {
        {13, {1, 13, 25, 37}, {7, 19, 31}},
        {16, {28, 82}, {1, 55}},  // between the corners: columns 22 and 1, 27 steps apart
    };
    for (const auto &c : cases) {
        Runner run;
        std::vector<int> below, top;
        for (int i = 1; i <= (c.number == 13 ? 40 : 100); ++i) {
            run.step(effect(c.number, false));
            const auto &marks = run.preview.bank(c.number).field.marks;
            const size_t up = c.number == 13 ? 9 : 22, down = c.number == 13 ? 9 : 1;
            if (marks[RippleField::Up][up] & (1u << 5)) below.push_back(i);
            if (marks[RippleField::Down][down] & (1u << 1)) top.push_back(i);
        }
        EXPECT_EQ(below, c.fromBelow) << "effect " << c.number;
        EXPECT_EQ(top, c.fromTop) << "effect " << c.number;
    }
}

TEST(PreviewEffects, effect_15_drops_fall_one_row_per_step) {
    Runner run;
    const LightSettings s = effect(15, false);
    auto freshlyHit = [&](const PreviewFrame &f) {
        std::set<int> ids;
        for (int i = 0; i < kPreviewKeys; ++i)
            if (f.colour[static_cast<size_t>(i)] == scaled(kSingle, 235))
                ids.insert(previewOrder[static_cast<size_t>(i)]);
        return ids;
    };
    // Drops start in the top row 7 columns on from the last, three columns apart; the
    // drop that the reset leaves below column 9 rises instead.
    EXPECT_EQ(freshlyHit(run.step(s)), (std::set<int>{1023, 1026, 1091}));
    EXPECT_EQ(freshlyHit(run.step(s)), (std::set<int>{1010, 1013, 1015, 1038, 1041, 1094, 1086}));
}

TEST(PreviewEffects, effect_10_lights_three_keys_per_step_in_its_order) {
    Runner run;
    const PreviewFrame &f = run.step(effect(10, false));
    for (int i = 0; i < kPreviewKeys; ++i) {
        const bool lit = i == RandomOrder[1] || i == RandomOrder[2] || i == RandomOrder[3];
        EXPECT_EQ(f.colour[static_cast<size_t>(i)], lit ? scaled(kSingle, 235) : 0u) << i;
    }
}

TEST(PreviewEffects, effects_without_animation_clear_the_view_and_20_keeps_the_user_colours) {
    for (int number : {7, 8, 9, 17, 0, 19, 21, 255}) {
        Runner run;
        run.step(effect(4));
        EXPECT_EQ(run.step(effect(number)).show, PreviewFrame::Show::NoTint) << number;
    }
    Runner run;
    run.frame.colour.fill(0x123456);
    const PreviewFrame &f = run.step(effect(20));
    EXPECT_EQ(f.show, PreviewFrame::Show::UserColours);
    for (Colour c : f.colour) EXPECT_EQ(c, 0x123456u);
}

// ---- State over time ----

TEST(PreviewState, phases_continue_where_they_stopped) {
    // The window stops stepping while the view is off; turning it on re-selects the effect.
    // Effects 1 to 5 and 12 keep their phases, 11 its hues and 13 its ripples, even across
    // other effects.
    for (int number : {1, 2, 3, 4, 5, 11, 12, 13}) {
        for (bool colourful : {true, false}) {
            if (number == 13 && colourful) continue;  // its random colours follow the clock
            const LightSettings s = effect(number, colourful, 0);
            Runner steady, paused;
            steady.steps(s, 11);
            paused.steps(s, 10);
            paused.tick += 60'000;  // a minute with the view off
            paused.preview.effectSelected();
            paused.steps(effect(14), 3);
            paused.steps(effect(number == 11 ? 12 : 11), 3);
            paused.preview.effectSelected();
            paused.step(s);
            EXPECT_EQ(paused.preview.phase(number), steady.preview.phase(number)) << number;
            EXPECT_EQ(paused.frame.colour, steady.frame.colour)
                << number << " colourful " << colourful;
        }
    }
}

TEST(PreviewState, selecting_an_effect_starts_10_15_and_16_afresh) {
    for (int number : {15, 16}) {
        const LightSettings s = effect(number, false);
        Runner fresh, used;
        fresh.step(s);
        used.steps(s, 9);
        used.preview.effectSelected();
        used.step(s);
        EXPECT_EQ(used.frame.colour, fresh.frame.colour) << number;
    }
    // Effect 10 goes on along its order, but only the three new keys are lit.
    Runner used;
    used.steps(effect(10, false), 9);
    used.preview.effectSelected();
    used.step(effect(10, false));
    EXPECT_EQ(std::count(used.frame.colour.begin(), used.frame.colour.end(), scaled(kSingle, 235)),
              3);
    EXPECT_EQ(std::count(used.frame.colour.begin(), used.frame.colour.end(), 0u), kPreviewKeys - 3);
}

TEST(PreviewState, an_effect_changed_on_the_keyboard_starts_afresh_too) {
    // A reload after a change on the keyboard does not pass the selection handler; effect
    // 18's phase must still not become effect 14's step through the path.
    Runner run;
    run.steps(effect(18), 80);
    ASSERT_EQ(run.preview.stepCounter(), 160);
    const PreviewFrame &f = run.step(effect(14, false));
    EXPECT_EQ(run.preview.stepCounter(), 1);
    EXPECT_EQ(keyColour(f, 1022), scaled(kSingle, 225));
}

TEST(PreviewState, the_same_seed_and_ticks_give_the_same_frames) {
    auto frames = [](uint32_t seed) {
        LightPreview p(seed);
        PreviewFrame f;
        std::vector<Colour> colours;
        for (int i = 0; i < 60; ++i) {
            p.step(effect(i < 30 ? 10 : 13), 100 + 50 * static_cast<uint64_t>(i), f);
            colours.insert(colours.end(), f.colour.begin(), f.colour.end());
        }
        return colours;
    };
    EXPECT_EQ(frames(3), frames(3));
    EXPECT_NE(frames(3), frames(4));
}
