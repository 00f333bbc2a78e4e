#pragma once
// ProfileManagerDialog: the profile manager, a small skinned dialog (Skins/Profile.ini)
// opened from the main window's profile-name button. It lists the user's profile files,
// each once, by name and folder, with the active one checked; Add makes a new empty
// profile file, Load lists an existing one, Delete takes a row off the list (the file
// stays). Apply records the list in the settings and loads the checked file, when it is
// not the active one already, into the window and the keyboard as an import does.
//
// The dialog object lives as long as the main window and is shown again for each use;
// every opening fills the list from the recorded settings, so the list survives a reopen
// and a restart. While open it counts one open instance (the main window closes it
// through Cancel when it must), and its "changed" state is the enabled state of Apply,
// which the profile switch consults as unapplied changes.

#include <functional>
#include <string>
#include <vector>

#include "model/Apply.h"
#include "session/Session.h"
#include "shell/SkinKeys.h"
#include "ui/controls/BaseDialog.h"
#include "ui/controls/SkinImages.h"

namespace t44::ui {

class PngButton;
class ReportList;

// What the profile manager needs from the main window.
class ProfileManagerHost {
public:
    virtual ~ProfileManagerHost() = default;
    // The session whose active profile the manager sets and whose model it reloads.
    virtual session::Session &session() = 0;
    // The window's `modified` flag and key redraw, for reading the keyboard back.
    virtual model::ApplyHost &applyHost() = 0;
    // The profile menu and the profile-name button's caption, after the reload.
    virtual void buildProfileMenu() {}
    // F1: the help page.
    virtual void showHelp();
};

class ProfileManagerDialog : public BaseDialog {
    Q_OBJECT
public:
    // Chooses a file: a Save dialog (asking before it overwrites) when `save`, else an
    // Open dialog; `initial` is the name it starts with. Empty when cancelled.
    using FileChooser = std::function<std::string(bool save, const std::string &initial)>;

    // Control ids of the dialog, for command().
    enum Id {
        Ok = shell::ProfileId::Ok,
        Cancel = shell::ProfileId::Cancel,
        List = shell::ProfileId::List,
        Load = shell::ProfileId::Load,
        Add = shell::ProfileId::Add,
        Delete = shell::ProfileId::Delete,
        Apply = shell::ProfileId::Apply
    };

    explicit ProfileManagerDialog(ProfileManagerHost &host, QWidget *parent = nullptr);
    ProfileManagerDialog(ProfileManagerHost &host, const std::string &skinFile,
                         const std::string &skinFolder, QWidget *parent = nullptr);

    // Shows the manager modally and returns how it closed; OpenManagerAsync shows it
    // without waiting (tests, and callers that keep their own loop running).
    int OpenManager();
    void OpenManagerAsync();
    // Cancel when open; the main window's way of closing its editors.
    void CloseIfOpen();

    // Unless `keepRows`, empties the list; then one row per recorded profile file not
    // listed yet, the active file's row checked, and "changed" cleared.
    void FillProfileList(bool keepRows);
    // After a profile switch without unapplied changes: clears "changed".
    void ProfileSwitched(int profile);

    // The command handlers (by control id) as a click runs them.
    void command(int id);
    void OnAdd();
    void OnLoad();
    void OnDelete();
    void OnApply();

    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    int openCount() const { return openCount_; }
    bool changed() const;
    ReportList *list() const { return list_; }
    PngButton *button(const char *skinKey) const;

public slots:
    void accept() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void initialise();
    void placeControls();
    void setChanged(bool changed);
    void setHeadings();
    // Lists `path` unless it is listed already; false then.
    bool addRow(const std::string &path);
    void appendRow(const std::string &path);
    void closeManager();
    std::string chooseFile(bool save, const std::string &initial);

    ProfileManagerHost &host_;
    ReportList *list_ = nullptr;
    std::vector<std::string> paths_;  // the file of each row, in row order
    SkinPictureSet pictures_;
    FileChooser chooser_;
    int openCount_ = 0;
};

}  // namespace t44::ui
