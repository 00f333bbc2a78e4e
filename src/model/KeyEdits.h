#pragma once
// Changes to the working model that the composite key editor makes, as plain functions
// over a ProfileImage: storing one key's assignment and committing a changed macro list.
// The caller holds the model lock.

#include <cstdint>

#include "model/ConfigImage.h"

namespace t44::model {

// Stores what the editor's Apply stores for record `index` (0..511) of `profile`: type
// and code, aux = the G-key label on G records (the play count `repeat` for a macro),
// the record's text released; a Key assignment of the key to itself becomes Default.
// The record's selected and reserved words keep their values.
void storeAssignment(ProfileImage &image, int profile, size_t index, AssignmentType type,
                     uint32_t code, uint16_t repeat = 1);

// The smallest id 1..100 no macro of the list has; 0 when all are taken.
uint16_t freeMacroId(const MacroList &macros);

// What committing the macro list does to the key records: every Macro record (all 2048)
// whose id (the low 16 bits of its code) no macro has becomes Default, and one with id 0
// plays the first macro when there is one. Returns how many records changed.
size_t commitMacroAssignments(ProfileImage &image);

}  // namespace t44::model
