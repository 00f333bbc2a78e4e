// The colour button: a palette of 10 columns without "automatic", "other" asking for any
// colour, and a chosen colour shown on the button and reported.

#include <gtest/gtest.h>

#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "SkinTestSupport.h"
#include "ui/controls/SkinColorButton.h"

using t44::ui::SkinColorButton;

namespace {

// Each test gets a fresh button with "other" enabled, shown at 80 x 28 so clicks and grabs hit a
// real area.
class SkinColorButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        t44::test::qtApp();
        button.resize(80, 28);
        button.EnableOtherButton(QStringLiteral("other"));
        button.show();
    }
    // Clicks the button and waits for the popup to exist and be visible. EXPECT is used because
    // ASSERT cannot be used in a function that returns a value, so the caller still gets the popup
    // or null.
    QFrame *open() {
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_TRUE(t44::test::qtWaitFor(
            [&] { return button.palettePopup() && button.palettePopup()->isVisible(); }));
        return button.palettePopup();
    }
    // Members are built in the order they are declared, so this builds the application before the
    // button. SetUp would run too late for that.
    QApplication &app = t44::test::qtApp();  // before any widget
    SkinColorButton button;
    // Records every colourChosen from construction on, so any extra emission shows up in the
    // count.
    QSignalSpy spy{&button, &SkinColorButton::colourChosen};
};

}  // namespace

TEST_F(SkinColorButtonTest, a_click_opens_ten_columns_of_colours_and_other) {
    QFrame *palette = open();
    ASSERT_NE(palette, nullptr);
    const auto swatches = palette->findChildren<QToolButton *>();
    // There is one swatch per palette colour.
    EXPECT_EQ(swatches.size(), qsizetype(SkinColorButton::PaletteColours().size()));
    auto *grid = palette->findChild<QGridLayout *>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columnCount(), 10);
    const auto buttons = palette->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 1);  // "other" only: no "automatic"
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("other"));
    EXPECT_TRUE(spy.isEmpty());  // opening chooses nothing
}

TEST_F(SkinColorButtonTest, a_chosen_swatch_is_shown_and_reported_once) {
    QFrame *palette = open();
    auto *swatch = palette->findChild<QToolButton *>(QStringLiteral("swatch18"));
    ASSERT_NE(swatch, nullptr);
    QTest::mouseClick(swatch, Qt::LeftButton);
    const uint32_t blue = 0xFF0000;  // red + green·256 + blue·65536
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<uint32_t>(), blue);
    EXPECT_EQ(button.colour(), blue);
    // The popup goes away after a choice, so the test waits for that instead of checking at once.
    EXPECT_TRUE(t44::test::qtWaitFor([&] { return !button.palettePopup(); }));
    // The button draws the colour it shows.
    EXPECT_EQ(button.grab().toImage().pixelColor(20, 14), QColor(0, 0, 255));
}

TEST_F(SkinColorButtonTest, other_asks_for_any_colour_and_a_cancel_chooses_nothing) {
    // The picker captures answer by reference and returns whatever it holds at the moment of the
    // click. This lets the second click below be a cancel.
    std::optional<uint32_t> answer = 0x123456;
    // It starts at 1 so that the check below proves the picker was given the button's current
    // colour.
    uint32_t askedWith = 1;
    button.SetColour(0xABCDEF);
    button.SetOtherPicker([&](uint32_t current, QWidget *) {
        askedWith = current;
        return answer;
    });
    QTest::mouseClick(open()->findChild<QPushButton *>(QStringLiteral("other")), Qt::LeftButton);
    EXPECT_EQ(askedWith, 0xABCDEFu);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<uint32_t>(), 0x123456u);
    EXPECT_EQ(button.colour(), 0x123456u);

    // An empty answer stands for a cancel: the colour must not be reported again and the button's
    // colour must stay the same.
    answer.reset();
    QTest::mouseClick(open()->findChild<QPushButton *>(QStringLiteral("other")), Qt::LeftButton);
    EXPECT_EQ(spy.size(), 1);
    EXPECT_EQ(button.colour(), 0x123456u);
}
