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

}  // namespace t44::session
