// The main window's own controls and commands: the named buttons with their looks and
// tooltips, the texts of a language, the command handlers (OK, Cancel, Apply, help,
// minimise, close, the button menu, the links, the about box, the tray's commands) and
// the keyboard filter.

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

#include "base/EventLog.h"
#include "base/Language.h"
#include "shell/SkinKeys.h"
#include "shell/qt/TrayIcon.h"
#include "ui/controls/SkinPlacement.h"
#include "ui/editors/KeyEditorDialog.h"
#include "ui/editors/RulesDialog.h"
#include "ui/main/AboutDialog.h"
#include "ui/main/FocusFollow.h"
#include "ui/main/Help.h"
#include "ui/main/KeyboardView.h"
#include "ui/main/LightPanel.h"
#include "ui/main/Links.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ProfileBar.h"

namespace t44::ui {

using base::logEvent;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kDimmed = 0x373B0E;  // dark teal (14, 59, 55): the caption of a disabled Apply

QString text(const char *key) { return QString::fromStdString(base::LangText(key)); }

// Tooltips of the window buttons, in the current language.
constexpr std::pair<const char *, const char *> kTooltips[] = {
    {"CONTROL_HELP", "MAIN_HELP_PROMPT"},
    {"CONTROL_CLOSE", "MAIN_CLOSE_PROMPT"},
    {"CONTROL_MINIMIZE", "MAIN_MINIMIZE_PROMPT"},
    {"CONTROL_MENU", "MAIN_MENU_PROMPT"}};

// Button texts (section TEXT), by skin key.
constexpr std::pair<const char *, const char *> kButtonTexts[] = {
    {"FUNC_PROFILE1", "PROFILE_1"},       {"FUNC_PROFILE2", "PROFILE_2"},
    {"FUNC_PROFILE3", "PROFILE_3"},       {"FUNC_MACRO", "PROFILE_MACRO"},
    {"FUNC_DEFAULT", "PROFILE_DEFAULT"},  {"CONTROL_OK", "PROFILE_OK"},
    {"CONTROL_CANCEL", "PROFILE_CANCLE"}, {"CONTROL2_APPLY", "PROFILE_APPLY"}};

void setControlText(QWidget *w, const QString &s) {
    if (auto *label = qobject_cast<QLabel *>(w)) label->setText(s);
    else if (auto *button = qobject_cast<QAbstractButton *>(w)) button->setText(s);
}

}  // namespace

// The window's own image buttons from the main skin table, in its order: the commands and
// the buttons the profile bar gives their actions. The keyboard view makes its buttons (Fn,
// the lock indicators, the Flip buttons among them), the lighting panel its controls.
void MainWindow::createButtons() {
    for (const shell::SkinKey &k : shell::MainWindowSkin().buttonInfo) {
        const bool isCommand = k.control == shell::SkinControl::Command;
        if (k.use != shell::SkinUse::ImageButton ||
            (!isCommand && k.control != shell::SkinControl::Button))
            continue;
        auto *b = new PngButton(this);
        b->setObjectName(QString::fromStdString(k.key));
        b->setFocusPolicy(Qt::NoFocus);
        placeImageButton(*b, k.key, k.pictureSet);
        if (isCommand)
            connect(b, &QAbstractButton::clicked, this, [this, id = k.controlId] { command(id); });
    }
    button(QStringLiteral("VOLUTE_LINK"))->SetButtonTooltip(QString::fromStdString(link_), true);
    PngButton *name = button(QStringLiteral("FUNC_PROFILES"));
    // Level and centred: a profile's name is read, not decorated.
    name->SetCaptionStyle(true, 10, QStringLiteral("Arial Unicode MS"),
                          {kWhite, kWhite, kWhite, kWhite, kWhite}, CaptionFormat::Default);
    name->SetCaptionRotation(0, false);
    for (const auto &[key, tip] : kTooltips)
        button(QString::fromLatin1(key))->SetButtonTooltip(text(tip), true);
    PngButton *version = button(QStringLiteral("VOLUTE_VER"));
    version->setText(QString());
    version->SetCaptionStyle(true, 8, QStringLiteral("Verdana Unicode MS"),
                             {kWhite, kWhite, kWhite, kWhite, kWhite});
    version->setEnabled(false);
    button(QStringLiteral("CONTROL2_APPLY"))->setEnabled(modified_);
}

// The controls the table places as plain controls that are the window's own: the web-site
// button (a picture button of its own shape), the two social-network buttons and the
// progress picture, which turns while a keyboard job runs.
void MainWindow::createWebButtons() {
    const QString folder = QString::fromStdString(skinFolder());
    for (const shell::SkinKey &k : shell::MainWindowSkin().buttonInfo) {
        if (k.use != shell::SkinUse::Control) continue;
        const QString key = QString::fromStdString(k.key);
        const int id = k.controlId;
        if (k.control == shell::SkinControl::WebButton) {
            auto *web = new PngButton(this);
            web->setObjectName(key);
            PlaceControl(*web, skin(), shell::kButtonInfoSection, k.key);
            const auto &png = shell::WebButtonPictures();
            web->SetPngPictures(LoadSkinPicture(folder + QString::fromStdString(png[0])),
                                LoadSkinPicture(folder + QString::fromStdString(png[1])),
                                LoadSkinPicture(folder + QString::fromStdString(png[2])),
                                LoadSkinPicture(folder + QString::fromStdString(png[3])));
            web->SetPngShape(LoadSkinPicture(folder + shell::kWebButtonShape), 1);
            web->SetButtonTooltip(QString::fromStdString(link_), true);
            connect(web, &QAbstractButton::clicked, this, [this, id] { command(id); });
        } else if (k.control == shell::SkinControl::Command) {
            auto *b = new PngButton(this);
            b->setObjectName(key);
            // Placed only: the skin names them among the plain controls, so they are never
            // disabled by their place; they show their pieces of the state pictures.
            placeImageButton(*b, k.key);
            b->setEnabled(true);
            if (id == MainId::Facebook || id == MainId::Twitter)
                b->SetButtonTooltip(QString::fromLatin1(id == MainId::Facebook ? kFacebookAddress
                                                                               : kTwitterAddress),
                                    true);
            connect(b, &QAbstractButton::clicked, this, [this, id] { command(id); });
        } else if (k.control == shell::SkinControl::Progress) {
            for (const std::string &f : shell::ProgressPictures())
                progressFrames_.push_back(LoadSkinPicture(folder + QString::fromStdString(f)));
            progress_ = new QLabel(this);
            progress_->setObjectName(key);
            PlaceControl(*progress_, skin(), shell::kButtonInfoSection, k.key);
            progress_->setAlignment(Qt::AlignCenter);
            progress_->hide();
        }
    }
}

// "LANG": the texts of language `index`.
void MainWindow::applyLanguage(int index) {
    if (about_) about_->applyLanguage(index);
    if (rules_) rules_->applyLanguage();
    emit languageChanged(index);
    // The help button keeps the tooltip it got at initialisation.
    for (const auto &[key, tip] : kTooltips)
        if (PngButton *b = button(QString::fromLatin1(key));
            b && std::string_view(key) != "CONTROL_HELP")
            b->SetButtonTooltip(
                QString::fromStdString(base::LangText(base::kTextSection, tip, index)), true);
    if (QWidget *rgb = control(QStringLiteral("CONTROL_RGBStatic")))
        setControlText(rgb, QStringLiteral("RGB"));
    lightPanel_->applyLanguage(index);
    for (const auto &[key, label] : kButtonTexts)
        if (QWidget *w = control(QString::fromLatin1(key)))
            setControlText(
                w, QString::fromStdString(base::LangText(base::kTextSection, label, index)));
    // Apply's caption darkens while there is nothing to apply: the skin draws the button
    // the same in both states, and dark text stays readable on its light face.
    if (PngButton *apply = button(QStringLiteral("CONTROL2_APPLY")))
        apply->SetCaptionStyle(true, 10, QStringLiteral("Arial Unicode MS"),
                               {kWhite, kWhite, kWhite, kDimmed, kWhite});
}

void MainWindow::command(int id) {
    if (exiting_) return;
    switch (id) {
    case MainId::Ok:
        logEvent("window: OK");
        // Apply, then hide; refused (the window stays) while a keyboard job runs.
        applyChanges([this](bool) { hide(); });
        break;
    case MainId::Cancel:
        logEvent("window: CANCEL");
        hide();
        break;
    case MainId::Apply: applyChanges(); break;
    case MainId::Profiles:
        if (keyboardBusy()) return;
        profileBar_->openProfileManager();
        break;
    case MainId::Macro:
        if (keyboardBusy()) return;
        keyboard_->openEditorFor(kMacroOnlyButton);
        break;
    case MainId::Link:
    case MainId::Web: openAddress(link_); break;
    case MainId::Facebook: openAddress(kFacebookAddress); break;
    case MainId::Twitter: openAddress(kTwitterAddress); break;
    case MainId::Help: OpenHelpPage(); break;
    case MainId::Minimize:
        logEvent("window: MINIMIZE");
        showMinimized();
        break;
    case MainId::Close:
    case MainId::TrayExit: orderlyExit(); break;
    case MainId::Menu: popUpButtonMenu(); break;
    case MainId::TrayOpen: showWindow(); break;
    case MainId::TrayAbout: showAbout(); break;
    case MainId::MenuRules: openRules(); break;
    case MainId::MenuImport:
    case MainId::MenuExport:
        if (keyboardBusy()) return;
        profileBar_->onMenuCommand(id);
        break;
    case MainId::MenuUndo: undoChange(); break;
    case MainId::MenuHistory: openHistory(); break;
    default: break;
    }
}

void MainWindow::onTrayCommand(int id) {
    logEvent("window: tray " + std::to_string(id));
    command(id);
}

// The button menu: import and export, then the undo of the newest change (saying what
// it undoes) and the change history, in the current language.
void MainWindow::popUpButtonMenu() {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("BUTTON_MENU"));
    menu.setPalette(palette());
    for (const auto &[id, key] : {std::pair{MainId::MenuImport, "MENU_1"},
                                  {MainId::MenuExport, "MENU_2"},
                                  {MainId::MenuRules, "MENU_RULES"}}) {
        QAction *a = menu.addAction(text(key));
        a->setData(id);
    }
    menu.addSeparator();
    const std::optional<session::Snapshot> newest = session_.history().newest();
    QAction *undo = menu.addAction(
        newest ? QString::fromStdString(base::LangFormatString("MENU_UNDO", newest->cause))
               : text("MENU_UNDO_NONE"));
    undo->setData(MainId::MenuUndo);
    undo->setEnabled(newest.has_value() && !keyboardBusy());
    menu.addAction(text("MENU_HISTORY"))->setData(MainId::MenuHistory);
    logEvent("window: button menu");
    // Under the menu button, so it does not cover the title-bar buttons beside it.
    const PngButton *anchor = button(QStringLiteral("CONTROL_MENU"));
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos();
    if (QAction *chosen = menu.exec(at)) command(chosen->data().toInt());
}

void MainWindow::openAddress(const std::string &address) {
    logEvent("window: open " + address);
    OpenAddress(address);
}

RulesDialog *MainWindow::rulesWindow() const { return rules_.data(); }

// The one rules window: created the first time, filled from the settings at each opening.
void MainWindow::openRules() {
    if (exiting_) return;
    if (!rules_) rules_ = new RulesDialog(this);
    QString status;
    RulesDialog::WindowLister lister;
    if (focus::FocusSource *source = focus_ ? focus_->source() : nullptr) {
        status = QString::fromStdString(base::LangFormatString("RULES_FOLLOWING", source->name()));
        lister = [source] { return source->windows(); };
    } else {
        status = QString::fromStdString(
            base::LangFormatString("RULES_NO_FOCUS", focus_ ? focus_->unavailable() : ""));
    }
    logEvent("window: RULES");
    rules_->openRules(status, std::move(lister));
}

// The one about box: created the first time, shown again afterwards.
void MainWindow::showAbout() {
    if (exiting_) return;
    if (!about_) {
        about_ = new AboutDialog(link_);
        about_->applyLanguage(base::LanguageIndex());
    }
    logEvent("window: ABOUT");
    about_->show();
    about_->raise();
    about_->activateWindow();
}

// Before any key reaches a control of this window: Enter and Esc never close or hide it,
// the arrow keys do not move through the effect list, and F1 opens the help page.
bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return BaseDialog::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this) return BaseDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        if (type == QEvent::KeyPress) logEvent("window: key swallowed");
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (widget->objectName() == QLatin1String("CONTROL_XGcombox")) return true;
        break;
    case Qt::Key_F1:
        if (type == QEvent::KeyPress) command(MainId::Help);
        return true;
    default: break;
    }
    return BaseDialog::eventFilter(watched, event);
}

}  // namespace t44::ui
