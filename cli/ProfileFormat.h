#pragma once
// The two forms of a profile file on the command line: the binary .fwc and its JSON text
// (storage/ProfileJson.h). Files are told apart by their content, not their name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Cli.h"

namespace t44::cli {

enum class ProfileFormat { Binary, Json };

// The form asked for with --format fwc|json (Binary when absent); kExitOk, or a usage
// error for another value.
int takeFormat(const CliContext &ctx, ProfileFormat &format);
// Writes a profile file's bytes as JSON to `path`; with `lighting` each profile also gets
// a "lighting" object as `light --json` shows it, read from the keyboard. kExitOk, or the
// exit code after one line.
int writeProfileAsJson(const std::string &command, const std::vector<uint8_t> &bytes,
                       const std::string &path, bool lighting);

}  // namespace t44::cli
