#pragma once
// A profile's lighting as `light --json` shows it, for the commands that put it into
// other JSON (the text form of a dump).

#include <string>

#include "model/LightModel.h"

namespace t44::cli {

// One JSON object, no newline; `profile` is 0..2.
std::string lightJson(const model::LightModel &m, int profile);

}  // namespace t44::cli
