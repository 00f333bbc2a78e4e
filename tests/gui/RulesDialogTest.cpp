// The profile rules window: rules made on the command line are shown, edits in place and
// picks from the running windows are stored by OK and read again by a new window (a
// restart), Cancel stores nothing, and the window speaks both languages.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "SkinTestSupport.h"
#include "XSession.h"
#include "base/AtomicFile.h"
#include "base/Language.h"
#include "base/UserPaths.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/ReportList.h"
#include "ui/editors/RulesDialog.h"

using namespace t44;
using namespace t44::ui;

namespace {

test::RunResult rulesCommand(const test::UserEnvironment &env, std::vector<std::string> args) {
    std::vector<std::string> argv = {"/usr/bin/env", "XDG_CONFIG_HOME=" + env.configHome(),
                                     T44_CTL_EXE, "rules"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::runProgram(argv);
}

QStringList rowOf(const ReportList &list, int row) {
    return {list.cellText(row, 0), list.cellText(row, 1), list.cellText(row, 2)};
}

template <class W>
W *child(const QWidget &w, const char *name) {
    return w.findChild<W *>(QString::fromLatin1(name));
}

}  // namespace

TEST(RulesDialog, rules_from_the_command_line_are_shown_edited_and_kept_across_a_restart) {
    test::UserEnvironment env;
    test::qtApp();
    ASSERT_EQ(rulesCommand(env, {"add", "2", "class", "steam"}).exitCode, 0);
    ASSERT_EQ(rulesCommand(env, {"add", "3", "title", "Inbox"}).exitCode, 0);
    ASSERT_EQ(rulesCommand(env, {"default", "1"}).exitCode, 0);

    auto dialog = std::make_unique<RulesDialog>();
    const std::vector<focus::FocusedWindow> running = {{"blender", "Blender", "blender", "Scene"},
                                                       {"mystery", "", "", "No class"}};
    dialog->openRules("Focus is read through X11 (EWMH).", [&] { return running; });
    ASSERT_TRUE(dialog->isVisible());
    ReportList &list = dialog->list();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(rowOf(list, 0), (QStringList{"Window class / app id", "steam", "Profile 2"}));
    EXPECT_EQ(rowOf(list, 1), (QStringList{"Title contains", "Inbox", "Profile 3"}));
    EXPECT_FALSE(child<QCheckBox>(*dialog, "RULES_ON")->isChecked());
    EXPECT_EQ(child<QComboBox>(*dialog, "RULES_DEFAULT")->currentIndex(), 1);
    EXPECT_EQ(child<QLabel>(*dialog, "RULES_STATUS")->text(), "Focus is read through X11 (EWMH).");

    // The first rule's profile edited in place, the second removed, two picked windows
    // added (by class; by program file where there is no class), the rules switched on.
    list.selectOnly(0);
    ASSERT_TRUE(list.beginEdit(0, 2));
    auto *drop = qobject_cast<QComboBox *>(list.cellEditor());
    ASSERT_NE(drop, nullptr);
    drop->setCurrentIndex(0);
    list.endEdit(true);
    list.selectOnly(1);
    QTest::mouseClick(child<QPushButton>(*dialog, "RULES_REMOVE"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*dialog, "RULES_PICK"), Qt::LeftButton);
    auto *menu = child<QMenu>(*dialog, "RULES_WINDOWS");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8("Blender \u2014 Scene"));
    menu->actions()[0]->trigger();
    menu->close();
    dialog->addRuleFor(running[1]);
    child<QCheckBox>(*dialog, "RULES_ON")->setChecked(true);
    child<QComboBox>(*dialog, "RULES_DEFAULT")->setCurrentIndex(0);
    QTest::mouseClick(child<QPushButton>(*dialog, "ID_1"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());

    // The command line sees what the window stored.
    const test::RunResult listed = rulesCommand(env, {"list"});
    EXPECT_EQ(listed.out,
              "rules: on\nno rule matches: leave the profile as it is\n"
              "1. class steam -> profile 1\n2. class Blender -> profile 1\n"
              "3. exe mystery -> profile 1\n");

    // A new window (as after a restart) shows them; Cancel after a change stores nothing.
    dialog = std::make_unique<RulesDialog>();
    dialog->openRules("", {});
    ASSERT_EQ(dialog->list().rowCount(), 3);
    EXPECT_EQ(rowOf(dialog->list(), 2), (QStringList{"Program file", "mystery", "Profile 1"}));
    EXPECT_TRUE(child<QCheckBox>(*dialog, "RULES_ON")->isChecked());
    child<QCheckBox>(*dialog, "RULES_ON")->setChecked(false);
    QTest::mouseClick(child<QPushButton>(*dialog, "ID_2"), Qt::LeftButton);
    EXPECT_EQ(rulesCommand(env, {"list"}).out, listed.out);
}

TEST(RulesDialog, a_malformed_rules_section_is_named_line_by_line_in_both_languages) {
    QStringList pickTexts;
    for (const char *locale : {"en_US.UTF-8", "pt_BR.UTF-8"}) {
        test::UserEnvironment env(locale);
        test::qtApp();
        ASSERT_TRUE(base::ensureFolder(env.configHome() + "/Tessel_Nimbrel"));
        ASSERT_TRUE(base::writeFileAtomically(base::appSettingsFile(),
                                              "[PROFILE_RULES]\nOn=1\nRule1=4 class x\n"
                                              "Rule2=2 exe steam\n"));
        RulesDialog dialog;
        dialog.openRules("", {});
        EXPECT_EQ(dialog.list().rowCount(), 1) << locale;
        const QLabel *refused = child<QLabel>(dialog, "RULES_REFUSED");
        EXPECT_TRUE(refused->isVisible());
        EXPECT_EQ(refused->text(),
                  "line 3 'Rule1=4 class x' refused: the profile must be 1, 2 or 3, not '4'");
        EXPECT_EQ(dialog.windowTitle().toStdString(), base::LangText("RULES_CAPTION"));
        EXPECT_EQ(child<QPushButton>(dialog, "RULES_PICK")->text().toStdString(),
                  base::LangText("RULES_PICK"));
        pickTexts << child<QPushButton>(dialog, "RULES_PICK")->text();
        EXPECT_EQ(dialog.list().cellText(0, 0).toStdString(), base::LangText("RULES_EXE"));
        // A window the desktop tells nothing about makes no rule.
        dialog.addRuleFor({});
        EXPECT_EQ(dialog.list().rowCount(), 1);
    }
    // The two languages say different things.
    ASSERT_EQ(pickTexts.size(), 2);
    EXPECT_NE(pickTexts[0], pickTexts[1]);
}
