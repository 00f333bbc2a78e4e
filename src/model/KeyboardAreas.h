#pragma once
// What the keyboard holds, byte for byte, in the areas a write touches: its three key
// matrices, the used part of its macro area, its three light blocks and its active
// profile. A write batch reads them to see what another program changed, keeps them so the
// write can be taken back, and reads them again to check what the keyboard kept.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/ConfigImage.h"
#include "model/KeyMatrix.h"
#include "model/LightData.h"

namespace t44::model {

// Which areas to read.
struct AreaSet {
    std::array<bool, 3> matrices{};
    bool macros = false;
    std::array<bool, 3> lightBlocks{};
    bool activeProfile = false;

    static AreaSet keys(bool allProfiles, int active);  // the macro area and the matrices written
    static AreaSet everything();
    bool empty() const;
};

struct KeyboardAreas {
    std::array<std::optional<KeyMatrixBlock>, 3> matrices;
    // The macro area's used image: its 16-byte header and, when the header carries the
    // area's magic, the rest up to the length the header gives.
    std::optional<std::vector<uint8_t>> macroArea;
    std::array<std::optional<LightBlock>, 3> lightBlocks;
    std::optional<int> activeProfile;  // byte 10 of the device information

    bool operator==(const KeyboardAreas &) const = default;
};

// Reads the areas `which` names into `out` (the areas not named stay empty). The protocol's
// result code of the first read that failed (what was read before it is kept), or success.
// Holds the device's transaction lock across the reads, so they see one state.
int readKeyboardAreas(const AreaSet &which, KeyboardAreas &out);

// The areas' keys and macros as a profile image, as readKeyboardProfiles gives it: the
// three matrices decoded against `defaults` (a profile not read is left all Default) and
// the macros decoded from the macro area (none when it was not read).
ProfileImage decodeKeyboardAreas(const KeyboardAreas &areas, const KeyMatrixBlock &defaults);

}  // namespace t44::model
