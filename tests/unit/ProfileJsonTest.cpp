// The text forms: macros as text, key names, and profile files as JSON, read back to the
// same bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "fuzz/ProfileFileInput.h"
#include "model/KeyEdits.h"
#include "model/KeyNames.h"
#include "model/MacroText.h"
#include "storage/ProfileJson.h"
#include "storage/ProfileStore.h"
#include "support/Files.h"
#include "support/UserEnvironment.h"

using namespace t44;
using namespace t44::model;
using namespace t44::storage;

namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets its own user environment, and the expected messages, key names and tooltips below
// are compared as English text.
class TextForms : public ::testing::Test {
protected:
    test::UserEnvironment env;  // English language texts
};

using test::macroRecord;

// A profile as the program writes one: every kind of assignment, texts, macros.
ProfileImage sampleImage() {
    // Starts from the empty image and fills records on layers 0, 1 and 2, so the JSON has to carry
    // more than one layer and every assignment type.
    ProfileImage image = test::emptyProfileImage();
    AssignmentTable &t = *image.assignments;
    // Record 0x1E is the key named A: the JSON test expects it as macro 7 with "repeat": 2,
    // because an aux of 1..255 on a macro record is a play count.
    t.record(0, 0x1E).assign(AssignmentType::Macro, 7, 2);
    // A G key record keeps its own label in aux, while its type and value make the tooltip read
    // "G1 → Multimedia (Mute)".
    t.record(0, kGKeyRecord).assign(AssignmentType::Multimedia, 7, GKeyLabel(kGKeyRecord));
    t.record(0, 0x3B).assign(AssignmentType::Function, 4);
    t.record(1, 0x30).assign(AssignmentType::Key, 0x138);
    t.record(1, 0x31).assign(AssignmentType::Disabled, 0);
    t.record(1, 0x32).assign(AssignmentType::StopMacro, 0);
    t.record(2, 0x02).assign(AssignmentType::LaunchProgram, 0);
    t.record(0, 0x10).assign(AssignmentType::TextBlock, 0);
    // The selected value is set by hand so later tests can check that it survives when the
    // record's text is removed.
    t.record(0, 0x10).selected = 1;
    // Texts are keyed by recordNumber(layer, index). The second text holds a non-ASCII letter and
    // embedded quotes, so JSON escaping must get them back to the same bytes.
    image.texts.set(recordNumber(2, 0x02), u"/usr/bin/xterm");
    image.texts.set(recordNumber(0, 0x10), u"h\u00e9llo \"quoted\"");
    // Each pause belongs to the action before it, so the first macro formats as "+A 30 -A 50
    // +RightCtrl", with the trailing 0 left out. The 41003 ms and 7 ms pauses in the second macro
    // break the Typed rules but are kept as recorded.
    image.macros = {
        macroRecord(u"first", 7, {{30, 0x1E, kPress}, {50, 0x1E, kRelease}, {0, 0x11D, kPress}}, 3),
        macroRecord(u"Makro \u00fc", 2, {{41003, 0x171, kPress}, {7, 0x171, kRelease}})};
    return image;
}

// Converts bytes to JSON and back. On failure it records a test failure and returns empty bytes,
// so the caller's byte comparison fails as well. The JSON text goes to jsonOut only when one is
// given.
Bytes roundTrip(const Bytes &file, std::string *jsonOut = nullptr) {
    std::string error;
    auto json = profileFileToJson(file, error);
    EXPECT_TRUE(json) << error;
    if (!json) return {};
    if (jsonOut) *jsonOut = *json;
    auto back = profileFileFromJson(*json, error);
    EXPECT_TRUE(back) << error;
    return back ? *back : Bytes{};
}

}  // namespace

// A number after an action is that action's pause, and the last action gets 0. "+" and "↓" both
// mean press, "-" and "↑" both mean release. Commas also separate tokens, and names match
// case-insensitively or as hex. For example "+rightctrl,+WheelUp,40000,-0x11D" puts the 40000 ms
// pause on the WheelUp press (0x161). A text of blanks parses to no actions.
TEST_F(TextForms, macro_text_in_both_notations) {
    struct Case {
        const char *text;
        std::vector<MacroAction> actions;
    } cases[] = {
        {"+A 30 -A 50 +B 30 -B",
         {{30, 0x1E, kPress}, {50, 0x1E, kRelease}, {30, 0x30, kPress}, {0, 0x30, kRelease}}},
        {"A\u2193 30 A\u2191 50 B\u2193 30 B\u2191",
         {{30, 0x1E, kPress}, {50, 0x1E, kRelease}, {30, 0x30, kPress}, {0, 0x30, kRelease}}},
        {"+rightctrl,+WheelUp,40000,-0x11D",
         {{0, 0x11D, kPress}, {40000, 0x161, kPress}, {0, 0x11D, kRelease}}},
        {"  ", {}},
    };
    for (const Case &c : cases) {
        std::string error;
        auto actions = parseMacroText(c.text, MacroTextRules::Typed, error);
        ASSERT_TRUE(actions) << c.text << ": " << error;
        EXPECT_EQ(*actions, c.actions) << c.text;
    }
    // Formatting always uses the +/- notation, so the arrow form reads back but is never written.
    EXPECT_EQ(formatMacroText(cases[0].actions), "+A 30 -A 50 +B 30 -B");
}

// The error quotes the token at fault. A Typed pause must be at most 40000 ms and a multiple of
// 10, must follow an action and may not follow another pause, and G keys are not valid macro keys.
TEST_F(TextForms, bad_macro_text_names_the_token) {
    struct Case {
        const char *text;
        const char *says;
    } cases[] = {
        {"+A 30 *B", "'*B' is neither an action"},  {"+A 40001", "'40001' is longer than 40000 ms"},
        {"+A 35", "'35' is not a multiple of 10"},  {"30 +A", "'30' comes before any action"},
        {"+A 30 40", "'40' follows another pause"}, {"+Nokey", "'+Nokey': no key is named 'Nokey'"},
        {"+G1", "'+G1': no key is named 'G1'"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(parseMacroText(c.text, MacroTextRules::Typed, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " gave: " << error;
    }
    std::string tooMany;
    // 1001 repetitions of "+A -A " make 2002 actions, two over the limit.
    for (int i = 0; i < 1001; ++i) tooMany += "+A -A ";
    std::string error;
    EXPECT_FALSE(parseMacroText(tooMany, MacroTextRules::Typed, error));
    EXPECT_NE(error.find("at most 2000 actions"), std::string::npos) << error;
    // What a recording stores is taken as it is.
    EXPECT_TRUE(parseMacroText("+A 41003 +G1 7", MacroTextRules::Recorded, error)) << error;
}

// Names ignore case, spaces and hyphens, G1..G18 map to 0x200..0x211, and "0x" takes hex digits.
// G0 and G19 lie outside that range, "0x" with no digits and 0x10000 are refused, and so is a name
// carrying a "+" sign.
TEST_F(TextForms, key_names_short_language_and_hex) {
    struct Case {
        const char *name;
        KeyCode code;
    } cases[] = {
        {"A", 0x1E},           {"a", 0x1E},           {"F12", 0x58},           {"RightCtrl", 0x11D},
        {"right-ctrl", 0x11D}, {"Right Ctrl", 0x11D}, {"G1", 0x200},           {"g9", 0x208},
        {"G18", 0x211},        {"Num -", 0x4A},       {"Print Screen", 0x137}, {"0x15C", 0x15C},
        {"WheelDown", 0x162},  {"RightShift2", 0x136}};
    for (const Case &c : cases)
        EXPECT_EQ(KeyCodeFromName(c.name), std::optional<KeyCode>(c.code)) << c.name;
    for (const char *bad : {"", "G0", "G19", "Nokey", "0x", "0x10000", "+A"})
        EXPECT_FALSE(KeyCodeFromName(bad)) << bad;
    // Every short name leads back to its key.
    for (size_t i = 1; i < kKeyTableRows; ++i) {
        // Fetched once per row so the empty check and the lookup both use the same string.
        const std::string name = RecordShortName(i);
        if (!name.empty()) {
            EXPECT_EQ(RecordIndexFromName(name), std::optional<size_t>(i)) << name;
        }
    }
    // Media and function lookups take either a name in any case or a decimal index: media index 17
    // is accepted and 18 is refused, while function index 10 is accepted.
    EXPECT_EQ(MediaIndexFromName("Mute"), 7u);
    EXPECT_EQ(MediaIndexFromName("volume down"), 5u);
    EXPECT_EQ(MediaIndexFromName("17"), 17u);
    EXPECT_FALSE(MediaIndexFromName("18"));
    EXPECT_EQ(FunctionIndexFromName("Next profile"), 0u);
    EXPECT_EQ(FunctionIndexFromName("10"), 10u);
    EXPECT_FALSE(FunctionIndexFromName("Fly"));
}

// Tooltips read "key → type (detail)". A Disabled record shows nothing after the arrow, and record
// 0x20, which sampleImage never assigns, shows only the key name.
TEST_F(TextForms, tooltips_use_the_windows_words) {
    ProfileImage image = sampleImage();
    const AssignmentTable &t = *image.assignments;
    EXPECT_EQ(AssignmentTooltip(0x1E, t.record(0, 0x1E), image.macros), "A → Macro (first)");
    EXPECT_EQ(AssignmentTooltip(kGKeyRecord, t.record(0, kGKeyRecord), image.macros),
              "G1 → Multimedia (Mute)");
    EXPECT_EQ(AssignmentTooltip(0x3B, t.record(0, 0x3B), image.macros),
              "F1 → Function (Brightness down)");
    EXPECT_EQ(AssignmentTooltip(0x30, t.record(1, 0x30), image.macros), "B → Key (Right Alt)");
    EXPECT_EQ(AssignmentTooltip(0x31, t.record(1, 0x31), image.macros), "N → ");
    EXPECT_EQ(AssignmentTooltip(0x20, t.record(0, 0x20), image.macros), "D");
}

// Each call goes through storeAssignment, so the checks cover the rules it applies on top of a
// plain assign.
TEST_F(TextForms, storing_an_assignment_as_the_editor_does) {
    ProfileImage image = sampleImage();
    // A key assigned to itself is Default; a G key keeps its label; a macro's aux is its
    // play count; the record's text goes; selected stays.
    storeAssignment(image, 0, 0x1E, AssignmentType::Key, 0x1E);
    // Assigning a key to its own code compares equal to a default-constructed record.
    EXPECT_EQ(image.assignments->record(0, 0x1E), KeyAssignment{});
    storeAssignment(image, 0, kGKeyRecord + 1, AssignmentType::Disabled, 0);
    // Disabling G2 still leaves that G key's label in aux.
    EXPECT_EQ(image.assignments->record(0, kGKeyRecord + 1).aux, GKeyLabel(kGKeyRecord + 1));
    storeAssignment(image, 0, kGKeyRecord, AssignmentType::Macro, 2, 5);
    // For a macro on a G key the play count 5 replaces the label in aux.
    EXPECT_EQ(image.assignments->record(0, kGKeyRecord).aux, 5);
    // The size is taken before the change so the test can show that removing the text shrinks the
    // text area.
    const uint32_t before = image.texts.totalSize();
    storeAssignment(image, 0, 0x10, AssignmentType::Function, 1);
    EXPECT_FALSE(image.texts.hasText(recordNumber(0, 0x10)));
    EXPECT_LT(image.texts.totalSize(), before);
    EXPECT_EQ(image.assignments->record(0, 0x10).selected, 1u);

    // Deleting macro 7: the keys that played it become Default, others stay.
    storeAssignment(image, 2, 0x1E, AssignmentType::Macro, 7);
    image.macros.erase(image.macros.begin());
    EXPECT_EQ(commitMacroAssignments(image), 1u);
    EXPECT_EQ(image.assignments->record(2, 0x1E).kind(), AssignmentType::Default);
    EXPECT_EQ(image.assignments->record(0, kGKeyRecord).kind(), AssignmentType::Macro);
    // With only macro id 2 left, id 1 is reported free.
    EXPECT_EQ(freeMacroId(image.macros), 1u);
}

// Every value in the sample has a named JSON form, so none of the raw fallback members may appear.
// The expected fragments also fix the pretty-printed indentation.
TEST_F(TextForms, a_written_profile_reads_as_plain_json_and_comes_back_byte_for_byte) {
    ProfileImage image = sampleImage();
    const Bytes file = encodeProfileFile(image);
    std::string json;
    EXPECT_EQ(roundTrip(file, &json), file);
    // Nothing in it needs an escape into raw bytes.
    for (const char *escape :
         {"\"raw\"", "\"records\"", "\"textArea\"", "\"trailing\"", "\"header\""})
        EXPECT_EQ(json.find(escape), std::string::npos) << escape << "\n" << json;
    // Key A shows as "macro" and "repeat", key code 0x138 as RightAlt, and macro code 0x171 as
    // LeftButton.
    for (const char *field :
         {"\"A\": {\n          \"type\": \"macro\",\n          \"macro\": 7,\n          "
          "\"repeat\": 2",
          "\"target\": \"RightAlt\"", "\"media\": \"Mute\"", "\"text\": \"/usr/bin/xterm\"",
          "\"actions\": \"+A 30 -A 50 +RightCtrl\"",
          "\"actions\": \"+LeftButton 41003 -LeftButton 7\"", "\"selected\": 1",
          "\"gKeyLabels\": false"})
        EXPECT_NE(json.find(field), std::string::npos) << field << "\n" << json;
}

// The implied aux differs by key. On a G key it is the key's own label, so 0 there must be written
// as "aux":0. On key A it is 0, so a G key label there is written raw as 769.
TEST_F(TextForms, a_macro_keys_repeat_is_a_play_count_never_a_g_key_label) {
    // The aux word of a macro record: a count 1..255 shows as "repeat"; a G key's label
    // (or 0) is implied, anything else is the raw "aux". Every form reads back the same.
    struct Case {
        size_t index;
        uint16_t aux;
        const char *shown;  // the JSON members for aux, or "" for none
    } cases[] = {
        {kGKeyRecord, GKeyLabel(kGKeyRecord), ""},
        {kGKeyRecord + 8, GKeyLabel(kGKeyRecord + 8), ""},
        {kGKeyRecord, 3, "\"repeat\":3"},
        {kGKeyRecord, 0, "\"aux\":0"},
        {0x1E, 0, ""},
        {0x1E, 1, "\"repeat\":1"},
        {0x1E, 255, "\"repeat\":255"},
        {0x1E, 256, "\"aux\":256"},
        {0x1E, GKeyLabel(kGKeyRecord), "\"aux\":769"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " aux " + std::to_string(c.aux));
        ProfileImage image = sampleImage();
        KeyAssignment &r = image.assignments->record(0, c.index);
        r.assign(AssignmentType::Macro, 7, c.aux);
        // The JSON for one record is built on its own, so its members can be inspected without
        // encoding a whole file.
        const Json j = assignmentToJson(c.index, r, image.texts, recordNumber(0, c.index), true);
        std::string members;
        for (const char *name : {"repeat", "aux"})
            if (j.contains(name)) members += "\"" + std::string(name) + "\":" + j[name].dump();
        EXPECT_EQ(members, c.shown) << j;
        const Bytes file = encodeProfileFile(image);
        EXPECT_EQ(roundTrip(file), file);
    }
}

// Fixed seed 21, so each run builds the same 302 files: two written by the program and 300
// assembled like fuzz inputs.
TEST_F(TextForms, every_valid_profile_file_comes_back_byte_for_byte) {
    // Files the program writes, and files made the way the fuzz targets make them: random
    // records, macros, text areas, header flags and bytes after the end.
    std::vector<Bytes> files;
    {
        ProfileImage empty = test::emptyProfileImage();
        files.push_back(encodeProfileFile(empty));
        ProfileImage sample = sampleImage();
        // A changed header byte checks that header content survives the round trip.
        sample.assignments->header[40] = 0x77;  // a device block from some other file
        files.push_back(encodeProfileFile(sample));
    }
    std::mt19937 random(21);
    auto byte = [&] { return static_cast<uint8_t>(random()); };
    int valid = 0;
    for (int n = 0; n < 300; ++n) {
        Bytes input(34, 0);
        input[0] = 3;  // recompute checksum and total size
        const int macros = static_cast<int>(random() % 3);
        // Three times in four the text area is empty. Otherwise it holds up to 39 bytes.
        const uint32_t textSize = random() % 4 ? 0 : static_cast<uint32_t>(random() % 40);
        input[1 + 14] = static_cast<uint8_t>(macros);
        input[1 + 16] = static_cast<uint8_t>(textSize);
        if (random() % 3 == 0) input[1 + 30] = 1;
        if (random() % 3 == 0) input[1 + 20 + random() % 10] = byte();
        const int patches = static_cast<int>(random() % 16);
        // Byte 33 holds the patch count. Each patch is a little-endian record number below 2048,
        // followed by 16 record bytes.
        input[33] = static_cast<uint8_t>(patches);
        for (int p = 0; p < patches; ++p) {
            const uint16_t record = static_cast<uint16_t>(random() % 2048);
            input.push_back(static_cast<uint8_t>(record));
            input.push_back(static_cast<uint8_t>(record >> 8));
            Bytes r(16, 0);
            r[0] = static_cast<uint8_t>(random() % 10);  // mostly known types
            if (random() % 2) r[4] = byte();
            if (random() % 4 == 0) r[2] = byte();
            if (random() % 8 == 0) r[8 + random() % 8] = byte();
            if (random() % 8 == 0) r[1] = byte();
            input.insert(input.end(), r.begin(), r.end());
        }
        for (int m = 0; m < macros; ++m) {
            // Up to three random bytes of each macro record are overwritten, so ids, names and
            // actions are not always well formed.
            MacroRecord rec = macroRecord(u"m", static_cast<uint16_t>(random() % 120),
                                          {{10, 0x1E, kPress}, {0, 0x1E, kRelease}});
            uint8_t *raw = reinterpret_cast<uint8_t *>(&rec);
            for (int k = static_cast<int>(random() % 4); k > 0; --k)
                raw[random() % sizeof rec] = byte();
            input.insert(input.end(), raw, raw + sizeof rec);
        }
        // About a third of the text bytes are zero.
        for (uint32_t i = 0; i < textSize; ++i) input.push_back(random() % 3 ? byte() : 0);
        // One file in five gets a byte after the end, which must also come back unchanged.
        if (random() % 5 == 0) input.push_back(byte());
        files.push_back(profile_fuzz::fileFrom(input.data(), input.size()));
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const Bytes &file = files[i];
        ProfileImage image;
        // Files that fail the size check, the header check or decoding are skipped. Only files the
        // program itself would accept are required to round-trip.
        if (file.size() < kProfileTableSize || !checkProfileHeader(file.data()) ||
            !decodeProfileFile(file, image))
            continue;
        ++valid;
        EXPECT_EQ(roundTrip(file), file) << "file " << i;
    }
    // Requires at least 250 decodable files, so the loop cannot pass by skipping nearly
    // everything.
    EXPECT_GT(valid, 250);
}

TEST_F(TextForms, bad_json_is_refused_with_the_place_and_the_fault) {
    std::string error;
    ProfileImage image = sampleImage();
    const std::string good = *profileFileToJson(encodeProfileFile(image), error);
    auto edited = [&](const std::string &from, const std::string &to) {
        return test::replacedOnce(good, from, to);
    };
    // The 101 new macros are placed before the two existing ones. The refusal comes from the
    // count, which is over 100.
    std::string hundredAndOne = good;
    {
        std::string many = "\"macros\": [";
        for (int i = 1; i <= 101; ++i)
            many += std::string(i > 1 ? "," : "") + "{\"id\":" + std::to_string(i) +
                    ",\"name\":\"m\",\"actions\":\"\"}";
        // The replacement adds a comma so the existing macros stay valid members of the array.
        hundredAndOne = edited("\"macros\": [", many + ",");
    }
    struct Case {
        std::string text;
        const char *says;
    } cases[] = {
        {"{", "not JSON"},
        {"[]", "expected an object"},
        {edited("\"device\"", "\"devices\""), "the field \"device\" is missing"},
        {edited("\"macro\": 7", "\"macro\": \"7\""),
         "profiles[0].keys.A.macro: expected a whole number"},
        {edited("\"gKeyLabels\": true", "\"gKeyLabels\": 1"), "gKeyLabels: expected true or false"},
        {edited("\"A\": {", "\"a\": {\"type\": \"disabled\"}, \"A\": {"),
         "profiles[0].keys.A: the key is named twice"},
        {edited("\"A\": {", "\"A\": {\"type\": \"disabled\"}, \"A\": {"), "\"A\" appears twice"},
        {edited("\"A\": {", "\"Nokey\": {"), "profiles[0].keys.Nokey: no key is named \"Nokey\""},
        {edited("\"media\": \"Mute\"", "\"media\": \"Loud\""),
         "no multimedia key is named \"Loud\""},
        {edited("\"target\": \"RightAlt\"", "\"target\": \"Nokey\""), "no key is named \"Nokey\""},
        {edited("\"type\": \"macro\"", "\"type\": \"makro\""), "unknown type \"makro\""},
        {edited("+A 30 -A", "+A 30 *A"), "macros[0].actions: '*A' is neither an action"},
        {hundredAndOne, "macros: more than 100 macros"},
        {edited("\"version\": 1", "\"version\": 2"), "version: this program reads version 1"},
        {edited("\"cycles\": 3", "\"cycles\": 256"),
         "macros[0].cycles: expected a number from 0 to 255"},
    };
    // Every refusal must say where the fault is and what it is, in one line. The "a" and "A" case
    // shows that key names match case-insensitively, while a literal repeated "A" is reported as a
    // duplicate JSON member.
    for (const Case &c : cases) {
        error.clear();
        EXPECT_FALSE(profileFileFromJson(c.text, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos)
            << "expected: " << c.says << "\ngot: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}
