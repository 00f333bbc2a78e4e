/*
 * Reads a chosen set of keyboard areas under the device's transaction lock and turns what was read
 * into a profile image. AreaSet names the areas, readKeyboardAreas fills only the matching
 * optional slots of KeyboardAreas, and readMacroImage reads the macro area in two steps.
 * decodeKeyboardAreas then decodes whichever matrices and macro bytes are present.
 */
#include "model/KeyboardAreas.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "device/Protocol.h"

namespace t44::model {

namespace {

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The macro area's used image: the header first, then, when it carries the magic, the
// whole length it gives.
int readMacroImage(std::vector<uint8_t> &out) {
    using device::ResultCode::Success;
    std::vector<uint8_t> area(kMacroAreaHeaderSize);
    int r = device::readMacroArea(area.data(), area.size());
    if (r != Success) return r;
    // Bytes 0..1 hold the magic and bytes 2..3 the used length, header included. A length not
    // above the header size keeps the header alone as the image.
    if (get16(area.data()) == kMacroAreaMagic && get16(area.data() + 2) > kMacroAreaHeaderSize) {
        area.resize(get16(area.data() + 2));
        // The second read fills the resized buffer from its start, so the header is read again
        // along with the rest. If either read fails, `out` keeps what it held.
        r = device::readMacroArea(area.data(), area.size());
        if (r != Success) return r;
    }
    out = std::move(area);
    return Success;
}

}  // namespace

AreaSet AreaSet::keys(bool allProfiles, int active) {
    AreaSet s;
    s.macros = true;
    // With allProfiles false and active 1, only matrices[1] is set. An active value outside 0..2
    // then sets no matrix, but the macro area is still read.
    for (int p = 0; p < 3; ++p) s.matrices[static_cast<size_t>(p)] = allProfiles || p == active;
    return s;
}

AreaSet AreaSet::everything() {
    AreaSet s;
    s.matrices = {true, true, true};
    s.macros = true;
    s.lightBlocks = {true, true, true};
    s.activeProfile = true;
    return s;
}

bool AreaSet::empty() const {
    auto none = [](const std::array<bool, 3> &a) {
        return std::none_of(a.begin(), a.end(), [](bool b) { return b; });
    };
    return none(matrices) && !macros && none(lightBlocks) && !activeProfile;
}

int readKeyboardAreas(const AreaSet &which, KeyboardAreas &out) {
    using device::ResultCode::Success;
    // Reads run in a fixed order: matrices 0..2, the macro area, light blocks 0..2, then the
    // device information. The first failure returns at once.
    std::lock_guard lock(device::transactionLock());
    for (size_t p = 0; p < 3; ++p) {
        if (!which.matrices[p]) continue;
        KeyMatrixBlock m;
        const int r = device::readKeyMatrix(m.data(), static_cast<int>(p));
        if (r != Success) return r;
        out.matrices[p] = m;
    }
    if (which.macros) {
        std::vector<uint8_t> area;
        const int r = readMacroImage(area);
        if (r != Success) return r;
        out.macroArea = std::move(area);
    }
    for (size_t p = 0; p < 3; ++p) {
        if (!which.lightBlocks[p]) continue;
        uint8_t reply[device::kFrameData];
        const int r =
            device::readLightArea(reply, device::kFrameData, static_cast<int>(p) * kLightBlockSize);
        if (r != Success) return r;
        LightBlock block;
        std::copy_n(reply, kLightBlockSize, block.begin());
        out.lightBlocks[p] = block;
    }
    if (which.activeProfile) {
        device::DeviceInfo info;
        const int r = device::readDeviceInfo(info);
        if (r != Success) return r;
        out.activeProfile = info.activeProfile();
    }
    return Success;
}

ProfileImage decodeKeyboardAreas(const KeyboardAreas &areas, const KeyMatrixBlock &defaults) {
    ProfileImage image;
    image.assignments = std::make_unique<AssignmentTable>();
    AssignmentTable &table = *image.assignments;
    // Header bytes from 32 on take the fixed device block before any matrix is decoded.
    std::memcpy(table.header.data() + 32, kProfileDeviceBlock.data(), kProfileDeviceBlock.size());
    for (size_t p = 0; p < 3; ++p)
        if (areas.matrices[p])
            DecodeKeyMatrix(*areas.matrices[p], defaults, table.block(static_cast<int>(p)));
    if (areas.macroArea) image.macros = decodeMacroArea(*areas.macroArea);
    // The header is written last because it needs the count of the macros decoded above.
    writeProfileHeader(table, image.macroCount(), 0);
    return image;
}

}  // namespace t44::model
