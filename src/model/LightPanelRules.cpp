/*
 * Turns an effect number and the lighting switch into the panel's visible control groups, picks
 * slider and direction picture files and direction skin-key suffixes, and rewrites typed colour
 * fields; each function reads only its arguments and, for groups, effectGroup.
 */
#include "model/LightPanelRules.h"

namespace t44::model {

LightGroups visibleLightGroups(int effect, bool lightView) {
    const EffectGroup *g = effectGroup(effect);
    // With the switch off, or for an effect effectGroup gives no group for, every group stays
    // hidden.
    if (!lightView || !g) return {};
    LightGroups v;
    v.effectList = true;
    v.brightness = true;
    v.speed = g->speed;
    v.direction = g->direction != DirectionKind::None;
    v.colourA = g->colour == ColourGroup::A;
    v.colourB = g->colour == ColourGroup::B;
    v.colourChoice = g->colourChoice;
    v.userModes = g->userModes;
    return v;
}

std::string sliderPictureFile(int number) { return std::to_string(number) + ".bmp"; }

DirectionPictures directionPictures(DirectionKind kind, int direction) {
    // Any direction other than kDirectionFirst takes the second pair of pictures.
    const bool first = direction == kDirectionFirst;
    switch (kind) {
    case DirectionKind::UpDown:
        return first ? DirectionPictures{"updown.bmp", "downup.bmp"}
                     : DirectionPictures{"upup.bmp", "downdown.bmp"};
    case DirectionKind::SpreadConverge:
        return first ? DirectionPictures{"kuosandown.bmp", "julong.bmp"}
                     : DirectionPictures{"kuosan.bmp", "julongdown.bmp"};
    // LeftRight and every other kind fall back to the left/right pictures.
    default:
        return first ? DirectionPictures{"leftdown.bmp", "rightup.bmp"}
                     : DirectionPictures{"leftup.bmp", "rightdown.bmp"};
    }
}

DirectionKind directionKindShown(int effect) {
    if (effect == 12) return DirectionKind::UpDown;
    if (effect == 18) return DirectionKind::SpreadConverge;
    return DirectionKind::LeftRight;
}

const char *directionKeySuffix(int effect) {
    if (effect >= 1 && effect <= 3) return "2";
    if (effect == 12) return "3";
    return "";
}

std::string clampedColourField(const std::string &text) {
    // Only the digits count (the field takes nothing else); leading zeros fall away and a
    // long run of digits cannot overflow: anything from 256 up is 255.
    int value = -1;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        // Starting at -1 tells digitless text from "0"; "0042" reads 0, 0, 4, 42.
        value = (value < 0 ? 0 : value) * 10 + (c - '0');
        // Capping at 256 stops overflow: "9999" goes 9, 99, 256, 256 and is written back as 255.
        if (value > 255) value = 256;
    }
    if (value < 0) return {};
    return std::to_string(value > 255 ? 255 : value);
}

}  // namespace t44::model
