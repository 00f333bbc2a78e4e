#pragma once
// KeyEditorDialog: the composite key editor, the one dialog through which the user
// changes what a key does. Skinned from Skins/Composite.ini, it has four pages chosen by
// four picture buttons (a single key, a macro, a multimedia key, a keyboard function) and
// a clear button. It works only on the working model and writes the edited key's record
// on Apply or OK; the keyboard is written by the main window's Apply.
//
// While the single-key page is shown (or a macro is recorded) the dialog takes the key
// events itself: an application event filter sees them before any control does, turns
// their scan code into a KeyCode and takes, swallows or passes them on. On X11 the dialog
// also grabs the keyboard while it is active and capturing, so the Super keys do not
// reach the desktop; the grab is released on every way out (another page, the end of a
// recording, OK, Cancel, Apply's close, the dialog losing activation or closing). A
// Wayland compositor does not let a client grab the keyboard: there the dialog still
// takes every key the compositor delivers, but shortcuts the compositor keeps for itself
// (the Super key among them) act as usual.

#include <QPointer>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "model/ConfigImage.h"
#include "model/KeyCapture.h"
#include "model/KeyEdit.h"
#include "model/KeyboardPicture.h"
#include "shell/SkinKeys.h"
#include "ui/controls/BaseDialog.h"
#include "ui/controls/SkinImages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace t44::model {
class MacroListEdit;
struct MacroCommitResult;
}  // namespace t44::model

namespace t44::ui {

class PngButton;
class MacroPage;

// What the editor needs from the window that opens it (the main window).
class KeyEditorHost {
public:
    virtual ~KeyEditorHost() = default;
    // The profile whose records are edited (0-2).
    virtual int shownProfile() const = 0;
    // The KeyCode of a key button of the keyboard view, 0 when the id is no key button.
    virtual model::KeyCode keyOfButton(int buttonId) const = 0;
    // The key button's rectangle on the screen (where the editor opens beside it).
    virtual QRect buttonScreenRect(int buttonId) const = 0;
    // The key button shows its highlighted pictures while its editor is open.
    virtual void setButtonHighlighted(int buttonId, bool on) = 0;
    // The button of a record of the shown profile (0-255 keys, 256-273 G keys) shows
    // whether the record assigns something; its tooltip follows.
    virtual void setRecordAssigned(uint16_t keyIndex, bool assigned) = 0;
    virtual void refreshTooltips() = 0;
    // The working model changed (the main window's Apply button follows).
    virtual void setModified(bool modified) = 0;
    virtual void showHelp() = 0;
    // The session's use cases the editor's Apply stores through: the editor's choice for
    // its key of `profile` (the record as stored), and the macro page's list as the
    // working macro list. The window's Apply writes them.
    virtual model::KeyAssignment storeKeyEdit(int profile, const model::KeyEditState &state) = 0;
    virtual model::MacroCommitResult commitMacros(model::MacroListEdit &edit) = 0;
};

namespace CompositeId = shell::CompositeId;

// The last G-key button (G9, hidden) is the one the macro button opens the macro-only
// editor for.
inline constexpr int kMacroOnlyButton = model::GKeyControlIds[8];

// The skin key of the Apply button (beyond the keys the dialog's controls always had). A
// skin without it gets Apply left of Cancel, as far from it as Cancel is from OK.
inline constexpr const char *kApplySkinKey = "CONTROL_APPLY";
// The macro memory meter's place; a skin without it has no meter.
inline constexpr const char *kMeterSkinKey = "FUNC_MACRO_MEMORY";

class KeyEditorDialog : public BaseDialog {
    Q_OBJECT
public:
    // `skinFolder` is the folder of Composite.ini and the pictures ("…/Skins/").
    KeyEditorDialog(KeyEditorHost &host, model::ConfigImage &image, const std::string &skinFolder,
                    QWidget *parent = nullptr);
    ~KeyEditorDialog() override;

    // OpenKeyEditor: shows the editor modally for a key button and returns when it
    // closed. Nothing happens for an id that is no key button.
    void OpenKeyEditor(int buttonId);
    // The same without waiting: the editor is shown (window-modal) and the call returns.
    // False for an id that is no key button.
    bool OpenKeyEditorAsync(int buttonId);
    // Cancels the editor when it is open.
    void CloseIfOpen();
    int openCount() const { return openCount_; }

    // The buttons' actions, as a click runs them.
    void ApplyEdits();
    void ShowPage(uint16_t page);
    void ClearKey();

    // What tests and the main window look at.
    const model::KeyEditState &state() const { return state_; }
    bool macroOnly() const { return macroOnly_; }
    bool modified() const { return modified_; }
    bool capturing() const;
    bool keyboardGrabbed() const { return grabbed_; }
    MacroPage &macroPage() const { return *macroPage_; }

    // The scan code of a key event as the window system reports it (XKB keycode).
    static model::KeyEvent keyEventOf(const class QKeyEvent &event);

public slots:
    // "LANG": the texts of the current language (the main window sends it when the
    // language changes; the editor sends it to itself when it opens).
    void MsgLanguage(int index);
    void accept() override;  // OK
    void reject() override;  // Cancel, CloseIfOpen, the main window closing its editors

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool prepare(int buttonId);
    void initialise();
    void createControls();
    void placeControls();
    void setTexts();
    void showKeyNow();
    void showPageControls();
    void closeEditor();
    void setModifiedFlag(bool on);
    void takeKey(model::KeyCode key);
    void chooseKeyboard(bool keyboard);
    void updateGrab();
    void startOnScreenKeyboard();
    bool ownsReceiver(QObject *watched) const;
    PngButton *pngButton(const char *key) const;

    KeyEditorHost &host_;
    model::ConfigImage &image_;
    std::string skinFolder_;
    SkinPictureSet pictures_;
    MacroPage *macroPage_ = nullptr;
    model::SingleKeyCapture capture_;
    model::KeyEditState state_;

    int keyButtonId_ = 0;
    int shownProfile_ = 0;
    bool macroOnly_ = false;
    uint32_t openCode_ = 0;
    int openCount_ = 0;
    bool modified_ = false;
    bool picturesLoaded_ = false;
    bool fontsMade_ = false;
    bool initialising_ = false;
    bool macroPageVisited_ = false;
    bool grabbed_ = false;
    bool filterInstalled_ = false;

    QLineEdit *keyField_ = nullptr;
    QCheckBox *keyboardBox_ = nullptr, *mouseBox_ = nullptr;
    QComboBox *mouseList_ = nullptr, *mediaList_ = nullptr, *functionList_ = nullptr;
    QLabel *keyboardLabel_ = nullptr, *mouseLabel_ = nullptr, *singleLabel_ = nullptr,
           *mediaLabel_ = nullptr, *functionLabel_ = nullptr, *settingLabel_ = nullptr;
};

}  // namespace t44::ui
