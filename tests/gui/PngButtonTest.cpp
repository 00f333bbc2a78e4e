// The skinned image button and the placement of controls from a skin file, on real
// widgets drawn by Qt: which piece of which picture a button shows, the tint outline,
// clicks, tooltips, the state callback and PNG mode.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QMouseEvent>

#include "SkinTestSupport.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/PngButton.h"
#include "ui/controls/SkinPlacement.h"

using namespace t44;
using ui::PngButton;

namespace {

// Each test starts from a skin file written to a temporary directory and five 200 x 200 pictures
// from test::coordinatePicture tagged 1 to 5; the tests read each grabbed pixel as the source
// column, the source row and the tag of the picture it came from.
class PngButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        // B is a plain 30 x 40 button with a fifth text field, OFF sits at 1,1 and is expected
        // disabled, HUGE holds values far outside any screen, ARROW is a 24 x 24 control, and
        // ARROW_OFFSET in the second section gives the spot in a picture that ARROW shows.
        test::writeFile(
            dir / "Skin.ini",
            "[BUTTONINFO]\nB=10,20,30,40,text\nOFF=1,1,50,50\nHUGE=-99999,5,-7,99999999\n"
            "ARROW=60,70,24,24\n[BUTTONINFO2]\nARROW_OFFSET=101,3,0,0\n");
        // The file has to be written before load reads it.
        skin.load(dir / "Skin.ini");
        // Pictures 1..5: normal, over, down, disabled, checked.
        pictures = {test::coordinatePicture(200, 200, 1), test::coordinatePicture(200, 200, 2),
                    test::coordinatePicture(200, 200, 3), test::coordinatePicture(200, 200, 4),
                    test::coordinatePicture(200, 200, 5)};
    }

    // Every call grabs a fresh rendering, so it reflects any state set since the last call.
    static QRgb pixel(QWidget &w, int x, int y) { return w.grab().toImage().pixel(x, y); }
    // The enter event is sent straight to the widget instead of moving a cursor, and the button is
    // then expected to count itself as hovered.
    static void hover(QWidget &w) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(&w, &enter);
    }
    // Acts at the widget's centre; a release carries no held buttons while a press or double-click
    // carries the left one, as a real mouse reports them.
    static void mouse(QWidget &w, QEvent::Type type) {
        const QPointF at(w.width() / 2.0, w.height() / 2.0);
        QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }

    // Members are built in declaration order before SetUp runs, so this initialiser is what
    // creates the application before window, a QWidget, is constructed; moving it below window
    // would build a widget with no application.
    bool app_ = (test::qtApp(), true);  // before any widget member
    test::TempDir dir;
    shell::SkinFile skin;
    ui::ButtonPictures pictures;
    QWidget window;
};

}  // namespace

// The button takes rect 10,20,30,40 and source offset 10,20, yet its top-left pixel is picture
// pixel (9, 19); the bottom-right pixel (29, 39) then maps to 9 + 29 = 38 and 19 + 39 = 58.
TEST_F(PngButtonTest, button_placed_at_10_20_shows_the_pictures_pixels_from_9_19) {
    PngButton b(&window);
    const auto r = ui::PlaceImageButton(b, skin, "BUTTONINFO", "B", pictures);
    EXPECT_EQ(r, (shell::SkinRect{10, 20, 30, 40}));
    EXPECT_EQ(b.geometry(), QRect(10, 20, 30, 40));
    EXPECT_TRUE(b.isEnabled());
    EXPECT_EQ(b.sourceOffset(), QPoint(10, 20));
    const QImage shot = b.grab().toImage();
    EXPECT_EQ(shot.pixel(0, 0), qRgb(9, 19, 1));
    EXPECT_EQ(shot.pixel(29, 39), qRgb(38, 58, 1));
}

// OFF keeps its full 50 x 50 size but is disabled, so the 1,1 position alone disables it; a key
// absent from the section gets the 1,1,1,1 rect and is disabled the same way.
TEST_F(PngButtonTest, one_one_disables_an_image_button_and_a_missing_key_is_the_default) {
    PngButton off(&window), missing(&window);
    ui::PlaceImageButton(off, skin, "BUTTONINFO", "OFF", pictures);
    EXPECT_FALSE(off.isEnabled());
    EXPECT_EQ(off.geometry(), QRect(1, 1, 50, 50));  // disabled even though it has a size
    ui::PlaceImageButton(missing, skin, "BUTTONINFO", "NOT_THERE", pictures);
    EXPECT_FALSE(missing.isEnabled());
    EXPECT_EQ(missing.geometry(), QRect(1, 1, 1, 1));
}

// HUGE=-99999,5,-7,99999999 comes out as x -32767, y 5 unchanged, width 0 from the negative -7 and
// height 32767: each value here is held within -32767..32767 and a size is never negative.
TEST_F(PngButtonTest, placement_keeps_absurd_values_within_bounds) {
    QWidget w(&window);
    ui::PlaceControl(w, skin, "BUTTONINFO", "HUGE");
    EXPECT_EQ(w.geometry(), QRect(-32767, 5, 0, 32767));
}

// KeepSize takes only the position 10,20 from B and leaves the 77 x 33 size set by resize.
TEST_F(PngButtonTest, keep_size_moves_only_and_picture_offset_cuts_one_picture) {
    QWidget w(&window);
    w.resize(77, 33);
    ui::PlaceControlKeepSize(w, skin, "BUTTONINFO", "B");
    EXPECT_EQ(w.geometry(), QRect(10, 20, 77, 33));

    PngButton arrow(&window);
    // The arrow is given only the down picture; with ARROW_OFFSET 101,3 its first pixel is (100,
    // 2), one less than the offset on each axis, as with B.
    ui::PlaceWithPictureOffset(arrow, skin, "BUTTONINFO", "ARROW", "BUTTONINFO2", "ARROW_OFFSET",
                               pictures.down);
    EXPECT_EQ(arrow.geometry(), QRect(60, 70, 24, 24));
    EXPECT_EQ(pixel(arrow, 0, 0), qRgb(100, 2, 3));
    hover(arrow);
    EXPECT_EQ(pixel(arrow, 0, 0), qRgb(100, 2, 3));  // the same picture in every look
}

// Each case builds a fresh button at B and sets enabled, mark, hover, then down; the tags show the
// priority disabled (4) over down (3) over hover (2) over marked (5) over normal (1). Pixel (5, 5)
// reads source (14, 24): B's 9,19 origin plus 5.
TEST_F(PngButtonTest, picture_choice_follows_disabled_pressed_over_marked_normal) {
    struct Case {
        bool enabled, down, over, marked;
        int tag;
    };
    const Case cases[] = {
        {false, false, false, true, 4},  // disabled shows its disabled picture even when marked
        {false, true, true, true, 4},   {true, true, true, true, 3},
        {true, false, true, true, 2},   {true, false, false, true, 5},
        {true, false, false, false, 1},
    };
    for (const Case &c : cases) {
        PngButton b(&window);
        ui::PlaceImageButton(b, skin, "BUTTONINFO", "B", pictures);
        b.setEnabled(c.enabled);
        b.SetAssignedMark(c.marked);
        if (c.over) hover(b);
        b.setDown(c.down);
        EXPECT_EQ(pixel(b, 5, 5), qRgb(14, 24, c.tag))
            << "enabled " << c.enabled << " down " << c.down << " over " << c.over << " marked "
            << c.marked;
    }
}

TEST_F(PngButtonTest, tint_draws_an_outline_around_what_the_button_showed) {
    PngButton b(&window);
    ui::PlaceImageButton(b, skin, "BUTTONINFO", "B", pictures);
    EXPECT_EQ(pixel(b, 15, 20), qRgb(24, 39, 1));
    b.SetTint(0xFF0000 /* blue */, 150, true);
    // A percentage of 150 is held at 100.
    EXPECT_EQ(b.tintPercent(), 100);
    const QImage tinted = b.grab().toImage();
    // The colour 0xFF0000 comes out as qRgb(0, 0, 255), so the low byte is red and the high byte
    // blue; the outline covers x 1, x 28 and y 1 of the 30 x 40 button.
    EXPECT_EQ(tinted.pixel(1, 20), qRgb(0, 0, 255));
    EXPECT_EQ(tinted.pixel(15, 1), qRgb(0, 0, 255));
    EXPECT_EQ(tinted.pixel(28, 20), qRgb(0, 0, 255));
    EXPECT_EQ(tinted.pixel(15, 20), qRgb(24, 39, 1));  // the picture stays inside
    // While the tint is on, hovering does not swap the inner picture: (15, 20) stays on tag 1.
    hover(b);
    EXPECT_EQ(pixel(b, 15, 20), qRgb(24, 39, 1));  // only the outline is redrawn
    // With the tint off the hover picture shows at (1, 20): 9 + 1 = 10, 19 + 20 = 39, tag 2.
    b.SetTint(0xFF0000, 50, false);
    EXPECT_EQ(pixel(b, 1, 20), qRgb(10, 39, 2));  // off again: the (hover) picture is back
}

TEST_F(PngButtonTest, legend_is_drawn_on_a_plate_over_the_picture_and_the_tint) {
    // Button B is 30 x 40: the plate spans (3, 3) to (26, 32); (4, 31) is inside it, away
    // from the text.
    PngButton b(&window);
    ui::PlaceImageButton(b, skin, "BUTTONINFO", "B", pictures);
    // Before any legend, (4, 31) is plain picture pixel (13, 50) of tag 1.
    const QRgb picture = pixel(b, 4, 31);
    EXPECT_EQ(picture, qRgb(13, 50, 1));
    b.SetLegend("X", "A");
    // Only darkness is checked, not the plate's exact colour.
    auto dark = [](QRgb c) { return qRed(c) < 0x20 && qGreen(c) < 0x20 && qBlue(c) < 0x20; };
    EXPECT_TRUE(dark(pixel(b, 4, 31)));
    EXPECT_EQ(pixel(b, 15, 37), qRgb(24, 56, 1)) << "the bottom edge, where the mark is, stays";
    b.SetTint(0x0000FF, 50, true);
    const QImage tinted = b.grab().toImage();
    // Tint 0x0000FF is red, the reverse of the 0xFF0000 case in the tint test.
    EXPECT_EQ(tinted.pixel(1, 20), qRgb(255, 0, 0));
    EXPECT_TRUE(dark(tinted.pixel(4, 31))) << "the legend stays on a tinted key";
    b.SetLegend(QString());
    b.SetTint(0, 50, false);
    // Clearing both the legend and the tint brings back the exact picture pixel.
    EXPECT_EQ(pixel(b, 4, 31), picture);
}

// FitLegend keeps the given size when the text fits 30 pixels; the long name here ends at 6
// points, cut with an ellipsis (U+2026), and the cut text must fit 30 pixels at 6 points.
TEST(PngButtonLegend, fits_by_shrinking_then_cutting) {
    test::qtApp();
    QFont font;
    font.setPointSize(8);
    const ui::FittedLegend shortOne = ui::FitLegend(font, "B", 30);
    EXPECT_EQ(shortOne.pointSize, 8);
    EXPECT_EQ(shortOne.text, "B");
    const QString name = "A macro name far too long for any key";
    const ui::FittedLegend cut = ui::FitLegend(font, name, 30);
    EXPECT_EQ(cut.pointSize, 6);
    EXPECT_TRUE(cut.text.endsWith(QChar(0x2026))) << cut.text.toStdString();
    font.setPointSize(6);
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(cut.text), 30);
    // A text that fits at a smaller size is shrunk, not cut.
    font.setPointSize(8);
    const QString medium = "Backspace";
    // The width is the text's advance at 7 points, so the whole text fits once shrunk; the result
    // must keep it uncut at a size below 8.
    const int width = QFontMetrics(QFont(font.family(), 7)).horizontalAdvance(medium);
    const ui::FittedLegend shrunk = ui::FitLegend(font, medium, width);
    EXPECT_EQ(shrunk.text, medium);
    EXPECT_LT(shrunk.pointSize, 8);
}

// A key's legend area under its corner name (a 1u key: 26 x 25, the corner 8 high).
TEST(PngButtonLegend, a_legend_too_wide_for_one_line_takes_two_before_it_is_cut) {
    test::qtApp();
    QFont font;
    font.setPointSize(8);
    font.setWeight(QFont::DemiBold);
    const QSize area(26, 25);
    // "B" fits on one line under the corner; the arrow-and-Reload text is too wide for one line,
    // so it takes two and gives up the corner to use all 25 rows; the long macro name keeps the
    // corner and is cut.
    struct Case {
        QString legend;
        bool wrapped, corner, cut;
    } cases[] = {
        {"B", false, true, false},
        {QString::fromUtf8("\u25B6Reload"), true, false, false},
        {"A macro name far too long for any key", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.legend.toStdString());
        // The area is the key's 26 x 25 and the corner 8 high; corner true means the legend stays
        // in the rows below it, as the height check further down requires.
        const ui::LegendLayout l = ui::LayOutLegend(font, c.legend, area, 8);
        EXPECT_EQ(l.wrapped, c.wrapped);
        EXPECT_EQ(l.corner, c.corner);
        EXPECT_EQ(l.text != c.legend, c.cut);
        EXPECT_GE(l.pointSize, 6);
        QFont used(font);
        used.setPointSize(l.pointSize);
        // The text is measured again with the returned size and the wrap flag matching l.wrapped,
        // so the layout is checked against Qt's own metrics.
        const int flags = l.wrapped ? Qt::AlignCenter | Qt::TextWrapAnywhere : Qt::AlignCenter;
        const QRect r = QFontMetrics(used).boundingRect(QRect(QPoint(0, 0), area), flags, l.text);
        EXPECT_LE(r.width(), area.width());
        EXPECT_LE(r.height(), l.corner ? area.height() - 8 : area.height());
    }
}

// The second press arrives as a double-click event; to reach two clicks it must act as a press, so
// that its release emits clicked again.
TEST_F(PngButtonTest, double_click_acts_as_two_clicks) {
    PngButton b(&window);
    ui::PlaceImageButton(b, skin, "BUTTONINFO", "B", pictures);
    int clicks = 0;
    QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicks; });
    mouse(b, QEvent::MouseButtonPress);
    mouse(b, QEvent::MouseButtonRelease);
    mouse(b, QEvent::MouseButtonDblClick);
    mouse(b, QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 2);
}

// The second argument decides whether the text becomes the widget's tooltip at once: true sets it,
// false only stores it until a hover. An empty text with true leaves "Esc" in place.
TEST_F(PngButtonTest, tooltip_keeps_its_old_text_and_hover_activates_it) {
    PngButton b(&window);
    b.SetButtonTooltip("Esc", true);
    EXPECT_EQ(b.toolTip(), "Esc");
    b.SetButtonTooltip("", true);
    EXPECT_EQ(b.toolTip(), "Esc");
    b.SetButtonTooltip("Esc (macro)", false);
    EXPECT_EQ(b.buttonTooltip(), "Esc (macro)");
    EXPECT_TRUE(b.toolTip().isEmpty());
    hover(b);
    EXPECT_TRUE(b.hovered());
    EXPECT_TRUE(b.tooltipActive());
    EXPECT_EQ(b.toolTip(), "Esc (macro)");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&b, &leave);
    EXPECT_FALSE(b.hovered());
}

// grab() paints the button, so each grab gives one call: first with the normal picture (true),
// then, after the mark, with the checked picture (false).
TEST_F(PngButtonTest, state_callback_tells_whether_the_normal_picture_was_drawn) {
    PngButton b(&window);
    ui::PlaceImageButton(b, skin, "BUTTONINFO", "B", pictures);
    std::vector<bool> calls;
    b.SetStateCallback([&](PngButton *from, bool normal) {
        EXPECT_EQ(from, &b);
        calls.push_back(normal);
    });
    b.grab();
    b.SetAssignedMark(true);
    b.grab();
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

// The four whole 24 x 24 pictures are red 10, 20, 30 and 40, so each look can be told apart; they
// are drawn without any skin offset.
TEST_F(PngButtonTest, png_mode_draws_whole_pictures_and_takes_the_shape_of_its_mask) {
    auto solid = [](QRgb c) {
        QImage i(24, 24, QImage::Format_ARGB32);
        i.fill(c);
        return i;
    };
    PngButton b(&window);
    b.setGeometry(0, 0, 24, 24);
    b.SetPngPictures(solid(qRgb(10, 0, 0)), solid(qRgb(20, 0, 0)), solid(qRgb(30, 0, 0)),
                     solid(qRgb(40, 0, 0)));
    // With the mask from test::roundedMask, the corner pixel (0, 0) falls outside the widget mask
    // and the centre (12, 12) inside.
    b.SetPngShape(test::roundedMask(24, 24, 12), 1);
    EXPECT_TRUE(b.pngMode());
    EXPECT_FALSE(b.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(b.mask().contains(QPoint(12, 12)));
    EXPECT_EQ(pixel(b, 12, 12), qRgb(10, 0, 0));
    b.SetAssignedMark(true);
    EXPECT_EQ(pixel(b, 12, 12), qRgb(40, 0, 0));  // the marked look uses the disabled picture
    b.SetAssignedMark(false);
    hover(b);
    EXPECT_EQ(pixel(b, 12, 12), qRgb(20, 0, 0));
    // An empty shape turns PNG mode off and removes the widget mask.
    b.SetPngShape(QImage(), 0);
    EXPECT_FALSE(b.pngMode());
    EXPECT_TRUE(b.mask().isEmpty());
}

// RotatedCaptionRect takes the caption rectangle, the escapement in tenths of a degree (268 is
// 26.8 degrees) and the text's width cx and height cy, and returns the rectangle to draw the
// turned text in.
TEST(RotatedCaption, centres_the_turned_text_in_its_rectangle) {
    struct Case {
        ui::CaptionRect rect;
        int escapement, cx, cy;
        ui::CaptionRect want;
    };
    // In the unturned case the left edge moves by (100 - 60) / 2 = 20 and the bottom from 40 to 40
    // - 20 / 2 = 30; the wide-text case keeps left 0, but its bottom moves the same way.
    const Case cases[] = {
        // 26.8 degrees: w = 71, h = 36; left 0 + 119 / 2 - 3, bottom 56 - 20 / 2 + 7.
        {{0, 0, 190, 56}, 268, 80, 16, {56, 0, 190, 53}},
        // No turn: the text is centred across, and its half height is added below.
        {{0, 0, 100, 40}, 0, 60, 20, {20, 0, 100, 30}},
        // A quarter turn of text taller than the rectangle: only the left edge moves
        // (sin a·cy·0.5 comes out just below 10 in double precision).
        {{10, 10, 50, 200}, 900, 300, 20, {21, 10, 50, 200}},
        // Text wider than the rectangle: the left edge stays.
        {{0, 0, 50, 40}, 0, 80, 20, {0, 0, 50, 30}},
    };
    // The escapement is streamed so that a failure names its case.
    for (const Case &c : cases)
        EXPECT_EQ(ui::RotatedCaptionRect(c.rect, c.escapement, c.cx, c.cy), c.want) << c.escapement;
}
