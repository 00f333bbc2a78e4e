/*
 * Writes assignments directly into a ProfileImage and keeps Macro records consistent with its
 * macro list. storeAssignment applies the editor's Default fallbacks, freeMacroId picks an id for
 * a new macro, and commitMacroAssignments repairs Macro records after the list changes.
 */
#include "model/KeyEdits.h"

#include <algorithm>

namespace t44::model {

void storeAssignment(ProfileImage &image, int profile, size_t index, AssignmentType type,
                     uint32_t code, uint16_t repeat) {
    const size_t number = recordNumber(profile, index);
    KeyAssignment &record = image.assignments->records[number];
    uint16_t aux = GKeyLabel(index);
    // A Key record that names nothing or the key itself becomes Default with code 0. The text is
    // freed below in every case.
    if (type == AssignmentType::Key &&
        (code == 0 || KeyTableIndexOf(static_cast<KeyCode>(code)) == index)) {
        type = AssignmentType::Default;
        code = 0;
    }
    if (type == AssignmentType::Macro) {
        if (image.macros.empty()) {
            type = AssignmentType::Default;
            code = 0;
        } else {
            aux = repeat;
        }
    }
    if (image.texts.hasText(number)) image.texts.clear(number);
    record.assign(type, code, aux);
}

// Returns the lowest id from 1 to kMaxMacros that no macro uses, or 0 when every id is taken.
uint16_t freeMacroId(const MacroList &macros) {
    for (uint16_t id = 1; id <= kMaxMacros; ++id)
        if (std::none_of(macros.begin(), macros.end(),
                         [id](const MacroRecord &m) { return m.id == id; }))
            return id;
    return 0;
}

size_t commitMacroAssignments(ProfileImage &image) {
    if (!image.assignments) return 0;
    size_t changed = 0;
    for (KeyAssignment &record : image.assignments->records) {
        if (record.kind() != AssignmentType::Macro) continue;
        const uint16_t id = static_cast<uint16_t>(record.code);
        // Id 0 takes the first macro's id. An id missing from the list makes the record Default
        // and leaves its code as it was.
        if (id == 0) {
            if (image.macros.empty()) continue;
            record.code = image.macros.front().id;
            ++changed;
        } else if (std::none_of(image.macros.begin(), image.macros.end(),
                                [id](const MacroRecord &m) { return m.id == id; })) {
            record.type = static_cast<uint16_t>(AssignmentType::Default);
            ++changed;
        }
    }
    return changed;
}

}  // namespace t44::model
