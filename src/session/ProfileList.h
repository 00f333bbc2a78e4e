#pragma once
// The rows of the profile manager without the list control: a profile file shown as its
// name and its folder, the path a row is recorded as, where the selection goes when a row
// is deleted, and the record of the list in the application settings.

#include <string>
#include <vector>

namespace t44::session {

struct ProfileRow {
    std::string name;  // the file's name without folder and extension
    std::string folder;  // the folder, with its trailing '/' (empty for a bare name)
};

ProfileRow SplitProfilePath(const std::string &path);
// The path a row is recorded as: folder, name and ".fwc". A row of the working file
// ("$Profile0", no extension) is therefore recorded with ".fwc" appended.
std::string RecordedProfilePath(const ProfileRow &row);
// The row to select after deleting row `selected` of `rows`, counted in the list
// without it: the next row, or the one above when the last row goes; -1 when the list
// becomes empty or `selected` is not a row.
int SelectionAfterDelete(int selected, int rows);
// Records the rows as settings PROFILE01, PROFILE02, ... and their number as PROFILE00.
// False when a value could not be written.
bool RecordProfileList(const std::vector<ProfileRow> &rows);
// The same for files recorded by their own paths (a JSON profile keeps its extension).
bool RecordProfileFiles(const std::vector<std::string> &paths);
// The user's profile files as last recorded, in their order: each file once, without the
// working file and without files that are no longer there.
std::vector<std::string> RecordedProfileFiles();
// The profile file last loaded from the profile manager ("PROFILE_ACTIVE"); empty when
// none was, or it is no longer there.
std::string ActiveProfileFile();
bool RecordActiveProfileFile(const std::string &path);
// What the profile-name button shows for on-board profile `profile` (0-2, -1 unknown):
// the active profile file's name as the user named it, else "Profile N" in the user's
// language ("Profile 1" for an unknown profile).
std::string ProfileCaption(int profile, const std::string &activeFile);

}  // namespace t44::session
