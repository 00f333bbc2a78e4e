// What the keyboard holds as given: recorded and held delays, macro names in UTF-16
// places, and profiles in JSON that validate and import take only when the keyboard
// keeps every value of them unchanged.

#include <gtest/gtest.h>

#include "fuzz/StoredUnchanged.h"
#include "model/MacroText.h"
#include "model/StorableValues.h"
#include "model/Utf16.h"
#include "storage/ProfileJson.h"
#include "storage/ProfileStore.h"
#include "support/Files.h"
#include "support/UserEnvironment.h"

using namespace t44;
using namespace t44::model;
using namespace t44::storage;

namespace {

// Tests on this fixture compare error messages word for word, so they run for the whole test
// inside the environment that the member sets up.
class Storable : public ::testing::Test {
protected:
    test::UserEnvironment env;  // English language texts
};

using test::macroRecord;

// Each copy is one character outside the 16-bit range and takes two UTF-16 places, so emoji(124)
// is 248 places long and emoji(124) + u"a" fills exactly 249.
std::u16string emoji(size_t count) {
    std::u16string s;
    for (size_t i = 0; i < count; ++i) s += u"\U0001F600";
    return s;
}

// A profile of every kind of value the keyboard keeps, at the edges of each range.
ProfileImage keptImage() {
    // Macro ids 9 and 2 are used by assignments below and are both present in image.macros; the
    // refusal test relies on that, changing 9 to an id that no macro has.
    ProfileImage image = test::emptyProfileImage();
    AssignmentTable &t = *image.assignments;
    t.record(0, 0x1E).assign(AssignmentType::Macro, 9, 1);
    t.record(0, 0x30).assign(AssignmentType::Key, 0x138);  // B acts as RightAlt
    t.record(0, 0x31).assign(AssignmentType::Key, 0x171);  // N: the left button
    t.record(0, 0x3B).assign(AssignmentType::Function, 10);
    // The last multimedia code that is accepted; the refusal test raises it to kConsumerKeyCount,
    // which comes out as '18' with the range 0..17.
    t.record(1, 0x3C).assign(AssignmentType::Multimedia, kConsumerKeyCount - 1);
    t.record(1, 0x32).assign(AssignmentType::Disabled, 0);
    t.record(2, 0x1F).assign(AssignmentType::Macro, 2, 1);
    // "build" has a 40000 ms pause, the longest accepted, and 255 cycles; the second macro's name
    // has kMaxMacroNameLength places; the third has no actions.
    image.macros = {
        macroRecord(u"build", 9, {{40000, 0x1E, kPress}, {10, 0x1E, kRelease}, {0, 0x11D, kPress}},
                    255),
        macroRecord(std::u16string(kMaxMacroNameLength, u'x'), 2, {{0, 0x161, kPress}}),
        macroRecord(emoji(124) + u"a", 3, {})};  // 249 places
    return image;
}

// A failed conversion is reported as a test failure and gives an empty string, so callers go on
// without dereferencing an empty optional.
std::string jsonOf(ProfileImage &image) {
    std::string error;
    auto json = profileFileToJson(encodeProfileFile(image), error);
    EXPECT_TRUE(json) << error;
    return json ? *json : std::string();
}

}  // namespace

TEST(StorableDelays, recorded_pauses_round_to_10_ms_and_held_ones_drop_the_rest) {
    struct Case {
        uint32_t measured, recorded, held;
    } cases[] = {{0, 0, 0},
                 {2, 0, 0},
                 {5, 10, 0},
                 {74, 70, 70},
                 {76, 80, 70},
                 {77, 80, 70},
                 {40004, 40000, 40000},
                 {41000, 40000, 40950},
                 {99999, 40000, 40950},
                 {0xFFFFFFFFu, 40000, 40950}};
    // The rows show recording rounding to the nearest 10 (5 gives 10, 76 gives 80) and capping at
    // 40000, while holding drops the rest (77 gives 70) and caps at 40950.
    for (const Case &c : cases) {
        EXPECT_EQ(recordedDelay(c.measured), c.recorded) << c.measured;
        EXPECT_EQ(heldDelay(c.measured), c.held) << c.measured;
        // What is recorded is what the keyboard plays, and typing accepts it.
        EXPECT_EQ(heldDelay(recordedDelay(c.measured)), recordedDelay(c.measured));
        EXPECT_FALSE(typedPauseProblem(recordedDelay(c.measured), "x")) << c.measured;
        // The action encoding carries the recorded delay unchanged, so values up to 40000 fit its
        // delay field.
        const MacroAction back =
            decodeMacroAction(encodeMacroAction({recordedDelay(c.measured), 0x1E, kPress}).data());
        EXPECT_EQ(back.delay, recordedDelay(c.measured)) << c.measured;
    }
    // The text form shows what plays when asked to.
    const std::vector<MacroAction> old = {{77, 0x1E, kPress}, {0, 0x1E, kRelease}};
    // With true, the 77 ms pause prints as its held 70; the zero pause after the release prints
    // nothing.
    EXPECT_EQ(formatMacroText(old, true), "+A 70 -A");
    EXPECT_EQ(formatMacroText(old), "+A 77 -A");
}

TEST(StorableNames, a_name_has_249_places_and_an_emoji_takes_two) {
    struct Case {
        std::u16string name;
        const char *says;  // nullptr: kept
    } cases[] = {
        {u"build", nullptr},
        {std::u16string(249, u'x'), nullptr},
        {emoji(124) + u"a", nullptr},
        {u"", "a macro needs a name"},
        {std::u16string(250, u'x'), "249 places and this one takes 250"},
        // 249 characters, 125 of them emoji: the record cannot hold them.
        {emoji(125) + std::u16string(124, u'a'), "249 places and this one takes 374"},
    };
    for (const Case &c : cases) {
        const auto problem = macroNameProblem(c.name);
        if (!c.says) {
            // Cases with a null message must be accepted.
            EXPECT_FALSE(problem) << *problem;
            continue;
        }
        ASSERT_TRUE(problem) << c.says;
        EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
        // The message may not speak of characters: the last case has 249 characters but takes 374
        // places (250 for 125 emoji plus 124).
        EXPECT_EQ(problem->find("characters"), std::string::npos) << *problem;
    }
    // A name cut to the record never keeps half an emoji.
    MacroRecord m;
    // 125 emoji need 250 places; only 124 whole pairs (248 places) are kept, rather than 249
    // places that would split the last pair.
    m.setName(emoji(125));
    EXPECT_EQ(m.nameLength(), 248u);
    EXPECT_EQ(m.nameView(), emoji(124));
    // With a leading letter, 1 + 248 = 249 places fit exactly, so 124 emoji remain.
    m.setName(u"a" + emoji(125));
    EXPECT_EQ(m.nameView(), u"a" + emoji(124));
}

TEST_F(Storable, what_validate_accepts_the_keyboard_keeps_unchanged) {
    ProfileImage image = keptImage();
    std::string what;
    ASSERT_TRUE(test::storedUnchanged(image, what)) << what;
    std::string error;
    auto file = storableProfileFromJson(jsonOf(image), error);
    ASSERT_TRUE(file) << error;
    // The JSON from the kept image has to come back byte for byte as the same profile file.
    EXPECT_EQ(*file, encodeProfileFile(image));
}

TEST_F(Storable, json_the_keyboard_would_change_is_refused_in_the_command_lines_words) {
    ProfileImage kept = keptImage();
    const std::string good = jsonOf(kept);
    ProfileImage beyond = keptImage();
    // Set before export, so the JSON carries the media value 18, which no text edit of good
    // produces.
    beyond.assignments->record(1, 0x3C).code = kConsumerKeyCount;
    const std::string mediaBeyond = jsonOf(beyond);
    auto edited = [&](const std::string &from, const std::string &to) {
        // Each case changes one occurrence in the valid JSON, so every refusal comes from a single
        // value.
        return test::replacedOnce(good, from, to);
    };
    struct Case {
        std::string text;
        const char *says;
    } cases[] = {
        {edited("\"function\": 10", "\"function\": 99"),
         "profiles[0].keys.F1.function: no keyboard function is named '99' (a name or 0..10)"},
        {mediaBeyond,
         "profiles[1].keys.F2.media: no multimedia key is named '18' (a name or 0..17)"},
        {edited("\"macro\": 9", "\"macro\": 7"), "profiles[0].keys.A.macro: no macro has the id 7"},
        {edited("\"macro\": 9", "\"macro\": 65545"),
         "profiles[0].keys.A.macro: no macro has the id 65545"},
        {edited("\"target\": \"RightAlt\"", "\"target\": \"G1\""),
         "profiles[0].keys.B.target: no key is named 'G1'"},
        {edited("\"target\": \"RightAlt\"", "\"target\": \"F13\""),
         "profiles[0].keys.B.target: the keyboard cannot send 'F13' from another key"},
        {edited("+A 40000 -A", "+A 40001 -A"),
         "macros[0].actions: the pause '40001' is longer than 40000 ms"},
        {edited("+A 40000 -A", "+A 35 -A"),
         "macros[0].actions: the pause '35' is not a multiple of 10 ms"},
        {edited("+A 40000 -A", "+F13 -A"),
         "macros[0].actions: '+F13': the keyboard cannot play 'F13' in a macro"},
        {edited("\"cycles\": 255", "\"cycles\": 0"),
         "macros[0].cycles: a macro plays 1..255 times"},
        {edited("\"name\": \"build\"", "\"name\": \"\""), "macros[0].name: a macro needs a name"},
        {edited("\"name\": \"build\"",
                "\"name\": \"" + utf16ToUtf8(emoji(125) + std::u16string(124, u'a')) + "\""),
         "macros[0].name: the name is too long: a macro name has 249 places and this one takes "
         "374"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(storableProfileFromJson(c.text, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos)
            << "expected: " << c.says << "\ngot: " << error;
        // Each refusal has to fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // The form itself still reads them: a file holding them goes to JSON and back.
        std::string lossless;
        // Only the overlong name is beyond what the file form itself can hold; every other case
        // still reads through profileFileFromJson, so those refusals come from
        // storableProfileFromJson alone.
        const bool formFault = std::string_view(c.says).find("too long") != std::string_view::npos;
        EXPECT_EQ(profileFileFromJson(c.text, lossless).has_value(), !formFault)
            << c.says << ": " << lossless;
    }
}
