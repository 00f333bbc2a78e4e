// The profile file dialogs list any folder without reading the files in it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>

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

}  // namespace
