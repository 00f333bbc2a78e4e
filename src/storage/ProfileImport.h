#pragma once
// A profile file a user hands in to be imported or validated: a .fwc file or its JSON form,
// told apart by the content. Either it is read whole, or the reason it is refused is said
// in one clause that a user can act on.

#include <string>

#include "model/ConfigImage.h"

namespace t44::storage {

// Reads `path` into `out`. Returns an empty string when the file was read whole, else why
// it is refused ("it is empty", "its header is not a profile file's", ...), naming neither
// the file nor what to do.
std::string ReadImportFile(const std::string &path, model::ProfileImage &out);

// The one message a refused import shows: that the import failed (in the user's
// language), the file and the reason, and what to do instead.
std::string ImportRefusal(const std::string &path, const std::string &reason);

}  // namespace t44::storage
