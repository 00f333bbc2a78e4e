#pragma once
// The profile bar of the main window: the three profile buttons, the profile-name button
// (it opens the profile manager), the report-rate buttons, restore default and the two
// commands of the button menu (import and export). The window's buttons exist already;
// this part gives them their actions and states. Import and restore default touch the
// keyboard for a while: they run through the host's keyboardJobs() (restore default ends
// with its applyChanges()), and nothing here runs while it is keyboardBusy().
//
// The decisions (when a switch is refused or asks first, what a restore writes, the
// profile menu) are in ProfileActions; this class puts them on the window's controls.

#include <functional>
#include <memory>
#include <string>

#include "session/ProfileActions.h"
#include "ui/editors/ProfileManagerDialog.h"

class QDialog;
class QString;
class QWidget;

namespace t44::model {
class LightModel;
}

namespace t44::ui {

class KeyboardJobRunner;
class LightPanel;
class PngButton;

// What the profile bar needs of the window it lives in.
class ProfileBarHost {
public:
    virtual ~ProfileBarHost() = default;
    // The window: the context of the buttons' connections and the parent of the profile
    // manager and the file dialogs.
    virtual QWidget &widget() = 0;
    // The window's button with the skin key `key`, or nullptr.
    virtual PngButton *button(const QString &key) const = 0;
    virtual bool exiting() const = 0;
    // The window's keyboard jobs (Apply, import, restore default) and whether one runs.
    virtual KeyboardJobRunner &keyboardJobs() = 0;
    virtual bool keyboardBusy() const = 0;
    // Apply on a worker thread; `then` runs on this thread with the result. False when
    // refused.
    virtual bool applyChanges(std::function<void(bool)> then = {}) = 0;
    // The window's `modified` flag and key redraw, also as storage reports them.
    virtual bool modified() const = 0;
    virtual void setModified(bool modified) = 0;
    virtual void refreshKeys() = 0;
    virtual model::ApplyHost &applyHost() = 0;
    // The editors shown from the window (the profile manager registers as one).
    virtual int openEditorCount() const = 0;
    virtual void registerEditor(QDialog *editor) = 0;
    // The session: the working model, the use cases and the keyboard's active profile.
    virtual session::Session &session() = 0;
    // The lighting, which follows the profile shown.
    virtual model::LightModel &lightModel() = 0;
    virtual LightPanel &lightPanel() = 0;
};

class ProfileBar : private session::ProfileSwitchHost, private ProfileManagerHost {
public:
    // Chooses a file for import (open) or export (save, asking before it overwrites);
    // empty when cancelled. The platform's file dialogs unless replaced (tests).
    using FileChooser = std::function<std::string(bool save)>;

    explicit ProfileBar(ProfileBarHost &window);
    ~ProfileBar() override;

    // Initialisation, after the buttons were placed: connects their clicks and builds the
    // profile menu that titles the profile-name button.
    void create();
    // After the keyboard's profiles were read: the active profile's button checked and
    // the lighting shown for it, the profile menu rebuilt; otherwise nothing changes.
    void refreshProfileButtons();
    // Commands of the button menu: MainId::MenuImport and MainId::MenuExport.
    void onMenuCommand(int id);
    // The profile-name button (MainId::Profiles): the profile manager.
    void openProfileManager();

    // The common profile switch: 1 done (or going on after Apply), 0 refused.
    int SelectProfile(int k);
    void OnProfileButton(int k);
    void OnReportRate(int v);
    void RestoreDefault();
    // Rebuilds the profile menu and retitles the profile-name button.
    void BuildProfileMenu(bool create);
    // Shows report button v checked (the lighting panel, after reading the keyboard).
    void showReportRate(int v);

    const session::ProfileMenu &profileMenu() const { return menu_; }
    ProfileManagerDialog *profileManager() const { return manager_.get(); }
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

private:
    // ProfileSwitchHost
    session::Session &session() override;
    void tell(const std::string &text) override;
    bool ask(const std::string &text) override;
    session::SwitchState switchState() const override;
    void apply(std::function<void()> then) override;
    void setModified(bool modified) override;
    void managerSwitched(int profile) override;
    void switched(int profile) override;
    void stayed(int profile) override;
    // ProfileManagerHost
    model::ApplyHost &applyHost() override;
    void buildProfileMenu() override { BuildProfileMenu(false); }
    void showHelp() override;

    void showProfileChecked(int k);
    void importProfile();
    void exportProfile();
    std::string chooseFile(bool save);

    ProfileBarHost &window_;  // the window, as far as the bar needs it
    session::ProfileSwitcher switcher_;
    session::ProfileMenu menu_;
    std::unique_ptr<ProfileManagerDialog> manager_;
    FileChooser chooser_;
};

}  // namespace t44::ui
