#pragma once
// Writing keyboard areas and checking what the keyboard kept. A write is checked by reading
// the areas it wrote back and comparing them byte for byte with what was sent; the first
// area that differs is named in the user's words. The same area values say what an undo
// writes: only the areas of a snapshot that differ from what the keyboard holds now.

#include <string>

#include "model/Apply.h"
#include "model/KeyboardAreas.h"

namespace t44::session {

// What a key and macro batch sends, as the areas the keyboard should hold afterwards.
model::KeyboardAreas expectedAreas(const model::ConfigurationBytes &bytes);

// Which areas `areas` holds a value for.
model::AreaSet areasIn(const model::KeyboardAreas &areas);

// The areas of `wanted` whose value differs from `held` (an area `held` lacks differs).
model::KeyboardAreas differingAreas(const model::KeyboardAreas &wanted,
                                    const model::KeyboardAreas &held);

// The areas of `areas` that `which` names.
model::KeyboardAreas onlyAreas(const model::KeyboardAreas &areas, const model::AreaSet &which);

// The first area of `wanted` that `held` does not hold byte for byte, in the user's words
// ("the key assignments of profile 2"); empty when every area matches.
std::string firstDifference(const model::KeyboardAreas &wanted, const model::KeyboardAreas &held);

// "The keyboard did not keep " and the area.
std::string notKeptText(const std::string &area);

// Reads `which` into `out` as model::readKeyboardAreas does, the macro area at least
// `macroBytes` long: a longer image written over it replaces bytes beyond the ones in use,
// and a snapshot keeps those too, so taking the write back restores every byte.
int readAreas(const model::AreaSet &which, size_t macroBytes, model::KeyboardAreas &out);

// Reads back the areas of `wanted` (the macro area at the length written) and compares them: success, kNotKept with `area` set to
// the first area that differs, or the result code of the read that failed.
int checkKept(const model::KeyboardAreas &wanted, std::string &area);

// Writes every area `areas` holds: the macro area and the matrices as one batch, each
// light block as a batch of its own, the active profile through the device information.
// Every write is attempted; the result code of the first that failed, or success.
int writeAreas(const model::KeyboardAreas &areas);

}  // namespace t44::session
