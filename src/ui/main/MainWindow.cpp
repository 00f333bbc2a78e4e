#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "base/EventLog.h"
#include "base/Language.h"
#include "base/ProgramPaths.h"
#include "base/Prompt.h"
#include "device/PresenceMonitor.h"
#include "model/Apply.h"
#include "model/ConfigImage.h"
#include "session/KeyboardLock.h"
#include "shell/SkinKeys.h"
#include "shell/SkinRect.h"
#include "shell/qt/TrayIcon.h"
#include "shell/qt/UiThread.h"
#include "storage/ProfileStore.h"
#include "ui/controls/SkinPlacement.h"
#include "ui/editors/FirmwareCheck.h"
#include "ui/editors/RulesDialog.h"
#include "ui/main/AboutDialog.h"
#include "ui/main/FocusFollow.h"
#include "ui/main/KeyEditorLink.h"
#include "ui/main/KeyboardView.h"
#include "ui/main/LightPanel.h"
#include "ui/main/Links.h"
#include "ui/main/PreviewView.h"
#include "ui/main/ProfileBar.h"

namespace t44::ui {
namespace {

// An image button's pieces of the state pictures, by picture file; a child of the button,
// so the pieces go with it. `piece` is where they are cut, `set` the picture set shown.
class ButtonPieces : public QObject {
public:
    explicit ButtonPieces(QObject *button) : QObject(button) {
        setObjectName(QStringLiteral("pieces"));
    }
    std::map<std::string, QImage> byFile;
    QRect piece;
    int set = 0;
};

// The pictures that only the looks under the pointer (over, pressed) draw, apart from the
// highlight of the key being edited, which is only set up on demand: the first frame does
// without them, so they are decoded while the keyboard is read.
std::vector<std::string> pointerOnlyPictures() {
    const shell::WindowSkin &main = shell::MainWindowSkin();
    const int highlight = main.pictureSetIndex("highlight");
    auto drawnWithoutPointer = [&](const std::string &f) {
        for (size_t s = 0; s < main.pictureSets.size(); ++s)
            for (size_t look : {size_t(0), size_t(3), size_t(4)})
                if (int(s) != highlight && main.pictureSets[s].files[look] == f) return true;
        return false;
    };
    std::vector<std::string> out;
    for (size_t look : {size_t(1), size_t(2)}) {
        const std::string &f = main.pictureSets[0].files[look];
        if (!drawnWithoutPointer(f) && std::find(out.begin(), out.end(), f) == out.end())
            out.push_back(f);
    }
    return out;
}

// The main window's state pictures: those the first frame draws, those only checked (the
// window needs them, nothing draws them) and those of the looks under the pointer.
struct StatePictures {
    std::vector<std::string> decode, check, later;
};

StatePictures statePictures() {
    StatePictures p{{"Arrow.jpg"}, {}, pointerOnlyPictures()};
    p.check = p.later;
    auto has = [](const std::vector<std::string> &v, const std::string &f) {
        return std::find(v.begin(), v.end(), f) != v.end();
    };
    for (const shell::SkinPictureSet &set : shell::MainWindowSkin().pictureSets)
        for (const std::string &f : set.files)
            if (!has(p.decode, f) && !has(p.later, f)) p.decode.push_back(f);
    for (const std::string &f : shell::MainWindowSkin().statePictures)
        if (!has(p.decode, f) && !has(p.check, f)) p.check.push_back(f);
    return p;
}

// A button's piece of a state picture. The skin's pictures have no transparency, so the
// pieces are kept in three bytes a pixel: the same colours in a quarter less memory.
QImage cutPiece(const QImage &whole, const QRect &piece) {
    QImage cut = whole.copy(piece);
    return cut.hasAlphaChannel() ? cut : cut.convertToFormat(QImage::Format_RGB888);
}

ButtonPieces *piecesOf(PngButton &button) {
    for (QObject *child : button.children())
        if (auto *p = dynamic_cast<ButtonPieces *>(child)) return p;
    return nullptr;
}

// The window as its parts see it: each part knows only its own host interface.

// A profile rule switches as the profile buttons do, and tells through the tray's tooltip
// why a switch waits.
class FocusFollowWindow final : public FocusFollowHost {
public:
    explicit FocusFollowWindow(MainWindow &w) : w_(w) {}
    session::SwitchState switchState() const override {
        session::SwitchState s;
        s.openEditors = w_.openEditorCount();
        s.modified = w_.modified();
        s.keyboardBusy = w_.keyboardBusy();
        const ProfileManagerDialog *manager = w_.profileBar().profileManager();
        s.managerChanged = manager && manager->changed();
        return s;
    }
    int activeProfile() const override { return w_.session().knownActiveProfile(); }
    void switchProfile(int k) override { w_.profileBar().OnProfileButton(k); }
    void showWaiting(const std::string &textKey) override {
        if (!w_.trayIcon()) return;
        std::string tip = base::LangText("KEYBOARD_TRAY_DESC");
        if (!textKey.empty()) tip += "\n" + base::LangText(textKey);
        w_.trayIcon()->SetTooltip(QString::fromStdString(tip));
    }

private:
    MainWindow &w_;
};

class ProfileBarWindow final : public ProfileBarHost {
public:
    explicit ProfileBarWindow(MainWindow &w) : w_(w) {}
    QWidget &widget() override { return w_; }
    PngButton *button(const QString &key) const override { return w_.button(key); }
    bool exiting() const override { return w_.exiting(); }
    KeyboardJobRunner &keyboardJobs() override { return w_.keyboardJobs(); }
    bool keyboardBusy() const override { return w_.keyboardBusy(); }
    bool applyChanges(std::function<void(bool)> then) override {
        return w_.applyChanges(std::move(then));
    }
    bool modified() const override { return w_.modified(); }
    void setModified(bool modified) override { w_.setModified(modified); }
    void refreshKeys() override { w_.refreshKeys(); }
    model::ApplyHost &applyHost() override { return w_; }
    session::Session &session() override { return w_.session(); }
    int openEditorCount() const override { return w_.openEditorCount(); }
    void registerEditor(QDialog *editor) override { w_.registerEditor(editor); }
    model::LightModel &lightModel() override { return w_.lightModel(); }
    LightPanel &lightPanel() override { return w_.lightPanel(); }

private:
    MainWindow &w_;
};

class KeyEditorWindow final : public KeyEditorLinkHost {
public:
    explicit KeyEditorWindow(MainWindow &w) : w_(w) {}
    QWidget &widget() override { return w_; }
    bool exiting() const override { return w_.exiting(); }
    bool keyboardBusy() const override { return w_.keyboardBusy(); }
    void registerEditor(QDialog *editor) override { w_.registerEditor(editor); }
    void followLanguage(KeyEditorDialog &editor) override {
        QObject::connect(&w_, &MainWindow::languageChanged, &editor, &KeyEditorDialog::MsgLanguage);
    }
    KeyboardView &keyboardView() override { return w_.keyboardView(); }
    void refreshKeys() override { w_.refreshKeys(); }
    void setModified(bool modified) override { w_.setModified(modified); }
    session::Session &session() override { return w_.session(); }

private:
    MainWindow &w_;
};

// The keyboard view's needs: the window's skin, its picture sets cut per button, the
// arrow picture and the lighting model.
KeyboardHost keyboardHostOf(MainWindow &window) {
    KeyboardHost h;
    h.dialog = &window;
    h.skin = &window.skin();
    h.light = &window.lightModel();
    h.session = &window.session();
    h.placeImageButton = [&window](PngButton &b, const std::string &key, int set) {
        return window.placeImageButton(b, key, set);
    };
    h.setButtonPictures = [&window](PngButton &b, int set) { window.setButtonPictures(b, set); };
    h.arrowPicture = [&window] { return window.pictures().picture("Arrow.jpg"); };
    return h;
}

// The preview's: the lighting model and the key buttons of the keyboard view.
PreviewHost previewHostOf(MainWindow &window) {
    return {[&window] { return window.lightModel().lightView(); },
            [&window]() -> const model::LightSettings & { return window.lightModel().settings(); },
            [&window](int controlId) { return window.keyboardView().buttonFor(controlId); }};
}

}  // namespace

using base::logEvent;
using shell::qt::postToUi;
using shell::qt::sendToUi;

MainWindow::MainWindow(QWidget *parent)
    : BaseDialog(base::programPaths().data(shell::MainWindowSkin().iniFile),
                 base::programPaths().data("Skins/"), parent),
      profileBarHost_(std::make_unique<ProfileBarWindow>(*this)),
      keyEditorHost_(std::make_unique<KeyEditorWindow>(*this)),
      keyboard_(std::make_unique<KeyboardView>(keyboardHostOf(*this))),
      keyEditor_(std::make_unique<KeyEditorLink>(*keyEditorHost_)),
      lightPanel_(std::make_unique<LightPanel>(*this, skin(), session_)),
      profileBar_(std::make_unique<ProfileBar>(*profileBarHost_)),
      preview_(std::make_unique<PreviewView>(previewHostOf(*this))) {
    setObjectName(QStringLiteral("MAIN"));
    // Hidden, without a task-bar entry, until it is shown.
    setToolWindow(true);
    progressTimer_.setInterval(50);
    connect(&progressTimer_, &QTimer::timeout, this, &MainWindow::onProgressTimer);
    lightReloadTimer_.setSingleShot(true);
    connect(&lightReloadTimer_, &QTimer::timeout, this, &MainWindow::onLightReloadTimer);
    previewTimer_.setSingleShot(true);
    connect(&previewTimer_, &QTimer::timeout, this, &MainWindow::onPreviewTimer);
    connect(&jobs_, &KeyboardJobRunner::started, this, [this] { setProgressVisible(true); });
    connect(&jobs_, &KeyboardJobRunner::finished, this, [this] { setProgressVisible(false); });
}

void MainWindow::createFocusFollow() {
    focusHost_ = std::make_unique<FocusFollowWindow>(*this);
    focus_ = std::make_unique<FocusFollow>(*focusHost_, focus::DesktopEnvironment::fromProcess());
    // A switch that waited is made once the window is free again: the edits applied or
    // discarded, the keyboard job over, the editor closed (registerEditor).
    connect(this, &MainWindow::modifiedChanged, this, [this](bool m) {
        if (!m) focus_->retry();
    });
    connect(
        &jobs_, &KeyboardJobRunner::finished, this, [this] { focus_->retry(); },
        Qt::QueuedConnection);
    // The tray menu's entry for the rules window, above its exit.
    if (QMenu *menu = tray_->menu()) {
        auto *rules = new QAction(QString::fromStdString(base::LangText("MENU_RULES")), menu);
        rules->setData(MainId::MenuRules);
        menu->insertAction(tray_->action(shell::TrayIcon::kCommandExit), rules);
        connect(rules, &QAction::triggered, this, [this] { onTrayCommand(MainId::MenuRules); });
    }
}

MainWindow::~MainWindow() {
    // A job reports back to this window; it ends first, and so do the decoders.
    jobs_.waitUntilIdle();
    if (laterLoading_.valid()) laterLoading_.wait();
    qApp->removeEventFilter(this);
    delete about_.data();
}

void MainWindow::startEarlyWork() {
    // The window's background, then the state pictures and the small pictures of the first
    // frame, largest first. (The window's shape is kept worked out in the picture cache.)
    const std::string folder = base::programPaths().data("Skins/");
    const shell::SkinFile skin(base::programPaths().data(shell::MainWindowSkin().iniFile));
    std::vector<std::string> files = {skin.value(shell::kScreenSection, "Main")};
    for (const std::string &f : statePictures().decode) files.push_back(f);
    for (const std::string &f : shell::ProgressPictures()) files.push_back(f);
    for (const std::string &f : shell::WebButtonPictures()) files.push_back(f);
    files.push_back(shell::kWebButtonShape);
    std::vector<QString> paths;
    for (const std::string &f : files)
        if (!f.empty()) paths.push_back(QString::fromStdString(folder + f));
    DecodeSkinPicturesEarly(paths);
    // The first text the window measures reads the font configuration, a few milliseconds
    // of parsing; fontconfig reads it here meanwhile. Its set-up is thread-safe (whichever
    // thread comes second finds it done); it is reached through the library Qt loaded, so
    // the build needs nothing of fontconfig's.
    static std::future<void> fonts = std::async(std::launch::async, [] {
        using Init = int (*)();
        if (auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit"))) init();
    });
}

// The initialisation in its order. Steps of the platform this program does not run on
// have no counterpart here (file-system redirection, library look-ups, named events,
// session notifications).
void MainWindow::initialise() {
    if (initialised_) return;
    initialised_ = true;
    // 10 (started first). The state pictures, decoded on worker threads while the skin is
    // set up; only the pictures some control draws are kept. Those of the looks under the
    // pointer are only checked here and decoded once the first frame is drawn.
    const auto [decode, check, later] = statePictures();
    std::vector<std::string> missing;
    auto loading = std::async(std::launch::async, [this, decode, check, &missing] {
        pictures_.LoadConcurrently(QString::fromStdString(skinFolder()), decode, check, &missing);
    });
    // 1. Shape and background from the main skin file.
    SetupSkin();
    // 3. The window icon.
    setWindowIcon(shell::TrayIcon::LoadIcon(shell::kIconDisconnected));
    // 4. The keyboard's active profile is not known yet.
    session_.forgetActiveProfile();
    // 6. The G-key bank starts at the first bank.
    keyboard_->resetGBank();
    // (7. The event listener and the presence monitor are started by the application once
    // this window can receive their messages.)
    // 9. An empty working model; nothing to apply.
    session_.resetWorkingModel();
    modified_ = false;
    // 10. The state pictures are in; a missing one ends the program.
    loading.get();
    if (!missing.empty()) shell::EndForMissingSkinPicture(skinFolder() + missing.front());
    // 11. The link, the key buttons, the named buttons.
    link_ =
        skin().value(shell::kScreenSection, "Link", kDefaultLinkAddress).substr(0, kLinkAddressMax);
    if (link_.empty()) link_ = kDefaultLinkAddress;
    // The window's named buttons, then the keyboard view's (with Fn, the lock indicators
    // and the Flip buttons, on which it restores the Flip state).
    createButtons();
    keyboard_->create();
    connect(keyboard_.get(), &KeyboardView::editorRequested, this,
            [this](int id) { keyEditor_->open(id); });
    // 12. The per-user profile folder, the lighting panel, the web-site buttons and the
    // progress picture.
    storage::EnsureProfileFolder();
    lightPanel_->create();
    lightPanel_->setPreview(&preview_->engine());
    lightPanel_->setNextView(&previewSwitch_);
    lightPanel_->setClearKeyView([this] { keyboard_->ClearKeyView(true); });
    createWebButtons();
    profileBar_->create();
    // Only the arrow frames are cut at run time; the buttons hold their own pieces.
    const QImage arrows = pictures_.picture("Arrow.jpg");
    pictures_.clear();
    pictures_.Adopt("Arrow.jpg", arrows);
    // The pictures of the looks under the pointer are decoded once the first frame is drawn.
    laterFiles_ = later;
    // 14. The title.
    setWindowTitle(QString::fromStdString(base::LangText("MAIN_CAPTION")));
    // 16. The notification icon.
    tray_ = std::make_unique<shell::TrayIcon>();
    tray_->Create(this, QString::fromStdString(base::LangText("KEYBOARD_TRAY_DESC")),
                  shell::kIconDisconnected);
    tray_->SetMenuHook([this](QMenu &menu) {
        shell::RelabelTrayMenu(menu);
        if (QAction *rules = tray_->action(MainId::MenuRules))
            rules->setText(QString::fromStdString(base::LangText("MENU_RULES")));
        logEvent("main: tray menu relabelled");
    });
    connect(tray_.get(), &shell::TrayIcon::command, this, &MainWindow::onTrayCommand);
    trayIconId_ = restoreIconId_ = shell::kIconDisconnected;
    createFocusFollow();
    // The keyboard filter: Enter and Esc never close the window.
    qApp->installEventFilter(this);
    // 17. "INIT", posted; 18. "LANG" with the current language.
    QMetaObject::invokeMethod(
        this, [this] { privateMessage(shell::kMsgInit, shell::kTagInit); }, Qt::QueuedConnection);
    privateMessage(shell::kMsgLanguage, shell::kTagLanguage, base::LanguageIndex());
    // Writes of other programs of ours: their change files in the lock folder. A write
    // of this window that waits for another program shows the progress picture meanwhile.
    session::setKeyboardLockNotice(
        [] { logEvent(std::string("main: ") + session::kWaitingForWriter); });
    seenChange_ = session::readChangeNote().count;
    changeTimer_.setSingleShot(true);
    changeTimer_.setInterval(100);
    connect(&changeTimer_, &QTimer::timeout, this, &MainWindow::onKeyboardChanged);
    changeWatcher_.addPath(QString::fromStdString(session::keyboardLockFolder()));
    connect(&changeWatcher_, &QFileSystemWatcher::directoryChanged, this,
            [this] { changeTimer_.start(); });
    // 20. The preview timer.
    previewTimer_.start(100);
    logEvent("main: initialised");
}

int MainWindow::privateMessage(uint32_t message, uint32_t tag, intptr_t param) {
    switch (message) {
    case shell::kMsgKill:
        if (tag != shell::kTagKill) break;
        orderlyExit();
        return 1;
    case shell::kMsgInit:
        if (tag != shell::kTagInit) break;
        initDone_ = true;
        hide();
        return 1;
    case shell::kMsgLanguage:
        if (tag != shell::kTagLanguage) break;
        applyLanguage(static_cast<int>(param));
        return 1;
    case shell::kMsgShow:
        if (tag == shell::kTagOpen) {
            showWindow();
            return 1;
        }
        if (tag == shell::kTagRev) {
            RunFirmwareCheck();
            return 1;
        }
        break;
    case shell::kMsgProfile:
        if (tag != shell::kTagProf) break;
        loadProfile();
        return 1;
    case shell::kMsgCloseEditors: closeEditors(); return 1;
    default: break;
    }
    logEvent("main: ignored message " + std::to_string(message) + " tag " + std::to_string(tag));
    return 0;
}

// --- picture buttons ---

shell::SkinRect MainWindow::placeImageButton(PngButton &button, const std::string &key, int set) {
    const shell::WindowSkin &main = shell::MainWindowSkin();
    const shell::SkinRect r = PlaceImageButton(button, skin(), shell::kButtonInfoSection, key,
                                               pictures_.buttonPictures(main.pictureSets[0]));
    ButtonPieces *mine = piecesOf(button);
    if (!mine) {
        mine = new ButtonPieces(&button);
        // The piece each look draws starts one pixel left of and above the button's place.
        mine->piece = QRect(button.sourceOffset() - QPoint(1, 1), button.size());
    }
    for (const shell::SkinPictureSet &s : main.pictureSets)
        for (const std::string &f : s.files)
            if (!mine->byFile.count(f)) {
                const QImage whole = pictures_.picture(f);
                if (!whole.isNull()) mine->byFile[f] = cutPiece(whole, mine->piece);
            }
    setButtonPictures(button, set);
    return r;
}

void MainWindow::setButtonPictures(PngButton &button, int set) {
    ButtonPieces *mine = piecesOf(button);
    const auto &sets = shell::MainWindowSkin().pictureSets;
    if (!mine || set < 0 || static_cast<size_t>(set) >= sets.size()) return;
    const auto &f = sets[static_cast<size_t>(set)].files;
    // Until the pictures of the looks under the pointer are in, those looks show the normal
    // piece; any other look waits for its picture.
    for (size_t i : {size_t(0), size_t(3), size_t(4)})
        if (!mine->byFile.count(f[i])) cutLaterPieces();
    auto piece = [&](size_t i) {
        const auto it = mine->byFile.find(f[i]);
        return it != mine->byFile.end() ? it->second : mine->byFile[f[0]];
    };
    mine->set = set;
    button.SetPicturesAndOffset(1, 1, {piece(0), piece(1), piece(2), piece(3), piece(4)});
}

// The pictures of the looks under the pointer, decoded while the keyboard is read after the
// first frame; their pieces are cut on this thread when they are in (or at once where a look
// needs them).
void MainWindow::startLaterDecoding() {
    if (laterFiles_.empty()) return;
    laterLoading_ = std::async(std::launch::async, [this, later = std::exchange(laterFiles_, {})] {
        later_.LoadConcurrently(QString::fromStdString(skinFolder()), later, {}, &laterMissing_);
        QMetaObject::invokeMethod(
            this, [this] { cutLaterPieces(); }, Qt::QueuedConnection);
    });
}

void MainWindow::cutLaterPieces() {
    startLaterDecoding();
    if (!laterLoading_.valid()) return;
    laterLoading_.get();
    if (!laterMissing_.empty())
        shell::EndForMissingSkinPicture(skinFolder() + laterMissing_.front());
    for (PngButton *b : findChildren<PngButton *>()) {
        ButtonPieces *mine = piecesOf(*b);
        if (!mine) continue;
        bool added = false;
        for (const shell::SkinPictureSet &s : shell::MainWindowSkin().pictureSets)
            for (const std::string &f : s.files)
                if (!mine->byFile.count(f) && !later_.picture(f).isNull()) {
                    mine->byFile[f] = cutPiece(later_.picture(f), mine->piece);
                    added = true;
                }
        if (!added) continue;
        // Taking new pictures forgets the pointer; a button under it is told again.
        const bool hovered = b->hovered();
        setButtonPictures(*b, mine->set);
        if (hovered) {
            const QPointF at = b->mapFromGlobal(QCursor::pos());
            QEnterEvent enter(at, at, QCursor::pos());
            QApplication::sendEvent(b, &enter);
        }
    }
    later_.clear();
    CompactBackground();
    // The window-sized pictures are gone; what they left free in the heap goes back.
    malloc_trim(0);
}

// --- what the worker threads send ---

void MainWindow::versionCheck() {
    sendToUi(this, [this] {
        logEvent("window: REV");
        if (!exiting_) RunFirmwareCheck();
    });
}

// "PROF": the keyboard's configuration into the working model, then the profile buttons,
// then the lighting.
void MainWindow::loadProfile() {
    sendToUi(this, [this] {
        logEvent("window: PROF");
        if (exiting_) return;
        // A job still sending to the keyboard finishes first; this thread keeps serving it.
        jobs_.waitUntilIdle();
        loadOrKeepKeys();
        profileBar_->refreshProfileButtons();
        session_.light().loadLightSettingsForProfile();
        lightPanel_->refresh();
        profileBar_->showReportRate(session_.light().settings().reportRate);
        if (session_.light().offers(model::kUserDefinedEffect))
            session_.light().recomputeFollowsBase();
        armPreview();  // the lighting view may come on with the stored switch
        logEvent("main: PROF done");
    });
}

void MainWindow::closeEditors() {
    sendToUi(this, [this] {
        logEvent("window: CLOSE_EDITORS");
        if (about_) about_->hide();
        for (const QPointer<QDialog> &e : std::vector<QPointer<QDialog>>(editors_))
            if (e && e->isVisible()) e->reject();
        if (QWidget *effects = control(QStringLiteral("CONTROL_XGcombox"))) effects->setFocus();
        if (PngButton *report = button(QStringLiteral("FUNC_REPORT1"))) report->setFocus();
    });
}

void MainWindow::hideWindow() {
    sendToUi(this, [this] {
        logEvent("window: HIDE");
        hide();
    });
}

void MainWindow::setTrayIcon(int kind, int id) {
    sendToUi(this, [this, kind, id] { applyTrayIcon(kind, id); });
}

void MainWindow::applyTrayIcon(int kind, int id) {
    if (exiting_) return;
    int shown;
    if (kind == 1) {
        shown = shell::kIconPlaying;
    } else if (id != 0) {
        shown = id;
        restoreIconId_ = id;
    } else {
        shown = restoreIconId_;
    }
    logEvent("window: ICON " + std::to_string(kind) + " " + std::to_string(id) + " -> " +
             std::to_string(shown));
    if (shown == trayIconId_) return;
    trayIconId_ = shown;
    if (tray_) tray_->SetIcon(shown);
}

void MainWindow::postOpen() {
    {
        std::lock_guard lock(frameMutex_);
        framePending_ = true;
    }
    logEvent("window: OPEN posted");
    postToUi(this, [this] {
        logEvent("window: OPEN");
        const bool wasVisible = isVisible();
        privateMessage(shell::kMsgShow, shell::kTagOpen);
        // Not shown, or shown already: no first frame to wait for.
        if (wasVisible || !isVisible()) firstFrameDrawn();
    });
}

void MainWindow::waitForFirstFrame() {
    std::unique_lock lock(frameMutex_);
    // A window that never gets drawn (its display stalls) does not keep the keyboard unread.
    if (!frameDrawn_.wait_for(lock, std::chrono::seconds(3), [this] { return !framePending_; })) {
        framePending_ = false;
        logEvent("main: first frame not drawn in time");
    }
}

void MainWindow::firstFrameDrawn() {
    std::lock_guard lock(frameMutex_);
    if (!framePending_) return;
    framePending_ = false;
    frameDrawn_.notify_all();
}

void MainWindow::startLightReloadTimer() {
    postToUi(this, [this] {
        logEvent("window: TIMER 1051 start");
        lightReloadTimer_.start(0);
    });
}

// --- showing and hiding ---

void MainWindow::showWindow() {
    if (exiting_) return;
    if (!device::lastReported) {
        logEvent("window: NO_DEVICE");
        base::prompter().tell(base::LangText("MAIN_NO_DEVICE_PROMPT"));
        return;
    }
    logEvent("window: SHOW");
    if (!keysRead_) showWorkingFileKeys();
    setToolWindow(false);
    if (isMinimized()) showNormal();
    else show();
    raise();
    activateWindow();
    // Nothing waits for typing when the window comes up: a text field given the focus only
    // because it is the first to take it would blink its cursor, waking the program twice a
    // second while nothing else changes. The window keeps the focus until a field is chosen.
    if (QWidget *focus = focusWidget(); !focus || qobject_cast<QLineEdit *>(focus)) setFocus();
    // A box that came up while the window was hidden (an Apply cut short by an unplug)
    // holds the input until it is answered: it goes in front, not behind the window.
    if (QWidget *box = QApplication::activeModalWidget(); box && box != this) {
        box->raise();
        box->activateWindow();
    }
}

// While hidden the window is a tool window, so it has no task-bar entry; shown, it is an
// application window with one.
void MainWindow::setToolWindow(bool tool) {
    const Qt::WindowFlags base =
        Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowSystemMenuHint;
    const Qt::WindowFlags wanted = base | (tool ? Qt::Tool : Qt::Window);
    if (windowFlags() == wanted) return;
    const bool visible = isVisible();
    setWindowFlags(wanted);
    if (!shape().isEmpty()) setMask(shape());
    if (visible) show();
}

void MainWindow::showEvent(QShowEvent *event) {
    logEvent("main: shown");
    armPreview();
    BaseDialog::showEvent(event);
}

void MainWindow::paintEvent(QPaintEvent *event) {
    BaseDialog::paintEvent(event);
    firstFrameDrawn();
    startLaterDecoding();
}

void MainWindow::hideEvent(QHideEvent *event) {
    BaseDialog::hideEvent(event);
    if (!isVisible()) {
        logEvent("main: hidden");
        // Hidden, the window goes back to being a tool window. Changing the flags of a
        // window that is being hidden recreates it, so it happens once the hide is done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isVisible()) setToolWindow(true);
            },
            Qt::QueuedConnection);
    }
}

// The window's close request and Esc (which never reaches here) hide it, as Cancel does.
void MainWindow::closeEvent(QCloseEvent *event) {
    event->ignore();
    if (!exiting_) command(MainId::Cancel);
}

void MainWindow::reject() { command(MainId::Cancel); }

// --- timers ---

void MainWindow::setProgressVisible(bool on) {
    if (!progress_) return;
    if (on) {
        progressFrame_ = 0;
        if (!progressFrames_.empty()) progress_->setPixmap(QPixmap::fromImage(progressFrames_[0]));
        progress_->show();
        progress_->raise();
        progressTimer_.start();
        logEvent("main: TIMER 1050 start");
    } else {
        progressTimer_.stop();
        progress_->hide();
        logEvent("main: TIMER 1050 stop");
    }
}

void MainWindow::onProgressTimer() {
    progressFrame_ = (progressFrame_ + 1) % shell::kProgressFrameCount;
    if (progress_ && static_cast<size_t>(progressFrame_) < progressFrames_.size())
        progress_->setPixmap(
            QPixmap::fromImage(progressFrames_[static_cast<size_t>(progressFrame_)]));
}

void MainWindow::onLightReloadTimer() {
    lightReloadTimer_.stop();
    logEvent("window: TIMER 1051 fired");
    if (exiting_ || jobs_.busy()) return;
    reloadLighting();
}

void MainWindow::reloadLighting() {
    session_.light().loadLightSettings();
    lightPanel_->refresh();
    profileBar_->showReportRate(session_.light().settings().reportRate);
    armPreview();
}

void MainWindow::loadOrKeepKeys() {
    keysRead_ = true;
    if (!modified_) {
        session_.loadFromKeyboard(*this);
        keyboard_->markChangedUnderneath({});
        return;
    }
    // The edits were made against the base: Apply writes them, carried onto whatever the
    // keyboard holds now.
    logEvent("main: unapplied edits kept");
    keyboard_->markChangedUnderneath(session_.keysChangedUnderneath());
    setModified(true);
}

void MainWindow::showWorkingFileKeys() {
    // The active profile (one short read): its button is lit as it will be after the read.
    session_.activeProfile();
    profileBar_->refreshProfileButtons();
    if (modified_) return;
    {
        std::lock_guard lock(session_.image().modelLock());
        if (!session_.loadProfileFile(storage::WorkingProfilePath())) return;
    }
    keyboard_->refresh();
}

void MainWindow::onKeyboardChanged() {
    if (exiting_) return;
    if (jobs_.busy()) {  // after the job; its own write is no change from elsewhere
        changeTimer_.start();
        return;
    }
    const session::ChangeNote note = session::readChangeNote();
    if (note.pid == 0 || note.pid == ::getpid() || note.count == seenChange_) return;
    seenChange_ = note.count;
    if (!device::lastReported) return;
    logEvent("main: the keyboard was changed by another program");
    // The active profile too may have changed.
    session_.forgetActiveProfile();
    loadOrKeepKeys();
    profileBar_->refreshProfileButtons();
    reloadLighting();
}

// The preview only shows on a visible window with the lighting view on, so the tick
// stops while the window is hidden or the view is off (no wake-ups of an idle program)
// and starts again when the window shows or the view comes on.
void MainWindow::onPreviewTimer() {
    previewStep();
    armPreview();
}

void MainWindow::lightViewSwitched(bool on) {
    if (on) {
        showUserKeyColours();
        armPreview();
        return;
    }
    // The last preview step's tints would otherwise stay on the keys.
    keyboard_->ClearKeyView();
    keyboard_->refresh();
}

// The user-defined effect's colours on the keys, while the lighting view shows that effect.
void MainWindow::showUserKeyColours() {
    const model::LightModel &light = session_.light();
    if (keyboard_ && light.lightView() && light.settings().effect == model::kUserDefinedEffect)
        keyboard_->ShowKeyColours();
}

void MainWindow::armPreview() {
    if (initialised_ && !exiting_ && isVisible() && session_.light().lightView() &&
        !previewTimer_.isActive())
        previewTimer_.start(50);
}

void MainWindow::previewStep() { preview_->step(); }

// --- Apply and the model ---

void MainWindow::setModified(bool modified) {
    modified_ = modified;
    sendToUi(this, [this, modified] {
        if (PngButton *apply = button(QStringLiteral("CONTROL2_APPLY")))
            apply->setEnabled(modified);
        emit modifiedChanged(modified);
    });
}

void MainWindow::refreshKeys() {
    postToUi(this, [this] { keyboard_->refresh(); });
}

bool MainWindow::applyChanges(std::function<void(bool)> then) {
    return runApply(std::move(then), std::nullopt);
}

bool MainWindow::runApply(std::function<void(bool)> then,
                          std::optional<session::KeepOnConflict> keep) {
    if (exiting_ || jobs_.busy()) {
        logEvent("main: APPLY refused");
        return false;
    }
    logEvent("main: APPLY");
    auto outcome = std::make_shared<session::Outcome>();
    return jobs_.start(
        [this, outcome, keep] {
            session_.setConflictChoice(keep);
            *outcome = session_.apply(*this);
            session_.setConflictChoice(std::nullopt);
            return outcome->ok();
        },
        [this, outcome, then = std::move(then)](bool ok) {
            base::tellAll(outcome->tell);
            logEvent(ok ? "main: APPLY done" : "main: APPLY failed");
            if (ok) keyboard_->markChangedUnderneath({});
            if (!outcome->conflicts.empty()) return askAboutConflicts(outcome->conflicts, then);
            if (outcome->busy) base::prompter().tell(base::LangText("MAIN_KEYBOARD_BUSY"));
            if (outcome->tellApplyFailed())
                base::prompter().tell(base::LangText("MAIN_PROMPT_APPLY"));
            if (then) then(ok);
        });
}

void MainWindow::askAboutConflicts(const std::vector<session::MergeConflict> &conflicts,
                                   std::function<void(bool)> then) {
    std::string text = base::LangText("MAIN_CONFLICT_INTRO") + "\n";
    const std::string here = base::LangText("MAIN_CONFLICT_HERE");
    const std::string there = base::LangText("MAIN_CONFLICT_KEYBOARD");
    for (const session::MergeConflict &c : conflicts)
        text += "\n" + c.what + "\n    " + here + " " + c.ours + "\n    " + there + " " + c.theirs;
    text += "\n\n" + base::LangText("MAIN_CONFLICT_ASK");
    const bool ours = base::prompter().ask(text);
    logEvent(ours ? "main: conflicts: keep ours" : "main: conflicts: keep the keyboard's");
    runApply(std::move(then),
             ours ? session::KeepOnConflict::Ours : session::KeepOnConflict::Theirs);
}

// --- editors ---

void MainWindow::registerEditor(QDialog *editor) {
    editors_.erase(std::remove_if(editors_.begin(), editors_.end(),
                                  [](const QPointer<QDialog> &e) { return !e; }),
                   editors_.end());
    for (const auto &e : editors_)
        if (e == editor) return;
    editors_.emplace_back(editor);
    // Once it has closed (queued: it is hidden by then), a rule's switch may go ahead.
    connect(
        editor, &QDialog::finished, this,
        [this] {
            if (focus_) focus_->retry();
        },
        Qt::QueuedConnection);
}

int MainWindow::openEditorCount() const {
    int n = 0;
    for (const auto &e : editors_)
        if (e && e->isVisible()) ++n;
    return n;
}

// --- the orderly exit ---

void MainWindow::orderlyExit() {
    if (exiting_) return;
    logEvent("window: EXIT");
    firstFrameDrawn();  // the presence monitor waits for no frame of a window that is ending
    hide();
    closeEditors();
    if (about_) about_->close();
    exiting_ = true;
    // A batch on its way to the keyboard is finished, not cut off.
    jobs_.waitUntilIdle();
    lightReloadTimer_.stop();
    previewTimer_.stop();
    progressTimer_.stop();
    if (tray_) tray_->Remove();
    trayIconId_ = 0;
    setModified(false);
    session_.freeModels();
    logEvent("main: models freed");
    emit exitRequested();
    if (exitHandler_) exitHandler_();
}

}  // namespace t44::ui
