#pragma once
// No lost update: a write carries only this program's edits onto what the keyboard holds
// now. Three states meet: the base (what the keyboard held when the working model was
// loaded or last written), the keyboard now, and the working model. An edit is whatever
// differs between the working model and the base; what another program changed is what
// differs between the keyboard now and the base.
//
// Keys merge position by position of the key matrix; macros by identity. The keyboard
// keeps no id for a macro, only its place in the list, so:
//   - a working macro is the base macro whose place the base lists its id at (the ids
//     of the working macros in keyboard order when the base was taken);
//   - a macro on the keyboard now is the base macro of the same name (the n-th of that
//     name when there are several; a macro area without names gives "Macro n" names,
//     which is the position);
//   - anything else is new on its side.
// Key records play macros by position, so a key that plays a macro is compared by the
// macro's identity, and the merged records point at the macro's place in the merged list.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/ConfigImage.h"
#include "model/KeyboardAreas.h"

namespace t44::session {

// A key or a macro both sides changed, each its own way.
struct MergeConflict {
    int profile = -1;  // the key's profile 0..2; -1 for a macro
    size_t record = 0;  // the key's record index
    std::string what;  // "Esc (profile 1)", "macro keepme"
    std::string ours, theirs;  // what each side made of it
};

enum class KeepOnConflict { Ours, Theirs };

// What the working model was made against: the keyboard's keys and macros then, and the
// working model's macro id at each place of that macro area (empty: id = place + 1, as
// a model loaded from the keyboard has them).
struct Base {
    model::KeyboardAreas areas;
    std::vector<uint16_t> macroIds;
    bool operator==(const Base &) const = default;
};

struct MergeResult {
    model::ProfileImage merged;  // the working model to write; macro ids = position + 1
    // Profiles whose keys on the keyboard play a macro that moves or goes in the merged
    // list: they must be written too, or their keys would play another macro.
    std::array<bool, 3> macrosMoved{};
    std::vector<MergeConflict> conflicts;
};

// Merges the working model's edits onto `now`; a conflict keeps the side `keep` names and
// is listed. The base and now need the three matrices and the macro area.
MergeResult mergeEdits(const Base &base, const model::KeyboardAreas &now,
                       const model::ProfileImage &working, const model::KeyMatrixBlock &defaults,
                       KeepOnConflict keep);

// The keys and macros of a model as the keyboard would hold them (macro area with names),
// as the base of that model.
Base baseOf(const model::ProfileImage &image, const model::KeyMatrixBlock &defaults);

// The base kept beside the working file, so it outlives the program and an unplug.
std::string baseFilePath();
bool saveBase(const std::string &path, const Base &base);
// Nullopt when the file is missing or damaged.
std::optional<Base> loadBase(const std::string &path);

}  // namespace t44::session
