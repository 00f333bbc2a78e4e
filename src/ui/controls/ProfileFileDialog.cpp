#include "ui/controls/ProfileFileDialog.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>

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
    QFileDialog dialog(parent, QString(), QString(), QStringLiteral("(*.fwc);;(*)"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("fwc"));
    NameOnlyIconProvider icons;
    dialog.setIconProvider(&icons);
    dialog.selectFile(initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace t44::ui
