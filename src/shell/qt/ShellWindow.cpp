/*
 * Puts the main window's messages on a plain placeholder widget and owns the notification-area
 * icon. Message calls go through sendToUi or postToUi to reach the GUI thread, and the tray's menu
 * commands come back through onTrayCommand. The icon exists only after initialise has run.
 * orderlyExit sets exiting_ and then emits exitRequested; from that point, showing the window and
 * changing the icon do nothing.
 */
#include "shell/qt/ShellWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "device/PresenceMonitor.h"
#include "base/EventLog.h"
#include "base/Language.h"
#include "base/Prompt.h"
#include "shell/qt/TrayIcon.h"
#include "shell/qt/UiThread.h"

namespace t44::shell::qt {
namespace {

// Closing the window only hides it, as the main window's Cancel does; the program goes
// on in the notification area.
class PlaceholderWindow : public QWidget {
protected:
    // Ignoring the event stops Qt from closing the widget, and hiding it leaves the process and
    // its tray icon running.
    void closeEvent(QCloseEvent *event) override {
        event->ignore();
        hide();
        base::logEvent("window: HIDE (closed by the user)");
    }
};

}  // namespace

// Only the title follows the user's language; the label's text is fixed. The reload timer is
// single-shot, so each start leads to exactly one onLightReloadTimer call.
ShellWindow::ShellWindow() : window_(std::make_unique<PlaceholderWindow>()) {
    window_->setWindowTitle(QString::fromStdString(base::LangText("MAIN_CAPTION")));
    auto *layout = new QVBoxLayout(window_.get());
    layout->addWidget(new QLabel(QStringLiteral("Halvex T44-ARC Keyboard")));
    window_->resize(360, 120);
    lightReloadTimer_.setSingleShot(true);
    connect(&lightReloadTimer_, &QTimer::timeout, this, &ShellWindow::onLightReloadTimer);
}

ShellWindow::~ShellWindow() = default;

void ShellWindow::initialise() {
    // A second call returns here, so the icon and its command connection are made only once.
    if (tray_) return;
    tray_ = std::make_unique<CTrayIcon>();
    tray_->Create(window_.get(), QString::fromStdString(base::LangText("KEYBOARD_TRAY_DESC")), trayIconId_);
    // RelabelTrayMenu replaces the menu's built-in texts with the current language's each time the
    // menu is about to open.
    tray_->SetMenuHook(&RelabelTrayMenu);
    connect(tray_.get(), &CTrayIcon::command, this, &ShellWindow::onTrayCommand);
}

void ShellWindow::onTrayCommand(int command) {
    switch (command) {
    case CTrayIcon::kCommandOpen:
        base::logEvent("window: tray open");
        showWindow();
        break;
    case CTrayIcon::kCommandAbout:
        base::logEvent("window: tray about");  // the about box comes with the main window
        break;
    case CTrayIcon::kCommandExit:
        base::logEvent("window: tray exit");
        orderlyExit();
        break;
    // Command ids other than these three are ignored.
    default:
        break;
    }
}

bool ShellWindow::windowVisible() const { return window_->isVisible(); }

void ShellWindow::versionCheck() {
    sendToUi(this, [] { base::logEvent("window: REV"); });
}

void ShellWindow::loadProfile() {
    sendToUi(this, [] { base::logEvent("window: PROF"); });
}

void ShellWindow::closeEditors() {
    // The placeholder has no editors; the focus needs no moving.
    sendToUi(this, [] { base::logEvent("window: CLOSE_EDITORS"); });
}

void ShellWindow::hideWindow() {
    sendToUi(this, [this] {
        base::logEvent("window: HIDE");
        window_->hide();
    });
}

void ShellWindow::setTrayIcon(int kind, int id) {
    sendToUi(this, [this, kind, id] { applyTrayIcon(kind, id); });
}

void ShellWindow::applyTrayIcon(int kind, int id) {
    // Once orderlyExit has removed the icon, no later request brings it back, including one queued
    // before the exit.
    if (exiting_) return;
    int shown;
    // Kind 1 shows kIconPlaying and does not record id. Otherwise a nonzero id is shown and
    // remembered, and id 0 returns to the remembered one. For example, (0, 141) then (1, 0) then
    // (0, 0) shows 141, then kIconPlaying, then 141 again.
    if (kind == 1) {
        shown = kIconPlaying;
    } else if (id != 0) {
        shown = id;
        restoreIconId_ = id;
    } else {
        shown = restoreIconId_;
    }
    base::logEvent("window: ICON " + std::to_string(kind) + " " + std::to_string(id) + " -> " + std::to_string(shown));
    // An unchanged icon causes no tray call, although the log line above is still written.
    if (shown == trayIconId_) return;
    trayIconId_ = shown;
    if (tray_) tray_->SetIcon(shown);
}

void ShellWindow::postOpen() {
    base::logEvent("window: OPEN posted");
    postToUi(this, [this] {
        base::logEvent("window: OPEN");
        showWindow();
    });
}

void ShellWindow::startLightReloadTimer() {
    postToUi(this, [this] {
        base::logEvent("window: TIMER 1051 start");
        // With a zero interval the single-shot timer fires once control returns to the event loop.
        // Starting it inside the posted call keeps it on the GUI thread, where a QTimer must be
        // started.
        lightReloadTimer_.start(0);
    });
}

void ShellWindow::onLightReloadTimer() {
    lightReloadTimer_.stop();
    // The lighting model reads the keyboard's lighting here once it exists.
    base::logEvent("window: TIMER 1051 fired");
}

void ShellWindow::showWindow() {
    if (exiting_) return;
    // Without a reported device the window stays hidden and the user gets a prompt instead.
    if (device::lastReported) {
        base::logEvent("window: SHOW");
        window_->show();
        window_->raise();
        window_->activateWindow();
    } else {
        base::logEvent("window: NO_DEVICE");
        base::prompter().tell(base::LangText("MAIN_NO_DEVICE_PROMPT"));
    }
}

void ShellWindow::orderlyExit() {
    // A second exit request, for example a menu exit while one is already running, returns here.
    if (exiting_) return;
    base::logEvent("window: EXIT");
    window_->hide();
    closeEditors();
    // exiting_ is set before the icon is removed, so any applyTrayIcon or showWindow that arrives
    // later finds it set and returns.
    exiting_ = true;
    lightReloadTimer_.stop();
    if (tray_) tray_->Remove();
    trayIconId_ = 0;
    emit exitRequested();
}

}  // namespace t44::shell::qt
