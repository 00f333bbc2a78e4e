// Any bytes as a report descriptor from sysfs: parsing reads only the bytes given and
// claims nothing they do not hold. A descriptor whose items run past its end is refused;
// a parsed one has no more fields or usages than it has bytes, every input field lies
// inside the input report length it gives, and every length fits the report id byte and
// at least one data byte.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device/HidDescriptor.h"
#include "support/FuzzCheck.h"

using namespace t44::device;
using t44::test::check;

namespace {

// Walks the items the way the HID grammar lays them out, up to where the parser stops
// looking (the start of a second top-level collection, or an end without a start): true
// when one of them is cut short by the end of the bytes.
bool anItemRunsPastTheEnd(const std::vector<uint8_t> &d) {
    int depth = 0;
    bool sawCollection = false;
    for (size_t i = 0; i < d.size();) {
        const uint8_t prefix = d[i];
        if (prefix == 0xFE) {
            if (i + 3 > d.size() || i + 3 + d[i + 1] > d.size()) return true;
            i += 3 + d[i + 1];
            continue;
        }
        const size_t n = (prefix & 3) == 3 ? 4 : prefix & 3;
        if (i + 1 + n > d.size()) return true;
        i += 1 + n;
        if ((prefix & 0x0C) != 0) continue;  // not a main item
        if (prefix >> 4 == 0xA) {
            if (depth == 0 && sawCollection) return false;
            sawCollection = true;
            ++depth;
        } else if (prefix >> 4 == 0xC) {
            if (depth == 0) return false;
            --depth;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;  // the link reads at most 4096 bytes of descriptor
    // An exactly sized copy, so a read past the bytes given is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const auto info = parseReportDescriptor(bytes);
    if (anItemRunsPastTheEnd(bytes)) check(!info);
    if (!info) return 0;

    check(info->inputs.size() <= size);
    size_t usages = 0;
    for (const HidField &f : info->inputs) {
        usages += f.usages.size();
        check(f.bitSize <= 32 && f.count <= 0xFFFF);
        check(info->usesReportIds || f.reportId == 0);
        const uint64_t end = uint64_t{f.bitOffset} + uint64_t{f.bitSize} * f.count;
        if (end > 0)
            check(info->inputReportByteLength >= 2 &&
                  end <= (info->inputReportByteLength - 1u) * 8u);
    }
    check(usages <= size);
    for (uint16_t length :
         {info->inputReportByteLength, info->outputReportByteLength, info->featureReportByteLength})
        check(length == 0 || length >= 2);
    return 0;
}
