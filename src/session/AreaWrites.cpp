/*
 * Compares, reads and writes the keyboard's configuration areas. Each area is an optional value in
 * KeyboardAreas, so one value says both which areas matter and what they hold. checkKept reads
 * back the areas a write named, at the macro length written, and names the first that differs.
 * differingAreas and onlyAreas cut a snapshot down to what must be written. writeAreas and
 * readAreas hold device::transactionLock across their whole sequence of device calls.
 */
#include "session/AreaWrites.h"

#include <mutex>

#include "device/Protocol.h"

namespace t44::session {

using device::ResultCode::Success;

model::KeyboardAreas expectedAreas(const model::ConfigurationBytes &bytes) {
    model::KeyboardAreas areas;
    areas.macroArea = bytes.macroArea;
    for (size_t i = 0; i < bytes.profiles.size(); ++i)
        areas.matrices[static_cast<size_t>(bytes.profiles[i])] = bytes.matrices[i];
    return areas;
}

model::AreaSet areasIn(const model::KeyboardAreas &areas) {
    model::AreaSet set;
    for (size_t p = 0; p < 3; ++p) {
        set.matrices[p] = areas.matrices[p].has_value();
        set.lightBlocks[p] = areas.lightBlocks[p].has_value();
    }
    set.macros = areas.macroArea.has_value();
    set.activeProfile = areas.activeProfile.has_value();
    return set;
}

namespace {

// Which areas of `wanted` `held` does not hold byte for byte (an area `held` lacks
// differs); `first` gets the name of the first, in the order they are written.
model::AreaSet differing(const model::KeyboardAreas &wanted, const model::KeyboardAreas &held,
                         std::string *first = nullptr) {
    model::AreaSet set;
    auto note = [first](bool &flag, const auto &want, const auto &have, const std::string &name) {
        // An area that wanted does not name never differs. An area that held lacks is unequal to
        // the empty optional, so it differs.
        if (!want || want == have) return;
        flag = true;
        if (first && first->empty()) *first = name;
    };
    // Checks run in the order writeAreas writes (key matrices, macros, lighting, active profile),
    // so the area named first is the first one written.
    for (size_t p = 0; p < 3; ++p)
        note(set.matrices[p], wanted.matrices[p], held.matrices[p],
             "the key assignments of profile " + std::to_string(p + 1));
    note(set.macros, wanted.macroArea, held.macroArea, "the macros");
    for (size_t p = 0; p < 3; ++p)
        note(set.lightBlocks[p], wanted.lightBlocks[p], held.lightBlocks[p],
             "the lighting of profile " + std::to_string(p + 1));
    note(set.activeProfile, wanted.activeProfile, held.activeProfile, "the active profile");
    return set;
}

}  // namespace

model::KeyboardAreas onlyAreas(const model::KeyboardAreas &areas, const model::AreaSet &which) {
    model::KeyboardAreas out;
    for (size_t p = 0; p < 3; ++p) {
        if (which.matrices[p]) out.matrices[p] = areas.matrices[p];
        if (which.lightBlocks[p]) out.lightBlocks[p] = areas.lightBlocks[p];
    }
    if (which.macros) out.macroArea = areas.macroArea;
    if (which.activeProfile) out.activeProfile = areas.activeProfile;
    return out;
}

model::KeyboardAreas differingAreas(const model::KeyboardAreas &wanted,
                                    const model::KeyboardAreas &held) {
    return onlyAreas(wanted, differing(wanted, held));
}

std::string firstDifference(const model::KeyboardAreas &wanted, const model::KeyboardAreas &held) {
    std::string first;
    differing(wanted, held, &first);
    return first;
}

std::string notKeptText(const std::string &area) { return "The keyboard did not keep " + area; }

int readAreas(const model::AreaSet &which, size_t macroBytes, model::KeyboardAreas &out) {
    std::lock_guard lock(device::transactionLock());
    if (int r = model::readKeyboardAreas(which, out); r != Success) return r;
    // The keyboard's own read may return a macro area shorter than the one written. When it does,
    // the whole requested length is read again, so a comparison or a later undo covers every byte
    // the write touched.
    if (!which.macros || out.macroArea->size() >= macroBytes) return Success;
    std::vector<uint8_t> area(macroBytes);
    if (int r = device::readMacroArea(area.data(), area.size()); r != Success) return r;
    out.macroArea = std::move(area);
    return Success;
}

int checkKept(const model::KeyboardAreas &wanted, std::string &area) {
    model::KeyboardAreas held;
    // Reading back at the written length makes the byte comparison cover exactly what was sent.
    const size_t macroBytes = wanted.macroArea ? wanted.macroArea->size() : 0;
    if (int r = readAreas(areasIn(wanted), macroBytes, held); r != Success) return r;
    area = firstDifference(wanted, held);
    return area.empty() ? Success : model::kNotKept;
}

int writeAreas(const model::KeyboardAreas &areas) {
    std::lock_guard lock(device::transactionLock());
    int first = Success;
    // Remembers only the first failure; later writes still run, so as many areas as possible are
    // sent.
    auto sent = [&first](int r) {
        if (first == Success) first = r;
    };
    // Sends the macro area and the matrices together in one batch, and skips the batch when
    // neither is present.
    const bool keys =
        areas.macroArea || areas.matrices[0] || areas.matrices[1] || areas.matrices[2];
    if (keys) {
        sent(device::beginBatch());
        if (areas.macroArea)
            sent(device::writeMacroArea(areas.macroArea->data(), areas.macroArea->size()));
        for (size_t p = 0; p < 3; ++p)
            if (areas.matrices[p])
                sent(device::writeKeyMatrix(areas.matrices[p]->data(), static_cast<int>(p)));
        sent(device::endBatch());
    }
    // Each light block gets a batch of its own and is written at offset p times kLightBlockSize in
    // the light area.
    for (size_t p = 0; p < 3; ++p) {
        if (!areas.lightBlocks[p]) continue;
        sent(device::beginBatch());
        sent(device::writeLightArea(areas.lightBlocks[p]->data(), device::kLightBlockSize,
                                    static_cast<int>(p) * device::kLightBlockSize));
        sent(device::endBatch());
    }
    if (areas.activeProfile) {
        // Changes the active profile by reading the device information, replacing one byte and
        // writing it back, so the other bytes return as read. A failed read skips the write, and
        // its code is recorded instead.
        device::DeviceInfo info;
        int r = device::readDeviceInfo(info);
        if (r == Success) {
            info.bytes[10] = static_cast<uint8_t>(*areas.activeProfile);
            r = device::writeDeviceInfo(info);
        }
        sent(r);
    }
    return first;
}

}  // namespace t44::session
