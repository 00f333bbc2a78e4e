#include "session/ProfileList.h"

#include "storage/Settings.h"

namespace t44::session {

ProfileRow SplitProfilePath(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    ProfileRow row;
    row.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // The extension is what follows the last dot; a leading dot names a file, not an
    // extension.
    const size_t dot = file.find_last_of('.');
    if (dot != std::string::npos && dot > 0) file.resize(dot);
    row.name = std::move(file);
    return row;
}

std::string RecordedProfilePath(const ProfileRow &row) { return row.folder + row.name + ".fwc"; }

int SelectionAfterDelete(int selected, int rows) {
    if (selected < 0 || selected >= rows || rows <= 1) return -1;
    return selected == rows - 1 ? selected - 1 : selected;
}

bool RecordProfileList(const std::vector<ProfileRow> &rows) {
    bool ok = true;
    for (size_t n = 0; n < rows.size(); ++n)
        ok = storage::WriteAppSetting(storage::ProfileListValueName(static_cast<int>(n) + 1),
                                      RecordedProfilePath(rows[n])) &&
             ok;
    ok = storage::WriteAppSetting(storage::ProfileListValueName(0), std::to_string(rows.size())) &&
         ok;
    return ok;
}

}  // namespace t44::session
