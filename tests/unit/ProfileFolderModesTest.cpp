// The profile folder holds the user's profiles and macros, and a recorded macro may hold
// typed text: the folder is 0700 and every file the program writes there 0600, on a first
// start and after an upgrade from a version that made them 0755 and 0644. Files the user
// exports elsewhere keep the umask's mode.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/AtomicFile.h"
#include "base/EventLog.h"
#include "base/UserPaths.h"
#include "model/ConfigImage.h"
#include "model/LightSwitch.h"
#include "model/LightUserFile.h"
#include "storage/ProfileStore.h"
#include "support/UserEnvironment.h"

using namespace t44;
namespace fs = std::filesystem;

namespace {

std::string modeOf(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

// "name mode" for the folder and everything directly in it, sorted by name.
std::string modesIn(const std::string &folder) {
    std::vector<std::string> lines;
    for (const auto &e : fs::directory_iterator(folder))
        lines.push_back(e.path().filename().string() + " " + modeOf(e.path().string()));
    std::sort(lines.begin(), lines.end());
    std::string out = ". " + modeOf(folder);
    for (const auto &l : lines) out += "\n" + l;
    return out;
}

std::vector<std::string> logLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A user environment with the usual umask 022 and an event log, both restored after.
class ProfileFolderModes : public ::testing::Test {
protected:
    void SetUp() override {
        oldMask_ = ::umask(022);
        ASSERT_TRUE(base::openEventLog(log_));
    }
    void TearDown() override {
        base::closeEventLog();
        ::umask(oldMask_);
    }
    test::UserEnvironment env_;
    std::string log_ = env_.dir() / "events.log";
    mode_t oldMask_ = 0;
};

}  // namespace

TEST_F(ProfileFolderModes, a_first_start_makes_the_folder_and_every_file_written_there_private) {
    const std::string folder = base::profileFolder();
    ASSERT_TRUE(storage::EnsureProfileFolder());
    // Every writer of the folder: the working file (created and saved over), a profile
    // saved there, the light files (copied from the template and edited), the settings.
    const std::string working = storage::WorkingProfilePath();
    ASSERT_TRUE(storage::CreateEmptyProfile(working));
    model::ConfigImage image;
    image.resetWorkingToEmptyProfile();
    ASSERT_TRUE(storage::SaveWorkingProfile(image));
    ASSERT_TRUE(storage::SaveProfileFile(image, folder + "/mine.fwc"));
    ASSERT_TRUE(model::WriteDengCheck(true));
    ASSERT_TRUE(model::UserColourFile(model::UserColourFile::pathFor(1)).save());
    storage::SetImportPending(true);
    EXPECT_EQ(modesIn(folder),
              ". 0700\n$Profile0 0600\n$Profile0.import-pending 0600\n"
              "UserDengColor_0.userd 0600\nUserDengColor_1.userd 0600\n"
              "UserDengColor_2.userd 0600\nmine.fwc 0600\nwskb.ini 0600");
    // The same folder named through a link is still the profile folder.
    const std::string link = env_.dir() / "link";
    fs::create_symlink(folder, link);
    ASSERT_TRUE(base::writeFileAtomically(link + "/through-link.fwc", std::string("x")));
    EXPECT_EQ(modeOf(folder + "/through-link.fwc"), "0600");
    // An export the user places elsewhere is the user's own file: the umask decides.
    ASSERT_TRUE(storage::SaveProfileFile(image, env_.dir() / "export.fwc"));
    EXPECT_EQ(modeOf(env_.dir() / "export.fwc"), "0644");
    EXPECT_EQ(logLines(log_), std::vector<std::string>{}) << "nothing to tighten on a first start";
}

TEST_F(ProfileFolderModes, a_folder_made_by_another_writer_is_private_too) {
    // The light file is restored before anything else made the folder.
    ASSERT_TRUE(model::UserColourFile::restoreTemplate(0));
    EXPECT_EQ(modesIn(base::profileFolder()), ". 0700\nUserDengColor_0.userd 0600");
}

TEST_F(ProfileFolderModes, an_upgrade_tightens_the_old_folder_and_files_once_with_one_log_line) {
    // What an older version left: folder 0755, files 0644, and a user's read-only file, a
    // subfolder and a link to a file outside, which keeps its own mode.
    const std::string folder = base::profileFolder();
    fs::create_directories(folder + "/old");
    const std::string outside = env_.dir() / "outside.fwc";
    for (const std::string &f : {folder + "/$Profile0", folder + "/UserDengColor_0.userd",
                                 folder + "/wskb.ini", folder + "/kept.fwc", outside})
        std::ofstream(f) << "x";
    ::chmod(folder.c_str(), 0755);
    ::chmod((folder + "/old").c_str(), 0755);
    for (const char *f : {"$Profile0", "UserDengColor_0.userd", "wskb.ini"})
        ::chmod((folder + "/" + f).c_str(), 0644);
    ::chmod((folder + "/kept.fwc").c_str(), 0444);
    ::chmod(outside.c_str(), 0644);
    fs::create_symlink(outside, folder + "/linked.fwc");

    ASSERT_TRUE(storage::EnsureProfileFolder());
    const std::string linkMode = modeOf(folder + "/linked.fwc");
    EXPECT_EQ(modesIn(folder),
              ". 0700\n$Profile0 0600\nUserDengColor_0.userd 0600\n"
              "kept.fwc 0400\nlinked.fwc " +
                  linkMode + "\nold 0700\nwskb.ini 0600");
    EXPECT_EQ(modeOf(outside), "0644");
    EXPECT_FALSE(fs::exists(folder + "/UserDengColor_1.userd"))
        << "an existing folder is not seeded again";
    const auto lines = logLines(log_);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("profile folder: kept to this user: " + folder +
                            " (folder 0755 -> 0700, 5 files no longer readable by others)"),
              std::string::npos)
        << lines[0];

    // Once a run: a later call, or a file made readable meanwhile, adds no line.
    ::chmod((folder + "/wskb.ini").c_str(), 0644);
    ASSERT_TRUE(storage::EnsureProfileFolder());
    EXPECT_EQ(logLines(log_).size(), 1u);
    // The next save of that file makes it private again all the same.
    ASSERT_TRUE(model::WriteDengCheck(true));
    EXPECT_EQ(modeOf(folder + "/wskb.ini"), "0600");
}
