/*
 * Turns profile file paths into the manager's rows (folder and name) and back, chooses the row
 * selected after a delete, and keeps the profile list and the active profile file in the
 * application settings. RecordProfileList turns each row into its recorded path and hands the
 * paths to RecordProfileFiles, which writes them under numbers 1, 2, ... and their count under 0.
 * RecordedProfileFiles reads them back through that count. ProfileCaption names the button from
 * the active file via SplitProfilePath.
 */
#include "session/ProfileList.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "base/Language.h"
#include "storage/ProfileStore.h"
#include "storage/Settings.h"

namespace t44::session {

// The split is at the last '/' or '\' and the last dot after it: "a/b.x.fwc" gives folder "a/" and
// name "b.x".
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
    // Selecting row 2 of 3 (the last) gives 1, row 0 of 3 gives 0, and a list of one row gives -1.
    if (selected < 0 || selected >= rows || rows <= 1) return -1;
    return selected == rows - 1 ? selected - 1 : selected;
}

bool RecordProfileList(const std::vector<ProfileRow> &rows) {
    std::vector<std::string> paths;
    for (const ProfileRow &row : rows) paths.push_back(RecordedProfilePath(row));
    return RecordProfileFiles(paths);
}

bool RecordProfileFiles(const std::vector<std::string> &paths) {
    bool ok = true;
    // Each write runs before `&& ok`, so one failed value does not skip the rest; the count is
    // written last.
    for (size_t n = 0; n < paths.size(); ++n)
        ok = storage::WriteAppSetting(storage::ProfileListValueName(static_cast<int>(n) + 1),
                                      paths[n]) &&
             ok;
    ok = storage::WriteAppSetting(storage::ProfileListValueName(0), std::to_string(paths.size())) &&
         ok;
    return ok;
}

namespace {

constexpr const char *kActiveProfileValue = "PROFILE_ACTIVE";

bool isFile(const std::string &path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> RecordedProfileFiles() {
    std::vector<std::string> files;
    const std::string working = storage::WorkingProfilePath();
    // A count that atoi cannot read becomes 0, so no paths are read.
    const int count =
        std::atoi(storage::ReadAppSetting(storage::ProfileListValueName(0), "0").c_str());
    for (int n = 1; n <= count; ++n) {
        std::string path = storage::ReadAppSetting(storage::ProfileListValueName(n), "");
        // Rows of the working file were recorded with ".fwc" appended.
        if (path == working || path == working + ".fwc" || !isFile(path)) continue;
        // A path recorded twice keeps its first place only.
        if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    }
    return files;
}

std::string ActiveProfileFile() {
    std::string path = storage::ReadAppSetting(kActiveProfileValue, "");
    return isFile(path) ? path : std::string();
}

bool RecordActiveProfileFile(const std::string &path) {
    return storage::WriteAppSetting(kActiveProfileValue, path);
}

std::string ProfileCaption(int profile, const std::string &activeFile) {
    if (!activeFile.empty()) return SplitProfilePath(activeFile).name;
    // A profile outside 0..2 is captioned as profile 1.
    const int n = profile >= 0 && profile < 3 ? profile + 1 : 1;
    return base::LangText("PROFILE_" + std::to_string(n));
}

}  // namespace t44::session
