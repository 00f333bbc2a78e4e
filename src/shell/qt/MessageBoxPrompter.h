#pragma once
// Messages to the user as message boxes, shown on the user-interface thread whichever
// thread asks; the asking thread waits for the answer. Every text is also written to the
// event log. All of the program's boxes share one look: dark like the skinned windows,
// titled with the program's caption.

#include <QObject>
#include <QString>

#include "base/Prompt.h"

class QDialog;
class QMessageBox;

namespace t44::shell::qt {

// The dark colours of the skins for a plain dialog (the about box) and its labels and
// buttons.
void StyleDialog(QDialog &dialog);
// The program's look for a message box: the dark colours of the skins and a title (the
// main window's caption when `title` is empty).
void StyleMessageBox(QMessageBox &box, const QString &title = QString());

class MessageBoxPrompter : public QObject, public base::Prompter {
    Q_OBJECT
public:
    void tell(const std::string &text) override;
    bool ask(const std::string &text) override;
};

}  // namespace t44::shell::qt
