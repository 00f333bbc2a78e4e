// Carrying one program's edits onto what another program wrote: keys position by position,
// macros by identity with the keys that play them following; the base kept beside the
// working file; and the writers' lock between two open files of one lock.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "model/KeyCodes.h"
#include "model/KeyMatrix.h"
#include "model/Utf16.h"
#include "session/KeyboardLock.h"
#include "session/Merge.h"
#include "support/Files.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::model;
using session::KeepOnConflict;

namespace {

constexpr KeyCode A = 0x1E, B = 0x30, C = 0x2E, D = 0x20, E = 0x12, F = 0x21, Q = 0x10;
const KeyMatrixBlock &defaults() { return kInitialDefaultMatrix; }

void setKey(ProfileImage &image, int profile, KeyCode key, KeyCode target) {
    image.assignments->record(profile, KeyTableIndexOf(key)).assign(AssignmentType::Key, target);
}
void playMacro(ProfileImage &image, int profile, KeyCode key, uint16_t id) {
    image.assignments->record(profile, KeyTableIndexOf(key)).assign(AssignmentType::Macro, id);
}
const KeyAssignment &recordOf(const ProfileImage &image, int profile, KeyCode key) {
    return image.assignments->record(profile, KeyTableIndexOf(key));
}
// The name of the macro a key record plays in `image` (its id's macro).
std::string playedBy(const ProfileImage &image, int profile, KeyCode key) {
    const KeyAssignment &r = recordOf(image, profile, key);
    if (r.kind() != AssignmentType::Macro) return "-";
    for (const MacroRecord &m : image.macros)
        if (m.id == r.code) return utf16ToUtf8(m.nameView());
    return "?";
}
std::vector<std::string> namesOf(const MacroList &macros) {
    std::vector<std::string> out;
    for (const MacroRecord &m : macros) out.push_back(utf16ToUtf8(m.nameView()));
    return out;
}

// The keyboard as another program left it: `image` written whole.
KeyboardAreas keyboardHolding(const ProfileImage &image) {
    return session::baseOf(image, defaults()).areas;
}

// A base with macros a, b, c (ids 1..3, as loaded from the keyboard) and G-less keys.
ProfileImage loaded() {
    ProfileImage image = test::emptyProfileImage();
    image.macros = {test::sampleMacro(u"a", 1, 2), test::sampleMacro(u"b", 2, 4),
                    test::sampleMacro(u"c", 3, 6)};
    return image;
}

TEST(Merge, each_sides_keys_survive_and_a_key_both_changed_is_a_conflict_unless_alike) {
    test::UserEnvironment env;  // the key names of the conflicts
    struct Case {
        const char *what;
        KeyCode ours, theirs;  // the targets each side gave A (0: left alone)
        bool conflict;
        KeyCode keptOurs, keptTheirs;  // A afterwards, keeping ours / theirs
    } cases[] = {
        {"only ours", D, 0, false, D, D},
        {"only theirs", 0, E, false, E, E},
        {"both alike", D, D, false, D, D},
        {"both differ", D, E, true, D, E},
    };
    for (const Case &c : cases) {
        const ProfileImage base = loaded();
        ProfileImage ours = base.copy(), theirs = base.copy();
        setKey(ours, 0, B, F);  // a key only ours changed
        setKey(theirs, 0, C, F);  // a key only theirs changed
        if (c.ours) setKey(ours, 0, A, c.ours);
        if (c.theirs) setKey(theirs, 0, A, c.theirs);
        for (KeepOnConflict keep : {KeepOnConflict::Ours, KeepOnConflict::Theirs}) {
            const auto m = session::mergeEdits(session::baseOf(base, defaults()),
                                               keyboardHolding(theirs), ours, defaults(), keep);
            SCOPED_TRACE(std::string(c.what) +
                         (keep == KeepOnConflict::Ours ? " ours" : " theirs"));
            ASSERT_EQ(m.conflicts.size(), c.conflict ? 1u : 0u);
            if (c.conflict) {
                EXPECT_EQ(m.conflicts[0].what, "A (profile 1)");
                EXPECT_NE(m.conflicts[0].ours, m.conflicts[0].theirs);
            }
            const KeyCode want = keep == KeepOnConflict::Ours ? c.keptOurs : c.keptTheirs;
            EXPECT_EQ(recordOf(m.merged, 0, A).code, want);
            EXPECT_EQ(recordOf(m.merged, 0, B).code, F) << "ours elsewhere";
            EXPECT_EQ(recordOf(m.merged, 0, C).code, F) << "theirs elsewhere";
        }
    }
}

TEST(Merge, keys_keep_playing_the_same_macros_when_both_sides_change_the_list) {
    const ProfileImage base = loaded();
    // Another program added "z" and made Q play it; profile 3's D plays "b" there.
    ProfileImage theirs = base.copy();
    theirs.macros.push_back(test::sampleMacro(u"z", 4, 8));
    playMacro(theirs, 0, Q, 4);
    playMacro(theirs, 2, D, 2);
    // This program deleted "a" (its keys went with it), added "mine" and made E play it,
    // and made F play "c".
    ProfileImage ours = base.copy();
    ours.macros.erase(ours.macros.begin());
    ours.macros.push_back(test::sampleMacro(u"mine", 5, 10));
    playMacro(ours, 0, E, 5);
    playMacro(ours, 0, F, 3);
    playMacro(ours, 2, D, 2);  // as the base had it: the keys of profile 3 follow theirs

    session::Base kept = session::baseOf(base, defaults());
    const auto m =
        session::mergeEdits(kept, keyboardHolding(theirs), ours, defaults(), KeepOnConflict::Ours);
    EXPECT_TRUE(m.conflicts.empty());
    EXPECT_EQ(namesOf(m.merged.macros), (std::vector<std::string>{"b", "c", "z", "mine"}));
    for (size_t i = 0; i < m.merged.macros.size(); ++i)
        EXPECT_EQ(m.merged.macros[i].id, i + 1) << "ids are places on the keyboard again";
    EXPECT_EQ(playedBy(m.merged, 0, Q), "z");
    EXPECT_EQ(playedBy(m.merged, 0, E), "mine");
    EXPECT_EQ(playedBy(m.merged, 0, F), "c");
    EXPECT_EQ(playedBy(m.merged, 2, D), "b");
    // On the keyboard D of profile 3 plays place 1, which is "c" after the write: that
    // profile has to be written too.
    EXPECT_EQ(m.macrosMoved, (std::array<bool, 3>{true, false, true}));
}

TEST(Merge, a_macro_both_sides_added_alike_is_one_macro) {
    const ProfileImage base = loaded();
    ProfileImage ours = base.copy(), theirs = base.copy();
    ours.macros.push_back(test::sampleMacro(u"m", 7, 4));
    playMacro(ours, 0, A, 7);
    theirs.macros.push_back(test::sampleMacro(u"m", 4, 4));
    const auto m = session::mergeEdits(session::baseOf(base, defaults()), keyboardHolding(theirs),
                                       ours, defaults(), KeepOnConflict::Ours);
    EXPECT_EQ(namesOf(m.merged.macros), (std::vector<std::string>{"a", "b", "c", "m"}));
    EXPECT_EQ(playedBy(m.merged, 0, A), "m");
}

TEST(Merge, a_macro_both_sides_changed_or_one_deleted_and_the_other_changed_is_a_conflict) {
    const ProfileImage base = loaded();
    struct Case {
        const char *what;
        bool oursDeletes, theirsDeletes;
        std::vector<std::string> keptOurs, keptTheirs;
    } cases[] = {
        {"both changed", false, false, {"a", "b", "c"}, {"a", "b", "c"}},
        {"ours deleted, theirs changed", true, false, {"a", "c"}, {"a", "b", "c"}},
        {"ours changed, theirs deleted", false, true, {"a", "c", "b"}, {"a", "c"}},
    };
    for (const Case &c : cases) {
        ProfileImage ours = base.copy(), theirs = base.copy();
        if (c.oursDeletes) ours.macros.erase(ours.macros.begin() + 1);
        else ours.macros[1].cycles = 5;
        if (c.theirsDeletes) theirs.macros.erase(theirs.macros.begin() + 1);
        else theirs.macros[1].cycles = 9;
        for (KeepOnConflict keep : {KeepOnConflict::Ours, KeepOnConflict::Theirs}) {
            SCOPED_TRACE(std::string(c.what) +
                         (keep == KeepOnConflict::Ours ? " ours" : " theirs"));
            const auto m = session::mergeEdits(session::baseOf(base, defaults()),
                                               keyboardHolding(theirs), ours, defaults(), keep);
            ASSERT_EQ(m.conflicts.size(), 1u);
            EXPECT_EQ(m.conflicts[0].what, "macro b");
            EXPECT_EQ(namesOf(m.merged.macros),
                      keep == KeepOnConflict::Ours ? c.keptOurs : c.keptTheirs);
        }
    }
}

TEST(BaseFile, the_base_comes_back_as_saved_and_a_damaged_one_not_at_all) {
    test::TempDir dir;
    ProfileImage image = loaded();
    setKey(image, 1, A, B);
    session::Base base = session::baseOf(image, defaults());
    base.areas.lightBlocks[2] = LightBlock{};
    base.areas.lightBlocks[2]->fill(7);
    base.areas.activeProfile = 2;
    base.macroIds = {3, 9, 4};
    ASSERT_TRUE(session::saveBase(dir / "base", base));
    EXPECT_EQ(session::loadBase(dir / "base"), base);

    const std::vector<uint8_t> whole = test::readFile(dir / "base");
    for (size_t cut : {size_t(0), size_t(7), size_t(9), whole.size() / 2, whole.size() - 1}) {
        test::writeFile(dir / "cut",
                        std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        EXPECT_FALSE(session::loadBase(dir / "cut")) << "cut at " << cut;
    }
    std::vector<uint8_t> longer = whole;
    longer.push_back(0);
    test::writeFile(dir / "longer", longer);
    EXPECT_FALSE(session::loadBase(dir / "longer"));
    EXPECT_FALSE(session::loadBase(dir / "missing"));
}

TEST(KeyboardLock, a_second_writer_waits_says_so_once_and_gives_up_after_the_limit) {
    test::TempDir run;
    const char *saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string was = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
    int notices = 0;
    session::setKeyboardLockNotice([&notices] { ++notices; });
    session::setKeyboardLockWait(std::chrono::milliseconds(300));
    {
        session::KeyboardLock first;
        ASSERT_TRUE(first.held());
        session::KeyboardLock again;  // the same thread: at once
        EXPECT_TRUE(again.held());
        EXPECT_EQ(notices, 0);
    }
    // Another program holds it: an open file of its own with the flock on it.
    const int other = ::open(session::keyboardLockPath().c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    {
        session::KeyboardLock blocked;
        EXPECT_FALSE(blocked.held());
        EXPECT_EQ(notices, 1);
    }
    ::close(other);
    {
        session::KeyboardLock free;
        EXPECT_TRUE(free.held());
    }
    session::setKeyboardLockNotice({});
    session::setKeyboardLockWait(std::chrono::milliseconds(5000));
    if (saved) ::setenv("XDG_RUNTIME_DIR", was.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
