#pragma once
// What the lighting panel shows, decided without a widget: which control groups appear
// for an effect and the lighting switch, which slider position and face picture a value
// takes, which direction pictures mark the chosen side, where the direction controls
// stand, and how a colour number field rewrites what was typed.

#include <string>

#include "model/LightData.h"

namespace t44::model {

// The panel's control groups. The lighting switch, its label, the report-rate label and
// the number fields are always shown and are not part of it.
struct LightGroups {
    bool effectList = false;
    bool brightness = false;
    bool speed = false;
    bool direction = false;
    bool colourA = false;
    bool colourB = false;
    bool colourChoice = false;
    bool userModes = false;
    bool operator==(const LightGroups &) const = default;
};

// Everything hidden while the switch is off or the effect has no parameter group;
// otherwise the effect list, the brightness and the groups the effect uses.
LightGroups visibleLightGroups(int effect, bool lightView);

// Slider positions and face pictures (picture k is the file "k.bmp"). The brightness
// slider shows the value itself on faces 0..5; the speed slider runs reversed (fully
// left is speed 5) on faces 6..11.
inline constexpr int kSliderMax = 5;
inline int brightnessPosition(int brightness) { return brightness; }
inline int brightnessPicture(int position) { return position; }
inline int speedPosition(int speed) { return kSliderMax - speed; }
inline int speedFromPosition(int position) { return kSliderMax - position; }
inline int speedPicture(int position) { return 6 + position; }
std::string sliderPictureFile(int number);

// The two direction pictures (first, second) of a direction kind for a direction value
// (kDirectionFirst marks the first picture "down", anything else the second).
struct DirectionPictures {
    const char *first;
    const char *second;
};
DirectionPictures directionPictures(DirectionKind kind, int direction);
// The kind whose pictures the panel shows for an effect: up/down for 12,
// spread/converge for 18, left/right for every other effect.
DirectionKind directionKindShown(int effect);
// The suffix of the skin keys the direction label and pictures stand at for an effect:
// "2" for 1, 2, 3; "3" for 12; "" otherwise.
const char *directionKeySuffix(int effect);

// A colour number field after an edit: the digits it holds read as a decimal number and
// written back with "%d", 256 and more becoming 255. Text without digits is left empty.
std::string clampedColourField(const std::string &text);

}  // namespace t44::model
