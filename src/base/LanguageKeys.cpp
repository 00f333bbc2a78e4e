/*
 * Lists the language keys the program reads, grouped by the window, page or command that shows
 * them, and marks which keys are used as format texts and with what kind of value. Each group is a
 * constant array at namespace scope, and its accessor returns a span over that array, so callers
 * read the data without copies. requiredLanguageKeys is the only code here that joins the groups:
 * it walks them in a fixed order, files each key under the TEXT, LIGHT or MODE section, and drops
 * pairs already listed, comparing without regard to ASCII case.
 */
#include "base/LanguageKeys.h"

#include <algorithm>
#include <cctype>

#include "base/Language.h"

namespace t44::base {
namespace {

// Pairs a language key with FormatArgument::Integer or FormatArgument::String. The kind has to fit
// the conversion letter of the key's texts, because formatWithInt leaves a text with an s
// conversion as it stands and formatWithString does the same for any other letter. Every key
// listed here also appears in one of the groups below: kUnknownKeyText with the key names, the
// DOCTOR_ keys in kDoctorKeys, the MACRO_ keys on the macro page, and so on. That is how
// requiredLanguageKeys covers them, since it never reads this table; a format key added only here
// stays out of that list.
constexpr FormatText kFormatTexts[] = {
    {kUnknownKeyText, FormatArgument::Integer},
    {kProfileFormatErrorText, FormatArgument::String},
    {kMacroMaxText, FormatArgument::Integer},
    {kMacroDelayMaxText, FormatArgument::Integer},
    {"MACRO_MEMORY_USED", FormatArgument::Integer},  // bytes the macros take
    {"MACRO_MEMORY_OF", FormatArgument::Integer},  // bytes of the keyboard's macro area
    {"DOCTOR_VIRTUAL_NO_FOLDER", FormatArgument::String},
    {"DOCTOR_VIRTUAL_NOT_RUNNING", FormatArgument::String},
    {"DOCTOR_VIRTUAL_UNPLUGGED", FormatArgument::String},
    {"DOCTOR_VIRTUAL_RUNNING", FormatArgument::String},
    {"DOCTOR_BUS_OK", FormatArgument::String},
    {"DOCTOR_INTERFACES_OK", FormatArgument::String},
    {"DOCTOR_ACCESS_ERROR", FormatArgument::String},
    {"DOCTOR_ACCESS_NO_RULE", FormatArgument::String},
    {"DOCTOR_ACCESS_DENIED", FormatArgument::String},
    {"DOCTOR_HOLDER", FormatArgument::String},
    {"DOCTOR_OPEN_FAILED", FormatArgument::String},
    {"DOCTOR_ANSWER_OK", FormatArgument::String},
    {"DOCTOR_ANSWER_REFUSED", FormatArgument::String},
    {"DOCTOR_FIX", FormatArgument::String},
    {"MAIN_NO_BROWSER", FormatArgument::String},  // the page's address
    {"LIGHT_VIEW_OFF", FormatArgument::String},  // the effect's name
    {"DOCTOR_FOCUS_OK", FormatArgument::String},  // where the focused window is learnt from
    {"DOCTOR_FOCUS_NONE", FormatArgument::String},  // which desktop this is
    {"RULES_FOLLOWING", FormatArgument::String},  // where the focused window is learnt from
    {"RULES_NO_FOCUS", FormatArgument::String},  // which desktop this is
};

// The language key of every key table row that has one, in table order (Right Shift
// has two rows and one key), then the name of keys without a row of their own.
// clang-format off
constexpr const char *kKeyNameKeys[] = {
    "IDS_KEYBOARD_ESC", "IDS_KEYBOARD_1", "IDS_KEYBOARD_2", "IDS_KEYBOARD_3", "IDS_KEYBOARD_4",
    "IDS_KEYBOARD_5", "IDS_KEYBOARD_6", "IDS_KEYBOARD_7", "IDS_KEYBOARD_8", "IDS_KEYBOARD_9", "IDS_KEYBOARD_0",
    "IDS_KEYBOARD_MINUS", "IDS_KEYBOARD_EQU", "IDS_KEYBOARD_BS", "IDS_KEYBOARD_TAB", "IDS_KEYBOARD_Q",
    "IDS_KEYBOARD_W", "IDS_KEYBOARD_E", "IDS_KEYBOARD_R", "IDS_KEYBOARD_T", "IDS_KEYBOARD_Y", "IDS_KEYBOARD_U",
    "IDS_KEYBOARD_I", "IDS_KEYBOARD_O", "IDS_KEYBOARD_P", "IDS_KEYBOARD_SB1", "IDS_KEYBOARD_SB2",
    "IDS_KEYBOARD_ENTER", "IDS_KEYBOARD_LCTRL", "IDS_KEYBOARD_A", "IDS_KEYBOARD_S", "IDS_KEYBOARD_D",
    "IDS_KEYBOARD_F", "IDS_KEYBOARD_G", "IDS_KEYBOARD_H", "IDS_KEYBOARD_J", "IDS_KEYBOARD_K", "IDS_KEYBOARD_L",
    "IDS_KEYBOARD_SEM", "IDS_KEYBOARD_QUOT", "IDS_KEYBOARD_AID1", "IDS_KEYBOARD_LSHIFT", "IDS_KEYBOARD_AV",
    "IDS_KEYBOARD_Z", "IDS_KEYBOARD_X", "IDS_KEYBOARD_C", "IDS_KEYBOARD_V", "IDS_KEYBOARD_B", "IDS_KEYBOARD_N",
    "IDS_KEYBOARD_M", "IDS_KEYBOARD_COMMA", "IDS_KEYBOARD_PER", "IDS_KEYBOARD_VIR", "IDS_KEYBOARD_RSHIFT",
    "IDS_KEYBOARD_S_AST", "IDS_KEYBOARD_LALT", "IDS_KEYBOARD_SPACE", "IDS_KEYBOARD_CAPS", "IDS_KEYBOARD_F1",
    "IDS_KEYBOARD_F2", "IDS_KEYBOARD_F3", "IDS_KEYBOARD_F4", "IDS_KEYBOARD_F5", "IDS_KEYBOARD_F6",
    "IDS_KEYBOARD_F7", "IDS_KEYBOARD_F8", "IDS_KEYBOARD_F9", "IDS_KEYBOARD_F10", "IDS_KEYBOARD_PAUSE",
    "IDS_KEYBOARD_SCROLL", "IDS_KEYBOARD_S_7", "IDS_KEYBOARD_S_8", "IDS_KEYBOARD_S_9", "IDS_KEYBOARD_S_MINUS",
    "IDS_KEYBOARD_S_4", "IDS_KEYBOARD_S_5", "IDS_KEYBOARD_S_6", "IDS_KEYBOARD_S_PLUS", "IDS_KEYBOARD_S_1",
    "IDS_KEYBOARD_S_2", "IDS_KEYBOARD_S_3", "IDS_KEYBOARD_S_0", "IDS_KEYBOARD_S_DEL", "IDS_KEYBOARD_SYSREQ",
    "IDS_KEYBOARD_K45", "IDS_KEYBOARD_F11", "IDS_KEYBOARD_F12", "IDS_KEYBOARD_ROMA", "IDS_KEYBOARD_KL",
    "IDS_KEYBOARD_KR", "IDS_KEYBOARD_K56", "IDS_KEYBOARD_CHG", "IDS_KEYBOARD_N_CHG", "IDS_KEYBOARD_K14",
    "IDS_KEYBOARD_K107", "MEDIA_PREV_TRACK_4", "MEDIA_Next_TRACK_5", "IDS_KEYBOARD_S_ENTER",
    "IDS_KEYBOARD_RCTRL", "MEDIA_MUTE_8", "MEDIA_CALC_17", "MEDIA_PALY_PAUSE_2", "MEDIA_STOP_PALY_3",
    "MEDIA_V_LOW_6", "MEDIA_V_ADD_7", "MEDIA_WWW_HOME_9", "IDS_KEYBOARD_S_VIR", "IDS_KEYBOARD_PRINT",
    "IDS_KEYBOARD_RALT", "IDS_KEYBOARD_NUM", "IDS_KEYBOARD_BREAK", "IDS_KEYBOARD_HOME", "IDS_KEYBOARD_UP",
    "IDS_KEYBOARD_PAGE_UP", "IDS_KEYBOARD_LEFT", "IDS_KEYBOARD_RIGHT", "IDS_KEYBOARD_END", "IDS_KEYBOARD_DOWN",
    "IDS_KEYBOARD_PAGE_DOWN", "IDS_KEYBOARD_INSERT", "IDS_KEYBOARD_DELETE", "IDS_KEYBOARD_LWIN",
    "IDS_KEYBOARD_RWIN", "IDS_KEYBOARD_APP", "IDS_KEYBOARD_POWER", "IDS_KEYBOARD_SLEEP",
    "IDS_KEYBOARD_ROLL_UP", "IDS_KEYBOARD_ROLL_DOWN", "IDS_KEYBOARD_WAKE", "MEDIA_WWW_SEARCH_15",
    "MEDIA_WWW_FAVORITE_14", "MEDIA_WWW_REFRESH_10", "MEDIA_WWW_STOP_11", "MEDIA_WWW_FORWARD_13",
    "MEDIA_WWW_BACK_12", "MEDIA_MY_PC_16", "MEDIA_MAIL_18", "MEDIA_PALYER_1", "IDS_KEYBOARD_MOU_PANLEFT",
    "IDS_KEYBOARD_MOU_PANRIGHT", "IDS_KEYBOARD_MOU_DBCLICK", "IDS_KEYBOARD_MOU_LEFT", "IDS_KEYBOARD_MOU_RIGHT",
    "IDS_KEYBOARD_MOU_MIDDLE", "IDS_KEYBOARD_FUNC_ZOOMOUT", "IDS_KEYBOARD_FUNC_ZOOMIN",
    "IDS_KEYBOARD_FUNC_COPY", "IDS_KEYBOARD_FUNC_CUT", "IDS_KEYBOARD_FUNC_PASTE", "IDS_KEYBOARD_FUNC_MINI",
    "IDS_KEYBOARD_FUNC_MAXI", "IDS_KEYBOARD_FUNC_WORD", "IDS_KEYBOARD_FUNC_EXCEL",
    "IDS_KEYBOARD_FUNC_POWERPOINT", "IDS_KEYBOARD_FUNC_CALENDAR",
    kUnknownKeyText,
};
// clang-format on

constexpr const char *kFunctionDescriptionKeys[] = {
    "FUNC_KEY_DESC1", "FUNC_KEY_DESC2",  "FUNC_KEY_DESC3",  "FUNC_KEY_DESC4",
    "FUNC_KEY_DESC5", "FUNC_KEY_DESC6",  "FUNC_KEY_DESC7",  "FUNC_KEY_DESC8",
    "FUNC_KEY_DESC9", "FUNC_KEY_DESC10", "FUNC_KEY_DESC11",
};

// clang-format off
constexpr const char *kMainWindowKeys[] = {
    "MAIN_CAPTION",          "MAIN_HELP_PROMPT",           "MAIN_MINIMIZE_PROMPT", "MAIN_MENU_PROMPT",
    "MAIN_CLOSE_PROMPT",     "MAIN_NO_DEVICE_PROMPT",      "MAIN_DEFAULT_MATRIX_PROMPT",
    "MAIN_PROMPT_DEFAULT",   "MAIN_PROMPT_INPORT",         "KEYBOARD_TRAY_DESC",   "PROFILE_1",
    "PROFILE_2",             "PROFILE_3",                  "PROFILE_OK",           "PROFILE_CANCLE",
    "PROFILE_APPLY",         "PROFILE_DEFAULT",            "PROFILE_MACRO",        "MENU_1",
    "MENU_2",                "MENU_11",                    "MENU_22",              "MENU_33",
    // Texts of this program's own: an export that could not be written, an Apply that failed.
    "MAIN_PROMPT_EXPORT",    "MAIN_PROMPT_APPLY",
    // Another program keeps the keyboard; the question about keys changed on both sides.
    "MAIN_KEYBOARD_BUSY",    "MAIN_CONFLICT_INTRO",  "MAIN_CONFLICT_HERE",  "MAIN_CONFLICT_KEYBOARD",
    "MAIN_CONFLICT_ASK",
    // Help or a link without a browser; the lighting switch while it is off.
    "MAIN_NO_BROWSER",       "LIGHT_VIEW_OFF",
};
// clang-format on

constexpr const char *kAboutBoxKeys[] = {"LANG_ABOUT_TITLE", "LANG_ABOUT_OK", "GUANYU_BANQUAN",
                                         "GUANYU_JIESHAO"};

// These keys are looked up in section TEXT, like every group that requiredLanguageKeys walks in
// its first loop; only the light keys and the mode numbers go elsewhere.
constexpr const char *kKeyboardViewKeys[] = {
    "KEY_PROMPT_SET",   "KEY_PROMPT_SINGLE",   "KEY_PROMPT_MACRO",
    "KEY_PROMPT_MEDIA", "KEY_PROMPT_FUNCTION",
    "KEY_G6_G9_OFF",  // why G6-G9 are greyed
};

// kProfileFormatErrorText is also in kFormatTexts, where it takes a String; listing it here is
// what puts it in the required list.
constexpr const char *kProfileKeys[] = {
    kProfileFormatErrorText,
    "PROFILE_NEW",
    "DEFAULT_PROFILE_NAME",
    "PROFILE_TIP",
    "PROFILE_SELECT_PROMPT",
    "PROFILE_SEELCT_PROMPT2",
    "PROFILE_SWITCH_FAILED",  // the keyboard did not take a profile switch
    // The profile manager's column headings, this program's own.
    "PROFILE_LIST_ACTIVE",
    "PROFILE_LIST_NAME",
    "PROFILE_LIST_FOLDER",
};

// Group order only decides where a key sits in the list requiredLanguageKeys returns. This group
// comes after the profile keys and before the composite editor keys.
constexpr const char *kApplyKeys[] = {"EXTRA_MACRO_TOO_LONG", "EXTRA_PROFILE_SPACE_TIGHT"};

// clang-format off
constexpr const char *kCompositeEditorKeys[] = {
    "A_TOP",                 "A_UP",                  "A_DOWN",
    "A_BOTTOM",              "A_DELETE",              "A_CLEAR",
    "A_RECORD",              "COMPOSITE_PROMPT_CLEAR", "COMPOSITE_PROMPT_OSK",
    "FUNCTION_KEY",          "FUNCTION_TISHI",        "IDS_MACRO_KB_KEY",
    "IDS_MACRO_MOU_KEY",     "KEY_SETTING_TISHI",     "MACRO_SETTING",
    "MACRO_NAME_SETTING",    "MACRO_CYCLES",          "MACRO_EDIT_TISHI",
    "MACRO_OK",              "MACRO_CANCLE",          "MEDIA_EDIT_TISHI",
    "MULTI_MEDIA",           "RECORD_DELAY",          "SINGLE_KEY",
    "SINGLE_STATIC",         "MACRO_KEYS_TISHI",      "MACRO_ACTION_TISHI",
    "MACRO_DELAY_MS",        "IDS_KEYBOARD_MOU_LEFT", "IDS_KEYBOARD_MOU_RIGHT",
    "IDS_KEYBOARD_MOU_MIDDLE", "IDS_KEYBOARD_ROLL_UP", "IDS_KEYBOARD_ROLL_DOWN",
};
// clang-format on

constexpr const char *kMacroPageKeys[] = {
    "MACRO_NEW_PREFIX",      kMacroMaxText,
    "MACRO_ACTION_RECORD",   "MACRO_ACTION_STOP_RECORD",
    kRecordDelayText,        "MACRO_ACTION_CLEAR_CONFIRM",
    kMacroDelayMaxText,      "MACRO_DELETE_CONFIRM_OF_KEYS",
    "MACRO_MEMORY_USED",     "MACRO_MEMORY_OF",
    "MACRO_MEMORY_NO_NAMES", "MACRO_MEMORY_TOO_LONG",
};

// These are keys of section LIGHT, not TEXT. Because requiredLanguageKeys files them under
// kLightSection, "Light" here and a TEXT key spelled the same would be two separate entries.
constexpr const char *kLightKeys[] = {"Light",  "Speed", "FX",   "DC", "Color",
                                      "JColor", "Tool",  "Deng", "Usb"};

// The MODE keys are these numbers written by std::to_string: "1" to "18", then "20". Since 19 is
// not in the array, a language file is not required to hold a MODE key "19".
constexpr int kModeNumbers[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20};

// The four-iterator std::equal returns false when the lengths differ, so "TEXT" matches "text" but
// not "TEXTS". std::tolower folds by the current C locale, which in the default "C" locale means
// only A to Z.
bool sameName(const std::string &a, const std::string &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// halvex-t44ctl doctor: one text per outcome of each step.
// clang-format off
constexpr const char *kDoctorKeys[] = {
    "DOCTOR_VIRTUAL_NO_FOLDER", "DOCTOR_VIRTUAL_NOT_RUNNING", "DOCTOR_VIRTUAL_UNPLUGGED",
    "DOCTOR_VIRTUAL_RUNNING", "DOCTOR_BUS_OK", "DOCTOR_INTERFACES_OK", "DOCTOR_ACCESS_ERROR",
    "DOCTOR_ACCESS_NO_RULE", "DOCTOR_ACCESS_DENIED", "DOCTOR_HOLDER", "DOCTOR_OPEN_FAILED",
    "DOCTOR_ANSWER_OK", "DOCTOR_ANSWER_REFUSED", "DOCTOR_FIX", "DOCTOR_BUS_NOT_USB",
    "DOCTOR_BUS_NONE", "DOCTOR_COMMAND_MISSING", "DOCTOR_EVENT_MISSING", "DOCTOR_ACCESS_OK",
    "DOCTOR_HOLDERS_NONE", "DOCTOR_ANSWER_NONE", "DOCTOR_ALL_OK", "DOCTOR_FOCUS_OK",
    "DOCTOR_FOCUS_NONE",
};
// clang-format on

// The profile rules window, the menu entries that open it and the tray's waiting texts.
constexpr const char *kRulesKeys[] = {
    "MENU_RULES",
    "RULES_CAPTION",
    "RULES_ON",
    "RULES_MATCH",
    "RULES_PATTERN",
    "RULES_PROFILE",
    "RULES_EXE",
    "RULES_CLASS",
    "RULES_TITLE",
    "RULES_DEFAULT",
    "RULES_LEAVE",
    "RULES_ADD",
    "RULES_REMOVE",
    "RULES_PICK",
    "RULES_PICK_NONE",
    "RULES_FOLLOWING",
    "RULES_NO_FOCUS",
    "RULES_WAIT_EDITOR",
    "RULES_WAIT_UNAPPLIED",
    "RULES_WAIT_WRITING",
    "RULES_SAVE_FAILED",
};

// Each span covers a constexpr array with static storage, so it stays valid for the whole run, and
// its size is the array's element count; adding a name to an array needs no other change here.
std::span<const FormatText> formatTexts() { return kFormatTexts; }
std::span<const char *const> keyNameKeys() { return kKeyNameKeys; }
std::span<const char *const> functionDescriptionKeys() { return kFunctionDescriptionKeys; }
std::span<const char *const> mainWindowKeys() { return kMainWindowKeys; }
std::span<const char *const> aboutBoxKeys() { return kAboutBoxKeys; }
std::span<const char *const> keyboardViewKeys() { return kKeyboardViewKeys; }
std::span<const char *const> profileKeys() { return kProfileKeys; }
std::span<const char *const> applyKeys() { return kApplyKeys; }
std::span<const char *const> compositeEditorKeys() { return kCompositeEditorKeys; }
std::span<const char *const> macroPageKeys() { return kMacroPageKeys; }
std::span<const char *const> lightKeys() { return kLightKeys; }
// Unlike the other accessors, this one yields numbers, not names; requiredLanguageKeys turns them
// into key text.
std::span<const int> modeNumbers() { return kModeNumbers; }
std::span<const char *const> doctorKeys() { return kDoctorKeys; }
std::span<const char *const> rulesKeys() { return kRulesKeys; }

// Builds the list of section and key pairs that the language texts are looked up under, in this
// order: the TEXT groups from the key names to the rules keys, then LIGHT, then MODE. The first
// spelling of a pair is kept and later ones are dropped. For example, IDS_KEYBOARD_MOU_LEFT and
// IDS_KEYBOARD_ROLL_UP appear both in the key names and in the composite editor, and are listed
// once, at their key-name position.
std::vector<LanguageKey> requiredLanguageKeys() {
    std::vector<LanguageKey> all;
    // The key is taken as std::string so that the numbers from std::to_string and the literal
    // names of the other groups go through the same check.
    auto add = [&all](const char *section, const std::string &key) {
        // Every add scans all pairs added so far, so the work grows with the square of the list's
        // length. A pair counts as already known only when both the section and the key match,
        // with case ignored.
        const bool known = std::any_of(all.begin(), all.end(), [&](const LanguageKey &k) {
            return sameName(k.section, section) && sameName(k.key, key);
        });
        if (!known) all.push_back({section, key});
    };
    // The initializer list holds spans of one type, so a single loop can walk all eleven TEXT
    // groups. kFormatTexts is not among them because its elements are FormatText, not names.
    for (auto group : {keyNameKeys(), functionDescriptionKeys(), mainWindowKeys(), aboutBoxKeys(),
                       keyboardViewKeys(), profileKeys(), applyKeys(), compositeEditorKeys(),
                       macroPageKeys(), doctorKeys(), rulesKeys()})
        for (const char *key : group) add(kTextSection, key);
    for (const char *key : lightKeys()) add(kLightSection, key);
    for (int mode : modeNumbers()) add(kModeSection, std::to_string(mode));
    // The list is built anew on each call and returned by value, so callers may change their copy
    // freely.
    return all;
}

}  // namespace t44::base
