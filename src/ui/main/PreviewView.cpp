#include "ui/main/PreviewView.h"

#include "ui/controls/PngButton.h"

namespace t44::ui {

PreviewView::PreviewView(PreviewHost host, uint32_t seed) : host_(std::move(host)), engine_(seed) {}

// The buttons are looked up once, at the first step that shows something: the window
// makes them during its initialisation, before the first tick.
void PreviewView::resolveButtons() {
    if (resolved_) return;
    for (size_t i = 0; i < model::previewOrder.size(); ++i)
        buttons_[i] = host_.button(model::previewOrder[i]);
    resolved_ = true;
}

bool PreviewView::show(PngButton &button, bool tinted, model::Colour colour) {
    if (!tinted) {
        if (!button.tintOn()) return false;
        button.SetTint(0, kPreviewTintPercent, false);
        return true;
    }
    if (button.tintOn() && button.tintColour() == colour &&
        button.tintPercent() == kPreviewTintPercent)
        return false;
    button.SetTint(colour, kPreviewTintPercent, true);
    return true;
}

void PreviewView::step() {
    lastRepaints_ = 0;
    if (!host_.lightView()) return;
    resolveButtons();
    const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    engine_.step(host_.settings(), static_cast<uint64_t>(tick.count()), frame_);
    if (frame_.show == model::PreviewFrame::Show::UserColours) return;  // the panel's colours stay
    const bool tinted = frame_.show == model::PreviewFrame::Show::Tints;
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i] && show(*buttons_[i], tinted, frame_.colour[i])) ++lastRepaints_;
}

}  // namespace t44::ui
