/*
 * Connects the key editor to the main window. editor() makes the dialog on first use and keeps it.
 * open() shows it for a button, and the KeyEditorHost overrides pass the editor's requests on to
 * the window, its keyboard view and its session.
 */
#include "ui/main/KeyEditorLink.h"

#include "base/ProgramPaths.h"
#include "model/ConfigImage.h"
#include "model/KeyboardPicture.h"
#include "model/LightModel.h"
#include "model/MacroListEdit.h"
#include "session/Session.h"
#include "ui/controls/PngButton.h"
#include "ui/main/Help.h"
#include "ui/main/KeyboardView.h"

namespace t44::ui {

KeyEditorLink::KeyEditorLink(KeyEditorLinkHost &window) : window_(window) {}

KeyEditorLink::~KeyEditorLink() = default;

KeyEditorDialog &KeyEditorLink::editor() {
    // The dialog is made only once, so the window's language following is registered only at
    // creation.
    if (!editor_) {
        editor_ = std::make_unique<KeyEditorDialog>(*this, window_.session().image(),
                                                    base::programPaths().data("Skins/"),
                                                    &window_.widget());
        window_.followLanguage(*editor_);
    }
    return *editor_;
}

void KeyEditorLink::open(int controlId) {
    // Opening is refused while a keyboard job runs, while the window is exiting, and below while
    // the editor is already open.
    if (window_.keyboardBusy() || window_.exiting()) return;
    KeyEditorDialog &dlg = editor();
    if (dlg.openCount() > 0) return;
    // The editor is registered with the window before it is shown, so it counts as one of the
    // window's editors while open.
    window_.registerEditor(&dlg);
    dlg.OpenKeyEditor(controlId);
}

int KeyEditorLink::shownProfile() const { return window_.session().light().profile(); }

model::KeyCode KeyEditorLink::keyOfButton(int controlId) const {
    for (const model::KeyButton &k : model::KeyButtonTable)
        if (k.controlId == controlId) return k.keyCode;
    // Returns 0 when no key button has this control id.
    return 0;
}

QRect KeyEditorLink::buttonScreenRect(int controlId) const {
    const PngButton *b = window_.keyboardView().buttonFor(controlId);
    if (b && b->isVisible()) return QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    const QWidget &w = window_.widget();
    // A hidden or missing button gives a 1x1 rect at the window's centre.
    return QRect(w.mapToGlobal(w.rect().center()), QSize(1, 1));
}

void KeyEditorLink::setButtonHighlighted(int controlId, bool on) {
    window_.keyboardView().setEditorHighlight(controlId, on);
}

void KeyEditorLink::setRecordAssigned(uint16_t keyIndex, bool assigned) {
    // Records without a button are skipped.
    if (PngButton *b = window_.keyboardView().buttonForRecord(keyIndex))
        b->SetAssignedMark(assigned, b->isEnabled());
}

void KeyEditorLink::refreshTooltips() { window_.refreshKeys(); }

void KeyEditorLink::setModified(bool modified) { window_.setModified(modified); }

void KeyEditorLink::showHelp() { OpenHelpPage(); }

model::KeyAssignment KeyEditorLink::storeKeyEdit(int profile, const model::KeyEditState &state) {
    return window_.session().setKey(profile, state);
}

model::MacroCommitResult KeyEditorLink::commitMacros(model::MacroListEdit &edit) {
    return window_.session().commitMacros(edit);
}

}  // namespace t44::ui
