// The snapshot store and the comparison of keyboard areas: the file form read back whole
// or not at all, the newest 50 kept in order, leftovers of a killed write ignored, and the
// area a read-back names.

#include <gtest/gtest.h>

#include <filesystem>

#include "session/AreaWrites.h"
#include "session/History.h"
#include "support/Files.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::session;
using model::KeyboardAreas;

namespace {

KeyboardAreas sampleAreas(uint8_t seed) {
    KeyboardAreas a;
    a.matrices[1].emplace();
    a.matrices[1]->fill(seed);
    a.macroArea = std::vector<uint8_t>{0x4D, 0x41, 16, 0, 0, 0, 1, 0, seed, 0, 0, 0, 0, 0, 0, 0};
    a.lightBlocks[2].emplace();
    a.lightBlocks[2]->fill(static_cast<uint8_t>(seed + 1));
    a.activeProfile = 2;
    return a;
}

}  // namespace

TEST(SnapshotFile, keeps_every_area_and_refuses_any_cut_or_damaged_copy) {
    const KeyboardAreas only[] = {KeyboardAreas{}, sampleAreas(7), [] {
                                      KeyboardAreas a;
                                      a.matrices[0].emplace();
                                      a.matrices[0]->fill(1);
                                      a.matrices[2].emplace();
                                      a.matrices[2]->fill(2);
                                      a.macroArea = std::vector<uint8_t>{};
                                      return a;
                                  }()};
    for (const KeyboardAreas &areas : only) {
        const Snapshot s{42, 1797170000, "import Gaming.fwc", areas};
        const std::vector<uint8_t> bytes = encodeSnapshot(s);
        Snapshot back;
        ASSERT_TRUE(decodeSnapshot(bytes, back));
        EXPECT_EQ(back.id, 42u);
        EXPECT_EQ(back.time, 1797170000);
        EXPECT_EQ(back.cause, "import Gaming.fwc");
        EXPECT_EQ(back.areas, areas);
        // Every shorter copy, and one byte too many, is not a snapshot; the out value is
        // left as it was.
        const Snapshot sentinel{9, 9, "sentinel", {}};
        for (size_t n = 0; n <= bytes.size(); ++n) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
            if (n == bytes.size()) cut.push_back(0);
            Snapshot out = sentinel;
            EXPECT_FALSE(decodeSnapshot(cut, out)) << "length " << cut.size();
            EXPECT_EQ(out.cause, "sentinel");
        }
    }
    // An active profile beyond 0..2 is damage, not a profile.
    KeyboardAreas bad;
    bad.activeProfile = 3;
    Snapshot out;
    EXPECT_FALSE(decodeSnapshot(encodeSnapshot({1, 0, "x", bad}), out));
}

TEST(SnapshotStore, keeps_the_newest_fifty_in_order_and_skips_what_is_not_a_whole_snapshot) {
    test::TempDir dir;
    History history(dir / "history");
    std::string why;
    for (int i = 1; i <= 53; ++i)
        ASSERT_EQ(
            history.save("change " + std::to_string(i), sampleAreas(uint8_t(i)), 1000 + i, why),
            uint32_t(i))
            << why;
    // What a write killed half-way leaves (a temporary beside the snapshots) and a damaged
    // file are not listed.
    test::writeFile(dir / "history/00000054.snap.Ab12Cd", {1, 2, 3});
    test::writeFile(dir / "history/00000060.snap", {'T', '4', '4'});
    const std::vector<Snapshot> list = history.list();
    ASSERT_EQ(list.size(), History::kKept);
    EXPECT_EQ(list.front().id, 4u);
    EXPECT_EQ(list.back().id, 53u);
    EXPECT_EQ(list.back().cause, "change 53");
    EXPECT_EQ(list.back().areas, sampleAreas(53));
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].id, list[i].id);
    EXPECT_EQ(history.newest()->id, 53u);
    EXPECT_FALSE(history.load(2));
    // The next id follows the highest file name, damaged or not: ids are never reused.
    EXPECT_EQ(history.save("after", {}, 2000, why), 61u);
    history.drop(61);
    EXPECT_EQ(history.newest()->id, 53u);
}

TEST(SnapshotStore, a_folder_that_cannot_be_written_is_said_and_nothing_is_kept) {
    test::TempDir dir;
    test::writeFile(dir / "taken", {1});  // a file where the folder would be
    History history(dir / "taken/history");
    std::string why;
    EXPECT_FALSE(history.save("Apply", sampleAreas(1), 1, why));
    EXPECT_NE(why.find("taken/history"), std::string::npos) << why;
    EXPECT_TRUE(history.list().empty());
}

TEST(AreaComparison, names_the_first_area_not_kept_and_restores_only_what_differs) {
    const KeyboardAreas wanted = sampleAreas(5);
    struct Case {
        const char *what;
        std::function<void(KeyboardAreas &)> change;
        std::string named;
    } cases[] = {
        {"all kept", [](KeyboardAreas &) {}, ""},
        {"matrix", [](KeyboardAreas &a) { (*a.matrices[1])[377] ^= 1; },
         "the key assignments of profile 2"},
        {"macro header", [](KeyboardAreas &a) { (*a.macroArea)[2] = 17; }, "the macros"},
        {"macro area missing", [](KeyboardAreas &a) { a.macroArea.reset(); }, "the macros"},
        {"light", [](KeyboardAreas &a) { (*a.lightBlocks[2])[41] = 0; },
         "the lighting of profile 3"},
        {"active profile", [](KeyboardAreas &a) { a.activeProfile = 0; }, "the active profile"},
    };
    for (const Case &c : cases) {
        KeyboardAreas held = wanted;
        c.change(held);
        EXPECT_EQ(firstDifference(wanted, held), c.named) << c.what;
        const KeyboardAreas differing = differingAreas(wanted, held);
        // Only the one changed area would be written back, with the wanted bytes.
        EXPECT_EQ(areasIn(differing).empty(), c.named.empty()) << c.what;
        KeyboardAreas restored = held;
        if (differing.matrices[1]) restored.matrices[1] = differing.matrices[1];
        if (differing.macroArea) restored.macroArea = differing.macroArea;
        if (differing.lightBlocks[2]) restored.lightBlocks[2] = differing.lightBlocks[2];
        if (differing.activeProfile) restored.activeProfile = differing.activeProfile;
        EXPECT_EQ(restored, wanted) << c.what;
        EXPECT_EQ(onlyAreas(held, areasIn(differing)).matrices[1].has_value(),
                  differing.matrices[1].has_value())
            << c.what;
    }
    // Areas the caller did not write are not compared.
    KeyboardAreas extra = wanted;
    extra.matrices[0].emplace();
    EXPECT_EQ(firstDifference(wanted, extra), "");
    EXPECT_EQ(describeAreas(wanted),
              "keys of profile 2, macros, lighting of profile 3, active profile");
}
