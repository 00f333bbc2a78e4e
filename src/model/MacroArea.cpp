/*
 * Converts the macro list to and from the keyboard's macro area image. The image is a header
 * (magic, total size, macro count, names flag), then a directory of 16-bit entry offsets, then for
 * each macro a 4-byte entry header, 4-byte actions and, when names are included, its UTF-16 name.
 * macroAreaSizes and macroImageFit tell the caller beforehand whether the list fits with names,
 * only without names, or not at all; encodeMacroArea then writes the image in that order. Decoding
 * checks every offset and count against the bytes given and builds names for unnamed entries.
 */
#include <algorithm>
#include <limits>

#include "base/Language.h"
#include "model/KeyMatrix.h"
#include "model/Macros.h"
#include "model/Utf16.h"

namespace t44::model {
namespace {

constexpr uint16_t kPressBit = 0x8000;
constexpr uint16_t kDelayMask = 0x0FFF;
constexpr uint32_t kMaxDelayUnits = 0x0FFF;
constexpr size_t kEntryHeaderSize = 4;
constexpr size_t kActionSize = 4;

// Words are little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The entry form of a macro action's key: the fixed forms of modifiers, mouse buttons and
// wheel; a keyboard usage; a system control (class 4, its code as a little-endian word);
// nothing for a key the keyboard has no code for.
MatrixEntry actionEntryOf(KeyCode key) {
    MatrixEntry e;
    if (fixedEntryOf(key, e)) return e;
    const DeviceCodeClass c = ClassifyDeviceCode(key);
    if (c.cls == DeviceClass::Keyboard) return {2, 2, c.value};
    if (c.cls == DeviceClass::System) return {4, c.value, 0};
    return {0, 0, 0};
}

}  // namespace

size_t MacroRecord::nameLength() const {
    size_t n = 0;
    while (n < kMaxMacroNameLength && name[n] != 0) ++n;
    return n;
}

void MacroRecord::setName(std::u16string_view text) {
    name.fill(0);
    size_t n = std::min(text.size(), kMaxMacroNameLength);
    // A cut never keeps the first half of a character that takes two places.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
    std::copy_n(text.begin(), n, name.begin());
}

// Only the low 16 bits of id are compared. An id that is not found gives position 0, the same as
// the first macro.
uint16_t macroPositionIn(const MacroList &macros, uint32_t id) {
    const uint16_t wanted = static_cast<uint16_t>(id);
    for (size_t i = 0; i < macros.size(); ++i)
        if (macros[i].id == wanted) return static_cast<uint16_t>(i);
    return 0;
}

MacroAreaSizes macroAreaSizes(const MacroList &macros) {
    // minimal counts the header, the directory, the entry headers and the actions; names adds two
    // bytes per name character. Example: one macro with 3 actions and a 5-character name gives
    // minimal = header + 2 + 4 + 12, and full = minimal + 10.
    uint64_t minimal = kMacroAreaHeaderSize + 2 * macros.size(), names = 0;
    for (const MacroRecord &m : macros) {
        minimal += kEntryHeaderSize + kActionSize * m.usedActions().size();
        names += 2 * m.nameLength();
    }
    // Sums are kept in 64 bits and capped at the largest 32-bit value, so a huge list reports an
    // oversized figure instead of wrapping.
    constexpr uint64_t cap = std::numeric_limits<uint32_t>::max();
    return {static_cast<uint32_t>(std::min(minimal, cap)),
            static_cast<uint32_t>(std::min(minimal + names, cap))};
}

MacroImageFit macroImageFit(const MacroAreaSizes &sizes, uint32_t capacity) {
    // If even the image without names does not fit, the list is too long.
    if (sizes.minimal > capacity) return MacroImageFit::TooLong;
    return sizes.full > capacity ? MacroImageFit::WithoutNames : MacroImageFit::WithNames;
}

std::array<uint8_t, 4> encodeMacroAction(const MacroAction &action) {
    // A recorded pause longer than the field holds is kept as the longest delay, not
    // wrapped to a short one.
    const uint32_t units = std::min(action.delay / 10, kMaxDelayUnits);
    const MatrixEntry e = actionEntryOf(action.key);
    // Bits 0..11 hold the delay in 10 ms units, bits 12..14 the entry class and bit 15 the press
    // flag; any state other than release counts as a press. Bytes 2 and 3 carry sub and value.
    const uint16_t word = static_cast<uint16_t>(units | ((e.cls & 7u) << 12) |
                                                (action.state != kRelease ? kPressBit : 0));
    return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), e.sub, e.value};
}

MacroAction decodeMacroAction(const uint8_t *bytes4) {
    const uint16_t word = get16(bytes4);
    MacroAction a;
    // Delays come back in whole 10 ms steps, so 1234 ms encodes as 123 units and reads back as
    // 1230 ms.
    a.delay = (word & kDelayMask) * 10u;
    a.key = KeyCodeOfEntry({static_cast<uint8_t>((word >> 12) & 7), bytes4[2], bytes4[3]});
    a.state = (word & kPressBit) ? kPress : kRelease;
    return a;
}

std::vector<uint8_t> encodeMacroArea(const MacroList &macros, bool withNames) {
    const MacroAreaSizes sizes = macroAreaSizes(macros);
    const uint32_t size = withNames ? sizes.full : sizes.minimal;
    // The header's size and the directory's offsets are 16-bit.
    if (size > 0xFFFF) return {};
    std::vector<uint8_t> out(size, 0);
    uint8_t *img = out.data();
    put16(img + 0, kMacroAreaMagic);
    put16(img + 2, static_cast<uint16_t>(size));
    put16(img + 4, static_cast<uint16_t>(macros.size()));
    put16(img + 6, withNames ? 1 : 0);
    // Entries start right after the directory and follow each other without gaps; each directory
    // word points at its entry.
    size_t pos = kMacroAreaHeaderSize + 2 * macros.size();
    for (size_t i = 0; i < macros.size(); ++i) {
        const MacroRecord &m = macros[i];
        const auto actions = m.usedActions();
        const size_t nameLength = withNames ? m.nameLength() : 0;
        put16(img + kMacroAreaHeaderSize + 2 * i, static_cast<uint16_t>(pos));
        put16(img + pos, static_cast<uint16_t>(actions.size()));
        // Byte 2 holds the cycles and byte 3 the name length in characters, which is 0 when names
        // are left out.
        img[pos + 2] = m.cycles;
        img[pos + 3] = static_cast<uint8_t>(nameLength);
        pos += kEntryHeaderSize;
        for (const MacroAction &a : actions) {
            const auto bytes = encodeMacroAction(a);
            std::copy(bytes.begin(), bytes.end(), img + pos);
            pos += kActionSize;
        }
        for (size_t c = 0; c < nameLength; ++c, pos += 2) put16(img + pos, m.name[c]);
    }
    return out;
}

// The prefix of unnamed macros is asked for only when an entry has no name.
namespace {
template <class Prefix>
MacroList decodeArea(std::span<const uint8_t> area, Prefix &&unnamedPrefix) {
    // Every figure of the image is checked against the bytes actually given before it is
    // used; an image that contradicts itself reads as no macros.
    if (area.size() < kMacroAreaHeaderSize) return {};
    const uint8_t *img = area.data();
    if (get16(img) != kMacroAreaMagic) return {};
    const size_t size = get16(img + 2);
    const size_t count = get16(img + 4);
    // count is bounded by kMaxMacros before MacroList out(count) is built.
    if (size < kMacroAreaHeaderSize || size > area.size() || count > kMaxMacros) return {};
    const size_t directoryEnd = kMacroAreaHeaderSize + 2 * count;
    if (directoryEnd > size) return {};

    MacroList out(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = get16(img + kMacroAreaHeaderSize + 2 * i);
        // An entry must start after the directory, and its header must lie inside the declared
        // size.
        if (at < directoryEnd || at + kEntryHeaderSize > size) return {};
        const size_t actionCount = get16(img + at);
        const size_t nameLength = img[at + 3];
        const size_t actionsEnd = at + kEntryHeaderSize + kActionSize * actionCount;
        // Both counts are bounded before the loops below use them to index m.actions and m.name.
        if (actionCount > kMaxMacroActions || nameLength > kMaxMacroNameLength ||
            actionsEnd > size || actionsEnd + 2 * nameLength > size)
            return {};

        MacroRecord &m = out[i];
        m.cycles = img[at + 2];
        m.isNew = 0;
        // Decoded macros get ids 1, 2, ... in directory order and are marked as not new.
        m.id = static_cast<uint16_t>(i + 1);
        m.actionCount = static_cast<uint16_t>(actionCount);
        for (size_t j = 0; j < actionCount; ++j)
            m.actions[j] = decodeMacroAction(img + at + kEntryHeaderSize + kActionSize * j);
        if (nameLength != 0) {
            for (size_t c = 0; c < nameLength; ++c)
                m.name[c] = static_cast<char16_t>(get16(img + actionsEnd + 2 * c));
        } else {
            // Unnamed entry i gets the prefix followed by its 1-based number; the third entry gets
            // the prefix plus "3".
            std::u16string name(unnamedPrefix());
            for (char ch : std::to_string(i + 1)) name += static_cast<char16_t>(ch);
            m.setName(name);
        }
    }
    return out;
}
}  // namespace

MacroList decodeMacroArea(std::span<const uint8_t> area, std::u16string_view unnamedPrefix) {
    // The prefix view is copied into a new string each time it is asked for.
    return decodeArea(area, [unnamedPrefix] { return std::u16string(unnamedPrefix); });
}

MacroList decodeMacroArea(std::span<const uint8_t> area) {
    std::u16string prefix;
    bool looked = false;
    // The localised prefix is looked up at most once per decode, and not at all when every entry
    // has a name.
    return decodeArea(area, [&] {
        if (!looked) prefix = utf8ToUtf16(base::LangText("MACRO_NEW_PREFIX"));
        looked = true;
        return prefix;
    });
}

}  // namespace t44::model
