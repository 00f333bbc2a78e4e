/*
 * Converts between stored assignment records and the composite key editor's page state.
 * OpenKeyEditState fills the state from a record. BuildEditedRecord works out the replacement
 * record from the state. WriteKeyEdit and ReadKeyRecord find the record in the ConfigImage model
 * by profile, key index and layer. BuildEditedRecord must see the old record before WriteKeyEdit
 * overwrites it, because it copies the words it keeps from that record.
 */
#include "model/KeyEdit.h"

namespace t44::model {

const std::array<MouseChoice, kMouseChoiceCount> MouseChoiceList = {{
    {"IDS_KEYBOARD_MOU_LEFT", 0x171, "left"},
    {"IDS_KEYBOARD_MOU_RIGHT", 0x172, "right"},
    {"IDS_KEYBOARD_MOU_MIDDLE", 0x173, "middle"},
    {"IDS_KEYBOARD_ROLL_UP", 0x161, "wheel-up"},
    {"IDS_KEYBOARD_ROLL_DOWN", 0x162, "wheel-down"},
}};

bool IsForeignPage(uint16_t page) {
    return page != EditorPage::None && page != EditorPage::SingleKey && page != EditorPage::Macro &&
           page != EditorPage::Multimedia && page != EditorPage::Function;
}

bool ShowsSingleKeyPage(uint16_t page) {
    return page != EditorPage::Macro && page != EditorPage::Multimedia &&
           page != EditorPage::Function;
}

// A linear search over the five choices; any keyboard KeyCode gives -1, so the caller treats it as
// a keyboard key.
int MouseChoiceIndexOf(KeyCode code) {
    for (size_t i = 0; i < MouseChoiceList.size(); ++i)
        if (MouseChoiceList[i].code == code) return static_cast<int>(i);
    return -1;
}

KeyEditState OpenKeyEditState(const KeyAssignment &record, uint16_t keyIndex, bool macroOnly) {
    KeyEditState s;
    s.keyIndex = keyIndex;
    // A foreign type stays as the page, with capturedKey 0 and the keyboard choice set, so
    // applying it untouched takes the foreign branch of BuildEditedRecord.
    s.page = macroOnly ? EditorPage::Macro : record.type;
    if (s.page == EditorPage::SingleKey) {
        // Only a key record shows a key: the code of any other record is not a KeyCode,
        // and a key the field does not show must never be written.
        const KeyCode code = static_cast<KeyCode>(record.code);
        const int mouse = MouseChoiceIndexOf(code);
        // capturedKey is set for a mouse code too: 0x172 gives mouseChoice 1 and capturedKey
        // 0x172. The keyboard flag decides which of the two BuildEditedRecord uses.
        s.keyboardChosen = mouse < 0;
        s.mouseChoice = mouse < 0 ? 0 : mouse;
        s.capturedKey = code;
    }
    return s;
}

EditedRecord BuildEditedRecord(const KeyEditState &state, const KeyAssignment &old) {
    EditedRecord out;
    out.record = old;
    // Returning the copy with releaseText false leaves both the record and its TextTable text as
    // they were.
    if (IsForeignPage(state.page)) {
        out.releaseText = false;
        return out;
    }
    AssignmentType type = static_cast<AssignmentType>(state.page);
    const size_t index = state.keyIndex;
    // Page 0 falls to the default branch, so it keeps type Default, code 0 and this aux.
    uint16_t aux = GKeyLabel(index);
    uint32_t code = 0;
    switch (state.page) {
    case EditorPage::SingleKey:
        if (state.keyboardChosen) {
            code = state.capturedKey;
            // When editing index 0x1E (A), a captured 0x1E gives Default. A captured 0x11D (Right
            // Ctrl) has index 0x9D, so the result is a Key record. In the Default case the
            // captured code is still passed to assign.
            if (state.capturedKey == 0 || KeyTableIndexOf(state.capturedKey) == index)
                type = AssignmentType::Default;
        } else {
            // An out-of-range mouseChoice falls back to choice 0, the left button, instead of
            // indexing past the list.
            const size_t choice =
                state.mouseChoice >= 0 && state.mouseChoice < static_cast<int>(kMouseChoiceCount)
                    ? static_cast<size_t>(state.mouseChoice)
                    : 0;
            code = MouseChoiceList[choice].code;
        }
        break;
    case EditorPage::Macro:
        if (state.macroListEmpty) {
            type = AssignmentType::Default;
        } else {
            code = state.macroId;
            // The loop count is cut to 16 bits to fit aux.
            aux = static_cast<uint16_t>(state.loopCount);
        }
        break;
    case EditorPage::Multimedia: code = static_cast<uint32_t>(state.mediaIndex); break;
    case EditorPage::Function: code = static_cast<uint32_t>(state.functionIndex); break;
    default: break;
    }
    out.record.assign(type, code, aux);
    return out;
}

KeyAssignment WriteKeyEdit(ConfigImage &image, int shownProfile, const KeyEditState &state) {
    // Each layer adds a whole block of kRecordsPerBlock records; with layer 0 the offset is just
    // the key index.
    const size_t f = state.keyIndex + static_cast<size_t>(state.layer) * kRecordsPerBlock;
    auto model = image.model();
    if (!model->assignments) return {};
    const size_t n = recordNumber(shownProfile, f);
    KeyAssignment &record = model->assignments->records.at(n);
    // The record is built from the stored one before it is overwritten, so the kept words and the
    // foreign case see the old contents.
    const EditedRecord edited = BuildEditedRecord(state, record);
    // The text slot belongs to record number n and is freed before the record changes; a foreign
    // page skips this step and keeps its text.
    if (edited.releaseText && model->texts.hasText(n)) model->texts.clear(n);
    record = edited.record;
    return record;
}

KeyAssignment ReadKeyRecord(ConfigImage &image, int shownProfile, uint16_t keyIndex,
                            uint16_t layer) {
    auto model = image.model();
    // Without a working table, a value-initialized record comes back, which the header calls
    // Default.
    if (!model->assignments) return {};
    return model->assignments->records.at(
        recordNumber(shownProfile, keyIndex + size_t{layer} * kRecordsPerBlock));
}

}  // namespace t44::model
