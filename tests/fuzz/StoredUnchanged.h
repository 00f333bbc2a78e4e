#pragma once
// Whether the keyboard keeps a profile as it stands: its macros written as the macro area
// and read back keep their names, cycles and actions, and every key of the three
// profiles written as the key matrix and read back does what its record says (a macro
// key plays the same macro, now numbered by its place). Keys the matrix has no place
// for, and program and text records, which the keyboard does not hold, are left out;
// so is a macro area beyond the 16-bit image, which no keyboard memory fits.
// The fuzz target json_profile and the JSON table test both ask it.

#include <string>
#include <vector>

#include "model/ConfigImage.h"
#include "model/KeyMatrix.h"
#include "model/Macros.h"

namespace t44::test {

inline bool storedUnchanged(const model::ProfileImage &image, std::string &what) {
    const model::MacroList &macros = image.macros;
    const std::vector<uint8_t> area = model::encodeMacroArea(macros, true);
    if (!area.empty()) {
        const model::MacroList back = model::decodeMacroArea(area, u"Macro ");
        if (back.size() != macros.size()) return what = "the macro count changed", false;
        for (size_t i = 0; i < macros.size(); ++i) {
            const auto a = macros[i].usedActions(), b = back[i].usedActions();
            if (back[i].nameView() != macros[i].nameView())
                return what = "macro " + std::to_string(i) + ": the name changed", false;
            if (back[i].cycles != macros[i].cycles)
                return what = "macro " + std::to_string(i) + ": the cycles changed", false;
            if (!std::equal(a.begin(), a.end(), b.begin(), b.end()))
                return what = "macro " + std::to_string(i) + ": the actions changed", false;
        }
    }
    using model::AssignmentType;
    const model::KeyMatrixBlock &def = model::kInitialDefaultMatrix;
    for (int p = 0; p < int(model::kProfileCount); ++p) {
        const auto block = image.assignments->block(p);
        const model::KeyMatrixBlock matrix = model::EncodeKeyMatrix(block, def, macros);
        std::vector<model::KeyAssignment> decoded(model::kRecordsPerBlock);
        model::DecodeKeyMatrix(matrix, def, model::AssignmentBlock(decoded.data(), decoded.size()));
        for (size_t pos = 0; pos < model::kMatrixPositions; ++pos) {
            const model::MatrixEntry own = model::entryAt(def, pos);
            const uint16_t index = model::KeyTableIndexOf(model::KeyCodeOfEntry(own));
            if (index == 0 || index >= model::kRecordsPerBlock) continue;
            const model::KeyAssignment &r = block[index], &b = decoded[index];
            AssignmentType want = r.kind();
            uint32_t code = r.code;
            switch (want) {
            case AssignmentType::LaunchProgram: continue;
            case AssignmentType::TextBlock: continue;
            // These hold no code on the keyboard.
            case AssignmentType::Default:
            case AssignmentType::Disabled:
            case AssignmentType::StopMacro: code = 0; break;
            case AssignmentType::Macro: code = model::macroPositionIn(macros, r.code) + 1u; break;
            case AssignmentType::Key:
            case AssignmentType::Multimedia:
            case AssignmentType::Function: break;
            default: continue;  // a type no key has: the profile keeps it, the keyboard not
            }
            // A key made to act as itself is its own default entry again.
            if (model::entryAt(matrix, pos) == own) want = AssignmentType::Default, code = 0;
            if (b.kind() != want || (want != AssignmentType::Default && b.code != code))
                return what = "profile " + std::to_string(p + 1) + " record " +
                              std::to_string(index) + " changed",
                       false;
        }
    }
    return true;
}

}  // namespace t44::test
