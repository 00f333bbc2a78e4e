#include "ui/main/KeyEditorLink.h"

#include "base/ProgramPaths.h"
#include "model/ConfigImage.h"
#include "model/KeyboardPicture.h"
#include "model/LightModel.h"
#include "shell/SkinKeys.h"
#include "ui/controls/PngButton.h"
#include "ui/main/Help.h"
#include "ui/main/KeyboardView.h"
#include "ui/main/MainWindow.h"

namespace t44::ui {

KeyEditorLink::KeyEditorLink(MainWindow &window) : window_(window) {}

KeyEditorLink::~KeyEditorLink() = default;

KeyEditorDialog &KeyEditorLink::editor() {
    if (!editor_) {
        editor_ = std::make_unique<KeyEditorDialog>(*this, window_.session().image(),
                                                    base::programPaths().data("Skins/"), &window_);
        QObject::connect(&window_, &MainWindow::languageChanged, editor_.get(),
                         &KeyEditorDialog::MsgLanguage);
    }
    return *editor_;
}

void KeyEditorLink::open(int controlId) {
    if (window_.keyboardBusy() || window_.exiting()) return;
    KeyEditorDialog &dlg = editor();
    if (dlg.openCount() > 0) return;
    window_.registerEditor(&dlg);
    dlg.OpenKeyEditor(controlId);
}

int KeyEditorLink::shownProfile() const { return window_.lightModel().profile(); }

model::KeyCode KeyEditorLink::keyOfButton(int controlId) const {
    for (const model::KeyButton &k : model::KeyButtonTable)
        if (k.controlId == controlId) return k.keyCode;
    return 0;
}

PngButton *KeyEditorLink::buttonOf(int controlId) const {
    for (size_t g = 0; g < model::GKeyControlIds.size(); ++g)
        if (model::GKeyControlIds[g] == controlId)
            return window_.button(QString::fromStdString(shell::GKeySkinKey(static_cast<int>(g))));
    const model::KeyCode key = keyOfButton(controlId);
    return key ? window_.button(QString::fromStdString(shell::KeyButtonSkinKey(key))) : nullptr;
}

PngButton *KeyEditorLink::buttonOfRecord(uint16_t keyIndex) const {
    if (keyIndex >= model::kFirstGKeyIndex &&
        keyIndex < model::kFirstGKeyIndex + model::GKeyControlIds.size())
        return buttonOf(model::GKeyControlIds[keyIndex - model::kFirstGKeyIndex]);
    if (keyIndex >= 256) return nullptr;
    return window_.button(
        QString::fromStdString(shell::KeyButtonSkinKey(model::KeyCodeOfIndex(keyIndex))));
}

QRect KeyEditorLink::buttonScreenRect(int controlId) const {
    const PngButton *b = buttonOf(controlId);
    if (b && b->isVisible()) return QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    return QRect(window_.mapToGlobal(window_.rect().center()), QSize(1, 1));
}

void KeyEditorLink::setButtonHighlighted(int controlId, bool on) {
    window_.keyboardView().setEditorHighlight(controlId, on);
}

void KeyEditorLink::setRecordAssigned(uint16_t keyIndex, bool assigned) {
    if (PngButton *b = buttonOfRecord(keyIndex)) b->SetAssignedMark(assigned, b->isEnabled());
}

void KeyEditorLink::refreshTooltips() { window_.refreshKeys(); }

void KeyEditorLink::setModified(bool modified) { window_.setModified(modified); }

void KeyEditorLink::showHelp() { OpenHelpPage(); }

}  // namespace t44::ui
