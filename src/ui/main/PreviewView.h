#pragma once
// The lighting preview on the key picture: while the lighting view is on, the key
// buttons imitate the chosen effect. The window's timer 1052 calls step() every 50 ms
// (the first time 100 ms after initialisation) while the window is shown and the view is
// on; hidden, the keys cannot be seen and the tick rests, and the engine's phases wait
// where they were.
//
// The engine (model::LightPreview) writes one colour per key into a frame; the view lays
// it over the key buttons as a tint with blend 50. The buttons themselves are the record
// of what is shown: a button is only touched (and so only repainted) when its tint
// differs from the frame's, so whatever else tinted or cleared the keys in between (the
// lighting switch, choosing an effect, the user-mode colours) is simply corrected.

#include <array>
#include <chrono>
#include <functional>

#include "model/LightPreview.h"

namespace t44::ui {

class PngButton;

// What the view needs of the window it lives in.
struct PreviewHost {
    std::function<bool()> lightView;  // the lighting switch
    std::function<const model::LightSettings &()> settings;  // the current settings
    std::function<PngButton *(int controlId)> button;  // a key button, or null
};

// The blend of the preview's tint, in percent.
inline constexpr int kPreviewTintPercent = 50;

class PreviewView {
public:
    explicit PreviewView(PreviewHost host, uint32_t seed = 1);

    // One step of the preview: nothing while the lighting view is off; a changed effect
    // starts the preview again first.
    void step();

    // The engine, for the lighting panel's effect-selection hook (effectSelected).
    model::LightPreview &engine() { return engine_; }
    // Buttons whose tint the last step changed.
    int lastRepaints() const { return lastRepaints_; }

private:
    void resolveButtons();
    // Tints the button with `colour`, or takes its tint off, when it shows otherwise.
    bool show(PngButton &button, bool tinted, model::Colour colour);

    PreviewHost host_;
    model::LightPreview engine_;
    model::PreviewFrame frame_;
    std::array<PngButton *, model::kPreviewKeys> buttons_{};  // by slot
    bool resolved_ = false;
    int lastRepaints_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace t44::ui
