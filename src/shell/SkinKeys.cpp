/*
 * Builds the fixed skin tables of the three skinned windows: the main window, the key editor and
 * the profile manager. Each table names its INI file, its SCREEN and BUTTONINFO keys with control
 * ids, how each key is placed and with which picture set, and the picture files it loads. Each
 * accessor keeps its table in a function-local static, built on the first call and shared
 * afterwards, and AllWindowSkins points at those same objects. The picture-list helpers and
 * AllSkinFiles merge every file name into one list without duplicates, in first-seen order.
 * Lookups by key or set name are linear searches.
 */
#include "shell/SkinKeys.h"

#include <algorithm>
#include <cstdio>

#include "model/KeyboardPicture.h"

namespace t44::shell {
namespace {

using U = SkinUse;

// set is kept only for image buttons; every other use gets -1 whatever is passed. control stays
// None, which the non-main windows and the alternative places rely on.
void addAll(std::vector<SkinKey> &out, std::initializer_list<std::pair<const char *, int>> keys,
            SkinUse use, int set = -1) {
    for (const auto &[key, id] : keys)
        out.push_back({key, id, use, use == U::ImageButton ? set : -1});
}

// A key of the main window with the control the window makes for it.
struct MainKey {
    const char *key;
    int id;
    SkinControl control;
};

// Image buttons always get set 0, which is "main" because it comes first in pictureSets;
// reordering the sets would change every such button's looks.
void addMain(std::vector<SkinKey> &out, std::initializer_list<MainKey> keys, SkinUse use) {
    for (const MainKey &k : keys)
        out.push_back({k.key, k.id, use, use == U::ImageButton ? 0 : -1, k.control});
}

WindowSkin makeMain() {
    WindowSkin w;
    w.window = SkinWindow::Main;
    w.iniFile = "Skins/Main.ini";
    // These are the SCREEN section's keys for this window.
    w.screenKeys = {"Main", "Mask", "Link", "KEY_LEGENDS"};
    // Set 0 is what the buttons get from the skin; set 1 the highlighted look of the key
    // being edited; set 2 the Flip0 button's looks.
    w.pictureSets = {
        {"main",
         {"main_normal.jpg", "main_over.jpg", "main_down.jpg", "main_normal.jpg",
          "main_disable.jpg"}},
        {"highlight",
         {"main_over.jpg", "main_over.jpg", "main_down.jpg", "main_normal.jpg", "main_over.jpg"}},
        {"flip",
         {"main_normal.jpg", "main_normal.jpg", "main_normal.jpg", "main_normal.jpg",
          "main_disable.jpg"}},
    };
    // The list holds more than the sets name: the arrow and the two colour pictures are loaded
    // with them.
    w.statePictures = {"main_normal.jpg", "main_over.jpg",   "main_down.jpg",  "main_disable.jpg",
                       "Arrow.jpg",       "main_color0.jpg", "main_color1.jpg"};
    using C = SkinControl;
    namespace id = MainId;
    // The named buttons, in the order the window skins them.
    addMain(w.buttonInfo,
            {{"VOLUTE_LINK", id::Link, C::Command},
             {"FUNC_PROFILES", id::Profiles, C::Command},
             {"FUNC_MACRO", id::Macro, C::Command},
             {"CONTROL_OK", id::Ok, C::Command},
             {"CONTROL_CANCEL", id::Cancel, C::Command},
             {"CONTROL_HELP", id::Help, C::Command},
             {"CONTROL_CLOSE", id::Close, C::Command},
             {"CONTROL_MINIMIZE", id::Minimize, C::Command},
             {"CONTROL_MENU", id::Menu, C::Command},
             {"CONTROL2_APPLY", id::Apply, C::Command},
             {"LOCK_CAPS", id::LockCaps, C::KeyboardButton},
             {"LOCK_NUM", id::LockNum, C::KeyboardButton},
             {"LOCK_SCROLL", id::LockScroll, C::KeyboardButton},
             {"LOCK_AB", id::LockAb, C::KeyboardButton},
             {"FLIP_0", id::Flip0, C::KeyboardButton},
             {"FLIP_1", id::Flip1, C::KeyboardButton},
             {"FLIP_2", id::Flip2, C::KeyboardButton},
             {"VOLUTE_VER", id::Version, C::Button},
             {"FUNC_PROFILE1", id::Profile1, C::Button},
             {"FUNC_PROFILE2", id::Profile2, C::Button},
             {"FUNC_PROFILE3", id::Profile3, C::Button},
             {"FUNC_DEFAULT", id::Default, C::Button},
             {"FUNC_REPORT1", id::Report1, C::Button},
             {"FUNC_REPORT2", id::Report2, C::Button},
             {"FUNC_REPORT3", id::Report3, C::Button},
             {"FUNC_REPORT4", id::Report4, C::Button},
             {"KEY_FN", model::kFnControlId, C::KeyboardButton}},
            U::ImageButton);
    // One key button per entry of the keyboard table, each named from its table index and placed
    // with set 0.
    for (const model::KeyButton &k : model::KeyButtonTable)
        w.buttonInfo.push_back(
            {KeyButtonSkinKey(k.keyCode), k.controlId, U::ImageButton, 0, C::KeyboardButton});
    // G index g becomes key "FUNC_G(g+1)", for example 0 → "FUNC_G1".
    for (size_t g = 0; g < model::GKeyControlIds.size(); ++g)
        w.buttonInfo.push_back({GKeySkinKey(static_cast<int>(g)), model::GKeyControlIds[g],
                                U::ImageButton, 0, C::KeyboardButton});
    // Plain controls: their entries get picture set -1. The numeric ids are the window's own
    // control ids, with no names in MainId.
    addMain(w.buttonInfo,
            {{"COLOR_R", 1208, C::Field},
             {"COLOR_G", 1209, C::Field},
             {"COLOR_B", 1210, C::Field},
             {"CONTROL_UsbStatic", 1204, C::None},  // the report-rate label is not shown
             {"CONTROL_DengStatic", 1171, C::Label},
             {"CONTROL_DengStaPic", 1167, C::Picture},
             {"CONTROL_XGcombox", 1146, C::List},
             {"CONTROL_JDTStatic", id::Progress, C::Progress},
             {"CONTROL_LightStatic", 1172, C::Label},
             {"CONTROL_LightSlider", id::BrightnessSlider, C::Slider},
             {"CONTROL_SpeedStatic", 1166, C::Label},
             {"CONTROL_SpeedSlider", id::SpeedSlider, C::Slider},
             {"CONTROL_BLFXStatic", 1148, C::Label},
             {"CONTROL_BLFXLStaPic", 1149, C::Picture},
             {"CONTROL_BLFXRStaPic", 1150, C::Picture},
             {"CONTROL_FYYSStatic", 1151, C::Label},
             {"CONTROL_FYYSButton", 1152, C::ColourButton},
             {"CONTROL_FYSJSStaPic", 1175, C::Picture},
             {"CONTROL_FYSJSStatic", 1176, C::Label},
             {"CONTROL_HONGPIC", 1194, C::Picture},
             {"CONTROL_HUANGPIC", 1195, C::Picture},
             {"CONTROL_LVPIC", 1196, C::Picture},
             {"CONTROL_LANPIC", 1197, C::Picture},
             {"CONTROL_HXysStatic", 1154, C::Label},
             {"CONTROL_HXysButton", 1155, C::ColourButton},
             {"CONTROL_HXsjsStatic", 1173, C::Label},
             {"CONTROL_HXsjsStaPic", 1156, C::Picture},
             {"CONTROL_USERysStatic", 1159, C::Label},
             {"CONTROL_USERysButton", 1160, C::ColourButton},
             {"CONTROL_USERjsStatic", 1161, C::Label},
             {"CONTROL_USERjsButton", 1162, C::ColourButton},
             {"CONTROL_USERgjStatic", 1163, C::Label},
             {"CONTROL_USERgjStaPic1", 1164, C::Picture},
             {"CONTROL_USERgjStaPic2", 1165, C::Picture},
             {"CONTROL_umCombo", 1198, C::EditableList},
             {"CONTROL_Network", id::Web, C::WebButton},
             // Placed as plain controls, drawn as image buttons.
             {"CONTROL_Facebook", id::Facebook, C::Command},
             {"CONTROL_twitter", id::Twitter, C::Command}},
            U::Control);
    // The direction controls' alternative places (effects 1-3 and effect 12).
    addAll(w.buttonInfo,
           {{"CONTROL_BLFXStatic2", 1148},
            {"CONTROL_BLFXLStaPic2", 1149},
            {"CONTROL_BLFXRStaPic2", 1150},
            {"CONTROL_BLFXStatic3", 1148},
            {"CONTROL_BLFXLStaPic3", 1149},
            {"CONTROL_BLFXRStaPic3", 1150}},
           U::ControlKeepSize);
    // The arrows have no control id. PictureOffset gives them set -1, and their source offsets
    // come from the BUTTONINFO2 keys below.
    addMain(w.buttonInfo,
            {{"LEFT_ARROW", 0, C::KeyboardButton}, {"RIGHT_ARROW", 0, C::KeyboardButton}},
            U::PictureOffset);
    // Only x and y are read for these keys.
    w.buttonInfo2 = {"UP_ARROW_LEFT1", "UP_ARROW_RIGHT1", "DOWN_ARROW_LEFT1", "DOWN_ARROW_RIGHT1"};
    return w;
}

WindowSkin makeComposite() {
    WindowSkin w;
    w.window = SkinWindow::Composite;
    w.iniFile = "Skins/Composite.ini";
    w.screenKeys = {"Main", "Mask"};
    // One set per editor page; the editor has no assigned marks, so the checked look is
    // the normal one.
    auto set = [](const std::string &n, bool ownDisabled) {
        // Only sets marked as owning one get a "_disable" picture. For example, set("macro", true)
        // gives macro_normal, macro_over, macro_down, macro_disable and macro_normal.
        const std::string d = ownDisabled ? n + "_disable.jpg" : n + "_normal.jpg";
        return SkinPictureSet{
            n, {n + "_normal.jpg", n + "_over.jpg", n + "_down.jpg", d, n + "_normal.jpg"}};
    };
    w.pictureSets = {set("key", false), set("macro", true), set("macro2", true),
                     set("media", false), set("function", false)};
    // Each file is added once, in first-seen order, although a set names its normal picture two or
    // three times. For example, "key" adds only key_normal, key_over and key_down.
    for (const auto &s : w.pictureSets)
        for (const auto &f : s.files)
            if (std::find(w.statePictures.begin(), w.statePictures.end(), f) ==
                w.statePictures.end())
                w.statePictures.push_back(f);
    namespace id = CompositeId;
    // The page and dialog buttons use set 0, "key".
    addAll(w.buttonInfo,
           {{"CONTROL_MASK", id::Mask},
            {"CONTROL_TITLE", id::Title},
            {"CONTROL_OSK", id::Osk},
            {"CONTROL_CLEAR", id::Clear},
            {"CONTROL_MEDIA", id::MediaPage},
            {"CONTROL_MACRO", id::MacroPage},
            {"CONTROL_KEY", id::KeyPage},
            {"CONTROL_FUNCTION", id::FunctionPage},
            {"CONTROL_OK", id::Ok},
            {"CONTROL_CANCEL", id::Cancel},
            {"CONTROL_APPLY", id::Apply}},  // a skin without it gets Apply beside Cancel
           U::ImageButton, 0);
    // The macro editing buttons use set 1, "macro".
    addAll(w.buttonInfo,
           {{"FUNC_MACRO_DELETE", 1018},
            {"FUNC_MACRO_ADD", 1017},
            {"FUNC_MACRO_UP_TOP", 1023},
            {"FUNC_MACRO_UP", 1024},
            {"FUNC_MACRO_DOWN", 1025},
            {"FUNC_MACRO_DOWN_BOTTOM", 1026},
            {"FUNC_MACRO_DELETE2", 1021},
            {"FUNC_MACRO_CLEAR", 1022},
            {"FUNC_MACRO_RECORD", 1020}},
           U::ImageButton, 1);
    // The set argument is left out here; addAll would give these controls -1 anyway.
    addAll(w.buttonInfo,
           {{"FUNC_MACRO_RECORD_DELAY", 1027},
            {"FUNC_MACRO_LIST2", 1019},
            {"FUNC_MACRO_CYCLES", 1125},
            {"FUNC_MACRO_CYCLES_PROMPT", 1130},
            {"TISHI_SINGLE_STATIC", 1201},
            {"MARCO_NAME_SETTING", 1200},
            {"KEY_SETTING", 1199},
            {"MEDIA_SETTING_TISHI", 1202},
            {"FUNCTION_KEY_SETTING_TISHI", 1203},
            {"FUNC_MACRO_RECORD_DELAY2", 1133},
            {"FUNC_KEY_INPUT", 1127},
            {"FUNC_MEDIA_SELECT", 1128},
            {"FUNC_MACRO_LIST", 1126},
            {"FUNC_FUNCTION_SELECT", 1129},
            {"FUNC_KEY_RADIO_KB", 1185},
            {"FUNC_KEY_RADIO_KB_STATIC", 1134},
            {"FUNC_KEY_RADIO_MOU", 1186},
            {"FUNC_KEY_RADIO_MOU_STATIC", 1135},
            {"FUNC_KEY_COMBO_MOU", 1187},
            {"FUNC_MACRO_MEMORY", 0}},  // the macro memory meter; a skin without it has none
           U::Control);
    return w;
}

WindowSkin makeProfile() {
    WindowSkin w;
    w.window = SkinWindow::Profile;
    w.iniFile = "Skins/Profile.ini";
    w.screenKeys = {"Main", "Mask"};
    // The down picture also serves as the disabled look.
    w.pictureSets = {{"profile",
                      {"Profile_normal.jpg", "Profile_over.jpg", "Profile_down.jpg",
                       "Profile_down.jpg", "Profile_normal.jpg"}}};
    // The list holds the set's three distinct files.
    w.statePictures = {"Profile_normal.jpg", "Profile_over.jpg", "Profile_down.jpg"};
    namespace id = ProfileId;
    // These buttons use set 0, the only set.
    addAll(w.buttonInfo,
           {{"CONTROL_OK", id::Ok},
            {"CONTROL_CANCEL", id::Cancel},
            {"FUNC_ADD", id::Add},
            {"FUNC_LOAD", id::Load},
            {"FUNC_DELETE", id::Delete},
            {"CONTROL2_APPLY", id::Apply}},
           U::ImageButton, 0);
    addAll(w.buttonInfo, {{"PROGRAM_LIST", id::List}}, U::Control);
    return w;
}

}  // namespace

// The index is printed as three upper-case hex digits: index 30 gives "KEY_01E". An index above
// 0xFFF would get more digits.
std::string KeyButtonSkinKey(uint16_t keyCode) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "KEY_%03X",
                  static_cast<unsigned>(model::KeyButtonTableIndex(keyCode)));
    return buf;
}

// The index starts at 0 and the name at 1: 8 → "FUNC_G9".
std::string GKeySkinKey(int gIndex) { return "FUNC_G" + std::to_string(gIndex + 1); }

const SkinKey *WindowSkin::find(const std::string &key) const {
    // The first match wins, so a repeated key would hide its later entries. The pointer is valid
    // as long as this WindowSkin lives, which for the static tables is the whole run.
    for (const SkinKey &k : buttonInfo)
        if (k.key == key) return &k;
    return nullptr;
}

// Returns the set's position, for example "highlight" in the main window → 1, or -1 when no set
// has that name.
int WindowSkin::pictureSetIndex(const std::string &name) const {
    for (size_t i = 0; i < pictureSets.size(); ++i)
        if (pictureSets[i].name == name) return static_cast<int>(i);
    return -1;
}

const WindowSkin &MainWindowSkin() {
    // Function-local statics are built once, on the first call, and C++ makes that first build
    // safe when several threads call at once.
    static const WindowSkin w = makeMain();
    return w;
}

const WindowSkin &CompositeSkin() {
    static const WindowSkin w = makeComposite();
    return w;
}

const WindowSkin &ProfileSkin() {
    static const WindowSkin w = makeProfile();
    return w;
}

const std::vector<const WindowSkin *> &AllWindowSkins() {
    // Order main, composite, profile; building this list also builds all three tables.
    static const std::vector<const WindowSkin *> all = {&MainWindowSkin(), &CompositeSkin(),
                                                        &ProfileSkin()};
    return all;
}

const std::vector<std::string> &LightingPictures() {
    static const std::vector<std::string> pictures = {
        "dengup.bmp",  "dengdown.bmp",  // lighting view off / on
        "leftup.bmp",  "leftdown.bmp",   "rightup.bmp", "rightdown.bmp",  // direction left / right
        "upup.bmp",    "updown.bmp",     "downup.bmp",  "downdown.bmp",  // direction up / down
        "kuosan.bmp",  "kuosandown.bmp", "julong.bmp",  "julongdown.bmp",  // spread / converge
        "hong.bmp",    "hongok.bmp",     "huang.bmp",   "huangok.bmp",  // colour choice
        "lv.bmp",      "lvok.bmp",       "lan.bmp",     "lanok.bmp",
        "sjsup.bmp",   "sjsdown.bmp",  // colourful off / on
        "user1up.bmp", "user1down.bmp",  "user2up.bmp", "user2down.bmp",  // paint tools
    };
    return pictures;
}

std::vector<std::string> SliderFacePictures() {
    std::vector<std::string> out;
    // A new list on each call: "0.bmp" through "25.bmp" for 26 faces.
    for (int k = 0; k < kSliderFaceCount; ++k) out.push_back(std::to_string(k) + ".bmp");
    return out;
}

std::vector<std::string> ProgressPictures() {
    std::vector<std::string> out;
    // Frames are numbered from 1: "jdt1.bmp" through "jdt10.bmp".
    for (int k = 1; k <= kProgressFrameCount; ++k)
        out.push_back("jdt" + std::to_string(k) + ".bmp");
    return out;
}

const std::array<std::string, 4> &WebButtonPictures() {
    static const std::array<std::string, 4> pictures = {"web_normal.png", "web_over.png",
                                                        "web_down.png", "web_disable.png"};
    return pictures;
}

// For example, 141 → "icon141.png".
std::string TrayIconPicture(int iconId) { return "icon" + std::to_string(iconId) + ".png"; }

std::vector<std::string> AllSkinFiles() {
    std::vector<std::string> out;
    // A linear search keeps the first occurrence and the order files were first met in.
    auto add = [&](const std::string &f) {
        if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    };
    for (const WindowSkin *w : AllWindowSkins()) {
        // Drops everything through the first '/', so "Skins/Main.ini" becomes "Main.ini". Without
        // a '/', npos + 1 wraps to 0 and the whole name is kept.
        add(w->iniFile.substr(w->iniFile.find('/') + 1));
        for (const auto &f : w->statePictures) add(f);
    }
    for (const auto &f : LightingPictures()) add(f);
    for (const auto &f : SliderFacePictures()) add(f);
    for (const auto &f : ProgressPictures()) add(f);
    for (const auto &f : WebButtonPictures()) add(f);
    add(kWebButtonShape);
    // One picture per icon id: icon128.png, icon141.png and icon142.png.
    for (int id : TrayIconIds) add(TrayIconPicture(id));
    return out;
}

}  // namespace t44::shell
