// The bitmap slider on real widgets: it takes its picture's size, and every way of moving
// it (press, drag, arrows, Page Up / Down, Home / End, wheel) reports each change once,
// in order, and nothing when the position stays.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "SkinTestSupport.h"
#include "ui/controls/BitmapSlider.h"

using t44::ui::BitmapSlider;

namespace {

class BitmapSliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        t44::test::qtApp();
        face = QImage(224, 28, QImage::Format_RGB32);
        face.fill(Qt::darkCyan);
        slider.SetBitmap(face);
        slider.show();
    }
    // The positions reported since the last call.
    std::vector<int> reported() {
        std::vector<int> out;
        for (const auto &args : spy) {
            EXPECT_EQ(args.at(0).toInt(), 1178);
            out.push_back(args.at(1).toInt());
        }
        spy.clear();
        return out;
    }
    void wheel(int delta) {
        const QPointF at(50, 10);
        QWheelEvent e(at, slider.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&slider, &e);
    }
    // The x of position p on the face.
    int xOf(int p) const {
        const int m = slider.trackMargin();
        return m + (slider.width() - 2 * m) * p / 5;
    }

    QApplication &app = t44::test::qtApp();  // before any widget
    QImage face;
    BitmapSlider slider{1178};
    QSignalSpy spy{&slider, &BitmapSlider::positionChanged};
};

}  // namespace

TEST_F(BitmapSliderTest, takes_the_size_of_each_picture_it_is_given) {
    EXPECT_EQ(slider.size(), QSize(224, 28));
    QImage other(100, 20, QImage::Format_RGB32);
    slider.SetBitmap(other);
    EXPECT_EQ(slider.size(), QSize(100, 20));
    slider.SetBitmap(QImage());  // a missing picture keeps the size
    EXPECT_EQ(slider.size(), QSize(100, 20));
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), 5);
    EXPECT_EQ(slider.pageSize(), 10);
}

TEST_F(BitmapSliderTest, keys_move_by_one_by_the_page_and_to_the_ends) {
    slider.SetPos(2);
    EXPECT_TRUE(reported().empty());  // the owner setting it reports nothing
    const std::pair<Qt::Key, std::vector<int>> rows[] = {
        {Qt::Key_Right, {3}},   {Qt::Key_Left, {2}},   {Qt::Key_Down, {3}},
        {Qt::Key_Up, {2}},      {Qt::Key_End, {5}},    {Qt::Key_Right, {}},
        {Qt::Key_Home, {0}},    {Qt::Key_Left, {}},    {Qt::Key_PageDown, {5}},
        {Qt::Key_PageDown, {}}, {Qt::Key_PageUp, {0}}, {Qt::Key_PageUp, {}},
    };
    for (const auto &[key, expected] : rows) {
        QTest::keyClick(&slider, key);
        EXPECT_EQ(reported(), expected) << QTest::toString(key);
    }
    EXPECT_EQ(slider.pos(), 0);
}

TEST_F(BitmapSliderTest, the_wheel_moves_one_step_per_notch) {
    slider.SetPos(3);
    wheel(-120);
    wheel(60);  // half a notch: nothing yet
    EXPECT_EQ(reported(), std::vector<int>({4}));
    wheel(60);
    wheel(120);
    EXPECT_EQ(reported(), std::vector<int>({3, 2}));
}

TEST_F(BitmapSliderTest, a_drag_across_reports_every_change_once_in_order) {
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(0, 14));
    // Back and forth over every position, with moves that stay on one position.
    for (int x = 0; x < slider.width(); x += 3) QTest::mouseMove(&slider, QPoint(x, 14));
    for (int x = slider.width() - 1; x >= 0; x -= 7) QTest::mouseMove(&slider, QPoint(x, 14));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(0, 14));
    EXPECT_EQ(reported(), std::vector<int>({1, 2, 3, 4, 5, 4, 3, 2, 1, 0}));
    // Moving without the button held reports nothing.
    QTest::mouseMove(&slider, QPoint(slider.width() - 1, 14));
    EXPECT_TRUE(reported().empty());
}

TEST_F(BitmapSliderTest, a_press_jumps_to_the_position_under_the_pointer) {
    for (int p : {4, 1, 5, 0}) {
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(xOf(p), 14));
        EXPECT_EQ(reported(), std::vector<int>({p}));
    }
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(xOf(0) + 2, 14));  // same position
    EXPECT_TRUE(reported().empty());
}

TEST(BitmapSliderMaths, positions_under_the_pointer) {
    // Track 200 pixels long from x 12: steps every 40 pixels, halfway rounds up.
    const std::pair<int, int> rows[] = {{-50, 0}, {0, 0},   {12, 0},  {31, 0},  {32, 1}, {52, 1},
                                        {111, 2}, {112, 3}, {212, 5}, {223, 5}, {500, 5}};
    for (const auto &[x, p] : rows) EXPECT_EQ(BitmapSlider::PositionAt(x, 224, 12, 0, 5), p) << x;
    EXPECT_EQ(BitmapSlider::PositionAt(50, 10, 12, 0, 5), 0);  // no track left
    EXPECT_EQ(BitmapSlider::PositionAt(50, 224, 12, 3, 3), 3);
}
