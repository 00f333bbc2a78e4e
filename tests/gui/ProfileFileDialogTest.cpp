// The profile file dialogs list any folder without reading the files in it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "SkinTestSupport.h"
#include "ui/controls/ProfileFileDialog.h"

namespace {

// /proc/kmsg reads as a file that never ends (for root, who may read it): a dialog that
// looked into the files it lists hung the whole program on the first look at /proc.
TEST(ProfileFileDialog, a_folder_whose_files_block_on_reading_keeps_the_window_answering) {
    t44::test::qtApp();
    int looks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (dialog && ++looks == 20) dialog->reject();  // two seconds of a listed /proc
    });
    poll.start(100);
    const std::string chosen = t44::ui::ChooseProfileFile(nullptr, false, "/proc/kmsg");
    EXPECT_EQ(looks, 20) << "the dialog never showed";
    EXPECT_EQ(chosen, "");
}

// The list's date column holds a whole date: Qt's own width cut it to "12/13/...:45 AM".
TEST(ProfileFileDialog, the_dates_of_the_files_listed_are_written_whole) {
    t44::test::qtApp();
    // Qt's dialog settings of a user who has never opened one (the widths Qt starts with),
    // kept apart from the real ones; put back for the cases that follow.
    QTemporaryDir settings;
    const QString userSettings =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QTemporaryDir folder;
    ASSERT_TRUE(QFile(folder.filePath(QStringLiteral("keyboard.fwc"))).open(QIODevice::WriteOnly));
    QString date;
    int dateWidth = 0, columnWidth = 0, looks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        const QModelIndex row = list->model()->index(0, 3, list->rootIndex());
        if (row.isValid()) {
            date = row.data().toString();
            // The text and the margins the style leaves on either side of a cell's text.
            const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
            dateWidth = list->fontMetrics().horizontalAdvance(date) + 2 * margin;
            columnWidth = list->header()->sectionSize(3);
        }
        if (row.isValid() || ++looks == 50) dialog->reject();
    });
    poll.start(100);
    t44::ui::ChooseProfileFile(nullptr, false, folder.filePath(QStringLiteral("*.fwc")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userSettings);
    ASSERT_FALSE(date.isEmpty()) << "the file was never listed";
    EXPECT_GE(columnWidth, dateWidth) << date.toStdString();
}

}  // namespace
