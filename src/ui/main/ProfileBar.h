#pragma once
// The profile bar of the main window: the three profile buttons, the profile-name button
// (it opens the profile manager), the report-rate buttons, restore default and the two
// commands of the button menu (import and export). The window's buttons exist already;
// this part gives them their actions and states. Import and restore default touch the
// keyboard for a while: they run through window.keyboardJobs() (restore default ends
// with window.applyChanges()), and nothing here runs while window.keyboardBusy().

namespace t44::ui {

class CTesselDlg;

class ProfileBar {
public:
    explicit ProfileBar(CTesselDlg &window) : window_(window) {}

    // Initialisation, after the buttons were placed: connects their clicks and builds the
    // profile menu that titles the profile-name button.
    void create();
    // After the keyboard's profiles were read: the active profile's button checked and
    // lightProfile set to it.
    void refreshProfileButtons();
    // Commands of the button menu: MainId::MenuImport and MainId::MenuExport.
    void onMenuCommand(int id);
    // The profile-name button (MainId::Profiles): the profile manager.
    void openProfileManager();

private:
    CTesselDlg &window_;
};

}  // namespace t44::ui
