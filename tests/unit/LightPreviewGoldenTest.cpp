// The first 40 frames of every effect, from a fixed seed, against a stored fixture: any
// change to what the preview shows comes up as a changed line. After a deliberate change
// of the engine, write the fixture again with
//   T44_UPDATE_GOLDEN=1 build/tests/t44_unit_tests --gtest_filter='PreviewGolden.*'
// and review the diff.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "model/LightPreview.h"

using namespace t44::model;

namespace {

const std::string kFixture = std::string(T44_SOURCE_DIR) + "/tests/fixtures/preview/golden.txt";
constexpr int kFrames = 40;
constexpr uint32_t kSeed = 1234;

const char *showName(PreviewFrame::Show s) {
    switch (s) {
    case PreviewFrame::Show::Tints: return "tints";
    case PreviewFrame::Show::NoTint: return "clear";
    case PreviewFrame::Show::UserColours: return "user";
    }
    return "?";
}

// FNV-1a over the frame's colours, three bytes per key.
uint64_t frameHash(const PreviewFrame &f) {
    uint64_t h = 14695981039346656037ull;
    for (Colour c : f.colour)
        for (int shift : {0, 8, 16}) {
            h ^= (c >> shift) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

// One line per frame: effect, variant, frame, what the view shows, lit keys, hash.
std::vector<std::string> render() {
    struct Variant {
        char name;
        bool colourful;
        int direction;
    };
    const Variant variants[] = {{'c', true, 255}, {'s', false, 0}};
    std::vector<std::string> lines;
    for (int effect = 1; effect <= 21; ++effect)
        for (const Variant &v : variants) {
            LightSettings s;
            s.effect = effect;
            s.colourful = v.colourful;
            s.direction = v.direction;
            s.colour = makeColour(255, 128, 32);
            LightPreview preview(kSeed);
            PreviewFrame frame;
            for (int n = 0; n < kFrames; ++n) {
                preview.step(s, 100 + 50 * static_cast<uint64_t>(n), frame);
                int lit = 0;
                for (Colour c : frame.colour) lit += c != 0;
                char line[96];
                std::snprintf(line, sizeof line, "%d %c %d %s %d %016llx", effect, v.name, n,
                              showName(frame.show), lit,
                              static_cast<unsigned long long>(frameHash(frame)));
                lines.emplace_back(line);
            }
        }
    return lines;
}

}  // namespace

TEST(PreviewGolden, first_40_frames_of_every_effect) {
    const std::vector<std::string> got = render();
    if (std::getenv("T44_UPDATE_GOLDEN")) {
        std::ofstream out(kFixture, std::ios::trunc);
        out << "# The lighting preview's first " << kFrames << " frames of effects 1..21, seed "
            << kSeed << ", ticks 100, 150, 200 ... ms.\n"
            << "# Variant c: colourful, direction 255. Variant s: single colour 255,128,32, "
               "direction 0.\n"
            << "# effect variant frame show lit-keys fnv1a64-of-colours\n";
        for (const std::string &l : got) out << l << '\n';
        ASSERT_TRUE(out.good()) << kFixture;
        GTEST_SKIP() << "wrote " << kFixture;
    }
    std::ifstream in(kFixture);
    ASSERT_TRUE(in) << "missing " << kFixture << "; write it with T44_UPDATE_GOLDEN=1";
    std::vector<std::string> want;
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l[0] != '#') want.push_back(l);
    ASSERT_EQ(want.size(), got.size());
    int differing = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i] && ++differing <= 10)
            ADD_FAILURE() << "want " << want[i] << "\n got " << got[i];
    EXPECT_EQ(differing, 0) << "frames differ from " << kFixture;
}
