#include "ui/controls/ProfileFileDialog.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QTreeView>

namespace t44::ui {
namespace {

// Gives a file's icon and type from its name alone. Qt's own provider reads the start of
// each file listed, on the window's thread: in a folder such as /proc a read can wait for
// ever (/proc/kmsg), and the whole program would hang with the dialog.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override {
        return icon(info.isDir() ? QAbstractFileIconProvider::Folder
                                 : QAbstractFileIconProvider::File);
    }
    QString type(const QFileInfo &info) const override {
        if (info.isDir()) return QFileIconProvider::type(info);
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }
};

}  // namespace

std::string ChooseProfileFile(QWidget *parent, bool save, const QString &initial) {
    // An import also takes the JSON form, which the command line exports.
    QFileDialog dialog(
        parent, QString(), QString(),
        save ? QStringLiteral("(*.fwc);;(*)") : QStringLiteral("(*.fwc *.json);;(*)"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("fwc"));
    NameOnlyIconProvider icons;
    dialog.setIconProvider(&icons);
    dialog.selectFile(initial);
    // Wide enough for the four columns, and the date column (as Qt sized it or as the user
    // left it last time) at least as wide as a date the way the list writes it.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(780, 460)));
    if (auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        const QString date = QLocale::system().toString(
            QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
        const int needed = list->fontMetrics().horizontalAdvance(date) + 24;
        if (list->header()->sectionSize(3) < needed) list->header()->resizeSection(3, needed);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace t44::ui
