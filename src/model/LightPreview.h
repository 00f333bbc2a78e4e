#pragma once
// The lighting preview without widgets: one step per timer tick imitates the current
// lighting effect by writing one colour per key into a PreviewFrame, which the keyboard
// view then lays over its key buttons (tint with blend 50). It reads the effect, the
// direction, the colourful flag and the single colour of the settings; brightness and
// speed are the keyboard's business. Everything lives in fixed arrays: a step allocates
// nothing and reads no clock (the tick comes in as an argument).

#include <array>
#include <cstdint>
#include <random>

#include "model/LightData.h"
#include "model/PreviewTables.h"

namespace t44::model {

// scaled(colour, level): each of red, green and blue times level / 255, rounded down.
constexpr Colour scaled(Colour c, int level) {
    return makeColour(colourRed(c) * level / 255, colourGreen(c) * level / 255,
                      colourBlue(c) * level / 255);
}

// advance(forward, value, amount, modulus): one step of a phase that wraps.
constexpr int advance(bool forward, int value, int amount, int modulus) {
    if (forward) {
        value += amount;
        return value >= modulus ? value - modulus : value;
    }
    value -= amount;
    return value < 0 ? value + modulus : value;
}

// One decay of a reactive key's brightness. The script of effect 14 fades the bright
// part faster (30 and 20 instead of 20 and 16).
constexpr int decayed(int brightness, bool scriptRates) {
    if (brightness >= 128) return brightness - (scriptRates ? 30 : 20);
    if (brightness >= 64) return brightness - (scriptRates ? 20 : 16);
    if (brightness >= 32) return brightness - 10;
    if (brightness >= 17) return brightness - 5;
    return brightness > 0 ? brightness - 1 : 0;
}

// Marks of travelling ripples over the key grid: per travelling direction one byte per
// grid column (0..22; the 24th byte stays empty), bit r for row r. Rows 6 and 7 lie just
// below the grid: marks there travel on unseen, so a ripple can start below the keys.
struct RippleField {
    enum Direction { Up, Down, Left, Right };
    static constexpr int kColumns = 23;
    static constexpr int kRows = 8;
    std::array<std::array<uint8_t, 24>, 4> marks{};

    // The rows marked at a column in any direction.
    uint8_t at(int column) const;
    // A seed: the cell marked in all four directions.
    void seed(int column, int row);
    // Sets the byte of a column to `rows` in all four directions.
    void setColumn(int column, uint8_t rows);
    void clear() { marks = {}; }
};

// One step of the ripples: up and down marks move one row, left and right marks one
// column, and every up or down mark also sends a mark to each side. A single seed so
// grows into the diamond ring |column difference| + |row difference| = t after t steps;
// marks that leave the field vanish. Overlapping ripples simply add up.
void spreadRipples(RippleField &field);
// One step of falling drops: the up and left marks rise one row, the down and right marks
// fall one row; nothing changes column.
void moveDropsVertically(RippleField &field);

// The per-key state of one reactive effect.
struct ReactiveBank {
    std::array<uint8_t, kPreviewKeys> colour{};  // colour numbers into ColourTable256
    std::array<uint8_t, kPreviewKeys> brightness{};  // 0..255
    RippleField field;
};

// What the view shows after a step.
struct PreviewFrame {
    enum class Show : uint8_t {
        Tints,  // every key of previewOrder tinted with colour[slot]
        NoTint,  // the key buttons show no tint (effects without animation)
        UserColours,  // the view keeps the user-mode colours (effect 20)
    };
    Show show = Show::NoTint;
    std::array<Colour, kPreviewKeys> colour{};  // by slot: colour[i] tints previewOrder[i]
};

class LightPreview {
public:
    // The seed of the random colours; with the same seed and ticks the frames repeat.
    explicit LightPreview(uint32_t seed = 1);

    // The effect-selection handler clears the initialised flag: the next step starts the
    // reactive effects 10, 15 and 16 afresh.
    void effectSelected() { initialised_ = false; }

    // One tick of the preview at `tickMs` (a monotonic time in milliseconds; only its
    // whole seconds are used, to re-seed the random colours as the second changes).
    void step(const LightSettings &settings, uint64_t tickMs, PreviewFrame &frame);

    // State, for the view's tests and the engine's own.
    int phase(int effect) const;  // effects 1..5 and 12; 0 for others
    int stepCounter() const { return counter_; }
    int scriptPhase() const { return scriptPhase_; }
    // The bank of a reactive effect: 10 and 15 share one; 13, 14 and 16 have their own.
    const ReactiveBank &bank(int effect) const { return banks_[bankIndex(effect)]; }

private:
    struct GridCell {
        int row = 0;
        int column = 0;
    };
    static int bankIndex(int effect);
    ReactiveBank &bankOf(int effect) { return banks_[bankIndex(effect)]; }
    void resetReactive();
    void reseedRandom(uint64_t tickMs);
    uint8_t randomColour();

    void rowWaves(const LightSettings &s, bool forward, PreviewFrame &f);  // 1
    void rowPulses(const LightSettings &s, bool forward, PreviewFrame &f);  // 2
    void orderWave(const LightSettings &s, bool forward, PreviewFrame &f);  // 3
    void columnBreathing(const LightSettings &s, PreviewFrame &f);  // 5
    void staticColumns(const LightSettings &s, PreviewFrame &f);  // 6
    void twinkle(const LightSettings &s, PreviewFrame &f);  // 10
    void hueCycle(PreviewFrame &f);  // 11
    void script(const LightSettings &s, PreviewFrame &f);  // 14
    void rings(bool forward, PreviewFrame &f);  // 18

    void tintGridColumn(int column, Colour c, PreviewFrame &f) const;
    void tintGridRow(int row, Colour c, PreviewFrame &f) const;
    void hits(ReactiveBank &bank, bool colourful);
    static void draw(ReactiveBank &bank, const LightSettings &s, bool scriptRates, PreviewFrame &f);

    // The key grid as slots (kNoSlot for an empty cell), taken from KeyGrid once.
    std::array<std::array<uint8_t, RippleField::kColumns>, 6> gridSlot_{};
    GridCell scriptSeedCell_;  // the cell of key 1053, where effect 14's ripple starts
    uint8_t slot1066_ = kNoSlot;
    uint8_t slot1083_ = kNoSlot;

    bool initialised_ = false;
    int lastEffect_ = -1;
    std::array<int, 13> phase_{};  // by effect number; 1..5 and 12 used
    int counter_ = 0;  // effect 14's step, effect 15's last column, effect 18's phase
    std::array<ReactiveBank, 4> banks_{};
    std::array<uint8_t, kPreviewKeys> hue_{};  // effect 11
    bool huesSeeded_ = false;
    bool ripplesFromBelowStarted_ = false;  // effect 13
    int twinklePosition_ = 0;  // in RandomOrder
    int scriptPhase_ = 0;
    uint8_t scriptColour_ = 0;

    uint32_t seed_;
    uint64_t seededSecond_ = UINT64_MAX;
    std::minstd_rand random_;
};

}  // namespace t44::model
