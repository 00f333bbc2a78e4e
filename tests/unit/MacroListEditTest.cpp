// The macro page's list of macros: naming and ids of new macros, renaming, the question
// before deleting a macro a key plays, the commit into the working model (which resets
// keys whose macro went), the loop-count field and the macro memory figures.

#include <gtest/gtest.h>

#include <cstring>

#include "model/ConfigImage.h"
#include "model/MacroListEdit.h"

using namespace t44::model;

namespace {

// The prefix every new macro's name starts with in these tests.
const std::u16string kPrefix = u"Macro ";

// Builds a record with the given number of actions, each 10 ms on key 0x01E, states alternating
// press and release.
MacroRecord macro(std::u16string_view name, uint16_t id, size_t actions = 0) {
    MacroRecord m;
    m.setName(name);
    m.id = id;
    m.actionCount = static_cast<uint16_t>(actions);
    for (size_t i = 0; i < actions; ++i) m.actions[i] = {10, 0x01E, static_cast<uint16_t>(i % 2)};
    return m;
}

std::u16string nameOf(const MacroRecord &m) { return std::u16string(m.nameView()); }

}  // namespace

// A new macro gets "Macro N" for the smallest N such that no existing name begins with that text,
// ignoring case; an existing "Macro 10" therefore blocks "Macro 1".
TEST(MacroListEdit, new_names_skip_numbers_that_begin_an_existing_name) {
    struct Case {
        std::vector<std::u16string> existing;
        std::u16string expected;
    } cases[] = {
        {{}, u"Macro 1"},
        {{u"Macro 10"}, u"Macro 2"},  // "Macro 1" begins "Macro 10"
        {{u"MACRO 1", u"macro 2x"}, u"Macro 3"},  // the search ignores case
        {{u"Other"}, u"Macro 1"},
    };
    for (const Case &c : cases) {
        MacroList list;
        uint16_t id = 1;
        // Existing macros get ids 1, 2, 3 in list order.
        for (const auto &n : c.existing) list.push_back(macro(n, id++));
        MacroListEdit edit;
        edit.load(list);
        ASSERT_EQ(edit.add(kPrefix), MacroListEdit::AddResult::Added);
        EXPECT_EQ(nameOf(edit.items().back()), c.expected);
        // The added macro becomes the current one, marked new with one cycle.
        EXPECT_EQ(edit.current(), static_cast<int>(edit.size()) - 1);
        EXPECT_EQ(edit.items().back().isNew, 1);
        EXPECT_EQ(edit.items().back().cycles, 1);
    }
}

TEST(MacroListEdit, the_counter_runs_on_and_restarts_when_the_list_was_empty) {
    MacroListEdit edit;
    edit.load({});
    edit.add(kPrefix);
    edit.add(kPrefix);
    EXPECT_EQ(nameOf(edit.items()[1]), u"Macro 2");
    // Showing and removing the first leaves "Macro 2" alone, so the next add lands at position 1.
    edit.select(0);
    edit.removeShown();
    edit.add(kPrefix);
    // The counter ran on to 3 although "Macro 1" is free again, because the list never became
    // empty.
    EXPECT_EQ(nameOf(edit.items()[1]), u"Macro 3") << "not reset while macros remain";
    edit.removeShown();
    edit.removeShown();
    ASSERT_TRUE(edit.empty());
    // Only once the list is empty does numbering start again at 1.
    edit.add(kPrefix);
    EXPECT_EQ(nameOf(edit.items()[0]), u"Macro 1");
}

// Ids 0 and 150 lie outside 1 to 100 and block nothing, so with 1, 2 and 4 taken the first two
// adds get 3 and then 5.
TEST(MacroListEdit, ids_are_the_smallest_free_of_one_to_a_hundred) {
    MacroListEdit edit;
    edit.load({macro(u"a", 1), macro(u"b", 2), macro(u"c", 4), macro(u"d", 0), macro(u"e", 150)});
    edit.add(kPrefix);
    EXPECT_EQ(edit.items().back().id, 3);
    edit.add(kPrefix);
    EXPECT_EQ(edit.items().back().id, 5);
}

// With 99 macros the hundredth gets id 100; one more add returns TooMany and leaves the size at
// 100.
TEST(MacroListEdit, a_hundred_macros_is_the_most) {
    MacroList list;
    for (uint16_t i = 1; i <= 99; ++i) list.push_back(macro(u"m", i));
    MacroListEdit edit;
    edit.load(list);
    EXPECT_EQ(edit.add(kPrefix), MacroListEdit::AddResult::Added);
    EXPECT_EQ(edit.items().back().id, 100);
    EXPECT_EQ(edit.add(kPrefix), MacroListEdit::AddResult::TooMany);
    EXPECT_EQ(edit.size(), 100u);
}

// Selecting another macro first writes the shown macro's rows and loop count back into its record.
TEST(MacroListEdit, showing_another_macro_saves_the_shown_one) {
    MacroListEdit edit;
    edit.load({macro(u"a", 1, 2), macro(u"b", 2, 1)});
    edit.show(0);
    EXPECT_EQ(edit.rows().size(), 2u);
    edit.rows().add({70, 0x030, kPress}, false, true, false);
    edit.setLoopCount(9);
    edit.select(1);
    EXPECT_EQ(edit.rows().size(), 1u);
    // Two loaded actions plus the one added row.
    EXPECT_EQ(edit.items()[0].actionCount, 3);
    EXPECT_EQ(edit.items()[0].actions[2], (MacroAction{70, 0x030, kPress}));
    EXPECT_EQ(edit.items()[0].cycles, 9);
    // positionOfId also matches on the low 16 bits, but gives -1 when no macro has the id.
    EXPECT_EQ(edit.positionOfId(2), 1);
    EXPECT_EQ(edit.positionOfId(0x10002), 1);
    EXPECT_EQ(edit.positionOfId(3), -1);
}

// With no macros, renaming creates the first one, id 1, marked new and shown.
TEST(MacroListEdit, typing_a_name_renames_the_shown_macro_or_makes_the_first) {
    MacroListEdit edit;
    edit.load({});
    EXPECT_TRUE(edit.rename(u"Jump"));
    ASSERT_EQ(edit.size(), 1u);
    EXPECT_EQ(nameOf(edit.items()[0]), u"Jump");
    EXPECT_EQ(edit.items()[0].id, 1);
    EXPECT_EQ(edit.items()[0].isNew, 1);
    EXPECT_EQ(edit.current(), 0);

    // A 300-character name is cut to kMaxMacroNameLength.
    EXPECT_TRUE(edit.rename(std::u16string(300, u'x')));
    EXPECT_EQ(edit.items()[0].nameLength(), kMaxMacroNameLength);

    // Loading shows no macro, so rename returns false and the existing name stays.
    edit.load({macro(u"a", 1)});  // macros, none shown: no record to name
    EXPECT_FALSE(edit.rename(u"b"));
    EXPECT_EQ(nameOf(edit.items()[0]), u"a");
}

// deleteNeedsQuestion is true when a Macro record in the table plays the shown macro's id, and the
// macro is not new.
TEST(MacroListEdit, deleting_a_macro_a_key_plays_asks_first) {
    AssignmentTable table;
    makeEmptyAssignmentTable(table);
    table.record(2, 0x1E).assign(AssignmentType::Macro, 2, 1);  // profile 3 plays id 2

    MacroListEdit edit;
    edit.load({macro(u"a", 1), macro(u"b", 2)});
    edit.show(0);
    EXPECT_FALSE(edit.deleteNeedsQuestion(table)) << "no key plays id 1";
    edit.show(1);
    EXPECT_TRUE(edit.deleteNeedsQuestion(table));
    // Changing the record's type to Key keeps code 2 but no longer counts as a macro key.
    table.record(2, 0x1E).assign(AssignmentType::Key, 2);
    EXPECT_FALSE(edit.deleteNeedsQuestion(table)) << "a Key record with code 2 is no macro key";

    // A key plays id 3 before the new macro takes that id; since the macro is new, deleting it
    // needs no question.
    table.record(0, 0x1E).assign(AssignmentType::Macro, 3);
    edit.add(kPrefix);  // id 3, new: no key was made for it yet
    EXPECT_FALSE(edit.deleteNeedsQuestion(table));
}

// With nothing shown removeShown does nothing; removing the last macro shows the one before it,
// removing the first shows the macro that moved into its place.
TEST(MacroListEdit, removing_shows_the_macro_before_it) {
    MacroListEdit edit;
    edit.load({macro(u"a", 1), macro(u"b", 2), macro(u"c", 3)});
    EXPECT_FALSE(edit.removeShown());
    edit.show(2);
    ASSERT_TRUE(edit.removeShown());
    EXPECT_EQ(edit.current(), 1);
    edit.show(0);
    ASSERT_TRUE(edit.removeShown());
    EXPECT_EQ(edit.current(), 0);
    EXPECT_EQ(nameOf(*edit.shown()), u"b");
}

namespace {

// A working model with macros 1 and 2, keys playing each on two profiles, a key with
// macro id 0 and one record that plays a macro id nobody has.
class MacroCommit : public ::testing::Test {
protected:
    // Macro 1 is played by two records on profiles 0 and 2, macro 2 by one, and a record on
    // profile 1 has id 0.
    MacroCommit() {
        image.resetWorkingToEmptyProfile();
        auto m = image.model();
        m->macros = {macro(u"one", 1, 2), macro(u"two", 2, 1)};
        m->assignments->record(0, 0x10).assign(AssignmentType::Macro, 1, 1);
        m->assignments->record(2, 0x11).assign(AssignmentType::Macro, 1, 1);
        m->assignments->record(0, 0x12).assign(AssignmentType::Macro, 2, 1);
        m->assignments->record(1, 0x13).assign(AssignmentType::Macro, 0, 1);
    }
    // Type of one record in the image's working assignment table.
    AssignmentType typeOf(int profile, size_t index) {
        return image.model()->assignments->record(profile, index).kind();
    }
    // Code of one record, which for a Macro record is the macro id it plays.
    uint32_t codeOf(int profile, size_t index) {
        return image.model()->assignments->record(profile, index).code;
    }

    ConfigImage image;
    MacroListEdit edit;
};

}  // namespace

// Deleting macro 1 and committing turns both of its keys to Default on whichever profile they sit;
// the keys of macro 2 stay.
TEST_F(MacroCommit, keys_of_a_deleted_macro_become_default_on_every_profile) {
    edit.load(image.model()->macros);
    edit.show(0);
    ASSERT_TRUE(edit.deleteNeedsQuestion(*image.model()->assignments));
    edit.removeShown();
    const MacroCommitResult r = edit.commit(image);
    EXPECT_TRUE(r.committed);
    EXPECT_TRUE(r.recordsChanged);
    // The reset records come back as record numbers, here in the order of their profiles.
    EXPECT_EQ(r.resetRecords, (std::vector<size_t>{recordNumber(0, 0x10), recordNumber(2, 0x11)}));
    EXPECT_EQ(typeOf(0, 0x10), AssignmentType::Default);
    EXPECT_EQ(typeOf(2, 0x11), AssignmentType::Default);
    EXPECT_EQ(typeOf(0, 0x12), AssignmentType::Macro);
    // The id 0 record is rewritten to the id of the first remaining macro, now 2.
    EXPECT_EQ(codeOf(1, 0x13), 2u) << "id 0 plays the first macro, now macro 2";
    ASSERT_EQ(image.model()->macros.size(), 1u);
    EXPECT_EQ(image.model()->macros[0].id, 2);
}

// The new macro takes freed id 1 but is new, so commit still resets the keys that played the
// deleted macro 1.
TEST_F(MacroCommit, a_new_macro_under_a_deleted_ones_id_does_not_inherit_its_keys) {
    edit.load(image.model()->macros);
    edit.show(0);
    edit.removeShown();
    edit.add(kPrefix);
    ASSERT_EQ(edit.items().back().id, 1);
    const MacroCommitResult r = edit.commit(image);
    EXPECT_EQ(typeOf(0, 0x10), AssignmentType::Default);
    EXPECT_EQ(typeOf(2, 0x11), AssignmentType::Default);
    EXPECT_EQ(r.resetRecords.size(), 2u);
    auto m = image.model();
    ASSERT_EQ(m->macros.size(), 2u);
    // Commit clears isNew both in the model and in the page's own list.
    EXPECT_EQ(m->macros[1].isNew, 0) << "committed records are no longer new";
    EXPECT_EQ(edit.items()[1].isNew, 0) << "nor are the page's own copies";

    // A second commit finds nothing more to reset: the new macro 1 is now the real one.
    m->assignments->record(0, 0x14).assign(AssignmentType::Macro, 1, 1);
    const MacroCommitResult again = edit.commit(image);
    EXPECT_TRUE(again.resetRecords.empty());
    EXPECT_EQ(m->assignments->record(0, 0x14).kind(), AssignmentType::Macro);
}

// Commit writes the shown macro's unsaved rows and loop count into the model; with no macro
// removed, no key is reset.
TEST_F(MacroCommit, commit_saves_the_shown_macro_and_an_untouched_list_changes_nothing) {
    edit.load(image.model()->macros);
    edit.show(1);
    edit.rows().add({120, 0x030, kRelease}, false, true, false);
    edit.setLoopCount(4);
    AssignmentTable before = *image.model()->assignments;
    // The copy is changed only where commit is expected to change the table: the id 0 record gets
    // the first macro's id.
    before.record(1, 0x13).code = 1;  // the only expected change: id 0 gets the first macro
    const MacroCommitResult r = edit.commit(image);
    EXPECT_TRUE(r.resetRecords.empty());
    auto m = image.model();
    // The whole table is compared byte for byte with the expected copy.
    EXPECT_EQ(0, std::memcmp(m->assignments.get(), &before, sizeof before));
    EXPECT_EQ(m->macros[1].actionCount, 2);
    EXPECT_EQ(m->macros[1].actions[1], (MacroAction{120, 0x030, kRelease}));
    EXPECT_EQ(m->macros[1].cycles, 4);
}

// With every macro gone, all three records that play ids 1 and 2 are reset; the id 0 record stays
// a Macro record with code 0.
TEST_F(MacroCommit, an_empty_list_resets_every_macro_key_but_those_with_id_zero) {
    edit.load({});
    const MacroCommitResult r = edit.commit(image);
    EXPECT_EQ(r.resetRecords.size(), 3u);
    EXPECT_EQ(typeOf(1, 0x13), AssignmentType::Macro);
    EXPECT_EQ(codeOf(1, 0x13), 0u);
    EXPECT_TRUE(image.model()->macros.empty());
}

// LoopCountReplacement gives the text to show when the text is not a whole number from 1 to 255:
// "255" for numbers above, "1" for anything else; LoopCountOfText gives the matching value, so
// "12x" counts as 1, not 12, and "007" stays as typed with value 7.
TEST(MacroListEdit, loop_count_text_stays_within_one_to_255) {
    struct Case {
        const char *text;
        const char *replacement;  // null: kept
        int value;
    } cases[] = {
        {"1", nullptr, 1},   {"255", nullptr, 255},
        {"256", "255", 255}, {"99999999999999", "255", 255},
        {"0", "1", 1},       {"", "1", 1},
        {"abc", "1", 1},     {"-4", "1", 1},
        {"12x", "1", 1},     {"007", nullptr, 7},
    };
    for (const Case &c : cases) {
        const auto r = LoopCountReplacement(c.text);
        EXPECT_EQ(r.has_value(), c.replacement != nullptr) << c.text;
        if (r && c.replacement) {
            EXPECT_EQ(*r, c.replacement) << c.text;
        }
        EXPECT_EQ(LoopCountOfText(c.text), c.value) << c.text;
    }
}

// The figures count the shown macro's rows before they are saved, and must equal what
// macroAreaSizes gives after saving.
TEST(MacroListEdit, memory_figures_follow_the_unsaved_rows_and_agree_with_apply) {
    MacroListEdit edit;
    edit.load({macro(u"ab", 1, 1), macro(u"xyz", 2, 3)});
    edit.show(0);
    edit.rows().add({50, 0x01E, kRelease}, false, false, false);
    const MacroAreaSizes live = edit.sizes();
    // 16 header + 4 directory + first macro 4 head and 2 actions of 4 + second macro 4 head and 3
    // actions of 4, giving 48.
    EXPECT_EQ(live.minimal, 16u + 4 + (4 + 8) + (4 + 12));
    // The names "ab" and "xyz" add 4 and 6 bytes.
    EXPECT_EQ(live.full, live.minimal + 4 + 6);
    edit.saveShown();
    const MacroAreaSizes saved = macroAreaSizes(edit.items());
    EXPECT_EQ(saved.minimal, live.minimal);
    EXPECT_EQ(saved.full, live.full);

    // A capacity of at least the full size fits with names, at least the minimal fits without
    // them, anything less is TooLong.
    struct Case {
        uint32_t capacity;
        MacroImageFit fit;
    } cases[] = {{live.full, MacroImageFit::WithNames},
                 {live.full - 1, MacroImageFit::WithoutNames},
                 {live.minimal, MacroImageFit::WithoutNames},
                 {live.minimal - 1, MacroImageFit::TooLong},
                 {0, MacroImageFit::TooLong}};
    for (const Case &c : cases) {
        const MacroMemoryFigures f = edit.meter(c.capacity);
        EXPECT_EQ(f.fit, c.fit) << c.capacity;
        EXPECT_EQ(f.capacity, c.capacity);
    }
}

// Case folding covers ASCII and the accented Latin capitals paired with small letters; the
// multiplication and division signs are not such a pair, a prefix longer than the text never
// matches and an empty prefix always does.
TEST(MacroListEdit, prefix_search_folds_ascii_and_latin_capitals) {
    EXPECT_TRUE(BeginsWithNoCase(u"MACRO 10", u"macro 1"));
    EXPECT_TRUE(BeginsWithNoCase(u"\u00C1udio", u"\u00E1u"));  // Á and á
    EXPECT_FALSE(BeginsWithNoCase(u"\u00D7x", u"\u00F7x"));  // × and ÷ are not a pair
    EXPECT_FALSE(BeginsWithNoCase(u"Mac", u"Macro"));
    EXPECT_TRUE(BeginsWithNoCase(u"anything", u""));
}
