/*
 * Shows the program's prompts as styled message boxes. tell and ask log the text, then run a modal
 * box on the user-interface thread through sendToUi. StyleMessageBox and StyleDialog give every
 * box the same look and title.
 */
#include "shell/qt/MessageBoxPrompter.h"

#include <QMessageBox>

#include "base/EventLog.h"
#include "base/Language.h"
#include "shell/qt/UiThread.h"

namespace t44::shell::qt {

void StyleDialog(QDialog &dialog) {
    // Each rule is scoped to QDialog, so the sheet touches only the dialog itself and its own
    // labels and buttons.
    dialog.setStyleSheet(QStringLiteral(
        "QDialog { background: #1B2028; }"
        "QDialog QLabel { color: #E6EAF0; }"
        "QDialog QPushButton { color: #E6EAF0; background: #2A313C; border: 1px solid "
        "#3A4250; border-radius: 4px; padding: 4px 16px; min-width: 64px; }"
        "QDialog QPushButton:default { border-color: #1F8F7E; }"
        "QDialog QPushButton:hover { background: #343D4A; }"));
}

void StyleMessageBox(QMessageBox &box, const QString &title) {
    box.setWindowTitle(title.isEmpty() ? QString::fromStdString(base::LangText("MAIN_CAPTION"))
                                       : title);
    StyleDialog(box);
}

void MessageBoxPrompter::tell(const std::string &text) {
    base::logEvent("prompt: " + text);
    // text is captured by reference, which relies on the asking thread waiting until the box has
    // closed.
    sendToUi(this, [&text] {
        // During shutdown no box is shown and tell returns at once.
        if (uiShuttingDown()) return;
        QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text),
                        QMessageBox::Ok);
        StyleMessageBox(box);
        box.exec();
    });
}

bool MessageBoxPrompter::ask(const std::string &text) {
    base::logEvent("question: " + text);
    bool yes = false;
    sendToUi(this, [&text, &yes] {
        if (uiShuttingDown()) return;
        QMessageBox box(QMessageBox::Question, QString(), QString::fromStdString(text),
                        QMessageBox::Yes | QMessageBox::No);
        // Enter picks No; during shutdown yes stays false, so ask reports No.
        box.setDefaultButton(QMessageBox::No);
        StyleMessageBox(box);
        yes = box.exec() == QMessageBox::Yes;
    });
    base::logEvent(yes ? "answer: Yes" : "answer: No");
    return yes;
}

}  // namespace t44::shell::qt
