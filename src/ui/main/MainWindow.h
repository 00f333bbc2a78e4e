#pragma once
// MainWindow: the program's main window. A skinned dialog (Skins/Main.ini) that lives for
// the whole run, mostly hidden in the notification area, and is the window side of what
// the presence monitor, the event listener and a second instance ask of the program.
//
// The window itself holds the frame: the named buttons and their commands, the private
// messages, the three timers, the about box, the help page, showing and hiding, Apply run
// off the user-interface thread, and the orderly exit. The parts inside it live in files
// of their own and are reached through a few calls:
//   KeyboardView  the key buttons (created in initialise, redrawn after the model changed)
//   LightPanel    the lighting controls (created in initialise, refreshed after a reload)
//   ProfileBar    profile and report-rate buttons, the button menu's two commands, the
//                 profile manager
//   PreviewView   one step of the key-picture lighting preview per tick of timer 1052
//   FocusFollow   the profile rules: the focused application's profile made active
//   RulesDialog   the profile rules window (button menu and tray menu)
// The editors (composite editor, profile manager) register with registerEditor while
// they are shown; the window counts them and closes them through their cancel paths, and
// tells them a new language through languageChanged.

#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/Apply.h"
#include "model/LightModel.h"
#include "session/Session.h"
#include "shell/MainWindowMessages.h"
#include "shell/qt/ShellApp.h"
#include "ui/controls/BaseDialog.h"
#include "ui/controls/PngButton.h"
#include "ui/controls/SkinImages.h"
#include "ui/editors/HistoryDialog.h"
#include "ui/main/AboutDialog.h"
#include "ui/main/KeyboardJob.h"
#include "ui/main/MainCommands.h"

class QDialog;
class QLabel;

namespace t44::shell {
class TrayIcon;
}

namespace t44::ui {

class FocusFollow;
class FocusFollowHost;
class KeyboardView;
class KeyEditorLink;
class RulesDialog;
class KeyEditorLinkHost;
class LightPanel;
class ProfileBar;
class ProfileBarHost;
class PreviewView;

// Timers of the window.
inline constexpr int kProgressTimer = 1050;  // 50 ms: next frame of the progress picture
inline constexpr int kPreviewTimer =
    1052;  // 100 ms first, then 50 ms while shown with the lighting view on

class MainWindow : public BaseDialog, public shell::qt::ApplicationWindow, public model::ApplyHost {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Work the window's first frame will need, started on worker threads before the window
    // is made: the skin's pictures decoded, the font configuration read.
    static void startEarlyWork();
    // The window's initialisation: skin, pictures, controls, texts, tray icon, timers.
    // The window stays hidden. A skin picture that cannot be loaded ends the program
    // (exit code 0).
    void initialise() override;
    void setExitHandler(std::function<void()> handler) override {
        exitHandler_ = std::move(handler);
    }

    // A private message as a second instance or the window itself sends it: message
    // number, tag and parameter. A message with another tag than its own does nothing and
    // gives 0; a handled one gives 1.
    int privateMessage(uint32_t message, uint32_t tag, intptr_t param = 0);
    // A command by control or menu id, as a click on the control sends it.
    void command(int id);

    // --- MainWindowMessages (the presence monitor, the event listener, the instances) ---
    void versionCheck() override;
    void loadProfile() override;
    void closeEditors() override;
    void hideWindow() override;
    void setTrayIcon(int kind, int id) override;
    void postOpen() override;
    void waitForFirstFrame() override;
    void startLightReloadTimer() override;
    void showWindow() override;
    void orderlyExit() override;

    // --- ApplyHost: `modified`, mirrored by the Apply button; any thread ---
    bool modified() const override { return modified_; }
    void setModified(bool modified) override;
    void refreshKeys() override;

    // Apply (command 1006): the working model goes to the keyboard on a worker thread
    // while the progress picture turns; `then` runs on this thread with the result.
    // Refused (false) while another keyboard job runs or after the exit began.
    bool applyChanges(std::function<void(bool)> then = {});
    // The runner of keyboard jobs (Apply, import, restoring the defaults). While it is
    // busy, actions that touch the working model or the keyboard are refused.
    KeyboardJobRunner &keyboardJobs() { return jobs_; }
    bool keyboardBusy() const { return jobs_.busy(); }

    // Editors shown from this window register here while they are open; closeEditors
    // and the exit close them through their cancel path (reject).
    void registerEditor(QDialog *editor);
    int openEditorCount() const;

    // The composite key editor and what it asks of this window.
    KeyEditorLink &keyEditor() { return *keyEditor_; }

    void showAbout();
    // The profile rules window, with the line that says how focus is followed.
    void openRules();
    RulesDialog *rulesWindow() const;
    // Null until initialise().
    FocusFollow *focusFollow() const { return focus_.get(); }
    // Puts the keyboard back to snapshot `id` (the newest when none) on a worker thread,
    // after asking when unapplied edits would be dropped; then the keys and the lighting
    // show what the keyboard holds. Refused (false) while a keyboard job runs.
    bool undoChange(std::optional<uint32_t> id = std::nullopt);
    // The change history list; OK goes back to the chosen snapshot.
    void openHistory();
    HistoryDialog *historyDialog() const { return history_; }
    // One step of the key-picture lighting preview (timer 1052).
    void previewStep();

    // The parts and what they share.
    session::Session &session() { return session_; }
    model::LightModel &lightModel() { return session_.light(); }
    LightPanel &lightPanel() { return *lightPanel_; }
    ProfileBar &profileBar() { return *profileBar_; }
    // The keyboard picture; its editorRequested opens the composite editor.
    KeyboardView &keyboardView() { return *keyboard_; }
    // Places an image button of the main skin file (section BUTTONINFO, key `key`) and
    // gives it the looks of picture set `set` (an index into the main skin's sets: 0 the
    // skin's own, 1 the highlight of the key being edited, 2 the Flip0 button's). Each
    // button keeps only its own pieces of the state pictures, cut at its rectangle, so
    // its source offset is (1, 1) and its skin place is its geometry. Only during
    // initialisation: the window-sized pictures are released at its end.
    shell::SkinRect placeImageButton(PngButton &button, const std::string &key, int set = 0);
    // Gives a placed button the looks of another picture set.
    void setButtonPictures(PngButton &button, int set);
    // The state pictures still held after initialisation (the arrow frames).
    const SkinPictureSet &pictures() const { return pictures_; }
    // The window's control with the skin key `key`, or nullptr.
    template <class W = QWidget>
    W *control(const QString &key) const {
        return findChild<W *>(key);
    }
    PngButton *button(const QString &key) const { return control<PngButton>(key); }
    const std::string &linkAddress() const { return link_; }
    shell::TrayIcon *trayIcon() const { return tray_.get(); }
    AboutDialog *aboutBox() const { return about_; }
    int trayIconId() const { return trayIconId_; }
    int restoreIconId() const { return restoreIconId_; }
    bool initDone() const { return initDone_; }
    int progressFrame() const { return progressFrame_; }
    bool exiting() const { return exiting_; }

signals:
    // The orderly exit has closed the window side; the application releases the instance
    // lock and ends its loop.
    void exitRequested();
    void modifiedChanged(bool modified);
    // "LANG": the texts of language `index`; open editors connect to it to follow.
    void languageChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void reject() override;

private:
    void createButtons();
    // Cuts the buttons' pieces of the pictures decoded after initialisation, waiting for
    // them if they are not in yet; nothing once done.
    void startLaterDecoding();
    void cutLaterPieces();
    void createWebButtons();
    void applyLanguage(int index);
    void onProgressTimer();
    void onLightReloadTimer();
    // The lighting and the report rate as the keyboard holds them, into the panel.
    void reloadLighting();
    // Another program of ours wrote to the keyboard (its change file changed): without
    // unapplied edits the keys, macros and lighting are loaded again; with them the edits
    // stay and the keys changed underneath are marked.
    void onKeyboardChanged();
    // The keys and macros on arrival or after a change elsewhere: loaded from the
    // keyboard, or, with unapplied edits, kept (Apply stays lit and writes them) with
    // the keys the keyboard changed underneath marked.
    void loadOrKeepKeys();
    // Before the keyboard was first read: the active profile's button, and the keys as the
    // working file holds them (what the keyboard held when last read), so the window's
    // first frame shows them while the keyboard is read after it. The keys stay as they
    // are when there is no working file.
    void showWorkingFileKeys();
    // The frame waitForFirstFrame waits for is drawn, or will not come.
    void firstFrameDrawn();
    // Apply with what to do about keys and macros another program changed too.
    bool runApply(std::function<void(bool)> then, std::optional<session::KeepOnConflict> keep);
    // Both sides changed the same keys or macros: asks which to keep, then applies again.
    void askAboutConflicts(const std::vector<session::MergeConflict> &conflicts,
                           std::function<void(bool)> then);
    void onPreviewTimer();
    // Starts the preview tick when there is something to show: the window is shown and
    // the lighting view is on. Otherwise it rests, so an idle window does not wake.
    void armPreview();
    void lightViewSwitched(bool on);
    void showUserKeyColours();
    void setProgressVisible(bool on);
    void applyTrayIcon(int kind, int id);
    void onTrayCommand(int id);
    void popUpButtonMenu();
    void openAddress(const std::string &address);
    // Starts following the focused window and gives the tray menu its rules entry.
    void createFocusFollow();
    void setToolWindow(bool tool);

    // What the parts need of this window, made before them.
    std::unique_ptr<ProfileBarHost> profileBarHost_;
    std::unique_ptr<KeyEditorLinkHost> keyEditorHost_;
    // Told by the lighting panel when the lighting switch changes: on starts the preview
    // and shows the user-defined effect's key colours; off takes the preview's tints off and
    // shows the key functions again. Changed key colours (a user mode, the base colour,
    // the effect chosen) are shown on every key, painted or not. Declared before the parts,
    // so it outlives the panel and the model that point at it.
    struct PreviewSwitch : model::LightViewSink {
        explicit PreviewSwitch(MainWindow &w) : window(w) {}
        void lightViewChanged(bool on) override { window.lightViewSwitched(on); }
        void keyColoursChanged() override { window.showUserKeyColours(); }
        MainWindow &window;
    } previewSwitch_{*this};
    // Before the parts: they work on it.
    session::Session session_;
    std::unique_ptr<KeyboardView> keyboard_;
    std::unique_ptr<KeyEditorLink> keyEditor_;
    std::unique_ptr<LightPanel> lightPanel_;
    std::unique_ptr<ProfileBar> profileBar_;
    std::unique_ptr<PreviewView> preview_;
    std::unique_ptr<shell::TrayIcon> tray_;
    QPointer<AboutDialog> about_;
    QPointer<RulesDialog> rules_;
    std::unique_ptr<FocusFollowHost> focusHost_;
    std::unique_ptr<FocusFollow> focus_;
    QPointer<HistoryDialog> history_;
    std::vector<QPointer<QDialog>> editors_;

    KeyboardJobRunner jobs_;
    SkinPictureSet pictures_;
    SkinPictureSet later_;  // the pictures of the looks under the pointer, while decoded
    std::vector<std::string> laterMissing_;
    std::vector<std::string> laterFiles_;  // not yet being decoded
    std::future<void> laterLoading_;
    std::vector<QImage> progressFrames_;
    QLabel *progress_ = nullptr;
    std::string link_;
    std::function<void()> exitHandler_;

    QTimer progressTimer_;  // 1050
    QTimer lightReloadTimer_;  // 1051
    QTimer previewTimer_;  // 1052
    // The folder of the keyboard locks: its change files say another program wrote.
    QFileSystemWatcher changeWatcher_;
    QTimer changeTimer_;  // gathers the file events of one write into one reload
    uint64_t seenChange_ = 0;

    // Between a posted "OPEN" and the first frame of the window it shows.
    std::mutex frameMutex_;
    std::condition_variable frameDrawn_;
    bool framePending_ = false;

    std::atomic<bool> modified_{false};
    int trayIconId_ = shell::kIconDisconnected;
    int restoreIconId_ = shell::kIconDisconnected;
    int progressFrame_ = 0;
    bool initDone_ = false;
    bool keysRead_ = false;  // the keys were loaded from the keyboard at least once
    bool initialised_ = false;
    bool exiting_ = false;
};

}  // namespace t44::ui
