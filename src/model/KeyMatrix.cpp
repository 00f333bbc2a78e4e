/*
 * Converts a profile's assignment records to the keyboard's 126-entry key matrix and back.
 * EncodeKeyMatrix and DecodeKeyMatrix both walk the default matrix: KeyCodeOfEntry on each default
 * entry says which key owns the position, and KeyTableIndexOf turns that key into its record
 * index. The fixed-form table works in both directions: fixedEntryOf and keyTargetEntry write
 * modifier and mouse forms from it, and KeyCodeOfEntry matches mouse forms against it.
 * kInitialDefaultMatrix is built from a sparse list of placed entries and stands in as the default
 * matrix until the keyboard's own has been read.
 */
#include "model/KeyMatrix.h"

namespace t44::model {
namespace {

// One listed entry of the initial default matrix: a position 0..125 and the three bytes stored
// there.
struct PlacedEntry {
    uint8_t position, cls, sub, value;
};

// Positions not listed are 0, 0, 0. The keys sit in columns of eight positions: Esc,
// Grave accent, Tab, Caps Lock, Left Shift, Left Ctrl at 8-13; F1, 1, Q, A, Z, Left Win
// at 16-21; and so on. Positions 0-5 (5, 0, 0) and 53 (the Fn key) name no key.
constexpr PlacedEntry kInitialEntries[] = {
    {0, 0x05, 0x00, 0x00},  {1, 0x05, 0x00, 0x00},  {2, 0x05, 0x00, 0x00},  {3, 0x05, 0x00, 0x00},
    {4, 0x05, 0x00, 0x00},  {5, 0x05, 0x00, 0x00},  {8, 0x02, 0x02, 0x29},  {9, 0x02, 0x02, 0x35},
    {10, 0x02, 0x02, 0x2B}, {11, 0x02, 0x02, 0x39}, {12, 0x02, 0x01, 0x02}, {13, 0x02, 0x01, 0x01},
    {16, 0x02, 0x02, 0x3A}, {17, 0x02, 0x02, 0x1E}, {18, 0x02, 0x02, 0x14}, {19, 0x02, 0x02, 0x04},
    {20, 0x02, 0x02, 0x1D}, {21, 0x02, 0x01, 0x08}, {24, 0x02, 0x02, 0x3B}, {25, 0x02, 0x02, 0x1F},
    {26, 0x02, 0x02, 0x1A}, {27, 0x02, 0x02, 0x16}, {28, 0x02, 0x02, 0x1B}, {29, 0x02, 0x01, 0x04},
    {32, 0x02, 0x02, 0x3C}, {33, 0x02, 0x02, 0x20}, {34, 0x02, 0x02, 0x08}, {35, 0x02, 0x02, 0x07},
    {36, 0x02, 0x02, 0x06}, {37, 0x02, 0x02, 0x2C}, {38, 0x02, 0x02, 0x46}, {40, 0x02, 0x02, 0x3D},
    {41, 0x02, 0x02, 0x21}, {42, 0x02, 0x02, 0x15}, {43, 0x02, 0x02, 0x09}, {44, 0x02, 0x02, 0x19},
    {45, 0x02, 0x01, 0x40}, {46, 0x02, 0x02, 0x47}, {48, 0x02, 0x02, 0x3E}, {49, 0x02, 0x02, 0x22},
    {50, 0x02, 0x02, 0x17}, {51, 0x02, 0x02, 0x0A}, {52, 0x02, 0x02, 0x05}, {53, 0x05, 0x02, 0x02},
    {54, 0x02, 0x02, 0x2E}, {56, 0x02, 0x02, 0x3F}, {57, 0x02, 0x02, 0x23}, {58, 0x02, 0x02, 0x1C},
    {59, 0x02, 0x02, 0x0B}, {60, 0x02, 0x02, 0x11}, {61, 0x02, 0x02, 0x65}, {62, 0x02, 0x02, 0x48},
};

// Starts from an all-zero block and writes each listed entry at byte offset position * 3; for
// example, position 8 fills bytes 24..26 with 2, 2, 0x29. Every position not listed stays 0, 0, 0.
constexpr KeyMatrixBlock buildInitialMatrix() {
    KeyMatrixBlock m{};
    for (const PlacedEntry &e : kInitialEntries) {
        m[e.position * 3u] = e.cls;
        m[e.position * 3u + 1] = e.sub;
        m[e.position * 3u + 2] = e.value;
    }
    return m;
}

// Keys with a fixed entry form, used both ways: a Key assignment or a macro action of
// one of these keys is written in this form, and this form reads back as the key.
struct FixedForm {
    KeyCode code;
    MatrixEntry entry;
};
// KeyCodeOfEntry reads mouse-class entries only by exact match against this table, so a mouse form
// missing here decodes as no key (0).
constexpr FixedForm kFixedForms[] = {
    {0x01D, {2, 1, 0x01}}, {0x02A, {2, 1, 0x02}}, {0x038, {2, 1, 0x04}}, {0x15B, {2, 1, 0x08}},
    {0x11D, {2, 1, 0x10}}, {0x036, {2, 1, 0x20}}, {0x138, {2, 1, 0x40}}, {0x15C, {2, 1, 0x80}},
    {0x171, {1, 1, 0x01}}, {0x172, {1, 1, 0x02}}, {0x173, {1, 1, 0x04}}, {0x161, {1, 5, 0x01}},
    {0x162, {1, 5, 0xFF}},
};

// Sub values depend on the class: sub 1 means a modifier under the keyboard class but a macro
// under the action class.
constexpr uint8_t kClassNone = 0, kClassMouse = 1, kClassKeyboard = 2, kClassConsumer = 3,
                  kClassSystem = 4, kClassAction = 5, kClassGKey = 6;
constexpr uint8_t kSubModifier = 1, kSubUsage = 2;
constexpr uint8_t kSubMacro = 1, kSubStopMacro = 2, kSubFunction = 5;
constexpr uint8_t kSubGKey = 0xA2;

}  // namespace

const KeyMatrixBlock kInitialDefaultMatrix = buildInitialMatrix();

bool fixedEntryOf(KeyCode code, MatrixEntry &out) {
    for (const FixedForm &f : kFixedForms)
        if (f.code == code) {
            out = f.entry;
            return true;
        }
    return false;
}

// The word puts sub in the low byte and value in the high byte, giving the 16-bit usage of
// consumer and system entries; for example, 3, 0xCD, 0x00 gives 0x00CD. In the keyboard class, any
// sub other than the usage form is read as modifier bits. A G-key entry 6, A2, 1 gives code 0x200.
KeyCode KeyCodeOfEntry(MatrixEntry e) {
    const uint16_t word = static_cast<uint16_t>(e.sub | (e.value << 8));
    switch (e.cls) {
    case kClassMouse:
        for (const FixedForm &f : kFixedForms)
            if (f.entry == e) return f.code;
        return 0;
    case kClassKeyboard:
        return e.sub == kSubUsage ? KeyCodeFromDeviceCode(DeviceClass::Keyboard, e.value)
                                  : ModifierKeyCode(e.value);
    case kClassConsumer: return KeyCodeFromDeviceCode(DeviceClass::Consumer, word);
    case kClassSystem: return KeyCodeFromDeviceCode(DeviceClass::System, word);
    case kClassGKey: return e.sub == kSubGKey ? static_cast<KeyCode>(0x1FF + e.value) : 0;
    default: return 0;
    }
}

// A target that has no fixed form and is not of the keyboard class (a consumer key, for example)
// falls back to 2, 2, 0.
MatrixEntry keyTargetEntry(KeyCode target) {
    MatrixEntry e;
    if (fixedEntryOf(target, e)) return e;
    const DeviceCodeClass c = ClassifyDeviceCode(target);
    return {kClassKeyboard, kSubUsage, c.cls == DeviceClass::Keyboard ? c.value : uint8_t{0}};
}

// The output starts as a copy of the default matrix, so every position skipped by the continue
// keeps its default bytes unchanged.
KeyMatrixBlock EncodeKeyMatrix(ConstAssignmentBlock block, const KeyMatrixBlock &defaultMatrix,
                               const MacroList &macros) {
    KeyMatrixBlock out = defaultMatrix;
    for (size_t p = 0; p < kMatrixPositions; ++p) {
        const MatrixEntry def = entryAt(defaultMatrix, p);
        const KeyCode k = KeyCodeOfEntry(def);
        const uint16_t index = KeyTableIndexOf(k);
        // Only records 1..kRecordsPerBlock-1 are ever read. A position whose default names no key,
        // or whose key has index 0, is left as it is.
        if (k == 0 || index == 0 || index >= kRecordsPerBlock) continue;
        const KeyAssignment &r = block[index];
        MatrixEntry e = def;
        switch (r.kind()) {
        case AssignmentType::Default:
        case AssignmentType::LaunchProgram: break;
        case AssignmentType::Disabled:
        // LaunchProgram keeps the key's own entry. Disabled and TextBlock both become the all-zero
        // entry, so the key sends nothing.
        case AssignmentType::TextBlock: e = {kClassNone, 0, 0}; break;
        case AssignmentType::Key:
            e = keyTargetEntry(static_cast<KeyCode>(r.code));  // a KeyCode is 16 bits
            break;
        case AssignmentType::Macro:
            // The macro's position in `macros` is cut to a byte. An id that no macro has gives
            // position 0.
            e = {kClassAction, kSubMacro, static_cast<uint8_t>(macroPositionIn(macros, r.code))};
            break;
        case AssignmentType::StopMacro: e = {kClassAction, kSubStopMacro, 0}; break;
        case AssignmentType::Multimedia:
            // An index beyond the table (from a damaged file) keeps the default entry.
            if (r.code < ConsumerKeyTable.size()) {
                const uint16_t usage = ConsumerKeyTable[r.code].usage;
                // The usage is split low byte into sub and high byte into value, the reverse of
                // the word that DecodeKeyMatrix builds.
                e = {kClassConsumer, static_cast<uint8_t>(usage), static_cast<uint8_t>(usage >> 8)};
            }
            break;
        case AssignmentType::Function:
            // The function number is cut to one byte, so code 0x105 would be stored as 5.
            e = {kClassAction, kSubFunction, static_cast<uint8_t>(r.code)};
            break;
        default: break;
        }
        setEntry(out, p, e);
    }
    return out;
}

// Positions equal to their default leave the reset record as it is. A position that differs is set
// to Disabled first and changes type only when its form is recognised. System-class entries, G-key
// entries and any unknown class therefore read back as Disabled.
void DecodeKeyMatrix(const KeyMatrixBlock &matrix, const KeyMatrixBlock &defaultMatrix,
                     AssignmentBlock out) {
    ResetAssignmentBlock(out);
    for (size_t p = 0; p < kMatrixPositions; ++p) {
        const MatrixEntry e = entryAt(matrix, p);
        const MatrixEntry def = entryAt(defaultMatrix, p);
        if (e == def) continue;
        const uint16_t index = KeyTableIndexOf(KeyCodeOfEntry(def));
        if (index == 0 || index >= kRecordsPerBlock) continue;
        KeyAssignment &r = out[index];
        r.type = static_cast<uint16_t>(AssignmentType::Disabled);
        r.code = 0;
        auto set = [&r](AssignmentType t, uint32_t code) {
            r.type = static_cast<uint16_t>(t);
            r.code = code;
        };
        switch (e.cls) {
        case kClassAction:
            // Macros read from the keyboard get id = position + 1.
            if (e.sub == kSubMacro) set(AssignmentType::Macro, e.value + 1u);
            else if (e.sub == kSubStopMacro) set(AssignmentType::StopMacro, 0);
            else if (e.sub == kSubFunction) set(AssignmentType::Function, e.value);
            break;
        case kClassConsumer: {
            // Only usages listed in ConsumerKeyTable become Multimedia, as their index in that
            // table. Any other consumer usage stays Disabled.
            const uint16_t usage = static_cast<uint16_t>(e.sub | (e.value << 8));
            for (size_t j = 0; j < ConsumerKeyTable.size(); ++j)
                if (ConsumerKeyTable[j].usage == usage) {
                    set(AssignmentType::Multimedia, static_cast<uint32_t>(j));
                    break;
                }
            break;
        }
        case kClassMouse:
            // Forms other than the buttons and the wheel steps stay Disabled.
            if (KeyCode k = KeyCodeOfEntry(e)) set(AssignmentType::Key, k);
            break;
        case kClassKeyboard:
            if (e.sub == kSubUsage) {
                // A keyboard usage that no KeyTable key has (device-code lookup returns 0) stays
                // Disabled.
                if (KeyCode k = KeyCodeFromDeviceCode(DeviceClass::Keyboard, e.value))
                    set(AssignmentType::Key, k);
            } else if (e.sub == kSubModifier) {
                set(AssignmentType::Key, ModifierKeyCode(e.value));
            }
            break;
        default: break;
        }
    }
}

}  // namespace t44::model
