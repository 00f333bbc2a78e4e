#include "device/HidDescriptor.h"

#include <map>

namespace t44::device {
namespace {

struct Globals {
    uint16_t usagePage = 0;
    int32_t logicalMin = 0, logicalMax = 0;
    int32_t physicalMin = 0, physicalMax = 0;
    uint32_t reportSize = 0, reportCount = 0;
    uint8_t reportId = 0;
};

struct Locals {
    std::vector<uint32_t> usages;  // may carry a page in the high 16 bits
    bool haveMin = false, haveMax = false;
    uint32_t usageMin = 0, usageMax = 0;
    void clear() { *this = Locals{}; }
};

int32_t signExtend(uint32_t v, size_t bytes) {
    if (bytes == 1) return static_cast<int8_t>(v);
    if (bytes == 2) return static_cast<int16_t>(v);
    return static_cast<int32_t>(v);
}

// The most data bits one report may carry: its length, with the report id byte, is 16 bits.
constexpr uint32_t kLongestReportBits = (0xFFFF - 1) * 8;

// The HID class counts one byte for the report id whether or not the device uses ids.
uint16_t lengthInBytes(uint32_t bits) {
    if (bits == 0) return 0;
    return static_cast<uint16_t>((bits + 7) / 8 + 1);
}

// One short item of a descriptor: its type (0 main, 1 global, 2 local), tag and data.
struct Item {
    uint8_t type = 0, tag = 0;
    uint32_t value = 0;
    size_t size = 0;  // data bytes: 0, 1, 2 or 4
};

enum class Next { Item, Skipped, End, Broken };

// Reads the item at `i` and moves past it. Long items are skipped whole, data and all;
// an item whose data runs past the end is Broken.
Next readItem(std::span<const uint8_t> d, size_t &i, Item &item) {
    if (i >= d.size()) return Next::End;
    const uint8_t prefix = d[i];
    if (prefix == 0xFE) {
        if (i + 3 > d.size() || i + 3 + d[i + 1] > d.size()) return Next::Broken;
        i += 3 + d[i + 1];
        return Next::Skipped;
    }
    size_t n = prefix & 3;
    if (n == 3) n = 4;
    if (i + 1 + n > d.size()) return Next::Broken;
    item.value = 0;
    for (size_t b = 0; b < n; ++b) item.value |= uint32_t(d[i + 1 + b]) << (8 * b);
    item.size = n;
    item.type = (prefix >> 2) & 3;
    item.tag = prefix >> 4;
    i += 1 + n;
    return Next::Item;
}

// The page and usage a collection item opens with: the first local usage, whose high 16
// bits, when set, name the page instead of the global usage page.
HidUsage collectionUsage(uint16_t globalPage, const std::vector<uint32_t> &usages) {
    const uint32_t u = usages.empty() ? 0 : usages.front();
    return {u > 0xFFFF ? static_cast<uint16_t>(u >> 16) : globalPage, static_cast<uint16_t>(u)};
}

}  // namespace

std::optional<std::vector<HidUsage>> topLevelCollections(std::span<const uint8_t> d) {
    std::vector<HidUsage> out;
    uint16_t page = 0;
    std::vector<uint16_t> pages;  // pushed usage pages
    std::vector<uint32_t> usages;
    int depth = 0;
    size_t i = 0;
    Item item;
    for (Next next; (next = readItem(d, i, item)) != Next::End;) {
        if (next == Next::Broken) return std::nullopt;
        if (next == Next::Skipped) continue;
        if (item.type == 0) {
            if (item.tag == 0xA) {
                if (depth++ == 0) out.push_back(collectionUsage(page, usages));
            } else if (item.tag == 0xC && depth-- == 0) {
                return std::nullopt;
            }
            usages.clear();
        } else if (item.type == 1 && item.tag == 0x0) {
            page = static_cast<uint16_t>(item.value);
        } else if (item.type == 1 && item.tag == 0xA) {
            pages.push_back(page);
        } else if (item.type == 1 && item.tag == 0xB) {
            if (pages.empty()) return std::nullopt;
            page = pages.back();
            pages.pop_back();
        } else if (item.type == 2 && item.tag == 0x0) {
            usages.push_back(item.value);
        }
    }
    if (depth != 0 || out.empty()) return std::nullopt;
    return out;
}

std::optional<HidCollectionInfo> parseReportDescriptor(std::span<const uint8_t> d) {
    HidCollectionInfo info;
    Globals g;
    std::vector<Globals> stack;
    Locals l;
    int depth = 0;
    bool sawCollection = false;
    bool closed = false;
    // Bit lengths per report id and kind (0 input, 1 output, 2 feature).
    std::map<uint8_t, uint32_t> bits[3];

    size_t i = 0;
    Item item;
    while (!closed) {
        const Next next = readItem(d, i, item);
        if (next == Next::End) break;
        if (next == Next::Broken) return std::nullopt;
        if (next == Next::Skipped) continue;
        const uint32_t v = item.value;
        const size_t n = item.size;
        const uint8_t type = item.type, tag = item.tag;

        if (type == 0) {  // main
            switch (tag) {
            case 0x8:
            case 0x9:
            case 0xB: {  // input, output, feature
                int kind = tag == 0x8 ? 0 : tag == 0x9 ? 1 : 2;
                uint32_t &at = bits[kind][g.reportId];
                if (kind == 0 && depth > 0 && !(v & 1)) {
                    HidField f;
                    f.reportId = g.reportId;
                    f.bitOffset = at;
                    f.bitSize = g.reportSize;
                    f.count = g.reportCount;
                    f.isArray = !(v & 2);
                    f.usagePage = g.usagePage;
                    f.logicalMin = g.logicalMin;
                    f.logicalMax = g.logicalMax;
                    f.physicalMin = g.physicalMin;
                    f.physicalMax = g.physicalMax;
                    if (l.haveMin && l.haveMax) {
                        f.isRange = true;
                        f.usageMin = static_cast<uint16_t>(l.usageMin);
                        f.usageMax = static_cast<uint16_t>(l.usageMax);
                    }
                    for (uint32_t u : l.usages) f.usages.push_back(static_cast<uint16_t>(u));
                    if (!f.isRange && !f.usages.empty()) f.usageMin = f.usageMax = f.usages.front();
                    info.inputs.push_back(std::move(f));
                }
                // A report's length with its id byte must fit the 16 bits it is given in.
                uint64_t add = uint64_t(g.reportSize) * g.reportCount;
                if (add > kLongestReportBits - at) return std::nullopt;
                at += static_cast<uint32_t>(add);
                break;
            }
            case 0xA:  // collection
                if (depth == 0) {
                    if (sawCollection) {
                        closed = true;
                        break;
                    }
                    sawCollection = true;
                    const HidUsage top = collectionUsage(g.usagePage, l.usages);
                    info.usagePage = top.page;
                    info.usage = top.usage;
                }
                ++depth;
                break;
            case 0xC:  // end collection
                if (depth == 0) return std::nullopt;
                --depth;
                break;
            default: return std::nullopt;
            }
            l.clear();
        } else if (type == 1) {  // global
            switch (tag) {
            case 0x0: g.usagePage = static_cast<uint16_t>(v); break;
            case 0x1: g.logicalMin = signExtend(v, n); break;
            case 0x2:
                g.logicalMax = (g.logicalMin < 0) ? signExtend(v, n) : static_cast<int32_t>(v);
                break;
            case 0x3: g.physicalMin = signExtend(v, n); break;
            case 0x4: g.physicalMax = signExtend(v, n); break;
            case 0x7: g.reportSize = v; break;
            case 0x8:
                if (v == 0 || v > 0xFF) return std::nullopt;
                g.reportId = static_cast<uint8_t>(v);
                info.usesReportIds = true;
                break;
            case 0x9: g.reportCount = v; break;
            case 0xA: stack.push_back(g); break;
            case 0xB:
                if (stack.empty()) return std::nullopt;
                g = stack.back();
                stack.pop_back();
                break;
            default: break;  // unit, exponent: not needed
            }
            if (g.reportSize > 32 || g.reportCount > 0xFFFF) return std::nullopt;
        } else if (type == 2) {  // local
            switch (tag) {
            case 0x0: l.usages.push_back(v); break;
            case 0x1:
                l.usageMin = v;
                l.haveMin = true;
                break;
            case 0x2:
                l.usageMax = v;
                l.haveMax = true;
                break;
            default: break;
            }
        }
    }
    if (!sawCollection) return std::nullopt;

    auto longest = [&](int kind) {
        uint32_t best = 0;
        for (auto &[id, b] : bits[kind]) best = std::max(best, b);
        return lengthInBytes(best);
    };
    info.inputReportByteLength = longest(0);
    info.outputReportByteLength = longest(1);
    info.featureReportByteLength = longest(2);
    return info;
}

}  // namespace t44::device
