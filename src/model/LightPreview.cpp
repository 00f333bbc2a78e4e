#include "model/LightPreview.h"

#include "model/KeyboardPicture.h"

namespace t44::model {

namespace {

constexpr int kGridRows = 6;
constexpr int kGridColumns = RippleField::kColumns;
constexpr int kRainbow = static_cast<int>(RainbowTable.size());  // 192

// The ripple marks of the grid's rows; bits 6 and 7 are the rows below it.
constexpr uint8_t kGridRowBits = 0x3F;

constexpr uint8_t kRowBelowGrid = 1 << 6;
constexpr uint8_t kTopRow = 1 << 0;

// Reactive banks by index.
constexpr int kBank16 = 0, kBank13 = 1, kBank14 = 2, kBank10And15 = 3;

// Where effect 13's ripples start, and the two corners of effect 16.
constexpr int kRippleColumn = 9;
constexpr int kCornerLeft = 1, kCornerRight = 22;

Colour rainbow(int index) { return RainbowTable[static_cast<size_t>(index)]; }

// The rings of effect 18 as slots, looked up once by the compiler.
constexpr auto kRingSlots = [] {
    std::array<std::array<uint8_t, 12>, kRings> t{};
    for (size_t k = 0; k < t.size(); ++k)
        for (size_t i = 0; i < t[k].size(); ++i) t[k][i] = previewSlot(RingTable[k][i]);
    return t;
}();

}  // namespace

// ---- Ripple field ----

uint8_t RippleField::at(int column) const {
    const auto c = static_cast<size_t>(column);
    return static_cast<uint8_t>(marks[Up][c] | marks[Down][c] | marks[Left][c] | marks[Right][c]);
}

void RippleField::seed(int column, int row) {
    for (auto &direction : marks)
        direction[static_cast<size_t>(column)] |= static_cast<uint8_t>(1u << row);
}

void RippleField::setColumn(int column, uint8_t rows) {
    for (auto &direction : marks) direction[static_cast<size_t>(column)] = rows;
}

void spreadRipples(RippleField &field) {
    using F = RippleField;
    const auto old = field.marks;
    for (size_t c = 0; c < F::kColumns; ++c) {
        field.marks[F::Up][c] = static_cast<uint8_t>(old[F::Up][c] >> 1);
        field.marks[F::Down][c] = static_cast<uint8_t>(old[F::Down][c] << 1);
        // A left mark comes from the column to the right, a right mark from the left;
        // the up and down marks (the ring's top and bottom corners) feed both sides.
        const size_t from = c + 1;
        field.marks[F::Left][c] =
            from < F::kColumns
                ? static_cast<uint8_t>(old[F::Left][from] | old[F::Up][from] | old[F::Down][from])
                : 0;
        field.marks[F::Right][c] =
            c > 0 ? static_cast<uint8_t>(old[F::Right][c - 1] | old[F::Up][c - 1] |
                                         old[F::Down][c - 1])
                  : 0;
    }
}

void moveDropsVertically(RippleField &field) {
    using F = RippleField;
    for (size_t c = 0; c < F::kColumns; ++c) {
        field.marks[F::Up][c] = static_cast<uint8_t>(field.marks[F::Up][c] >> 1);
        field.marks[F::Left][c] = static_cast<uint8_t>(field.marks[F::Left][c] >> 1);
        field.marks[F::Down][c] = static_cast<uint8_t>(field.marks[F::Down][c] << 1);
        field.marks[F::Right][c] = static_cast<uint8_t>(field.marks[F::Right][c] << 1);
    }
}

// ---- The engine ----

LightPreview::LightPreview(uint32_t seed) : seed_(seed), random_(seed) {
    for (size_t r = 0; r < gridSlot_.size(); ++r)
        for (size_t c = 0; c < gridSlot_[r].size(); ++c) {
            const int id = KeyGrid[r][c];
            gridSlot_[r][c] = previewSlot(id);
            if (id == 1053) scriptSeedCell_ = {static_cast<int>(r), static_cast<int>(c)};
        }
    slot1066_ = previewSlot(1066);
    slot1083_ = previewSlot(1083);
}

int LightPreview::bankIndex(int effect) {
    switch (effect) {
    case 16: return kBank16;
    case 13: return kBank13;
    case 14: return kBank14;
    default: return kBank10And15;
    }
}

int LightPreview::phase(int effect) const {
    return (effect >= 1 && effect <= 5) || effect == 12 ? phase_[static_cast<size_t>(effect)] : 0;
}

void LightPreview::resetReactive() {
    scriptPhase_ = 0;
    counter_ = 0;
    scriptColour_ = 0;
    for (int b : {kBank10And15, kBank16}) {
        ReactiveBank &bank = banks_[static_cast<size_t>(b)];
        bank.colour = {};
        bank.brightness = {};
        bank.field.clear();
    }
    banks_[kBank10And15].field.setColumn(kRippleColumn, kRowBelowGrid);
    banks_[kBank16].field.setColumn(kCornerLeft, kTopRow);
}

// The random colours follow the clock's whole seconds, as a fresh seed per second; the
// engine's own seed keeps two runs over the same ticks identical.
void LightPreview::reseedRandom(uint64_t tickMs) {
    const uint64_t second = tickMs / 1000;
    if (second == seededSecond_) return;
    seededSecond_ = second;
    random_.seed(static_cast<uint32_t>(seed_ ^ (second * 2654435761u)));
}

uint8_t LightPreview::randomColour() { return static_cast<uint8_t>(random_() % 255); }

void LightPreview::step(const LightSettings &s, uint64_t tickMs, PreviewFrame &f) {
    // A change of effect also starts afresh when the keyboard changed it (a reload
    // without the selection handler): the shared step counter means something else to
    // each of effects 14, 15 and 18.
    if (!initialised_ || s.effect != lastEffect_) {
        resetReactive();
        initialised_ = true;
        lastEffect_ = s.effect;
    }
    reseedRandom(tickMs);
    const bool forward = s.direction != 0;
    f.show = PreviewFrame::Show::Tints;
    switch (s.effect) {
    case 1: rowWaves(s, forward, f); break;
    case 2: rowPulses(s, forward, f); break;
    case 3: orderWave(s, forward, f); break;
    case 4: {
        int &p = phase_[4];
        p = advance(forward, p % kRainbow, 2, kRainbow);
        f.colour.fill(rainbow(p));
        break;
    }
    case 5: columnBreathing(s, f); break;
    case 6: staticColumns(s, f); break;
    case 10: twinkle(s, f); break;
    case 11: hueCycle(f); break;
    case 12: {
        int &p = phase_[12];
        p = advance(forward, p % kRainbow, 3, kRainbow);
        for (int r = 0; r < kGridRows; ++r) tintGridRow(r, rainbow((p + 32 * r) % kRainbow), f);
        break;
    }
    case 13: {
        ReactiveBank &bank = bankOf(13);
        if (!ripplesFromBelowStarted_) {
            bank.field.seed(kRippleColumn, 6);
            ripplesFromBelowStarted_ = true;
        }
        // A ripple that reaches the top row starts one there; one that reaches the row
        // below the grid starts one from below: the ripples take turns.
        const uint8_t m = bank.field.at(kRippleColumn);
        if (m == kTopRow) bank.field.setColumn(kRippleColumn, kTopRow);
        else if (m == kRowBelowGrid) bank.field.seed(kRippleColumn, 6);
        hits(bank, s.colourful);
        spreadRipples(bank.field);
        draw(bank, s, false, f);
        break;
    }
    case 14: script(s, f); break;
    case 15: {
        ReactiveBank &bank = bankOf(15);
        const int first = (counter_ + 7) % kGridColumns;
        for (int k = 1; k <= 3; ++k) bank.field.seed((first + 3 * k) % kGridColumns, 0);
        counter_ = (first + 9) % kGridColumns;
        hits(bank, s.colourful);
        moveDropsVertically(bank.field);
        draw(bank, s, false, f);
        break;
    }
    case 16: {
        // Ripples between the top-left and the bottom-right corner: each arrival at one
        // corner starts the next ripple there.
        ReactiveBank &bank = bankOf(16);
        if (bank.field.at(kCornerLeft) == kTopRow) bank.field.setColumn(kCornerLeft, kTopRow);
        if (bank.field.at(kCornerRight) == kRowBelowGrid) bank.field.seed(kCornerRight, 6);
        hits(bank, s.colourful);
        spreadRipples(bank.field);
        draw(bank, s, false, f);
        break;
    }
    case 18: rings(forward, f); break;
    case kUserDefinedEffect: f.show = PreviewFrame::Show::UserColours; break;
    default: f.show = PreviewFrame::Show::NoTint; break;  // 7, 8, 9, 17 and unknown effects
    }
}

// ---- Drawing helpers ----

void LightPreview::tintGridColumn(int column, Colour c, PreviewFrame &f) const {
    for (const auto &row : gridSlot_) {
        const uint8_t slot = row[static_cast<size_t>(column)];
        if (slot != kNoSlot) f.colour[slot] = c;
    }
}

void LightPreview::tintGridRow(int row, Colour c, PreviewFrame &f) const {
    for (uint8_t slot : gridSlot_[static_cast<size_t>(row)])
        if (slot != kNoSlot) f.colour[slot] = c;
}

// Effect 1: each row a rainbow (or a brightness wave of the single colour) across the
// columns; the phase moves it one column per step, the direction says which way.
void LightPreview::rowWaves(const LightSettings &s, bool forward, PreviewFrame &f) {
    const int modulus = s.colourful ? kRainbow : 96;
    const int stride = s.colourful ? 9 : 7;
    // The phase is shared by both forms; bring a colourful phase into the wave's range.
    int &p = phase_[1];
    p = advance(forward, p % modulus, stride, modulus);
    for (const auto &row : gridSlot_) {
        int c = p;
        for (uint8_t slot : row) {
            if (slot != kNoSlot)
                f.colour[slot] =
                    s.colourful ? rainbow(c) : scaled(s.colour, Wave96[static_cast<size_t>(c)]);
            c = advance(true, c, stride, modulus);
        }
    }
}

// Effect 2: colourful, a rainbow across each row; single colour, a pulse that runs across
// the columns (the direction picks the way) while the phase climbs.
void LightPreview::rowPulses(const LightSettings &s, bool forward, PreviewFrame &f) {
    int &p = phase_[2];
    if (s.colourful) {
        p = advance(forward, p % kRainbow, 4, kRainbow);
        for (const auto &row : gridSlot_) {
            int c = p;
            for (uint8_t slot : row) {
                if (slot != kNoSlot) f.colour[slot] = rainbow(c);
                c = (c + 5) % kRainbow;
            }
        }
        return;
    }
    p = (p + 4) % 128;
    for (const auto &row : gridSlot_) {
        int c = p;
        for (uint8_t slot : row) {
            if (forward) c = c + 5 > 128 ? c - 123 : c + 5;
            else c = c - 5 < 0 ? c + 123 : c - 5;
            if (slot != kNoSlot)
                f.colour[slot] = scaled(s.colour, Pulse129[static_cast<size_t>(c)]);
        }
    }
}

// Effect 3: the rainbow or the wave along previewOrder's spiral.
void LightPreview::orderWave(const LightSettings &s, bool forward, PreviewFrame &f) {
    const int modulus = s.colourful ? kRainbow : 96;
    int &p = phase_[3];
    p = advance(forward, p % modulus, 4, modulus);
    int c = p;
    for (Colour &out : f.colour) {
        out = s.colourful ? rainbow(c) : scaled(s.colour, Wave96[static_cast<size_t>(c)]);
        c = (c + 5) % modulus;
    }
}

// Effect 5: all keys breathe together; colourful gives each column its own colour.
void LightPreview::columnBreathing(const LightSettings &s, PreviewFrame &f) {
    int &p = phase_[5];
    p = (p + 2) % 128;
    const uint8_t level = Wave128[static_cast<size_t>(p)];
    for (int k = 0; k < kGridColumns; ++k)
        tintGridColumn(k, scaled(s.colourful ? rainbow(7 * k) : s.colour, level), f);
}

// Effect 6: a still picture.
void LightPreview::staticColumns(const LightSettings &s, PreviewFrame &f) {
    if (!s.colourful) {
        f.colour.fill(s.colour);
        return;
    }
    for (int k = 0; k < kGridColumns; ++k) {
        const int c = 9 * k;
        tintGridColumn(k, rainbow(c >= kRainbow ? 0 : c), f);
    }
}

// Effect 10: three keys light up per step, in RandomOrder, and fade.
void LightPreview::twinkle(const LightSettings &s, PreviewFrame &f) {
    ReactiveBank &bank = bankOf(10);
    for (int i = 0; i < 3; ++i) {
        twinklePosition_ = twinklePosition_ + 1 >= kPreviewKeys ? 0 : twinklePosition_ + 1;
        const uint8_t slot = RandomOrder[static_cast<size_t>(twinklePosition_)];
        bank.brightness[slot] = 255;
        bank.colour[slot] = randomColour();
    }
    draw(bank, s, false, f);
}

// Effect 11: every key runs through the rainbow, each from its own starting hue.
void LightPreview::hueCycle(PreviewFrame &f) {
    if (!huesSeeded_) {
        int h = 0;
        for (uint8_t &hue : hue_) {
            h += 33;
            if (h > kRainbow) h -= kRainbow;  // 192 itself is kept; the next step wraps it
            hue = static_cast<uint8_t>(h);
        }
        huesSeeded_ = true;
    }
    for (size_t i = 0; i < hue_.size(); ++i) {
        hue_[i] = static_cast<uint8_t>(hue_[i] + 3 >= kRainbow ? 0 : hue_[i] + 3);
        f.colour[i] = rainbow(hue_[i]);
    }
}

// Effect 18: rainbow rings around the O key, spreading out or closing in.
void LightPreview::rings(bool forward, PreviewFrame &f) {
    if (forward) counter_ = counter_ + 2 >= kRainbow ? 0 : counter_ + 2;
    else counter_ = counter_ - 2 < 0 ? kRainbow : counter_ - 2;
    for (int k = 0; k < kRings; ++k) {
        const Colour c = rainbow((counter_ + 21 * (k + 1)) % kRainbow);
        for (uint8_t slot : kRingSlots[static_cast<size_t>(k)])
            if (slot != kNoSlot) f.colour[slot] = c;
    }
}

// ---- Reactive engine ----

// Every marked cell of the grid that holds a key lights that key at full brightness.
void LightPreview::hits(ReactiveBank &bank, bool colourful) {
    for (int c = 0; c < kGridColumns; ++c) {
        const uint8_t rows = bank.field.at(c) & kGridRowBits;
        if (rows == 0) continue;
        for (int r = 0; r < kGridRows; ++r) {
            if (!(rows & (1u << r))) continue;
            const uint8_t slot = gridSlot_[static_cast<size_t>(r)][static_cast<size_t>(c)];
            if (slot == kNoSlot) continue;
            bank.brightness[slot] = 255;
            if (colourful) bank.colour[slot] = randomColour();
        }
    }
}

void LightPreview::draw(ReactiveBank &bank, const LightSettings &s, bool scriptRates,
                        PreviewFrame &f) {
    for (size_t i = 0; i < f.colour.size(); ++i) {
        bank.brightness[i] = static_cast<uint8_t>(decayed(bank.brightness[i], scriptRates));
        const Colour c = s.colourful ? ColourTable256[bank.colour[i]] : s.colour;
        f.colour[i] = scaled(c, bank.brightness[i]);
    }
}

// Effect 14: a path of keys from both ends of the keyboard towards its middle, pairs
// of keys lit in turn, then one ripple from the P key; when the ripple has reached the
// left Ctrl key and faded there, the script starts again.
void LightPreview::script(const LightSettings &s, PreviewFrame &f) {
    ReactiveBank &bank = bankOf(14);
    ++scriptColour_;
    switch (scriptPhase_) {
    case 0:  // path
        for (uint16_t id : ScriptPath[static_cast<size_t>(counter_)]) {
            const uint8_t slot = previewSlot(id);
            if (slot == kNoSlot) continue;
            bank.brightness[slot] = 255;
            if (s.colourful)
                bank.colour[slot] = scriptColour_ = static_cast<uint8_t>(scriptColour_ + 11);
        }
        if (++counter_ >= kScriptPathSteps) {
            counter_ = 0;
            scriptPhase_ = 1;
        }
        break;
    case 1:  // pairs, then wait for the last of them to fade
        if (counter_ <= 30) {
            const auto &pair = ScriptPairs[static_cast<size_t>(counter_ % kScriptPairs)];
            const uint8_t a = previewSlot(pair[0]), b = previewSlot(pair[1]);
            bank.brightness[a] = bank.brightness[b] = 255;
            if (s.colourful) {
                bank.colour[a] = static_cast<uint8_t>(scriptColour_ + 1);
                bank.colour[b] = scriptColour_ = static_cast<uint8_t>(scriptColour_ + 2);
            }
            ++counter_;
        } else if (bank.brightness[slot1066_] == 0) {
            counter_ = 0;
            scriptPhase_ = 2;
        }
        break;
    case 2:
        bank.field.seed(scriptSeedCell_.column, scriptSeedCell_.row);
        scriptPhase_ = 3;
        break;
    case 3:
        hits(bank, s.colourful);
        spreadRipples(bank.field);
        if (bank.brightness[slot1083_] > 0) scriptPhase_ = 4;
        break;
    default:  // 4: the ripple has passed left Ctrl; start again once it has faded there
        if (bank.brightness[slot1083_] == 0) {
            scriptPhase_ = 0;
            counter_ = 0;
        }
        break;
    }
    draw(bank, s, true, f);
}

}  // namespace t44::model
