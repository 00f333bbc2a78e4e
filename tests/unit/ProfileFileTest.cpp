// Profile files: the format both ways, the header checks, validation of a file on disk,
// the profile folder, and the safety of the working file (never half-written, never
// half-loaded).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "base/Language.h"
#include "base/UserPaths.h"
#include "fuzz/ProfileFileInput.h"
#include "model/LightUserFile.h"
#include "storage/ProfileStore.h"
#include "support/Files.h"
#include "support/RecordingPrompter.h"
#include "support/UserEnvironment.h"

using namespace t44;
using namespace t44::model;
using namespace t44::base;
using namespace t44::storage;
using test::emptyProfileFile;
using test::readFile;
using test::writeFile;

namespace {

using Bytes = std::vector<uint8_t>;

// The actions follow a fixed pattern, so a byte-for-byte compare after a round trip notices any
// action that is lost or shifted. For example, action 21 is {210, 0x11, 1}.
MacroRecord macro(std::u16string_view name, uint16_t id, uint16_t actions) {
    MacroRecord m;
    m.setName(name);
    m.id = id;
    m.cycles = 3;
    m.actionCount = actions;
    for (uint16_t i = 0; i < actions; ++i)
        m.actions[i] = {i * 10u, static_cast<KeyCode>(0x10 + i % 20), static_cast<uint16_t>(i % 2)};
    return m;
}

// The image holds records in all three profiles and of four types, a set `selected` field, two
// texts (one of them not ASCII), and two macros: one with a name and three actions, and one with
// no name and 2000 actions.
ProfileImage sampleImage() {
    ProfileImage image = test::emptyProfileImage();
    AssignmentTable &t = *image.assignments;
    t.record(0, 0x1E).assign(AssignmentType::Macro, 7, 2);
    t.record(1, 0x30).assign(AssignmentType::Key, 0x138);
    t.record(2, 0x02).assign(AssignmentType::LaunchProgram, 0);
    t.record(0, 0x10).assign(AssignmentType::TextBlock, 0);
    t.record(0, 0x10).selected = 0xA5A5A5A5;
    image.texts.set(recordNumber(2, 0x02), u"/usr/bin/xterm");
    image.texts.set(recordNumber(0, 0x10), u"h\u00e9llo");
    image.macros = {macro(u"first", 7, 3), macro(u"", 2, 2000)};
    return image;
}

// Byte 31 holds the header checksum. Recomputing it after an edit means only the change being
// tested can make the header fail.
void fixChecksum(Bytes &b) { b[31] = profileHeaderChecksum(b.data()); }

// Values are stored low byte first. put16(b, 14, 101) writes 0x65 to byte 14 and 0 to byte 15.
void put16(Bytes &b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// put32 writes the low half at `at` and the high half two bytes later.
void put32(Bytes &b, size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

TEST(ProfileFile, round_trip_keeps_records_macros_texts_and_the_device_block) {
    ProfileImage image = sampleImage();
    // Byte 40 of the table header is not produced by the encoder from the model. Setting it shows
    // the encoder passes it through unchanged.
    image.assignments->header[40] = 0x77;  // a device block from some other file: carried as loaded
    const Bytes file = encodeProfileFile(image);

    const uint32_t textSize = (15 + 6) * 2;  // "/usr/bin/xterm" and "héllo" with terminators
    // The expected size is 32832 bytes for the header and table, plus 16512 for each macro, plus
    // the text area: 32832 + 33024 + 42 = 65898.
    ASSERT_EQ(file.size(), 32832u + 2 * 16512u + textSize);
    EXPECT_EQ(file[0], 0x46);
    EXPECT_EQ(file[1], 0x44);
    // Only three bytes of the total size are read, which is enough because this file is far below
    // 16 MiB.
    EXPECT_EQ(file[8] | file[9] << 8 | file[10] << 16, static_cast<int>(file.size()));
    EXPECT_EQ(file[14], 2);
    // The text size of 42 fits in byte 16 alone, so the higher bytes are not checked.
    EXPECT_EQ(file[16], textSize);
    EXPECT_EQ(file[30], 0);
    EXPECT_EQ(file[31], profileHeaderChecksum(file.data()));
    EXPECT_EQ(file[40], 0x77);
    EXPECT_TRUE(checkProfileHeader(file.data()));

    ProfileImage back;
    ASSERT_TRUE(decodeProfileFile(file, back));
    EXPECT_EQ(0, std::memcmp(back.assignments->bytes(), image.assignments->bytes(),
                             AssignmentTable::size()));
    ASSERT_EQ(back.macros.size(), 2u);
    EXPECT_EQ(0, std::memcmp(&back.macros[0], &image.macros[0], sizeof(MacroRecord)));
    EXPECT_EQ(0, std::memcmp(&back.macros[1], &image.macros[1], sizeof(MacroRecord)));
    EXPECT_EQ(back.texts[recordNumber(2, 0x02)].text, u"/usr/bin/xterm");
    EXPECT_EQ(back.texts[recordNumber(0, 0x10)].text, u"h\u00e9llo");
    EXPECT_EQ(back.texts.totalSize(), textSize);
    // Encoding the decoded image gives back the same bytes, so decoding drops nothing that the
    // encoder writes.
    EXPECT_EQ(encodeProfileFile(back), file);
}

// The texts are set in the opposite order to their records, which shows the packing follows record
// order and not the order they were added.
TEST(ProfileFile, texts_are_packed_in_record_order_from_offset_zero) {
    ProfileImage image = test::emptyProfileImage();
    const size_t first = recordNumber(0, 5), second = recordNumber(1, 40);
    // The code 999 is a placeholder that the encoder replaces with the text's offset.
    image.assignments->records[second].assign(AssignmentType::TextBlock, 999);
    image.assignments->records[first].assign(AssignmentType::TextBlock, 999);
    image.texts.set(second, u"c");
    image.texts.set(first, u"ab");

    const Bytes file = encodeProfileFile(image);
    // "ab" plus its terminator takes 6 bytes at offset 0, and "c" plus its terminator takes 4
    // bytes at offset 6, giving 10 bytes in total.
    ASSERT_EQ(file.size(), 32832u + 10);
    EXPECT_EQ(Bytes(file.begin() + 32832, file.end()), (Bytes{'a', 0, 'b', 0, 0, 0, 'c', 0, 0, 0}));
    EXPECT_EQ(image.assignments->records[first].code, 0u) << "the working record learns its offset";
    EXPECT_EQ(image.assignments->records[second].code, 6u);
    EXPECT_EQ(file[16], 10);
}

TEST(ProfileFile, texts_are_read_by_offset_and_only_within_the_area) {
    // A text area "ab\0cd" followed by "ef" with no terminator: 14 bytes.
    const Bytes area = {'a', 0, 'b', 0, 0, 0, 'c', 0, 'd', 0, 0, 0, 'e', 0};
    // A text starts at the record's code rounded down to an even byte and runs to a 16-bit zero or
    // to the end of the area. A start at or past the area's size gives no text. Code 7 becomes 6
    // and yields "cd".
    struct Case {
        AssignmentType type;
        uint32_t code;
        bool hasText;
        std::u16string text;
    } cases[] = {
        {AssignmentType::TextBlock, 0, true, u"ab"},
        {AssignmentType::LaunchProgram, 7, true, u"cd"},  // odd offsets are rounded down
        {AssignmentType::TextBlock, 4, true, u""},  // a terminator alone is an empty text
        {AssignmentType::TextBlock, 12, true, u"e"},  // ends with the area
        {AssignmentType::TextBlock, 14, false, u""},  // just past the area
        {AssignmentType::TextBlock, 0xFFFFFFFF, false, u""},  // far past it
        {AssignmentType::Key, 0, false, u""},  // other types carry no text
        {AssignmentType::Macro, 6, false, u""},
    };
    // Only the text-size field is set here. The test exercises how texts are read, not the header
    // checks.
    Bytes file = emptyProfileFile();
    for (size_t i = 0; i < std::size(cases); ++i) {
        KeyAssignment r;
        r.assign(cases[i].type, cases[i].code);
        // Record i is written at byte 64 + 16 * i, the slot that the loaded texts are then looked
        // up by.
        std::memcpy(file.data() + 64 + i * 16, &r, sizeof r);
    }
    file.insert(file.end(), area.begin(), area.end());
    put32(file, 16, static_cast<uint32_t>(area.size()));

    ProfileImage image;
    ASSERT_TRUE(decodeProfileFile(file, image));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(image.texts.hasText(i), cases[i].hasText) << "case " << i;
        EXPECT_EQ(image.texts[i].text, cases[i].text) << "case " << i;
        if (cases[i].hasText) {
            // The size counts a terminator even when the area ends first. For "e" that is (1 + 1)
            // * 2 = 4.
            EXPECT_EQ(image.texts[i].size, (cases[i].text.size() + 1) * 2) << "case " << i;
        }
    }
}

TEST(ProfileFile, counts_are_trusted_only_as_far_as_the_bytes_go) {
    // The sample has its macro list cut to one macro, so each case below removes or claims bytes
    // relative to exactly one 16512-byte macro.
    const Bytes oneMacro = [] {
        ProfileImage image = sampleImage();
        image.macros.resize(1);
        return encodeProfileFile(image);
    }();
    struct Case {
        const char *what;
        std::function<void(Bytes &)> change;
        bool loads;
    } cases[] = {
        {"as written", [](Bytes &) {}, true},
        {"longer than the header says", [](Bytes &b) { b.push_back(0); }, true},
        {"one byte of text missing", [](Bytes &b) { b.pop_back(); }, false},
        {"a whole macro missing",
         [](Bytes &b) { b.erase(b.begin() + 32832, b.begin() + 32832 + 16512); }, false},
        {"header of the table only", [](Bytes &b) { b.resize(32831); }, false},
        {"nothing", [](Bytes &b) { b.clear(); }, false},
        {"101 macros",
         [](Bytes &b) {
             put16(b, 14, 101);
             // The file is padded to hold 101 macros and some text, so the refusal must come from
             // the count itself and not from missing bytes.
             b.resize(32832 + 101 * 16512 + 100, 0);
         },
         false},
        {"65535 macros", [](Bytes &b) { put16(b, 14, 0xFFFF); }, false},
        {"a text area of 4 GiB", [](Bytes &b) { put32(b, 16, 0xFFFFFFFF); }, false},
    };
    for (const auto &c : cases) {
        Bytes file = oneMacro;
        c.change(file);
        ProfileImage out;
        // The decoder's output starts with five macros and no assignment table.
        out.macros.resize(5);  // a sentinel: a refused file leaves it as it was
        EXPECT_EQ(decodeProfileFile(file, out), c.loads) << c.what;
        // After a refusal, the five macros are still there and no table has been set, so nothing
        // was written into `out` before the decode failed.
        if (!c.loads) {
            EXPECT_EQ(out.macros.size(), 5u) << c.what;
            EXPECT_FALSE(out.assignments) << c.what;
        }
    }
}

// Each case starts from an empty profile file and changes one header field. The checksum is
// recomputed unless the case is about the checksum.
TEST(ProfileFile, header_checks) {
    struct Case {
        const char *what;
        std::function<void(Bytes &)> change;
        bool valid;
        bool keepChecksum = false;
    } cases[] = {
        {"as written", [](Bytes &) {}, true},
        {"flag 1", [](Bytes &b) { b[30] = 1; }, true},
        {"100 macros",
         [](Bytes &b) {
             put16(b, 14, 100);
             put32(b, 8, 32832 + 100 * 16512);
         },
         true},
        {"flag 2", [](Bytes &b) { b[30] = 2; }, false},
        {"101 macros",
         [](Bytes &b) {
             put16(b, 14, 101);
             put32(b, 8, 32832 + 101 * 16512);
         },
         false},
        {"magic", [](Bytes &b) { b[0] = 0x47; }, false},
        {"header size", [](Bytes &b) { put16(b, 2, 64); }, false},
        {"constant 3", [](Bytes &b) { put16(b, 4, 2); }, false},
        {"constant 1", [](Bytes &b) { put16(b, 6, 0); }, false},
        {"record count", [](Bytes &b) { put16(b, 12, 2047); }, false},
        {"total size one too many", [](Bytes &b) { put32(b, 8, 32833); }, false},
        {"total size that wraps",
         [](Bytes &b) {
             // 32832 plus a text size of 0xFFFFFFFF overflows 32 bits to 32831. A sum that wrapped
             // would match this total, yet the header must still be refused.
             put32(b, 16, 0xFFFFFFFF);
             put32(b, 8, 32831);
         },
         false},
        {"checksum", [](Bytes &b) { ++b[31]; }, false, true},
        {"a changed byte under the checksum", [](Bytes &b) { b[20] = 1; }, false, true},
    };
    for (const auto &c : cases) {
        Bytes file = emptyProfileFile();
        c.change(file);
        // keepChecksum leaves the old checksum in place, so the checksum itself is what fails.
        if (!c.keepChecksum) fixChecksum(file);
        EXPECT_EQ(checkProfileHeader(file.data()), c.valid) << c.what;
    }
}

namespace {

// The wrapper passes validation messages to base::tellAll, so they reach the fixture's
// RecordingPrompter just as an import would show them.
class ProfileStoreFiles : public ::testing::Test {
protected:
    // Validation as an import shows it: its message told.
    static int ValidateProfileFile(const std::string &path) {
        base::Messages told;
        const int result = storage::ValidateProfileFile(path, &told);
        base::tellAll(told);
        return result;
    }
    ConfigImage config_;
    test::UserEnvironment env_;
    test::RecordingPrompter prompts_;
};

}  // namespace

TEST_F(ProfileStoreFiles, validation_results_and_the_one_message_it_shows) {
    const test::TempDir dir;
    Bytes badHeader = emptyProfileFile();
    badHeader[30] = 2;
    fixChecksum(badHeader);
    // The header claims one macro and a matching total size, but the file holds only the header
    // and table. The header still agrees with itself.
    Bytes truncated = emptyProfileFile();
    put16(truncated, 14, 1);
    put32(truncated, 8, 32832 + 16512);
    fixChecksum(truncated);
    writeFile(dir / "valid.fwc", emptyProfileFile());
    // This file has a correct header but is one byte short.
    Bytes shortFile = emptyProfileFile();
    shortFile.pop_back();
    writeFile(dir / "short.fwc", shortFile);
    writeFile(dir / "bad.fwc", badHeader);
    writeFile(dir / "truncated.fwc", truncated);
    // A folder named like a profile cannot be opened as a file, which gives its own result,
    // CannotOpen.
    std::filesystem::create_directory(dir / "folder.fwc");

    struct Case {
        std::string name;
        int result;
        bool formatError;
    } cases[] = {
        {"valid.fwc", ProfileCheck::Valid, false},
        {"missing.fwc", ProfileCheck::Invalid, false},
        {"short.fwc", ProfileCheck::Invalid, false},
        {"folder.fwc", ProfileCheck::CannotOpen, false},
        {"bad.fwc", ProfileCheck::Invalid, true},
        // The header agrees with itself; that the macro is missing is found on loading.
        {"truncated.fwc", ProfileCheck::Valid, false},
    };
    // Only the file with a bad header leads to a message. A missing, short or unopenable file
    // gives only a result code.
    for (const auto &c : cases) {
        prompts_.clear();
        EXPECT_EQ(ValidateProfileFile(dir / c.name), c.result) << c.name;
        std::vector<std::string> expected;
        if (c.formatError)
            expected.push_back(base::LangFormatString("PROFILE_FORMAT_ERROR", dir / c.name));
        EXPECT_EQ(prompts_.texts(), expected) << c.name;
    }
    EXPECT_EQ(prompts_.texts().size(), 0u);
    // The format string substitutes the path and is followed by the shipped wording, so "X" must
    // appear with that wording after it.
    EXPECT_NE(base::LangFormatString("PROFILE_FORMAT_ERROR", "X").find("X is not"),
              std::string::npos)
        << "the text comes from the shipped language file";
    model::ProfileImage image;
    // Loading reads the macro area that validation did not, and fails on the missing macro.
    EXPECT_FALSE(LoadProfileFile(dir / "truncated.fwc", image));
}

TEST_F(ProfileStoreFiles, profile_folder_is_seeded_once_from_the_light_template) {
    // profileFolder only names the folder, which does not exist yet. After WorkingProfilePath, the
    // three light files are copies of the template.
    const std::string folder = profileFolder();
    ASSERT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(WorkingProfilePath(), folder + "/$Profile0");
    const Bytes lightTemplate = readFile(UserColourFile::templatePath());
    ASSERT_FALSE(lightTemplate.empty());
    for (int p = 0; p < 3; ++p) EXPECT_EQ(readFile(UserColourFile::pathFor(p)), lightTemplate) << p;
    EXPECT_FALSE(std::filesystem::exists(UserColourFile::pathFor(3)));
    EXPECT_FALSE(std::filesystem::exists(WorkingProfilePath()))
        << "the working file comes from the keyboard";

    // An existing folder is left as it is, light files included.
    writeFile(UserColourFile::pathFor(1), {'x'});
    std::filesystem::remove(UserColourFile::pathFor(2));
    // Calling the function on a folder that already exists neither overwrites the changed light
    // file nor brings back the removed one.
    EXPECT_TRUE(EnsureProfileFolder());
    EXPECT_EQ(readFile(UserColourFile::pathFor(1)), Bytes{'x'});
    EXPECT_FALSE(std::filesystem::exists(UserColourFile::pathFor(2)));
}

TEST_F(ProfileStoreFiles, working_file_is_saved_only_when_it_exists_and_by_replacing_it) {
    ConfigImage &image = config_;
    image.replaceWorking(sampleImage());
    const std::string working = WorkingProfilePath();
    // With no working file, saving fails and creates nothing.
    EXPECT_FALSE(SaveWorkingProfile(config_));
    EXPECT_FALSE(std::filesystem::exists(working));

    ASSERT_TRUE(CreateEmptyProfile(working));
    EXPECT_EQ(readFile(working), emptyProfileFile());
    // A second name for the old file: a save that rewrote the file in place would change
    // what it shows; a save that replaces the file leaves it the old bytes.
    const std::string oldName = env_.dir() / "old";
    // The hard link gives a second name to the same file on disk.
    ASSERT_EQ(::link(working.c_str(), oldName.c_str()), 0);
    ASSERT_TRUE(SaveWorkingProfile(config_));
    EXPECT_EQ(readFile(oldName), emptyProfileFile());
    EXPECT_EQ(readFile(working), encodeProfileFile(*image.model()));
    size_t files = 0;
    // Every entry in the profile folder is counted, so a temporary file left behind by the save
    // would make the count 5.
    for ([[maybe_unused]] auto &e : std::filesystem::directory_iterator(profileFolder())) ++files;
    EXPECT_EQ(files, 4u) << "three light files and the working file; no temporary left";

    // A working path that cannot be replaced: the save fails.
    std::filesystem::remove(working);
    // A directory at the working path cannot be replaced by a file, so the save reports failure.
    std::filesystem::create_directory(working);
    EXPECT_FALSE(SaveWorkingProfile(config_));
}

TEST_F(ProfileStoreFiles, a_file_that_cannot_be_loaded_leaves_the_working_model_as_it_was) {
    ConfigImage &image = config_;
    image.replaceWorking(sampleImage());
    const Bytes before = encodeProfileFile(*image.model());
    const test::TempDir dir;
    Bytes cut = before;
    cut.resize(cut.size() - 1);
    writeFile(dir / "cut.fwc", cut);
    // The three paths cover a file one byte short, a file that does not exist, and a folder.
    for (const std::string &path : {dir / "cut.fwc", dir / "missing.fwc", dir.path()}) {
        EXPECT_FALSE(LoadProfileFile(config_, path)) << path;
        EXPECT_EQ(encodeProfileFile(*image.model()), before) << path;
    }
    // A valid empty file replaces the whole model, clearing the macros and texts of the sample.
    writeFile(dir / "whole.fwc", emptyProfileFile());
    ASSERT_TRUE(LoadProfileFile(config_, dir / "whole.fwc"));
    EXPECT_TRUE(image.model()->macros.empty());
    EXPECT_EQ(image.model()->texts.totalSize(), 0u);
}

namespace {

// Characters outside the alphabet are skipped, and a byte is output whenever eight or more bits
// are waiting. For "QQ", 6 bits are waiting after the first letter; after the second there are 12,
// so 0x41 is output and 4 bits stay.
Bytes fromBase64(std::string_view text) {
    const std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const size_t v = digits.find(c);
        if (v == std::string_view::npos) continue;  // '=' padding
        bits = bits << 6 | static_cast<uint32_t>(v);
        // Only the lowest `count` bits of `bits` are used, so the high bits that shift out never
        // matter.
        if ((count += 6) >= 8) out.push_back(static_cast<uint8_t>(bits >> (count -= 8)));
    }
    return out;
}

// A text area of 10 bytes holding "abcd" that two TextBlock records share at offset 0,
// and record 1791, a TextBlock whose code 13 lies past the area: loaded, it has no text,
// while the two shared texts become 20 bytes of their own.
Bytes textPastTheArea() {
    // The three records are placed at 64 + 16 * record, the same layout the decoder reads.
    Bytes file = emptyProfileFile();
    const auto textBlock = [&](size_t record, uint32_t code) {
        KeyAssignment r;
        r.assign(AssignmentType::TextBlock, code);
        std::memcpy(file.data() + 64 + record * 16, &r, sizeof r);
    };
    textBlock(10, 0);
    textBlock(20, 0);
    textBlock(1791, 13);
    const Bytes area = {'a', 0, 'b', 0, 'c', 0, 'd', 0, 0, 0};
    file.insert(file.end(), area.begin(), area.end());
    put32(file, 16, static_cast<uint32_t>(area.size()));
    // The total size and checksum are updated, so the file passes the header checks as well as
    // decoding.
    put32(file, 8, static_cast<uint32_t>(file.size()));
    fixChecksum(file);
    return file;
}

}  // namespace

// Saving used to leave the code of a record without a text as it was loaded. Once the
// texts were packed anew, that stale offset fell inside another record's text, so every
// Apply gave record 1791 someone else's bytes and a larger file.
TEST_F(ProfileStoreFiles, a_record_without_a_text_gains_none_by_saving_and_loading) {
    // The failing input of the load_profile_file fuzz target, turned into a file the way
    // the target does it.
    const Bytes input = fromBase64(
        "ogAAAAAAAACIACgAAAAAAAAJAAAAAAD/6/8GAP///////+v/BgAd/wAAAAAAAAoKpaWlyGAAAAAARP//"
        "ogAAAAApAAAAiAD/"
        "BgAd/wAAAACIACgCAAAAAAApAAAAAAT/6/8GAP//9/////8eBgAZ/w0AAAAAAArIYAAAIAAp////Kf8paA==");
    // fileFrom turns the raw input into a profile file the same way the fuzz target does, and the
    // size assert pins that conversion.
    const Bytes fuzzed = profile_fuzz::fileFrom(input.data(), input.size());
    ASSERT_EQ(fuzzed.size(), 32841u);
    const Bytes handMade = textPastTheArea();
    const test::TempDir dir;
    // Each file is loaded, saved and reloaded twice. Record 1791 must stay without a text each
    // time, and the two saves must match.
    for (const auto &[name, original] :
         {std::pair{"fuzzed", fuzzed}, std::pair{"hand-made", handMade}}) {
        SCOPED_TRACE(name);
        writeFile(dir / "original", original);
        ASSERT_TRUE(LoadProfileFile(config_, dir / "original"));
        EXPECT_FALSE(config_.model()->texts.hasText(1791));
        ASSERT_TRUE(SaveProfileFile(config_, dir / "first"));
        ASSERT_TRUE(LoadProfileFile(config_, dir / "first"));
        EXPECT_FALSE(config_.model()->texts.hasText(1791));
        ASSERT_TRUE(SaveProfileFile(config_, dir / "second"));
        ASSERT_TRUE(LoadProfileFile(config_, dir / "second"));
        EXPECT_FALSE(config_.model()->texts.hasText(1791));

        const Bytes first = readFile(dir / "first"), second = readFile(dir / "second");
        // Identical first and second saves show that a further save and reload changes nothing.
        EXPECT_EQ(first, second);
        EXPECT_EQ(ValidateProfileFile(dir / "second"), ProfileCheck::Valid);
        // The record keeps its type and points just past the text area.
        KeyAssignment r;
        // Record 1791 is read directly from the saved bytes at 64 + 1791 * 16.
        std::memcpy(&r, second.data() + 64 + 1791 * 16, sizeof r);
        EXPECT_EQ(r.kind(), AssignmentType::TextBlock);
        // The code equals the text size stored in bytes 16..19, an offset just past the area.
        // Reading it back therefore finds no text.
        EXPECT_EQ(r.code,
                  second[16] | second[17] << 8 | second[18] << 16 | uint32_t{second[19]} << 24);
    }
    // The shared text is kept twice, once per record.
    EXPECT_EQ(config_.model()->texts[10].text, u"abcd");
    EXPECT_EQ(config_.model()->texts[20].text, u"abcd");
    EXPECT_EQ(config_.model()->texts.totalSize(), 20u);
}

// A child process saves a large file and an empty file in turn and is killed at a different point
// each round. The working file must then equal one of the two complete versions.
TEST_F(ProfileStoreFiles, a_save_killed_half_way_leaves_the_previous_file_whole) {
    ConfigImage &image = config_;
    image.replaceWorking(sampleImage());
    const std::string working = WorkingProfilePath();
    ASSERT_TRUE(CreateEmptyProfile(working));
    const Bytes small = emptyProfileFile(), large = encodeProfileFile(*image.model());

    for (int round = 0; round < 8; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never returns. It saves until the parent kills it.
        if (child == 0) {
            // Saves the large and the empty profile in turn, saying after each save.
            ::close(ready[0]);
            // Even rounds save the sample model and odd rounds write an empty profile, both to the
            // same working path.
            for (int n = 0;; ++n) {
                if (n % 2 == 0) SaveWorkingProfile(config_);
                else CreateEmptyProfile(working);
                // If the pipe write fails, the child leaves through _exit instead of going back
                // into the test runner.
                if (::write(ready[1], "s", 1) != 1) ::_exit(1);
            }
        }
        ::close(ready[1]);
        // Let the child finish a few saves, then kill it wherever it is.
        char c;
        // Each round waits for one more save (2 in the first, 9 in the last), so the kill lands at
        // different points.
        for (int saves = 0; saves < 2 + round; ++saves) ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(ready[0]);
        // The status shows the child died from the signal and not through _exit.
        ASSERT_TRUE(WIFSIGNALED(status));

        const Bytes now = readFile(working);
        // A partly written file would match neither the small nor the large version, so it would
        // fail here.
        EXPECT_TRUE(now == small || now == large)
            << "round " << round << ": " << now.size() << " bytes";
        EXPECT_EQ(ValidateProfileFile(working), ProfileCheck::Valid) << round;
    }
    EXPECT_TRUE(prompts_.texts().empty());
}
