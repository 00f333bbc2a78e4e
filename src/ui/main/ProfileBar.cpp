#include "ui/main/ProfileBar.h"

#include "base/EventLog.h"
#include "base/Language.h"
#include "base/Prompt.h"
#include "model/ConfigImage.h"
#include "model/LightModel.h"
#include "session/ProfileList.h"
#include "storage/ProfileStore.h"
#include "ui/controls/PngButton.h"
#include "ui/controls/ProfileFileDialog.h"
#include "ui/main/Help.h"
#include "ui/main/KeyboardJob.h"
#include "ui/main/LightPanel.h"
#include "ui/main/MainCommands.h"

namespace t44::ui {

using base::logEvent;

namespace {

constexpr const char *kProfileKeys[session::kProfileCount] = {"FUNC_PROFILE1", "FUNC_PROFILE2",
                                                              "FUNC_PROFILE3"};
constexpr int kReportRates = 4;
constexpr const char *kReportKeys[kReportRates] = {"FUNC_REPORT1", "FUNC_REPORT2", "FUNC_REPORT3",
                                                   "FUNC_REPORT4"};

QString text(const char *key) { return QString::fromStdString(base::LangText(key)); }

// A checked button shows the fifth of its pictures (the checked one).
void showChecked(PngButton &b, bool on) {
    b.setChecked(on);
    b.SetAssignedMark(on);
}

}  // namespace

ProfileBar::ProfileBar(ProfileBarHost &window) : window_(window) {}

ProfileBar::~ProfileBar() = default;

void ProfileBar::create() {
    for (int k = 0; k < session::kProfileCount; ++k)
        if (PngButton *b = window_.button(QString::fromLatin1(kProfileKeys[k]))) {
            b->setCheckable(true);
            QObject::connect(b, &QAbstractButton::clicked, &window_.widget(), [this, k] {
                if (!window_.exiting()) OnProfileButton(k);
            });
        }
    for (int v = 0; v < kReportRates; ++v)
        if (PngButton *b = window_.button(QString::fromLatin1(kReportKeys[v]))) {
            b->setCheckable(true);
            QObject::connect(b, &QAbstractButton::clicked, &window_.widget(), [this, v] {
                if (!window_.exiting()) OnReportRate(v);
            });
        }
    if (PngButton *b = window_.button(QStringLiteral("FUNC_DEFAULT")))
        QObject::connect(b, &QAbstractButton::clicked, &window_.widget(), [this] {
            if (!window_.exiting()) RestoreDefault();
        });
    BuildProfileMenu(true);
}

// --- the profile buttons ---

void ProfileBar::showProfileChecked(int k) {
    for (int i = 0; i < session::kProfileCount; ++i)
        if (PngButton *b = window_.button(QString::fromLatin1(kProfileKeys[i])))
            showChecked(*b, i == k);
}

void ProfileBar::showReportRate(int v) {
    for (int i = 0; i < kReportRates; ++i)
        if (PngButton *b = window_.button(QString::fromLatin1(kReportKeys[i])))
            showChecked(*b, i == v);
}

void ProfileBar::refreshProfileButtons() {
    const int active = window_.session().knownActiveProfile();
    if (active >= 0 && active < session::kProfileCount) {
        showProfileChecked(active);
        window_.lightModel().showProfile(active);
    }
    BuildProfileMenu(false);
}

int ProfileBar::SelectProfile(int k) {
    const int done = switcher_.SelectProfile(k, *this);
    logEvent("profile bar: select " + std::to_string(k) + (done ? "" : " refused"));
    return done;
}

void ProfileBar::OnProfileButton(int k) {
    k = session::SwitchTarget(k);
    // A switch while a batch is written would change the profile under it.
    if (window_.keyboardBusy()) {
        showProfileChecked(window_.session().knownActiveProfile());
        return;
    }
    window_.session().showLightingOf(k);
    window_.lightPanel().refresh();
    if (window_.session().activeProfile() == k) {
        showProfileChecked(k);
        return;
    }
    if (!SelectProfile(k)) {
        showProfileChecked(window_.session().knownActiveProfile());
        return;
    }
    showProfileChecked(k);
}

// --- the common switch, as the switcher needs it ---

session::Session &ProfileBar::session() { return window_.session(); }

void ProfileBar::tell(const std::string &text) { base::prompter().tell(text); }

bool ProfileBar::ask(const std::string &text) { return base::prompter().ask(text); }

session::SwitchState ProfileBar::switchState() const {
    session::SwitchState s;
    // The profile manager is modal and not one of the editors that hold a switch off.
    const bool managerOpen = manager_ && manager_->openCount() > 0 && manager_->isVisible();
    s.openEditors = window_.openEditorCount() - (managerOpen ? 1 : 0);
    s.modified = window_.modified();
    s.managerChanged = manager_ && manager_->changed();
    s.keyboardBusy = window_.keyboardBusy();
    return s;
}

void ProfileBar::apply(std::function<void()> then) {
    if (!window_.applyChanges([then](bool) { then(); })) then();
}

void ProfileBar::setModified(bool modified) { window_.setModified(modified); }

void ProfileBar::managerSwitched(int profile) {
    if (manager_) manager_->ProfileSwitched(profile);
}

void ProfileBar::switched(int) {
    window_.refreshKeys();
    BuildProfileMenu(false);
}

void ProfileBar::stayed(int profile) {
    window_.session().showLightingOf(profile);
    window_.lightPanel().refresh();
    showProfileChecked(profile);
    window_.refreshKeys();  // "No" may have read the working file again
}

// --- report rate and restore default ---

void ProfileBar::OnReportRate(int v) {
    if (v < 0 || v >= kReportRates || window_.keyboardBusy()) return;
    showReportRate(v);
    // One byte of the shown profile's light block; a failed write is not reported.
    const session::Outcome w = window_.session().setReportRate(v);
    logEvent("profile bar: report rate " + std::to_string(v) + (w.ok() ? "" : " not written"));
}

void ProfileBar::RestoreDefault() {
    if (window_.keyboardBusy()) return;
    if (!base::prompter().ask(base::LangText("MAIN_PROMPT_DEFAULT"))) return;
    const session::Session::Restored done = window_.session().restoreDefaults();
    window_.setModified(true);
    window_.refreshKeys();
    if (done.light) window_.lightPanel().refresh();
    logEvent("profile bar: restore default of profile " + std::to_string(done.profile) +
             (done.light ? " with its lighting" : ""));
    if (done.apply) window_.applyChanges();
}

// --- the profile menu ---

void ProfileBar::BuildProfileMenu(bool) {
    // The active profile shows the profile file last loaded, by the name the user gave
    // it; the others, and all of them before any file was loaded, "Profile N".
    const int active = window_.session().knownActiveProfile();
    const std::string activeFile = session::ActiveProfileFile();
    std::vector<std::string> names;
    for (int k = 0; k < session::kProfileCount; ++k)
        names.push_back(session::ProfileCaption(k, k == active ? activeFile : std::string()));
    menu_ = session::MakeProfileMenu(active, names, base::LangText("DEFAULT_PROFILE_NAME"));
    if (PngButton *name = window_.button(QStringLiteral("FUNC_PROFILES"))) {
        const QString caption = QString::fromStdString(menu_.caption());
        name->setText(caption);
        name->SetButtonTooltip(text("PROFILE_TIP") + caption, true);
    }
}

// --- the profile manager ---

model::ApplyHost &ProfileBar::applyHost() { return window_.applyHost(); }

void ProfileBar::showHelp() { OpenHelpPage(); }

void ProfileBar::openProfileManager() {
    if (window_.keyboardBusy() || window_.exiting()) return;
    if (!manager_)
        manager_ = std::make_unique<ProfileManagerDialog>(static_cast<ProfileManagerHost &>(*this),
                                                          &window_.widget());
    if (manager_->openCount() > 0) return;
    window_.registerEditor(manager_.get());
    logEvent("profile bar: profile manager");
    manager_->OpenManager();
}

// --- import and export ---

void ProfileBar::onMenuCommand(int id) {
    if (id == MainId::MenuImport) importProfile();
    else if (id == MainId::MenuExport) exportProfile();
}

std::string ProfileBar::chooseFile(bool save) {
    if (chooser_) return chooser_(save);
    return ChooseProfileFile(&window_.widget(), save, QStringLiteral("*.fwc"));
}

void ProfileBar::importProfile() {
    const std::string path = chooseFile(false);
    if (path.empty() || window_.keyboardBusy()) return;
    logEvent("profile bar: import " + path);
    // Validation, the working file and all three profiles on the worker; what the import
    // has to say is told here once it has ended.
    auto outcome = std::make_shared<session::Outcome>();
    window_.keyboardJobs().start(
        [this, path, outcome] {
            *outcome = window_.session().importFile(path, window_.applyHost());
            return outcome->ok();
        },
        [this, path, outcome](bool ok) {
            base::tellAll(outcome->tell);
            // The file taken is the active profile file now, and the name button says so.
            if (!outcome->refused) {
                session::RecordActiveProfileFile(path);
                BuildProfileMenu(false);
            }
            logEvent(ok ? "profile bar: import done" : "profile bar: import failed");
        });
}

void ProfileBar::exportProfile() {
    const std::string path = chooseFile(true);
    if (path.empty()) return;
    const bool ok = window_.session().exportFile(path);
    logEvent("profile bar: export " + path + (ok ? "" : " failed"));
    // Said, not only logged: otherwise the user would take the file for written.
    if (!ok) base::prompter().tell(base::LangText("MAIN_PROMPT_EXPORT"));
}

}  // namespace t44::ui
