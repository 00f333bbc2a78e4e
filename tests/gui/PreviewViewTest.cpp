// The lighting preview on real key buttons (offscreen platform): the frame's colours as
// tints with blend 50, only buttons whose tint changed repainted, nothing while the
// lighting view is off, no tint for effects without animation and the user's colours
// left alone for effect 20.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <map>
#include <memory>

#include "SkinTestSupport.h"
#include "model/LightPreview.h"
#include "ui/controls/PngButton.h"
#include "ui/main/PreviewView.h"

using namespace t44;
using ui::PngButton;

namespace {

// Counts the paint events each button receives.
class PaintCounter : public QObject {
public:
    int total = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) ++total;
        return false;
    }
};

class PreviewViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        windowOwner = std::make_unique<QWidget>();
        QWidget &window = *windowOwner;
        window.resize(800, 300);
        for (size_t i = 0; i < model::previewOrder.size(); ++i) {
            auto *b = new PngButton(&window);
            b->setGeometry(int(i % 23) * 30, int(i / 23) * 30, 28, 28);
            b->installEventFilter(&paints);
            byId[model::previewOrder[i]] = b;
        }
        settings.effect = 4;
        window.show();
        settle();
    }

    ui::PreviewHost host() {
        return {[this] { return lightView; },
                [this]() -> const model::LightSettings & { return settings; },
                [this](int id) -> PngButton * {
                    auto it = byId.find(id);
                    return it == byId.end() ? nullptr : it->second;
                }};
    }
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        paints.total = 0;
    }
    // Steps and returns how many buttons were painted again.
    int stepAndPaints(ui::PreviewView &view) {
        paints.total = 0;
        view.step();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return paints.total;
    }
    PngButton &slot(size_t i) { return *byId[model::previewOrder[i]]; }

    std::unique_ptr<QWidget> windowOwner;
    PaintCounter paints;
    std::map<int, PngButton *> byId;
    model::LightSettings settings;
    bool lightView = true;
};

TEST_F(PreviewViewTest, TintsEveryKeyWithTheFrameAtBlend50) {
    // Effects 1, 3 and 4 draw without the random source: a second engine with the same
    // settings gives the frame the buttons must show.
    for (int effect : {1, 3, 4}) {
        SCOPED_TRACE(effect);
        settings.effect = effect;
        settings.colourful = effect != 3;
        settings.colour = model::makeColour(200, 40, 10);
        ui::PreviewView view(host());
        model::LightPreview reference;
        model::PreviewFrame frame;
        for (int n = 0; n < 3; ++n) {
            view.step();
            reference.step(settings, 0, frame);
        }
        ASSERT_EQ(frame.show, model::PreviewFrame::Show::Tints);
        for (size_t i = 0; i < model::previewOrder.size(); ++i) {
            EXPECT_TRUE(slot(i).tintOn());
            EXPECT_EQ(slot(i).tintPercent(), ui::kPreviewTintPercent);
            EXPECT_EQ(slot(i).tintColour(), frame.colour[i]) << "slot " << i;
        }
    }
}

TEST_F(PreviewViewTest, RepaintsOnlyButtonsWhoseTintChanged) {
    settings.effect = 6;  // static columns: the second step shows the same picture
    settings.colourful = true;
    ui::PreviewView view(host());
    EXPECT_GT(stepAndPaints(view), 0);
    EXPECT_EQ(view.lastRepaints(), model::kPreviewKeys);
    EXPECT_EQ(stepAndPaints(view), 0);
    EXPECT_EQ(view.lastRepaints(), 0);

    // Something else took two tints off (choosing an effect clears the key view): just
    // those two come back.
    slot(3).SetTint(0, 50, false);
    slot(70).SetTint(0, 50, false);
    settle();
    EXPECT_EQ(stepAndPaints(view), 2);
    EXPECT_EQ(view.lastRepaints(), 2);

    // A moving effect repaints keys that changed colour, and no more than that.
    settings.effect = 1;
    view.step();
    settle();
    std::array<uint32_t, model::kPreviewKeys> before{};
    for (size_t i = 0; i < before.size(); ++i) before[i] = slot(i).tintColour();
    const int painted = stepAndPaints(view);
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += slot(i).tintColour() != before[i];
    EXPECT_GT(changed, 0);
    EXPECT_EQ(view.lastRepaints(), changed);
    EXPECT_EQ(painted, changed);
}

TEST_F(PreviewViewTest, LightViewOffDoesNothingAndThePhasesWait) {
    settings.effect = 1;
    ui::PreviewView view(host());
    view.step();
    settle();
    const int phase = view.engine().phase(1);
    const uint32_t shown = slot(10).tintColour();
    lightView = false;
    for (int n = 0; n < 5; ++n) EXPECT_EQ(stepAndPaints(view), 0);
    EXPECT_EQ(view.engine().phase(1), phase);
    EXPECT_EQ(slot(10).tintColour(), shown);
    lightView = true;
    view.step();
    EXPECT_EQ(view.engine().phase(1),
              model::advance(false, phase, 7, 96));  // single colour, direction 0
}

TEST_F(PreviewViewTest, StillEffectsClearTheTintAndEffect20KeepsTheUserColours) {
    settings.effect = 4;
    ui::PreviewView view(host());
    view.step();
    settle();
    // The user's per-key colours of effect 20 stay as the panel painted them.
    slot(5).SetTint(0x123456, 50, true);
    settle();
    settings.effect = 20;
    EXPECT_EQ(stepAndPaints(view), 0);
    EXPECT_EQ(slot(5).tintColour(), 0x123456u);
    for (int effect : {7, 8, 9, 17, 19}) {
        SCOPED_TRACE(effect);
        settings.effect = 4;
        view.step();
        settings.effect = effect;
        view.step();
        settle();
        for (size_t i = 0; i < model::previewOrder.size(); ++i) EXPECT_FALSE(slot(i).tintOn());
        EXPECT_EQ(stepAndPaints(view), 0);  // cleared once, then left alone
    }
}

TEST_F(PreviewViewTest, KeysWithoutAButtonAreSkipped) {
    byId.erase(1174);  // a picture without the Fn button
    ui::PreviewView view(host());
    view.step();
    EXPECT_EQ(view.lastRepaints(), model::kPreviewKeys - 1);
}

}  // namespace
