/*
 * A skinned modal dialog that lists profiles in a three-column check list (active, name, folder)
 * and drives them with skin-keyed image buttons. Each button's click goes by its control id
 * through command() to Add, Load, Delete, Apply, OK or Cancel. Opening goes through initialise(),
 * which raises openCount_, places the controls and fills the list. Closing goes through
 * closeManager(), which lowers the count and frees the skin images. The Apply button's enabled
 * state is also the unsaved-changes flag: edits enable it, while filling and applying disable it.
 */
#include "ui/editors/ProfileDialog.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>
#include <vector>

#include "base/EventLog.h"
#include "base/Language.h"
#include "base/ProgramPaths.h"
#include "model/ConfigImage.h"
#include "shell/SkinKeys.h"
#include "storage/ProfileStore.h"
#include "ui/controls/PngButton.h"
#include "ui/controls/ProfileFileDialog.h"
#include "ui/controls/ReportList.h"
#include "ui/controls/SkinPlacement.h"
#include "ui/editors/ProfileList.h"

namespace t44::ui {

namespace {

// Object names looked up at run time: placeControls() finds the list by its key, and button()
// finds Apply by its key.
constexpr const char *kListKey = "PROGRAM_LIST";
constexpr const char *kApplyKey = "CONTROL2_APPLY";

// How many rows FillProfileList() adds each time, and the bound on the active profile index it
// will check.
constexpr int kProfileRows = 3;
enum Column { CheckColumn = 0, NameColumn = 1, FolderColumn = 2 };

// The folder of the profile files, with its trailing '/'.
std::string profileFolder() {
    storage::EnsureProfileFolder();
    const std::string working = storage::WorkingProfilePath();
    // Cut after the last '/' of the working profile path, so ".../Profiles/work.fwc" gives
    // ".../Profiles/". With no '/', npos + 1 wraps to 0 and the result is empty.
    return working.substr(0, working.find_last_of('/') + 1);
}

}  // namespace

// Delegates with the profile skin's file path and the shared skin folder.
CTessel_DlgProfile::CTessel_DlgProfile(ProfileManagerHost &host, QWidget *parent)
    : CTessel_DlgProfile(host, SkinFilePath(shell::ProfileSkin()).toStdString(),
                         SkinFolder().toStdString(), parent) {}

CTessel_DlgProfile::CTessel_DlgProfile(ProfileManagerHost &host, const std::string &skinFile,
                                       const std::string &skinFolder, QWidget *parent)
    : CBaseDialog(skinFile, skinFolder, parent), host_(host) {
    setModal(true);
    list_ = new CReportCtrl(this);
    list_->setObjectName(kListKey);
    // Fixed headings: the list shows them in every language.
    list_->setColumns({{QStringLiteral("激活"), 60},
                       {QStringLiteral("名称"), 120},
                       {QStringLiteral("路径"), 230}});
    list_->setCheckColumn(CheckColumn);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setShowGrid(true);
    // Any change of the checked row counts as an edit and enables Apply.
    connect(list_, &CReportCtrl::checkedRowChanged, this, [this](int) { setChanged(true); });

    // Only image-button skin keys get a widget here, and each one carries its control id to
    // command() when clicked.
    for (const shell::SkinKey &k : shell::ProfileSkin().buttonInfo) {
        if (k.use != shell::SkinUse::ImageButton) continue;
        auto *b = new CPngButton(this);
        b->setObjectName(QString::fromStdString(k.key));
        const int id = k.controlId;
        connect(b, &QAbstractButton::clicked, this, [this, id] { command(id); });
    }
}

CPngButton *CTessel_DlgProfile::button(const char *skinKey) const {
    // Searches direct children by object name and returns null when no such button exists.
    return findChild<CPngButton *>(QString::fromLatin1(skinKey), Qt::FindDirectChildrenOnly);
}

bool CTessel_DlgProfile::changed() const {
    const CPngButton *apply = button(kApplyKey);
    // Changes count only while the dialog is open; a closed dialog, or one with no Apply button,
    // reports none.
    return openCount_ > 0 && apply && apply->isEnabled();
}

void CTessel_DlgProfile::setChanged(bool changed) {
    if (CPngButton *apply = button(kApplyKey)) apply->setEnabled(changed);
}

int CTessel_DlgProfile::OpenManager() {
    // Both ways of opening go through initialise(), so each raises openCount_ once; exec() blocks,
    // while open() returns at once.
    initialise();
    return exec();
}

void CTessel_DlgProfile::OpenManagerAsync() {
    initialise();
    open();
}

void CTessel_DlgProfile::CloseIfOpen() {
    // A closed dialog is left alone, so reject() runs only for an open one.
    if (openCount_ > 0) reject();
}

void CTessel_DlgProfile::initialise() {
    SetupSkin();
    ++openCount_;
    // Pictures load once and are kept across openings, because placeControls() needs them for the
    // image buttons.
    if (!pictures_.loaded()) pictures_.Load(SkinFolder(), shell::ProfileSkin());
    placeControls();
    // The list of an earlier opening does not survive it.
    list_->removeAllRows();
    // The list has just been emptied, so keeping rows here only appends to an empty list.
    FillProfileList(true);
    base::logEvent("profile manager: open");
}

void CTessel_DlgProfile::placeControls() {
    const shell::WindowSkin &keys = shell::ProfileSkin();
    for (const shell::SkinKey &k : keys.buttonInfo) {
        QWidget *w =
            findChild<QWidget *>(QString::fromStdString(k.key), Qt::FindDirectChildrenOnly);
        if (!w) continue;
        // Image buttons get the picture set their skin key names; every other widget is only
        // placed.
        if (k.use == shell::SkinUse::ImageButton)
            PlaceImageButton(
                *static_cast<CPngButton *>(w), skin(), shell::kButtonInfoSection, k.key,
                pictures_.buttonPictures(keys.pictureSets[static_cast<size_t>(k.pictureSet)]));
        else PlaceControl(*w, skin(), shell::kButtonInfoSection, k.key);
    }
}

void CTessel_DlgProfile::FillProfileList(bool keepRows) {
    if (!keepRows) list_->removeAllRows();
    const ProfileRow row = SplitProfilePath(storage::WorkingProfilePath());
    const int first = list_->rowCount();
    // Adds kProfileRows rows after any kept ones, each showing the name and folder of the working
    // profile path.
    for (int k = 0; k < kProfileRows; ++k)
        list_->insertRowWithCells(
            -1, {QString(), QString::fromStdString(row.name), QString::fromStdString(row.folder)});
    const int active = model::configImage().activeProfile();
    // The active profile index picks which of the new rows is checked. With 2 kept rows and active
    // 1, row 3 is checked; an out-of-range index checks nothing here.
    if (active >= 0 && active < kProfileRows) list_->setCheckedRow(first + active);
    // Filling is not an edit, so Apply is disabled again after checkedRowChanged enabled it.
    setChanged(false);
}

void CTessel_DlgProfile::ProfileSwitched(int profile) {
    // Ignored while closed or empty; otherwise the profile number is used directly as the row
    // index.
    if (openCount_ == 0 || list_->rowCount() == 0) return;
    if (profile >= 0 && profile < list_->rowCount()) list_->setCheckedRow(profile);
    setChanged(false);
}

void CTessel_DlgProfile::command(int id) {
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

std::string CTessel_DlgProfile::chooseFile(bool save, const std::string &initial) {
    // When set, chooser_ answers in place of the file dialog.
    if (chooser_) return chooser_(save, initial);
    return ChooseProfileFile(this, save, QString::fromStdString(initial));
}

void CTessel_DlgProfile::appendRow(const std::string &path) {
    const ProfileRow row = SplitProfilePath(path);
    list_->insertRowWithCells(
        -1, {QString(), QString::fromStdString(row.name), QString::fromStdString(row.folder)});
    setChanged(true);
}

void CTessel_DlgProfile::OnAdd() {
    const std::string folder = profileFolder();
    const std::string path = chooseFile(true, folder + base::LangText("PROFILE_NEW"));
    // An empty path ends the add with nothing created or listed.
    if (path.empty()) return;
    // A file that cannot be created still gets its row; nothing reads it from here.
    if (!storage::CreateEmptyProfile(path))
        base::logEvent("profile manager: could not create " + path);
    appendRow(path);
}

void CTessel_DlgProfile::OnLoad() {
    const std::string path = chooseFile(false, profileFolder() + "*.fwc");
    if (path.empty()) return;
    appendRow(path);
}

void CTessel_DlgProfile::OnDelete() {
    const int selected = list_->selectedRow();
    if (selected < 0) return;
    // Worked out from the row count before the removal, then applied once the row is gone.
    const int next = SelectionAfterDelete(selected, list_->rowCount());
    list_->removeRow(selected);
    list_->selectOnly(next);
    setChanged(true);
}

void CTessel_DlgProfile::OnApply() {
    std::vector<ProfileRow> rows;
    // Each row becomes a name/folder pair, in list order.
    for (int n = 0; n < list_->rowCount(); ++n)
        rows.push_back({list_->cellText(n, NameColumn).toStdString(),
                        list_->cellText(n, FolderColumn).toStdString()});
    RecordProfileList(rows);
    const int checked = list_->checkedRow();
    // With no checked row, the active profile is left as it was.
    if (checked >= 0) model::configImage().setActiveProfile(checked);
    // The host reloads from the keyboard and rebuilds its profile menu; then both the dialog's and
    // the host's modified states are cleared.
    storage::LoadFromKeyboard(host_.applyHost());
    host_.buildProfileMenu();
    setChanged(false);
    host_.applyHost().setModified(false);
    base::logEvent("profile manager: applied, checked row " + std::to_string(checked));
}

void ProfileManagerHost::showHelp() {
    // Opens the help index from the program's data folder with the desktop's default handler.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(base::programPaths().data("Help/index.html"))));
}

void CTessel_DlgProfile::closeManager() {
    // A second close does nothing, so openCount_ never drops below zero.
    if (openCount_ == 0) return;
    --openCount_;
    setChanged(false);
    FreeSkinImages();
    base::logEvent("profile manager: closed");
}

void CTessel_DlgProfile::accept() {
    // OK applies first, but only while the dialog is open; then it closes and ends the dialog.
    if (openCount_ > 0) OnApply();
    closeManager();
    CBaseDialog::accept();
}

void CTessel_DlgProfile::reject() {
    closeManager();
    CBaseDialog::reject();
}

void CTessel_DlgProfile::keyPressEvent(QKeyEvent *event) {
    // F1 opens help and does not reach the base dialog's key handling.
    if (event->key() == Qt::Key_F1) {
        host_.showHelp();
        return;
    }
    CBaseDialog::keyPressEvent(event);
}

}  // namespace t44::ui
