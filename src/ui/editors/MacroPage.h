#pragma once
// The macro page of the composite editor: the macro list (editable drop-down), add and
// delete, the loop-count field, the action list with its buttons and in-place editing,
// the recorder and its delay option, and the macro memory meter. Its widgets are children
// of the editor, named by their skin keys; the editor places and shows them. The rules
// live in model::MacroListEdit and model::MacroRecorder; this class keeps the widgets in
// step with them.

#include <QObject>
#include <functional>

#include "model/ConfigImage.h"
#include "model/KeyCapture.h"
#include "model/MacroListEdit.h"
#include "model/MacroRecorder.h"
#include "ui/controls/SkinImages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace t44::ui {

class PngButton;
class ReportList;
class MacroMemoryMeter;

// The note under the macro list: what OK does to the edited key (macro-only editor), that
// typing renames the shown macro while the typed name differs from its name, and that
// recorded delays are rounded to 10 ms. Not a skin key: placed below the macro list.
inline constexpr const char *kMacroNoteName = "MACRO_PAGE_NOTE";

// The arrows of the action column: press, release.
inline constexpr const char *kActionDownText = "↓";
inline constexpr const char *kActionUpText = "  ↑";

class MacroPage : public QObject {
    Q_OBJECT
public:
    // `parent` is the editor; `modified` is called after every edit of the page;
    // `recordingChanged` when a recording starts or stops.
    MacroPage(QWidget &parent, model::ConfigImage &image, std::function<void()> modified,
              std::function<void()> recordingChanged);

    // Once per run: the fonts of the list and the macro list.
    void setFonts(const QString &family);
    // The action list's columns and every text of the page in the current language.
    void buildColumns();
    void setTexts();
    // The pictures of the record button (normal and recording).
    void setRecordPictures(const ButtonPictures &normal);

    // LoadMacroList at the editor's initialisation: the page's copies of the working
    // macros, none shown, the loop count 1.
    void load();
    // Shows the macro with this id (low 16 bits), else the first; none when empty.
    void showMacroWithId(uint32_t id);
    void showFirst();
    // The editor closes: the list and the rows are emptied.
    void clear();

    // Recording. `now` is the time stamp of the event that started it.
    void startRecording(uint32_t now);
    void stopRecording();
    bool recording() const { return recorder_.recording(); }
    // A key event while recording.
    model::KeyDisposition feedRecording(const model::KeyEvent &event);
    int delayMode() const;
    void setDelayMode(int mode);

    // Ends an in-place edit of the action list (Apply ends it before committing).
    void endEdit();
    // The page's list with the shown loop count kept, ready to become the working
    // MacroList (CommitMacroList, the session's macro edit).
    model::MacroListEdit &readyToCommit();

    // The macro memory meter follows the capacity the keyboard reported.
    void refreshMeter();
    // The first lines of the note: what OK does to the edited key; empty for none.
    void setTargetNote(const QString &note);
    QLabel &note() const { return *note_; }

    model::MacroListEdit &edit() { return edit_; }
    int loopCount() const;
    ReportList &actionList() const { return *list_; }
    QComboBox &macroList() const { return *macros_; }
    MacroMemoryMeter &meter() const { return *meter_; }

private:
    void onAdd();
    void onDelete();
    void onMacroChosen(int index);
    void onNameTyped(const QString &text);
    void onLoopCountTyped(const QString &text);
    void onRecord();
    void onDeleteRow();
    void onClearRows();
    void onMove(int how);
    void fillMacroList();
    void fillRows();
    void setRowCells(int row);
    void showShownMacro();
    void afterEdit();
    void updateButtons();
    void updateNote();

    QWidget &parent_;
    model::ConfigImage &image_;
    std::function<void()> modified_;
    std::function<void()> recordingChanged_;
    model::MacroListEdit edit_;
    model::MacroRecorder recorder_;

    PngButton *add_, *delete_, *record_, *deleteRow_, *clearRows_, *top_, *up_, *down_, *bottom_;
    QComboBox *macros_;
    QLineEdit *cycles_;
    ReportList *list_;
    QCheckBox *delayBox_;
    QLabel *delayLabel_, *cyclesLabel_, *nameLabel_, *note_;
    QString targetNote_;
    // The shown macro's name as it was shown: typing that differs from it renames it.
    std::u16string shownName_;
    MacroMemoryMeter *meter_;
    ButtonPictures recordPictures_, recordingPictures_;
    bool filling_ = false;
};

}  // namespace t44::ui
