// What the lighting panel shows, decided without widgets: the control groups of every
// effect with the lighting switch on and off, slider positions and faces, direction
// pictures and places, and the colour number fields.

#include <gtest/gtest.h>

#include "model/LightPanelRules.h"

using namespace t44::model;

namespace {

// One row per effect: which groups appear with the switch on (the effect list and the
// brightness appear exactly when any group does).
struct VisibilityRow {
    int effect;
    bool any, speed, direction, colourA, colourB, colourChoice, userModes;
};

const VisibilityRow kVisibility[] = {
    // effect any   speed  dir    A      B      choice user
    {0, false, false, false, false, false, false, false},
    {1, true, true, true, true, false, false, false},
    {2, true, true, true, true, false, false, false},
    {3, true, true, true, true, false, false, false},
    {4, true, true, false, false, false, false, false},
    {5, true, true, false, true, false, false, false},
    {6, true, false, false, false, true, false, false},
    {7, true, true, false, true, false, false, false},
    {8, true, true, false, true, false, false, false},
    {9, true, true, false, true, false, false, false},
    {10, true, true, false, true, false, false, false},
    {11, true, true, false, false, false, false, false},
    {12, true, true, true, false, false, false, false},
    {13, true, true, false, true, false, false, false},
    {14, true, true, false, true, false, false, false},
    {15, true, true, false, true, false, false, false},
    {16, true, false, false, false, true, false, false},
    {17, true, false, false, false, false, true, false},
    {18, true, false, true, false, false, false, false},
    {19, false, false, false, false, false, false, false},
    {20, true, false, false, false, false, false, true},
    {21, false, false, false, false, false, false, false},
};

}  // namespace

TEST(LightPanelRules, visibility_of_every_effect_with_the_switch_on_and_off) {
    for (const VisibilityRow &r : kVisibility) {
        LightGroups on;
        on.effectList = on.brightness = r.any;
        on.speed = r.speed;
        on.direction = r.direction;
        on.colourA = r.colourA;
        on.colourB = r.colourB;
        on.colourChoice = r.colourChoice;
        on.userModes = r.userModes;
        EXPECT_EQ(visibleLightGroups(r.effect, true), on) << "effect " << r.effect << " switch on";
        EXPECT_EQ(visibleLightGroups(r.effect, false), LightGroups{})
            << "effect " << r.effect << " switch off";
    }
    // Numbers the keyboard may announce beyond the known ones hide everything too.
    EXPECT_EQ(visibleLightGroups(255, true), LightGroups{});
    EXPECT_EQ(visibleLightGroups(-1, true), LightGroups{});
}

TEST(LightPanelRules, effect_17_shows_only_the_list_brightness_and_colour_choice) {
    LightGroups expected;
    expected.effectList = expected.brightness = expected.colourChoice = true;
    EXPECT_EQ(visibleLightGroups(17, true), expected);
}

TEST(LightPanelRules, sliders_show_brightness_as_is_and_speed_reversed) {
    EXPECT_EQ(brightnessPosition(4), 4);
    EXPECT_EQ(sliderPictureFile(brightnessPicture(4)), "4.bmp");
    EXPECT_EQ(speedPosition(2), 3);
    EXPECT_EQ(sliderPictureFile(speedPicture(speedPosition(2))), "9.bmp");
    // Fully left is the highest speed value, fully right the lowest.
    EXPECT_EQ(speedFromPosition(0), 5);
    EXPECT_EQ(speedFromPosition(5), 0);
    EXPECT_EQ(speedPicture(0), 6);
    EXPECT_EQ(speedPicture(5), 11);
}

TEST(LightPanelRules, direction_pictures_mark_the_chosen_side_of_each_kind) {
    struct Row {
        DirectionKind kind;
        int direction;
        std::string first, second;
    };
    const Row rows[] = {
        {DirectionKind::LeftRight, 255, "leftdown.bmp", "rightup.bmp"},
        {DirectionKind::LeftRight, 0, "leftup.bmp", "rightdown.bmp"},
        {DirectionKind::UpDown, 255, "updown.bmp", "downup.bmp"},
        {DirectionKind::UpDown, 0, "upup.bmp", "downdown.bmp"},
        {DirectionKind::SpreadConverge, 255, "kuosandown.bmp", "julong.bmp"},
        {DirectionKind::SpreadConverge, 0, "kuosan.bmp", "julongdown.bmp"},
        // A direction byte the keyboard holds other than 255 counts as the second side.
        {DirectionKind::LeftRight, 7, "leftup.bmp", "rightdown.bmp"},
    };
    for (const Row &r : rows) {
        const DirectionPictures p = directionPictures(r.kind, r.direction);
        EXPECT_EQ(p.first, r.first) << r.direction;
        EXPECT_EQ(p.second, r.second) << r.direction;
    }
    EXPECT_EQ(directionKindShown(12), DirectionKind::UpDown);
    EXPECT_EQ(directionKindShown(18), DirectionKind::SpreadConverge);
    for (int e : {0, 1, 2, 3, 4, 17, 20})
        EXPECT_EQ(directionKindShown(e), DirectionKind::LeftRight) << e;
}

TEST(LightPanelRules, direction_controls_stand_at_the_keys_of_their_effect) {
    for (int e : {1, 2, 3}) EXPECT_STREQ(directionKeySuffix(e), "2") << e;
    EXPECT_STREQ(directionKeySuffix(12), "3");
    for (int e : {0, 4, 11, 13, 18, 19, 20}) EXPECT_STREQ(directionKeySuffix(e), "") << e;
}

TEST(LightPanelRules, colour_fields_are_rewritten_as_a_number_of_at_most_255) {
    const std::pair<std::string, std::string> rows[] = {
        {"300", "255"}, {"007", "7"}, {"255", "255"},
        {"256", "255"}, {"0", "0"},   {"000", "0"},
        {"12", "12"},   {"", ""},     {"99999999999999999999", "255"},
        {"1a2", "12"},  {"-5", "5"},
    };
    for (const auto &[typed, kept] : rows)
        EXPECT_EQ(clampedColourField(typed), kept) << '"' << typed << '"';
}
