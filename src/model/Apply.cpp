#include "model/Apply.h"

#include <mutex>
#include <new>
#include <vector>

#include "device/Protocol.h"

namespace t44::model {

namespace {

// Freezes the working model and encodes its macros for a macro area of `capacity` bytes:
// with names when they fit, else without; no image when even that does not fit. False
// (nothing to send) when there is no working model or no memory for the copies.
bool freezeAndEncode(ConfigImage &image, uint32_t capacity, MacroAreaSizes &sizes, bool &withNames,
                     std::vector<uint8_t> &area) {
    try {
        if (!image.takeSnapshot()) return false;
        sizes = image.snapshotMacroAreaSizes();
        const MacroImageFit fit = macroImageFit(sizes, capacity);
        withNames = fit == MacroImageFit::WithNames;
        if (fit == MacroImageFit::TooLong) return true;
        area = image.encodeSnapshotMacroArea(withNames);
        return !area.empty();
    } catch (const std::bad_alloc &) {
        return false;
    }
}

}  // namespace

WriteReport encodeConfiguration(ConfigImage &image, bool allProfiles,
                                const std::function<int()> &activeProfile, ConfigurationBytes &out,
                                std::array<bool, 3> alsoWrite) {
    WriteReport report;
    std::lock_guard model(image.modelLock());
    std::lock_guard apply(image.applyLock());

    const uint32_t capacity = image.macroCapacity();
    MacroAreaSizes sizes;
    bool withNames = true;
    if (!freezeAndEncode(image, capacity, sizes, withNames, out.macroArea)) return report;
    if (macroImageFit(sizes, capacity) == MacroImageFit::TooLong) {
        report.tooLong = true;
        return report;
    }

    if (allProfiles) {
        out.profiles = {0, 1, 2};
    } else {
        const int active = activeProfile ? activeProfile() : -1;
        if (active < 0) {  // the keyboard does not answer
            report.result = device::ResultCode::NoKeyboard;
            return report;
        }
        for (int p = 0; p < 3; ++p)
            if (p == active || alsoWrite[static_cast<size_t>(p)]) out.profiles.push_back(p);
    }
    out.matrices.resize(out.profiles.size());
    for (size_t i = 0; i < out.profiles.size(); ++i)
        if (!image.encodeSnapshotKeyMatrix(out.profiles[i], out.matrices[i])) return report;
    report.result = device::ResultCode::Success;
    report.withoutNames = !withNames;
    return report;
}

void sendConfiguration(const ConfigurationBytes &bytes, WriteReport &report) {
    using device::ResultCode::Success;
    // Every command is sent whatever the one before it returned, so the keyboard always
    // sees the batch closed; the batch counts as written only when all of them succeeded.
    int first = Success;
    auto sent = [&first](int r) {
        if (first == Success) first = r;
        return r == Success;
    };
    bool ok = sent(device::beginBatch());
    ok = sent(device::writeMacroArea(bytes.macroArea.data(), bytes.macroArea.size())) && ok;
    for (size_t i = 0; i < bytes.profiles.size(); ++i)
        ok = sent(device::writeKeyMatrix(bytes.matrices[i].data(), bytes.profiles[i])) && ok;
    ok = sent(device::endBatch()) && ok;
    report.ok = ok;
    report.result = first;
}

WriteReport writeConfiguration(ConfigImage &image, bool allProfiles,
                               const std::function<int()> &activeProfile,
                               std::array<bool, 3> alsoWrite) {
    std::lock_guard model(image.modelLock());
    std::lock_guard apply(image.applyLock());
    ConfigurationBytes bytes;
    WriteReport report = encodeConfiguration(image, allProfiles, activeProfile, bytes, alsoWrite);
    if (report.result == device::ResultCode::Success) sendConfiguration(bytes, report);
    return report;
}

}  // namespace t44::model
