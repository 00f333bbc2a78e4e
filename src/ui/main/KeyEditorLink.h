#pragma once
// The main window's side of the composite key editor: the editor itself (made at its
// first use and kept for the run, as the window keeps it) and what the editor asks of the
// window — the profile shown, the key buttons (which key, where, highlighted while edited,
// marked when assigned), the Apply state and the help page.

#include <memory>

#include "ui/editors/KeyEditorDialog.h"

namespace t44::ui {

class MainWindow;
class PngButton;

class KeyEditorLink : public KeyEditorHost {
public:
    explicit KeyEditorLink(MainWindow &window);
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

private:
    PngButton *buttonOf(int controlId) const;
    PngButton *buttonOfRecord(uint16_t keyIndex) const;

    MainWindow &window_;
    std::unique_ptr<KeyEditorDialog> editor_;
};

}  // namespace t44::ui
