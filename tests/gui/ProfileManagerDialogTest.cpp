// The profile manager on the default skin against the virtual keyboard: the rows it
// opens with, single checking, add, load and delete, and what Apply records, sends and
// reads back.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidgetItem>
#include <QTest>
#include <filesystem>

#include "SkinTestSupport.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "storage/ProfileStore.h"
#include "storage/Settings.h"
#include "support/FrameText.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/PngButton.h"
#include "ui/controls/ReportList.h"
#include "ui/editors/ProfileManagerDialog.h"

using namespace t44;
using namespace t44::ui;

namespace {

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
    ProfileManagerDialogTest() : keyboard(sim::KeyboardOptions{.profile = 1}) {
        test::qtApp();
        EXPECT_TRUE(keyboard.connect());
        dlg = std::make_unique<ProfileManagerDialog>(
            host, std::string(T44_BINARY_DIR) + "/Skins/Profile.ini",
            std::string(T44_BINARY_DIR) + "/Skins/");
    }
    ~ProfileManagerDialogTest() override {
        dlg->CloseIfOpen();
        dlg.reset();
        test::disconnectCommandLink();
    }
    void open() {
        dlg->OpenManagerAsync();
        ASSERT_TRUE(test::qtWaitFor([&] { return dlg->isVisible(); }));
    }
    ReportList &list() { return *dlg->list(); }
    // As a click on a row's box does.
    void checkByUser(int row) { list().item(row, 0)->setCheckState(Qt::Checked); }
    void click(const char *key) { QTest::mouseClick(dlg->button(key), Qt::LeftButton); }
    bool applyEnabled() { return dlg->button("CONTROL2_APPLY")->isEnabled(); }
    std::string folder() {
        const std::string w = storage::WorkingProfilePath();
        return w.substr(0, w.find_last_of('/') + 1);
    }

    test::UserEnvironment env;
    test::InProcessKeyboard keyboard;
    FakeManagerHost host;
    std::unique_ptr<ProfileManagerDialog> dlg;
};

TEST_F(ProfileManagerDialogTest,
       opens_with_three_rows_of_the_working_file_and_the_active_profile_checked) {
    open();
    EXPECT_EQ(dlg->openCount(), 1);
    ASSERT_EQ(list().rowCount(), 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(list().cellText(n, 0), QString());
        EXPECT_EQ(list().cellText(n, 1).toStdString(), "$Profile0");
        EXPECT_EQ(list().cellText(n, 2).toStdString(), folder());
    }
    EXPECT_EQ(list().checkedRow(), 1);
    EXPECT_FALSE(applyEnabled());
    EXPECT_FALSE(dlg->changed());
    EXPECT_EQ(list().horizontalHeaderItem(0)->text(), QStringLiteral("激活"));
    EXPECT_EQ(list().horizontalHeaderItem(1)->text(), QStringLiteral("名称"));
    EXPECT_EQ(list().horizontalHeaderItem(2)->text(), QStringLiteral("路径"));
    EXPECT_EQ(list().columnWidth(2), 230);
    EXPECT_EQ(dlg->size(), dlg->backgroundImage().size());
    EXPECT_EQ(list().geometry(), QRect(20, 58, 480, 192));
}

TEST_F(ProfileManagerDialogTest, checking_a_row_enables_apply_and_unchecks_the_others) {
    open();
    checkByUser(2);
    EXPECT_EQ(list().checkedRow(), 2);
    EXPECT_EQ(list().item(1, 0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(applyEnabled());
    EXPECT_TRUE(dlg->changed());
}

TEST_F(ProfileManagerDialogTest,
       deleting_the_last_row_selects_the_one_above_and_without_a_selection_does_nothing) {
    open();
    list().selectOnly(-1);
    click("FUNC_DELETE");
    EXPECT_EQ(list().rowCount(), 3);
    EXPECT_FALSE(applyEnabled());
    list().selectOnly(2);
    click("FUNC_DELETE");
    EXPECT_EQ(list().rowCount(), 2);
    EXPECT_EQ(list().selectedRow(), 1);
    EXPECT_TRUE(applyEnabled());
    list().selectOnly(0);
    click("FUNC_DELETE");
    EXPECT_EQ(list().rowCount(), 1);
    EXPECT_EQ(list().selectedRow(), 0);
}

TEST_F(ProfileManagerDialogTest,
       apply_without_a_checked_row_sends_no_profile_command_but_reloads_from_the_keyboard) {
    open();
    list().selectOnly(1);  // the checked row goes
    click("FUNC_DELETE");
    ASSERT_EQ(list().checkedRow(), -1);
    const size_t before = keyboard.requests().size();
    click("CONTROL2_APPLY");
    const std::vector<int> sent = commandsIn(keyboard.requests(), before);
    EXPECT_FALSE(contains(sent, device::CmdWriteDeviceInfo));
    EXPECT_TRUE(contains(sent, device::CmdReadKeyMatrix));
    EXPECT_TRUE(contains(sent, device::CmdReadMacroArea));
    EXPECT_EQ(host.profiles.activeProfile(), 1);
    EXPECT_FALSE(host.apply.modified());
    EXPECT_EQ(host.menus, 1);
    EXPECT_FALSE(applyEnabled());
    EXPECT_EQ(storage::ReadAppSetting("PROFILE00", ""), "2");
    // A row of the working file is recorded with ".fwc" appended.
    EXPECT_EQ(storage::ReadAppSetting("PROFILE01", ""), folder() + "$Profile0.fwc");
    EXPECT_EQ(storage::ReadAppSetting("PROFILE02", ""), folder() + "$Profile0.fwc");
}

TEST_F(ProfileManagerDialogTest, apply_with_a_checked_row_switches_the_keyboard_to_it) {
    open();
    checkByUser(2);
    const size_t before = keyboard.requests().size();
    click("CONTROL2_APPLY");
    const std::vector<std::string> after = keyboard.requests();
    std::vector<int> set;
    for (size_t i = before; i < after.size(); ++i) {
        const std::vector<uint8_t> f = test::frameBytes(after[i]);
        if (f[3] == device::CmdWriteDeviceInfo) set.push_back(f[8 + 10]);
    }
    EXPECT_EQ(set, std::vector<int>{2});
    host.profiles.forgetActiveProfile();  // ask the keyboard itself
    EXPECT_EQ(host.profiles.activeProfile(), 2);
    EXPECT_TRUE(contains(commandsIn(after, before), device::CmdReadKeyMatrix));
}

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
    ASSERT_EQ(list().rowCount(), 4);
    EXPECT_EQ(list().cellText(3, 1).toStdString(), "mine");
    EXPECT_EQ(list().cellText(3, 2).toStdString(), env.dir().path() + "/");
    EXPECT_TRUE(applyEnabled());

    answer = env.dir() / "not-a-profile.txt";
    click("FUNC_LOAD");
    EXPECT_FALSE(asked[1].first);
    EXPECT_EQ(asked[1].second, folder() + "*.fwc");
    EXPECT_FALSE(std::filesystem::exists(answer));
    EXPECT_EQ(list().cellText(4, 1).toStdString(), "not-a-profile");

    answer.clear();  // cancelled
    click("FUNC_LOAD");
    EXPECT_EQ(list().rowCount(), 5);
}

TEST_F(ProfileManagerDialogTest, rows_last_until_the_dialog_closes_and_ok_applies_before_closing) {
    open();
    list().selectOnly(0);
    click("FUNC_DELETE");
    click("CONTROL_CANCEL");
    EXPECT_EQ(dlg->openCount(), 0);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(storage::ReadAppSetting("PROFILE00", "none"), "none");

    open();
    EXPECT_EQ(list().rowCount(), 3);
    checkByUser(0);
    click("CONTROL_OK");
    EXPECT_EQ(dlg->openCount(), 0);
    EXPECT_FALSE(dlg->changed());
    EXPECT_EQ(host.profiles.activeProfile(), 0);
    EXPECT_EQ(storage::ReadAppSetting("PROFILE00", ""), "3");
}

TEST_F(ProfileManagerDialogTest, f1_asks_for_the_help_page) {
    open();
    QTest::keyClick(dlg.get(), Qt::Key_F1);
    EXPECT_EQ(host.helps, 1);
    EXPECT_TRUE(dlg->isVisible());
}

}  // namespace
