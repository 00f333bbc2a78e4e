#pragma once
// A profile's lighting as `light --json` shows it, for the commands that put it into
// other JSON (the text form of a dump).

#include "model/LightModel.h"
#include "storage/ProfileJson.h"

namespace t44::cli {

// One JSON object; `profile` is 0..2.
storage::Json lightJson(const model::LightModel &m, int profile);

}  // namespace t44::cli
