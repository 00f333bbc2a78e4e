#pragma once
// The main window's side of the composite key editor: the editor itself (made at its
// first use and kept for the run, as the window keeps it) and what the editor asks of the
// window — the profile shown, the key buttons (which key, where, highlighted while edited,
// marked when assigned), the Apply state and the help page.

#include <memory>

#include "ui/editors/KeyEditorDialog.h"

class QDialog;
class QWidget;

namespace t44::session {
class Session;
}

namespace t44::ui {

class KeyboardView;

// What the link needs of the window it lives in.
class KeyEditorLinkHost {
public:
    virtual ~KeyEditorLinkHost() = default;
    // The window: the editor's parent, and where the editor opens when its key is hidden.
    virtual QWidget &widget() = 0;
    virtual bool exiting() const = 0;
    virtual bool keyboardBusy() const = 0;
    // The editor is one of the window's editors while shown, and takes the texts of a new
    // language with the window.
    virtual void registerEditor(QDialog *editor) = 0;
    virtual void followLanguage(KeyEditorDialog &editor) = 0;
    // The key buttons.
    virtual KeyboardView &keyboardView() = 0;
    // The window's key redraw and `modified` flag.
    virtual void refreshKeys() = 0;
    virtual void setModified(bool modified) = 0;
    // The session: the working model the editor edits and the keyboard's active profile.
    virtual session::Session &session() = 0;
};

class KeyEditorLink : public KeyEditorHost {
public:
    explicit KeyEditorLink(KeyEditorLinkHost &window);
    ~KeyEditorLink() override;

    // OpenKeyEditor for a key button or a G-key button (1143: the macro-only editor);
    // returns when the editor closed. Refused while a keyboard job runs.
    void open(int controlId);
    // The editor, made when first asked for.
    KeyEditorDialog &editor();
    bool made() const { return editor_ != nullptr; }

    // --- KeyEditorHost ---
    int shownProfile() const override;
    model::KeyCode keyOfButton(int controlId) const override;
    QRect buttonScreenRect(int controlId) const override;
    void setButtonHighlighted(int controlId, bool on) override;
    void setRecordAssigned(uint16_t keyIndex, bool assigned) override;
    void refreshTooltips() override;
    void setModified(bool modified) override;
    void showHelp() override;
    model::KeyAssignment storeKeyEdit(int profile, const model::KeyEditState &state) override;
    model::MacroCommitResult commitMacros(model::MacroListEdit &edit) override;

private:
    KeyEditorLinkHost &window_;  // the window, as far as the link needs it
    std::unique_ptr<KeyEditorDialog> editor_;
};

}  // namespace t44::ui
