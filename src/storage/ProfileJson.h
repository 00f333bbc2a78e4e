#pragma once
// The text form of a profile file: JSON that holds the same bytes as the binary file and
// can be read, diffed and edited (documented by docs/profile.schema.json).
//
//   format, version       "halvex-t44 profile", 1
//   device                the device block (bytes 32-63) in hexadecimal
//   header                optional: flag (byte 30) and reserved (bytes 20-29, hex) when
//                         they are not 0
//   profiles              three objects: profile (1-3), gKeyLabels (whether the G keys'
//                         records carry their labels) and keys: the assignments that are
//                         not Default, by key name (KeyShortName), in record order; a
//                         "lighting" object a dump adds is not part of the file and is
//                         not read
//   macros                the macros in list order: id, name, cycles, actions as text
//                         (MacroText), new (when set)
//   records, textArea,    escapes for bytes the readable fields do not hold (records no
//   trailing              key name reaches or with values no field expresses, a text
//                         area not packed as this program packs it, bytes after the
//                         end the header names); written only when needed
//
// A macro that its readable fields cannot give back exactly carries "raw", its whole
// record in hexadecimal, which then wins over the other fields. Writing a file as JSON
// and reading the JSON back gives the file's bytes exactly.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/ConfigImage.h"

namespace t44::storage {

using Json = nlohmann::ordered_json;

inline constexpr const char *kProfileJsonFormat = "halvex-t44 profile";
inline constexpr int kProfileJsonVersion = 1;

// Whether bytes are the JSON form: the first character that is not white space is '{'.
bool looksLikeProfileJson(std::span<const uint8_t> bytes);

// A profile file's bytes as JSON text (ending in a newline). nullopt with `error` when
// the bytes are not a profile file that can be loaded.
std::optional<std::string> profileFileToJson(std::span<const uint8_t> bytes, std::string &error);
// JSON text back to a profile file's bytes. nullopt with `error` (the place in the
// document and what is wrong, one line) when the text is not JSON, a field is missing or
// of the wrong type, a name is unknown, a key is named twice, or a limit is passed.
std::optional<std::vector<uint8_t>> profileFileFromJson(std::string_view text, std::string &error);

// The same for a file a user hands in to be validated or imported: beyond the form, every
// value must be one the keyboard holds as given, refused otherwise in the words of the
// command line (model/StorableValues.h) after the field's place: a key's target, its
// multimedia or function number, the macro it plays; a macro's name, cycles, pauses and
// keys. Program and text records stay in the profile and are not checked.
std::optional<std::vector<uint8_t>> storableProfileFromJson(std::string_view text,
                                                            std::string &error);

// One key record the way the "keys" objects hold it (also what `key --json` shows):
// type and its argument, and aux, code, selected, reserved where they differ from what
// the type implies. `labels`: whether the block's G records carry their labels.
Json assignmentToJson(size_t index, const model::KeyAssignment &record,
                      const model::TextTable &texts, size_t number, bool labels);

}  // namespace t44::storage
