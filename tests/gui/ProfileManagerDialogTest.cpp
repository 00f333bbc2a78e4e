// The profile manager on the default skin against the virtual keyboard: the user's
// profile files it lists (each once, the active one checked, across a reopen and a new
// dialog), single checking, add, load and delete, and what Apply records and loads.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidgetItem>
#include <QTest>
#include <filesystem>

#include "SkinTestSupport.h"
#include "base/Language.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "session/ProfileList.h"
#include "storage/ProfileStore.h"
#include "storage/Settings.h"
#include "support/Files.h"
#include "support/FrameText.h"
#include "support/RecordingPrompter.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/PngButton.h"
#include "ui/controls/ReportList.h"
#include "ui/editors/ProfileManagerDialog.h"

using namespace t44;
using namespace t44::ui;

namespace {

// Gives the dialog a real session and apply host, and counts its calls back: `menus` lets a test
// check that OK rebuilt the profile menu once, and `helps` that F1 asked for help once.
class FakeManagerHost : public ProfileManagerHost {
public:
    session::Session &session() override { return profiles; }
    model::ApplyHost &applyHost() override { return apply; }
    void buildProfileMenu() override { ++menus; }
    void showHelp() override { ++helps; }
    session::Session profiles;
    model::PlainApplyHost apply{true};
    int menus = 0, helps = 0;
};

// Takes byte 3 of each recorded request frame from index `from` on. The tests compare it with
// device command values such as CmdWriteKeyMatrix, so that byte serves as the command. Passing the
// request count taken before an action keeps only the requests that action caused.
std::vector<int> commandsIn(const std::vector<std::string> &requests, size_t from) {
    std::vector<int> out;
    for (size_t i = from; i < requests.size(); ++i) out.push_back(test::frameBytes(requests[i])[3]);
    return out;
}

bool contains(const std::vector<int> &v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

class ProfileManagerDialogTest : public ::testing::Test {
protected:
    // The session must arrive and load from the keyboard before anything else: `profileFile`
    // copies `host.profiles.image().model()`, which this load fills. The dialog reads its layout
    // from Profile.ini in the built Skins folder.
    ProfileManagerDialogTest() : keyboard(sim::KeyboardOptions{.profile = 1}) {
        test::qtApp();
        EXPECT_TRUE(keyboard.connect());
        EXPECT_EQ(host.profiles.arrive(), device::ResultCode::Success);  // the memory size too
        EXPECT_TRUE(host.profiles.loadFromKeyboard(host.apply));
        dlg = std::make_unique<ProfileManagerDialog>(
            host, std::string(T44_BINARY_DIR) + "/Skins/Profile.ini",
            std::string(T44_BINARY_DIR) + "/Skins/");
    }
    // The dialog is closed and destroyed before the command link is taken down.
    ~ProfileManagerDialogTest() override {
        dlg->CloseIfOpen();
        dlg.reset();
        test::disconnectCommandLink();
    }
    // OpenManagerAsync returns before the window shows, so this waits for it. An ASSERT in a
    // helper ends only the helper, not the calling test.
    void open() {
        dlg->OpenManagerAsync();
        ASSERT_TRUE(test::qtWaitFor([&] { return dlg->isVisible(); }));
    }
    ReportList &list() { return *dlg->list(); }
    // As a click on a row's box does.
    void checkByUser(int row) { list().item(row, 0)->setCheckState(Qt::Checked); }
    void click(const char *key) { QTest::mouseClick(dlg->button(key), Qt::LeftButton); }
    bool applyEnabled() { return dlg->button("CONTROL2_APPLY")->isEnabled(); }
    // A profile file in the user's folder whose key A of every profile is disabled.
    std::string profileFile(const std::string &name) {
        // Encoding the session's model and decoding it again yields a separate ProfileImage, so
        // disabling 0x1E in profiles 0 to 2 leaves the session's own model untouched.
        model::ProfileImage image;
        EXPECT_TRUE(storage::decodeProfileFile(
            storage::encodeProfileFile(*host.profiles.image().model()), image));
        for (int p = 0; p < 3; ++p)
            image.assignments->record(p, 0x1E).assign(model::AssignmentType::Disabled, 0);
        const std::string path = env.dir() / name;
        EXPECT_TRUE(storage::WriteProfileFile(path, image));
        return path;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int n = 0; n < list().rowCount(); ++n)
            out.push_back(list().cellText(n, 1).toStdString());
        return out;
    }
    // Keeps the working profile path up to and including its last '/', e.g. "/home/u/cfg/Working"
    // gives "/home/u/cfg/". With no '/', npos + 1 wraps to 0 and the result is empty.
    std::string folder() {
        const std::string w = storage::WorkingProfilePath();
        return w.substr(0, w.find_last_of('/') + 1);
    }

    test::UserEnvironment env;
    test::InProcessKeyboard keyboard;
    FakeManagerHost host;
    // Messages the dialog shows land in `texts()`, which the tests read instead of a message box.
    test::RecordingPrompter prompts;
    std::unique_ptr<ProfileManagerDialog> dlg;
};

// Five recorded entries yield two rows: the duplicate of `a` is listed once, and the working
// profile file and the file that does not exist are left out. The row of the active file `b` is
// checked, and Apply stays off because nothing has changed yet.
TEST_F(ProfileManagerDialogTest,
       lists_the_recorded_files_each_once_with_the_active_one_checked_under_language_headings) {
    const std::string a = profileFile("Gaming.fwc"), b = profileFile("Work.fwc");
    const std::vector<std::pair<int, std::string>> recorded = {
        {1, a},
        {2, a},
        {3, storage::WorkingProfilePath() + ".fwc"},
        {4, env.dir() / "gone.fwc"},
        {5, b}};
    for (const auto &[n, path] : recorded)
        storage::WriteAppSetting(storage::ProfileListValueName(n), path);
    // Entry 0 holds the count of recorded entries, here 5.
    storage::WriteAppSetting(storage::ProfileListValueName(0), "5");
    session::RecordActiveProfileFile(b);
    open();
    EXPECT_EQ(dlg->openCount(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Gaming", "Work"}));
    EXPECT_EQ(list().cellText(0, 2).toStdString(), env.dir().path() + "/");
    EXPECT_EQ(list().checkedRow(), 1);
    EXPECT_FALSE(applyEnabled());
    EXPECT_EQ(list().horizontalHeaderItem(0)->text(), QStringLiteral("Active"));
    EXPECT_EQ(list().horizontalHeaderItem(1)->text(), QStringLiteral("Name"));
    EXPECT_EQ(list().horizontalHeaderItem(2)->text(), QStringLiteral("Folder"));
    // The column width, the list's place and the dialog's size are checked against the default
    // skin's values.
    EXPECT_EQ(list().columnWidth(2), 230);
    EXPECT_EQ(dlg->size(), dlg->backgroundImage().size());
    EXPECT_EQ(list().geometry(), QRect(20, 58, 480, 192));
    click("CONTROL_CANCEL");

    // The language is process-wide, so it is set back to English for the tests that follow.
    base::SetLanguageId(base::kLanguagePortugueseBR);
    open();
    EXPECT_EQ(list().horizontalHeaderItem(0)->text(), QStringLiteral("Ativo"));
    EXPECT_EQ(list().horizontalHeaderItem(1)->text(), QStringLiteral("Nome"));
    EXPECT_EQ(list().horizontalHeaderItem(2)->text(), QStringLiteral("Pasta"));
    base::SetLanguageId(base::kLanguageEnglishUS);
}

// Two loads list a.fwc and b.fwc. Checking row 1 after row 0 leaves row 1 the only one checked,
// and a user's check counts as a change that enables Apply.
TEST_F(ProfileManagerDialogTest, checking_a_row_enables_apply_and_unchecks_the_others) {
    dlg->setFileChooser([&](bool, const std::string &) { return profileFile("a.fwc"); });
    open();
    click("FUNC_LOAD");
    dlg->setFileChooser([&](bool, const std::string &) { return profileFile("b.fwc"); });
    click("FUNC_LOAD");
    checkByUser(0);
    checkByUser(1);
    EXPECT_EQ(list().checkedRow(), 1);
    EXPECT_EQ(list().item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(applyEnabled());
    EXPECT_TRUE(dlg->changed());
}

// The three rows are applied first, so Apply starts disabled. Delete with no selection removes
// nothing and leaves Apply off. Deleting the last row selects row 1 above it and enables Apply,
// while the file itself stays on disk.
TEST_F(ProfileManagerDialogTest,
       deleting_the_last_row_selects_the_one_above_and_without_a_selection_does_nothing) {
    std::string next;
    dlg->setFileChooser([&](bool, const std::string &) { return next; });
    open();
    for (const char *name : {"a.fwc", "b.fwc", "c.fwc"}) {
        next = profileFile(name);
        click("FUNC_LOAD");
    }
    click("CONTROL2_APPLY");
    list().selectOnly(-1);
    click("FUNC_DELETE");
    EXPECT_EQ(list().rowCount(), 3);
    EXPECT_FALSE(applyEnabled());
    list().selectOnly(2);
    click("FUNC_DELETE");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list().selectedRow(), 1);
    EXPECT_TRUE(applyEnabled());
    EXPECT_TRUE(std::filesystem::exists(env.dir() / "c.fwc")) << "the file stays";
}

// OK with a checked file closes the dialog, makes it the active file, rebuilds the menu once and
// writes the key matrix to the keyboard. Afterwards the model holds the file's disabled records
// and the apply host reports no pending modification.
TEST_F(ProfileManagerDialogTest,
       a_checked_file_is_loaded_into_the_model_and_the_keyboard_and_stays_active_after_reopen) {
    const std::string gaming = profileFile("Gaming.fwc");
    dlg->setFileChooser([&](bool, const std::string &) { return gaming; });
    open();
    click("FUNC_LOAD");
    click("FUNC_LOAD");  // the same file again is not listed twice
    ASSERT_EQ(names(), std::vector<std::string>{"Gaming"});
    checkByUser(0);
    const size_t before = keyboard.requests().size();
    click("CONTROL_OK");
    EXPECT_EQ(dlg->openCount(), 0);
    // The streamed text is evaluated only when the expectation fails, that is when `texts()` has
    // an element for `front()` to return.
    EXPECT_TRUE(prompts.texts().empty()) << prompts.texts().front();
    EXPECT_TRUE(contains(commandsIn(keyboard.requests(), before), device::CmdWriteKeyMatrix));
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(host.profiles.image().model()->assignments->record(p, 0x1E).kind(),
                  model::AssignmentType::Disabled);
    EXPECT_FALSE(host.apply.modified());
    EXPECT_EQ(session::ActiveProfileFile(), gaming);
    EXPECT_EQ(host.menus, 1);

    // Reopened, and in a new dialog as after a restart: listed once, checked.
    open();
    EXPECT_EQ(names(), std::vector<std::string>{"Gaming"});
    EXPECT_EQ(list().checkedRow(), 0);
    click("CONTROL_CANCEL");
    // A fresh dialog, as after a restart, keeps nothing from the old one, so the single checked
    // row must come from what OK recorded.
    dlg = std::make_unique<ProfileManagerDialog>(host,
                                                 std::string(T44_BINARY_DIR) + "/Skins/Profile.ini",
                                                 std::string(T44_BINARY_DIR) + "/Skins/");
    open();
    EXPECT_EQ(names(), std::vector<std::string>{"Gaming"});
    EXPECT_EQ(list().checkedRow(), 0);
}

// Add asks to save, starting from "New profile" in the working profile's folder, and writes a
// valid empty profile there. Load asks to open with the "*.fwc" pattern and lists whatever file is
// chosen, without reading it. An empty answer counts as a cancel and adds no row.
TEST_F(ProfileManagerDialogTest, add_creates_an_empty_profile_file_and_load_only_lists_the_file) {
    std::vector<std::pair<bool, std::string>> asked;
    std::string answer;
    dlg->setFileChooser([&](bool save, const std::string &initial) {
        asked.emplace_back(save, initial);
        return answer;
    });
    open();
    answer = env.dir() / "mine.fwc";
    click("FUNC_ADD");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].first);
    EXPECT_EQ(asked[0].second, folder() + "New profile");
    EXPECT_EQ(storage::ValidateProfileFile(answer), storage::ProfileCheck::Valid);
    EXPECT_EQ(names(), std::vector<std::string>{"mine"});
    EXPECT_TRUE(applyEnabled());

    answer = env.dir() / "not-a-profile.txt";
    test::writeFile(answer, std::vector<uint8_t>{'h', 'i'});
    click("FUNC_LOAD");
    EXPECT_FALSE(asked[1].first);
    EXPECT_EQ(asked[1].second, folder() + "*.fwc");
    EXPECT_EQ(names(), (std::vector<std::string>{"mine", "not-a-profile"}));

    answer.clear();  // cancelled
    click("FUNC_LOAD");
    EXPECT_EQ(list().rowCount(), 2);

    // Checked and applied, the file that is no profile is refused in one message and
    // changes nothing.
    checkByUser(1);
    // Snapshot of the encoded model, so the refused Apply can be shown to have changed nothing.
    const auto model = storage::encodeProfileFile(*host.profiles.image().model());
    click("CONTROL2_APPLY");
    ASSERT_EQ(prompts.texts().size(), 1u);
    EXPECT_NE(prompts.texts()[0].find("not-a-profile.txt: it is 2 bytes"), std::string::npos);
    EXPECT_EQ(storage::encodeProfileFile(*host.profiles.image().model()), model);
    EXPECT_EQ(session::ActiveProfileFile(), "");
    // The list itself is still recorded on the refused Apply: two entries.
    EXPECT_EQ(storage::ReadAppSetting("PROFILE00", ""), "2");
}

// F1 reaches the host's showHelp once, and the dialog stays open.
TEST_F(ProfileManagerDialogTest, f1_asks_for_the_help_page) {
    open();
    QTest::keyClick(dlg.get(), Qt::Key_F1);
    EXPECT_EQ(host.helps, 1);
    EXPECT_TRUE(dlg->isVisible());
}

}  // namespace
