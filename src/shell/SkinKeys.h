#pragma once
// What each skinned window reads from its skin: the keys of its INI file and the pictures
// it loads. The windows place their controls from these lists, the default skin
// generator writes a value for every key and draws every picture named here, and the
// tests check the shipped skin against them, so a key exists in exactly one place.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace t44::shell {

// How a window uses a key of section BUTTONINFO.
enum class SkinUse {
    ImageButton,  // PlaceImageButton: rectangle, five pictures, source offset
    Control,  // PlaceControl: rectangle only
    ControlKeepSize,  // PlaceControlKeepSize: position only (alternative places)
    PictureOffset,  // PlaceWithPictureOffset: rectangle, offset from BUTTONINFO2
};

// What the main window makes for a key of its table, and which of its parts makes it.
// The other windows make their controls by name and place them from their tables.
enum class SkinControl {
    None,  // nothing: another control's alternative place, or a control not shown
    // The window's image buttons: a click on a Command is the window command of its
    // control id; a Button gets its actions from a part of the window (the profile bar).
    Command,
    Button,
    WebButton,  // the web-site button, a picture button of its own shape
    Progress,  // the progress picture, shown while a keyboard job runs
    KeyboardButton,  // the keyboard view's: keys, G keys, Fn, lock indicators, Flip, arrows
    // The lighting panel's.
    Label,
    Picture,  // a clickable picture
    List,  // a drop-down list
    EditableList,  // a drop-down list with an edit field
    Slider,  // a bitmap slider
    ColourButton,
    Field,  // a number field (red, green, blue)
};

struct SkinKey {
    std::string key;
    int controlId;  // the window's control, 0 where the control has no id
    SkinUse use;
    // Index into the window's picture sets of the set the control is placed with (image
    // buttons only; -1 otherwise).
    int pictureSet = -1;
    SkinControl control = SkinControl::None;  // main window only
};

// The main window's control ids that its code refers to (the table names the others by
// their skin keys only).
namespace MainId {
inline constexpr int Ok = 1, Cancel = 2, Profiles = 1005, Apply = 1006, Macro = 1007, Link = 1121,
                     Help = 1122, Minimize = 1123, Close = 1124, Menu = 1139, Version = 1134;
inline constexpr int LockCaps = 1125, LockNum = 1126, LockScroll = 1127, LockAb = 1128;
inline constexpr int Flip0 = 1129, Flip1 = 1130, Flip2 = 1131;
inline constexpr int Profile1 = 1135, Profile2 = 1136, Profile3 = 1137, Default = 1138;
inline constexpr int Report1 = 1147, Report2 = 1168, Report3 = 1169, Report4 = 1170;
inline constexpr int BrightnessSlider = 1178, SpeedSlider = 1179, Progress = 1177;
inline constexpr int Web = 1219, Facebook = 1220, Twitter = 1221;
}  // namespace MainId

// The key editor's control ids that its code refers to.
namespace CompositeId {
inline constexpr int Ok = 1, Cancel = 2, Apply = 1015, KeyPage = 1028, MacroPage = 1029,
                     MediaPage = 1030, FunctionPage = 1031, Clear = 1032, Mask = 1033, Title = 1131,
                     Osk = 1132;
}  // namespace CompositeId

// The profile manager's control ids.
namespace ProfileId {
inline constexpr int Ok = 1, Cancel = 2, List = 1007, Load = 1008, Add = 1010, Delete = 1011,
                     Apply = 1012;
}  // namespace ProfileId

// The five pictures an image button is given, in this order: normal, over, down,
// disabled, checked (a set may name one file in several roles).
struct SkinPictureSet {
    std::string name;
    std::array<std::string, 5> files;
};

enum class SkinWindow { Main, Composite, Profile };

struct WindowSkin {
    SkinWindow window;
    std::string iniFile;  // relative to the data folder, "Skins/Main.ini"
    std::vector<std::string> screenKeys;  // section SCREEN
    std::vector<SkinKey> buttonInfo;  // section BUTTONINFO
    std::vector<std::string> buttonInfo2;  // section BUTTONINFO2 (offsets: x and y only)
    std::vector<SkinPictureSet> pictureSets;
    // Every state picture file the window loads as one set; a missing one ends the program.
    std::vector<std::string> statePictures;

    const SkinKey *find(const std::string &key) const;
    int pictureSetIndex(const std::string &name) const;
};

const WindowSkin &MainWindowSkin();
const WindowSkin &CompositeSkin();
const WindowSkin &ProfileSkin();
const std::vector<const WindowSkin *> &AllWindowSkins();

// Pictures of the main window's lighting panel (bitmaps in the skin folder; a missing one
// shows as an empty picture), its slider faces "0.bmp".."25.bmp" and the apply progress
// frames "jdt1.bmp".."jdt10.bmp".
const std::vector<std::string> &LightingPictures();
std::vector<std::string> SliderFacePictures();
std::vector<std::string> ProgressPictures();
inline constexpr int kSliderFaceCount = 26;
inline constexpr int kProgressFrameCount = 10;

// The web-site button's four state pictures (normal, over, down, disabled) and its shape.
const std::array<std::string, 4> &WebButtonPictures();
inline constexpr const char *kWebButtonShape = "logo_mask.bmp";

// The skin key of a key button: "KEY_%03X" of the key's table index, for example
// "KEY_01E" for A.
std::string KeyButtonSkinKey(uint16_t keyCode);
// The skin key of a G key: "FUNC_G%d" for G index 0..8 (shown as 1..9).
std::string GKeySkinKey(int gIndex);

// The notification-area icons: 128 keyboard absent, 141 present, 142 temporary.
inline constexpr std::array<int, 3> TrayIconIds = {128, 141, 142};
std::string TrayIconPicture(int iconId);  // "icon128.png"

// Every file of the skin folder that the program reads (INI files included), relative
// to the skin folder.
std::vector<std::string> AllSkinFiles();

}  // namespace t44::shell
