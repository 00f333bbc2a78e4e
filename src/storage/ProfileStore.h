#pragma once
// The profile folder of the current user and the profile files kept there.
//
// One profile file holds all three on-board profiles: their key assignments, the macros
// and the texts of program and text keys. The working file "$Profile0" in the profile
// folder mirrors the keyboard (it is rewritten from the keyboard on every connection and
// by every Apply); "*.fwc" files are the same format, exported and imported by the user.
//
// Profile file, little-endian, exactly as long as its header says:
//   0      32                    header: magic 0x4446, header size 32, 3, 1, total size,
//                                2048 records, macro count (0-100), text area size,
//                                0, 0, 0, flag (0 or 1; written 0), checksum (byte 31:
//                                low byte of the sum of bytes 0-30)
//   32     32                    device block, carried as loaded
//   64     32768                 4 blocks x 512 KeyAssignment records (block 3 cleared)
//   32832  macro count x 16512   the MacroRecords in list order
//   then   text area size        the texts of LaunchProgram and TextBlock records,
//                                UTF-16LE each with its terminating 0, packed in record
//                                order from offset 0; a record's code is the byte offset
//                                of its text, or the area's size when it has none
//
// Every file is written whole to a temporary file and renamed over the old one, so a
// crash or a full disk never leaves a half-written profile.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/Prompt.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"

namespace t44::storage {

inline constexpr const char *kWorkingProfileName = "$Profile0";
inline constexpr size_t kProfileTableSize = model::AssignmentTable::size();  // 32832

// Results of ValidateProfileFile.
namespace ProfileCheck {
inline constexpr int Valid = 1;
inline constexpr int Invalid = 0;  // missing, shorter than 32832 bytes, or a bad header
inline constexpr int CannotOpen = 254;  // not a plain file, or not openable for reading
inline constexpr int NoMemory = 253;
}  // namespace ProfileCheck

// --- the image as bytes (no files, no locks) ---

// Refreshes the header of `image` (macro count, text area size = the TextTable's total,
// flag 0, checksum), stores each text's offset in its record's code field (the text area's
// size in the records that have no text), and returns the whole file. Empty when the image
// has no AssignmentTable.
std::vector<uint8_t> encodeProfileFile(model::ProfileImage &image);
// Reads a profile file into a fresh image. The bytes are untrusted: false (and `out`
// untouched) when they are shorter than the table, the header names more than 100
// macros, or they are shorter than the macros and text area the header names. The
// header is not otherwise checked (checkProfileHeader does that).
bool decodeProfileFile(std::span<const uint8_t> bytes, model::ProfileImage &out);
// The header tests of an imported file: magic, sizes, constants, record count, macro
// count at most 100, flag below 2, total size, checksum. `header` has at least 32 bytes.
bool checkProfileHeader(const uint8_t *header);

// --- the profile folder ---

// Creates the profile folder when it does not exist (0700) and seeds it with the three
// light files, copies of the template beside the program. An existing folder keeps its
// files; the first call of a run takes the group's and others' access off it and off
// everything directly in it (one event log line when that changed anything). True when
// the folder exists afterwards.
bool EnsureProfileFolder();
// EnsureProfileFolder, then the path of the working file in it.
std::string WorkingProfilePath();

// --- files ---

// Writes an empty profile (no macros, no texts, every record Default, the G-key labels
// on the first profile) to `path`.
bool CreateEmptyProfile(const std::string &path);
// Writes `image` to `path` as a profile file (refreshing its header and text offsets).
bool WriteProfileFile(const std::string &path, model::ProfileImage &image);
// Writes the working model of `config` to `path` (export). Under the model lock. False
// when there is no working model or the file cannot be written.
bool SaveProfileFile(model::ConfigImage &config, const std::string &path);
// SaveProfileFile of the working file, only when that file already exists (it is first
// made by reading the keyboard); false otherwise.
bool SaveWorkingProfile(model::ConfigImage &config);
// Reads `path` into a fresh image and, only when the whole file was read, makes it the
// working model. A file that cannot be read leaves the working model as it was.
bool LoadProfileFile(model::ConfigImage &config, const std::string &path);
// The same into `out` instead of the working model.
bool LoadProfileFile(const std::string &path, model::ProfileImage &out);
// Checks a file before it is imported; one of ProfileCheck. The file is only read, so a
// read-only file is checked like any other. A header that fails adds
// "PROFILE_FORMAT_ERROR" with the path to `tell`; the other failures are silent. The
// file's length is not compared with the header here; loading does that.
int ValidateProfileFile(const std::string &path, base::Messages *tell = nullptr);

// Whether the working file holds an import that has not reached the keyboard. Kept as a
// marker file beside the working file, so it outlives the program that imported; a
// reload from the keyboard (session::Session::loadFromKeyboard) ends it.
bool ImportPending();
void SetImportPending(bool pending);

}  // namespace t44::storage
