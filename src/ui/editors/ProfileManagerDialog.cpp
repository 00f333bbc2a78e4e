#include "ui/editors/ProfileManagerDialog.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>
#include <vector>

#include "base/EventLog.h"
#include "base/Language.h"
#include "base/ProgramPaths.h"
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

constexpr const char *kListKey = "PROGRAM_LIST";
constexpr const char *kApplyKey = "CONTROL2_APPLY";

constexpr int kProfileRows = 3;
enum Column { CheckColumn = 0, NameColumn = 1, FolderColumn = 2 };

// The folder of the profile files, with its trailing '/'.
std::string profileFolder() {
    storage::EnsureProfileFolder();
    const std::string working = storage::WorkingProfilePath();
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
    // Fixed headings: the list shows them in every language.
    list_->setColumns({{QStringLiteral("激活"), 60},
                       {QStringLiteral("名称"), 120},
                       {QStringLiteral("路径"), 230}});
    list_->setCheckColumn(CheckColumn);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setShowGrid(true);
    connect(list_, &ReportList::checkedRowChanged, this, [this](int) { setChanged(true); });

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
    return openCount_ > 0 && apply && apply->isEnabled();
}

void ProfileManagerDialog::setChanged(bool changed) {
    if (PngButton *apply = button(kApplyKey)) apply->setEnabled(changed);
}

int ProfileManagerDialog::OpenManager() {
    initialise();
    return exec();
}

void ProfileManagerDialog::OpenManagerAsync() {
    initialise();
    open();
}

void ProfileManagerDialog::CloseIfOpen() {
    if (openCount_ > 0) reject();
}

void ProfileManagerDialog::initialise() {
    SetupSkin();
    ++openCount_;
    if (!pictures_.loaded()) pictures_.Load(SkinFolder(), shell::ProfileSkin());
    placeControls();
    // The list of an earlier opening does not survive it.
    list_->removeAllRows();
    FillProfileList(true);
    base::logEvent("profile manager: open");
}

void ProfileManagerDialog::placeControls() {
    const shell::WindowSkin &keys = shell::ProfileSkin();
    for (const shell::SkinKey &k : keys.buttonInfo) {
        QWidget *w =
            findChild<QWidget *>(QString::fromStdString(k.key), Qt::FindDirectChildrenOnly);
        if (!w) continue;
        if (k.use == shell::SkinUse::ImageButton)
            PlaceImageButton(
                *static_cast<PngButton *>(w), skin(), shell::kButtonInfoSection, k.key,
                pictures_.buttonPictures(keys.pictureSets[static_cast<size_t>(k.pictureSet)]));
        else PlaceControl(*w, skin(), shell::kButtonInfoSection, k.key);
    }
}

void ProfileManagerDialog::FillProfileList(bool keepRows) {
    if (!keepRows) list_->removeAllRows();
    const session::ProfileRow row = session::SplitProfilePath(storage::WorkingProfilePath());
    const int first = list_->rowCount();
    for (int k = 0; k < kProfileRows; ++k)
        list_->insertRowWithCells(
            -1, {QString(), QString::fromStdString(row.name), QString::fromStdString(row.folder)});
    const int active = host_.session().activeProfile();
    if (active >= 0 && active < kProfileRows) list_->setCheckedRow(first + active);
    setChanged(false);
}

void ProfileManagerDialog::ProfileSwitched(int profile) {
    if (openCount_ == 0 || list_->rowCount() == 0) return;
    if (profile >= 0 && profile < list_->rowCount()) list_->setCheckedRow(profile);
    setChanged(false);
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
    if (chooser_) return chooser_(save, initial);
    return ChooseProfileFile(this, save, QString::fromStdString(initial));
}

void ProfileManagerDialog::appendRow(const std::string &path) {
    const session::ProfileRow row = session::SplitProfilePath(path);
    list_->insertRowWithCells(
        -1, {QString(), QString::fromStdString(row.name), QString::fromStdString(row.folder)});
    setChanged(true);
}

void ProfileManagerDialog::OnAdd() {
    const std::string folder = profileFolder();
    const std::string path = chooseFile(true, folder + base::LangText("PROFILE_NEW"));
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
    const int next = session::SelectionAfterDelete(selected, list_->rowCount());
    list_->removeRow(selected);
    list_->selectOnly(next);
    setChanged(true);
}

void ProfileManagerDialog::OnApply() {
    std::vector<session::ProfileRow> rows;
    for (int n = 0; n < list_->rowCount(); ++n)
        rows.push_back({list_->cellText(n, NameColumn).toStdString(),
                        list_->cellText(n, FolderColumn).toStdString()});
    session::RecordProfileList(rows);
    const int checked = list_->checkedRow();
    if (checked >= 0) host_.session().setActiveProfile(checked);
    host_.session().loadFromKeyboard(host_.applyHost());
    host_.buildProfileMenu();
    setChanged(false);
    host_.applyHost().setModified(false);
    base::logEvent("profile manager: applied, checked row " + std::to_string(checked));
}

void ProfileManagerHost::showHelp() {
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(base::programPaths().data("Help/index.html"))));
}

void ProfileManagerDialog::closeManager() {
    if (openCount_ == 0) return;
    --openCount_;
    setChanged(false);
    FreeSkinImages();
    base::logEvent("profile manager: closed");
}

void ProfileManagerDialog::accept() {
    if (openCount_ > 0) OnApply();
    closeManager();
    BaseDialog::accept();
}

void ProfileManagerDialog::reject() {
    closeManager();
    BaseDialog::reject();
}

void ProfileManagerDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_F1) {
        host_.showHelp();
        return;
    }
    BaseDialog::keyPressEvent(event);
}

}  // namespace t44::ui
