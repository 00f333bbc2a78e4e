/*
 * Keeps the notification-area icon, its three-command menu and its tooltip. Create builds the menu
 * and the QSystemTrayIcon on the GUI thread. SetIcon and SetTooltip store the wanted state under
 * mutex_, then either apply it at once on the GUI thread or queue a single applyPending that shows
 * whatever was asked for last. Remove disables the object, so later setters and already queued
 * calls do nothing, and hands the Qt objects to deleteLater. Each menu action carries its command
 * id as data, and action and RelabelTrayMenu match on that data.
 */
#include "shell/qt/TrayIcon.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QWidget>

#include "base/Language.h"
#include "base/ProgramPaths.h"
#include "shell/SkinKeys.h"

namespace t44::shell {

// LoadIcon stays the loader until SetIconLoader replaces it.
TrayIcon::TrayIcon(QObject *parent) : QObject(parent), loader_(&TrayIcon::LoadIcon) {}

TrayIcon::~TrayIcon() { Remove(); }

QIcon TrayIcon::LoadIcon(int iconId) {
    // The skin's picture for the id is used when it exists and loads; a missing file or an empty
    // icon falls through to the drawn picture.
    const QString path =
        QString::fromStdString(base::programPaths().data("Skins/" + TrayIconPicture(iconId)));
    if (QFile::exists(path)) {
        QIcon icon(path);
        if (!icon.isNull()) return icon;
    }
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Ids 141 and 142 each get their own colour and every other id gets grey, so the states can
    // still be told apart without a skin.
    p.setBrush(iconId == 141   ? QColor(0x2E, 0xC4, 0xB6)
               : iconId == 142 ? QColor(0xFF, 0xB0, 0x20)
                               : QColor(0x70, 0x78, 0x88));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(3, 6, 26, 20), 5, 5);
    p.end();
    return QIcon(pixmap);
}

bool TrayIcon::Create(QWidget *window, const QString &tooltip, int iconId) {
    if (!window) return false;
    window_ = window;
    menu_ = std::make_unique<QMenu>();
    // The menu's own texts; the menu hook replaces them with the current language's.
    const std::pair<int, const char *> items[] = {{kCommandOpen, "\u6253\u5f00(&O)"},
                                                  {kCommandAbout, "\u5173\u4e8e(&A)"},
                                                  {kCommandExit, "\u9000\u51fa(&x)"}};
    for (const auto &[id, text] : items) {
        // Each action stores its command id as data, and action() and RelabelTrayMenu find it by
        // that id, never by its text.
        QAction *a = menu_->addAction(QString::fromUtf8(text));
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id = id] { emit command(id); });
    }
    menu_->setDefaultAction(action(kCommandOpen));
    // The hook runs every time the menu opens, so a language change shows at the next opening.
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        if (hook_) hook_(*menu_);
    });
    tray_ = std::make_unique<QSystemTrayIcon>();
    tray_->setContextMenu(menu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    {
        // Until enabled_ is set here, SetIcon and SetTooltip return without storing anything.
        std::lock_guard lock(mutex_);
        enabled_ = true;
        requestedIcon_ = iconId;
        tooltip_ = tooltip.left(kTooltipMax);
        shownIcon_ = iconId;
    }
    // Create runs on the GUI thread, so it sets the picture directly rather than through
    // applyPending.
    tray_->setIcon(loader_(iconId));
    tray_->setToolTip(tooltip.left(kTooltipMax));
    tray_->show();
    return true;
}

void TrayIcon::SetTooltip(const QString &text) {
    {
        std::lock_guard lock(mutex_);
        if (!enabled_) return;
        tooltip_ = text.left(kTooltipMax);
        if (!onGuiThreadOrQueue()) return;
    }
    applyPending();
}

void TrayIcon::SetIcon(int iconId) {
    {
        std::lock_guard lock(mutex_);
        if (!enabled_) return;
        requestedIcon_ = iconId;
        if (!onGuiThreadOrQueue()) return;
    }
    applyPending();
}

bool TrayIcon::onGuiThreadOrQueue() {
    // thread() is the thread this object lives in; every other caller is a worker and only stores
    // its request.
    if (QThread::currentThread() == thread()) return true;
    // Worker threads never touch the tray: the GUI thread shows what was asked for last
    // when it gets to it.
    if (!applyQueued_) {
        applyQueued_ = true;
        QMetaObject::invokeMethod(this, &TrayIcon::applyPending, Qt::QueuedConnection);
    }
    return false;
}

void TrayIcon::applyPending() {
    int icon = 0;
    QString tip;
    {
        std::lock_guard lock(mutex_);
        // The flag is cleared under the same lock as the snapshot, so a setter that comes after
        // the snapshot queues a new call and its value is not lost.
        applyQueued_ = false;
        // A call queued before Remove returns here.
        if (!enabled_ || !tray_) return;
        icon = requestedIcon_;
        tip = tooltip_;
    }
    // The loader and the tray are called without the lock, and shownIconId takes the lock for
    // itself.
    if (icon != shownIconId()) tray_->setIcon(loader_(icon));
    if (tray_->toolTip() != tip) tray_->setToolTip(tip);
    std::lock_guard lock(mutex_);
    shownIcon_ = icon;
}

void TrayIcon::Remove() {
    {
        std::lock_guard lock(mutex_);
        // enabled_ makes the body run once, so the destructor's call after an exit's call does
        // nothing.
        if (!enabled_) return;
        enabled_ = false;
    }
    // Remove is often reached from a command of the icon's own menu (exit), whose signal
    // is still on the stack: the objects go once control is back in the event loop.
    if (tray_) {
        tray_->hide();
        // release hands ownership to deleteLater and leaves the pointers null, so systemTrayIcon,
        // menu and action return null from here on.
        tray_.release()->deleteLater();
    }
    if (menu_) menu_.release()->deleteLater();
}

void TrayIcon::SetMenuHook(MenuHook hook) { hook_ = std::move(hook); }

void TrayIcon::SetIconLoader(IconLoader loader) { loader_ = std::move(loader); }

bool TrayIcon::enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

int TrayIcon::requestedIconId() const {
    std::lock_guard lock(mutex_);
    return requestedIcon_;
}

int TrayIcon::shownIconId() const {
    std::lock_guard lock(mutex_);
    return shownIcon_;
}

QString TrayIcon::tooltip() const {
    std::lock_guard lock(mutex_);
    return tooltip_;
}

QAction *TrayIcon::action(int command) const {
    // Returns null before Create, after Remove, or when no action carries that command id.
    if (!menu_) return nullptr;
    for (QAction *a : menu_->actions())
        if (a->data().toInt() == command) return a;
    return nullptr;
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // The menu opens on the context request by itself; a single click does nothing.
    if (reason == QSystemTrayIcon::DoubleClick) emit command(kCommandOpen);
}

void RelabelTrayMenu(QMenu &menu) {
    const std::pair<int, const char *> texts[] = {{TrayIcon::kCommandOpen, "MENU_11"},
                                                  {TrayIcon::kCommandAbout, "MENU_22"},
                                                  {TrayIcon::kCommandExit, "MENU_33"}};
    // An action whose data matches none of the three ids keeps its text.
    for (QAction *a : menu.actions())
        for (const auto &[id, key] : texts)
            if (a->data().toInt() == id) a->setText(QString::fromStdString(base::LangText(key)));
}

}  // namespace t44::shell
