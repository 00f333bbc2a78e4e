/*
 * A skinned modal dialog that manages the list of recorded profile files. It shows a check list of
 * name and folder rows, kept in step with paths_, which holds each row's full path by index.
 * Skin-keyed image buttons route their control ids through command() to Add, Load, Delete, Apply,
 * OK or Cancel. initialise() raises openCount_, places the controls, sets the headings in the
 * current language and refills the list from the recorded files; closeManager() lowers the count
 * and frees the skin images. Apply records the files and imports the checked file when it is not
 * the active one; the Apply button's enabled state serves as the unsaved-changes flag.
 */
#include "ui/editors/ProfileManagerDialog.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>
#include <algorithm>
#include <vector>

#include "base/EventLog.h"
#include "base/Language.h"
#include "base/ProgramPaths.h"
#include "base/Prompt.h"
#include "model/ConfigImage.h"
#include "session/ProfileList.h"
#include "shell/SkinKeys.h"
#include "storage/ProfileStore.h"
#include "ui/controls/PngButton.h"
#include "ui/controls/ProfileFileDialog.h"
#include "ui/controls/ReportList.h"
#include "ui/controls/SkinPlacement.h"

namespace t44::ui {

namespace {

// Object names: the list's key, and the key button() uses to find Apply.
constexpr const char *kListKey = "PROGRAM_LIST";
constexpr const char *kApplyKey = "CONTROL2_APPLY";

// addRow() fills column 1 with the file name and column 2 with its folder.
constexpr int kCheckColumn = 0;  // then the name and the folder

// The folder of the profile files, with its trailing '/'.
std::string profileFolder() {
    storage::EnsureProfileFolder();
    const std::string working = storage::WorkingProfilePath();
    // Cut after the last '/' of the working profile path, so ".../Profiles/work.fwc" gives
    // ".../Profiles/". With no '/', npos + 1 wraps to 0 and the result is empty.
    return working.substr(0, working.find_last_of('/') + 1);
}

}  // namespace

ProfileManagerDialog::ProfileManagerDialog(ProfileManagerHost &host, QWidget *parent)
    : ProfileManagerDialog(host, SkinFilePath(shell::ProfileSkin()).toStdString(),
                           SkinFolder().toStdString(), parent) {}

ProfileManagerDialog::ProfileManagerDialog(ProfileManagerHost &host, const std::string &skinFile,
                                           const std::string &skinFolder, QWidget *parent)
    : BaseDialog(skinFile, skinFolder, parent), host_(host) {
    setModal(true);
    list_ = new ReportList(this);
    list_->setObjectName(kListKey);
    // Headings are set here and again at each opening, so a language change shows at the next
    // opening.
    setHeadings();
    list_->setCheckColumn(kCheckColumn);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setShowGrid(true);
    // Any change of the checked row counts as an edit and enables Apply.
    connect(list_, &ReportList::checkedRowChanged, this, [this](int) { setChanged(true); });

    // Only image-button skin keys get a widget here, and each one passes its control id to
    // command() when clicked.
    for (const shell::SkinKey &k : shell::ProfileSkin().buttonInfo) {
        if (k.use != shell::SkinUse::ImageButton) continue;
        auto *b = new PngButton(this);
        b->setObjectName(QString::fromStdString(k.key));
        const int id = k.controlId;
        connect(b, &QAbstractButton::clicked, this, [this, id] { command(id); });
    }
}

PngButton *ProfileManagerDialog::button(const char *skinKey) const {
    return findChild<PngButton *>(QString::fromLatin1(skinKey), Qt::FindDirectChildrenOnly);
}

bool ProfileManagerDialog::changed() const {
    const PngButton *apply = button(kApplyKey);
    // Changes count only while the dialog is open; a closed dialog, or one with no Apply button,
    // reports none.
    return openCount_ > 0 && apply && apply->isEnabled();
}

void ProfileManagerDialog::setChanged(bool changed) {
    if (PngButton *apply = button(kApplyKey)) apply->setEnabled(changed);
}

int ProfileManagerDialog::OpenManager() {
    initialise();
    // Both ways of opening go through initialise(), so each raises openCount_ once; exec() blocks,
    // while open() returns at once.
    return exec();
}

void ProfileManagerDialog::OpenManagerAsync() {
    initialise();
    open();
}

void ProfileManagerDialog::CloseIfOpen() {
    // A closed dialog is left alone, so reject() runs only for an open one.
    if (openCount_ > 0) reject();
}

void ProfileManagerDialog::initialise() {
    SetupSkin();
    ++openCount_;
    // Pictures load once and are kept across openings.
    if (!pictures_.loaded()) pictures_.Load(SkinFolder(), shell::ProfileSkin());
    placeControls();
    setHeadings();  // in the language chosen now
    // Starts from the recorded files alone, dropping the rows and paths of any earlier opening.
    FillProfileList(false);
    base::logEvent("profile manager: open");
}

void ProfileManagerDialog::placeControls() {
    // Places every skin-keyed control of the profile skin, using the loaded pictures for the image
    // buttons.
    PlaceWindowControls(*this, skin(), shell::ProfileSkin(), pictures_);
}

void ProfileManagerDialog::setHeadings() {
    auto heading = [](const char *key) { return QString::fromStdString(base::LangText(key)); };
    list_->setColumns({{heading("PROFILE_LIST_ACTIVE"), 60},
                       {heading("PROFILE_LIST_NAME"), 120},
                       {heading("PROFILE_LIST_FOLDER"), 230}});
}

void ProfileManagerDialog::FillProfileList(bool keepRows) {
    if (!keepRows) {
        list_->removeAllRows();
        paths_.clear();
    }
    // addRow() skips repeated files, so rows and paths_ stay one to one.
    for (const std::string &path : session::RecordedProfileFiles()) addRow(path);
    const auto active = std::find(paths_.begin(), paths_.end(), session::ActiveProfileFile());
    // The row whose path equals the active file is checked; when no path matches, no row is
    // checked by this call.
    if (active != paths_.end()) list_->setCheckedRow(static_cast<int>(active - paths_.begin()));
    // Filling is not an edit, so Apply is disabled again after checkedRowChanged enabled it.
    setChanged(false);
}

void ProfileManagerDialog::ProfileSwitched(int) {
    // The rows are files, not on-board profiles: a switch leaves the check where it is.
    if (openCount_ > 0) setChanged(false);
}

void ProfileManagerDialog::command(int id) {
    switch (id) {
    case Add: OnAdd(); break;
    case Load: OnLoad(); break;
    case Delete: OnDelete(); break;
    case Apply: OnApply(); break;
    case Ok: accept(); break;
    case Cancel: reject(); break;
    default: break;
    }
}

std::string ProfileManagerDialog::chooseFile(bool save, const std::string &initial) {
    // When set, chooser_ answers in place of the file dialog.
    if (chooser_) return chooser_(save, initial);
    return ChooseProfileFile(this, save, QString::fromStdString(initial));
}

bool ProfileManagerDialog::addRow(const std::string &path) {
    // Paths are compared as exact strings; a path already in paths_ adds nothing and returns
    // false.
    if (std::find(paths_.begin(), paths_.end(), path) != paths_.end()) return false;
    const session::ProfileRow row = session::SplitProfilePath(path);
    list_->insertRowWithCells(
        -1, {QString(), QString::fromStdString(row.name), QString::fromStdString(row.folder)});
    // The row and its path are appended together, so row n's full path is paths_[n].
    paths_.push_back(path);
    return true;
}

void ProfileManagerDialog::appendRow(const std::string &path) {
    // A file already listed is not listed twice.
    if (addRow(path)) setChanged(true);
}

void ProfileManagerDialog::OnAdd() {
    const std::string folder = profileFolder();
    const std::string path = chooseFile(true, folder + base::LangText("PROFILE_NEW"));
    // An empty path ends the add with nothing created or listed.
    if (path.empty()) return;
    // A file that cannot be created still gets its row; nothing reads it from here.
    if (!storage::CreateEmptyProfile(path))
        base::logEvent("profile manager: could not create " + path);
    appendRow(path);
}

void ProfileManagerDialog::OnLoad() {
    const std::string path = chooseFile(false, profileFolder() + "*.fwc");
    if (path.empty()) return;
    appendRow(path);
}

void ProfileManagerDialog::OnDelete() {
    const int selected = list_->selectedRow();
    if (selected < 0) return;
    // Worked out from the row count before the removal.
    const int next = session::SelectionAfterDelete(selected, list_->rowCount());
    list_->removeRow(selected);
    // Erased at the same index so that paths_ stays aligned with the rows.
    paths_.erase(paths_.begin() + selected);
    list_->selectOnly(next);
    setChanged(true);
}

void ProfileManagerDialog::OnApply() {
    // The whole list, including rows added or deleted since opening, is recorded first, even when
    // no import follows.
    session::RecordProfileFiles(paths_);
    // The checked file, when it is not the one already active, is loaded as an import:
    // its keys and macros become the working model and are written to the keyboard.
    const int checked = list_->checkedRow();
    // No import happens for an absent or out-of-range check, or for a checked file that is already
    // active, so applying again does not import again.
    if (checked >= 0 && checked < static_cast<int>(paths_.size()) &&
        paths_[static_cast<size_t>(checked)] != session::ActiveProfileFile()) {
        const std::string &path = paths_[static_cast<size_t>(checked)];
        const session::Outcome out = host_.session().importFile(path, host_.applyHost());
        // The import's messages are passed on before its result is judged.
        base::tellAll(out.tell);
        // A file the keyboard did not take is still the working profile, kept for Apply.
        if (!out.refused) session::RecordActiveProfileFile(path);
        // A load whose result is not ok() is still logged, marked as not fully written.
        base::logEvent("profile manager: loaded " + path + (out.ok() ? "" : " (not all written)"));
    }
    // The host's profile menu is rebuilt after every Apply, whether or not a file was imported.
    host_.buildProfileMenu();
    setChanged(false);
    base::logEvent("profile manager: applied, checked row " + std::to_string(checked));
}

void ProfileManagerHost::showHelp() {
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(base::programPaths().data("Help/index.html"))));
}

void ProfileManagerDialog::closeManager() {
    // A second close does nothing, so openCount_ never drops below zero.
    if (openCount_ == 0) return;
    --openCount_;
    setChanged(false);
    FreeSkinImages();
    base::logEvent("profile manager: closed");
}

void ProfileManagerDialog::accept() {
    // OK applies first, but only while the dialog is open; then it closes and ends the dialog.
    if (openCount_ > 0) OnApply();
    closeManager();
    BaseDialog::accept();
}

void ProfileManagerDialog::reject() {
    closeManager();
    BaseDialog::reject();
}

void ProfileManagerDialog::keyPressEvent(QKeyEvent *event) {
    // F1 opens help and does not reach the base dialog's key handling.
    if (event->key() == Qt::Key_F1) {
        host_.showHelp();
        return;
    }
    BaseDialog::keyPressEvent(event);
}

}  // namespace t44::ui
