/*
 * Lists the kept snapshots newest first in a dialog that borrows the profile manager's skin. Only
 * that skin's list, OK and Cancel become real widgets here. The manager's other buttons are
 * painted over in paintEvent, and a hint label takes over their row. openWith loads the pictures
 * once, places the controls, fills the rows and keeps ids_ in row order. selectedId maps the
 * selected row back to a snapshot id, and accept closes the dialog before handing that id to
 * goBack_.
 */
#include "ui/editors/HistoryDialog.h"

#include <algorithm>

#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QTableWidgetItem>

#include "base/EventLog.h"
#include "base/Language.h"
#include "shell/SkinKeys.h"
#include "ui/controls/PngButton.h"
#include "ui/controls/ReportList.h"
#include "ui/controls/SkinPlacement.h"

namespace t44::ui {

namespace {

constexpr const char *kListKey = "PROGRAM_LIST";
// The hint takes the place of the profile manager's Add, Load and Delete row.
constexpr const char *kHintKey = "FUNC_ADD";

QString text(const char *key) { return QString::fromStdString(base::LangText(key)); }

// The profile-skin keys that get a widget in this dialog; paintEvent covers every other key's
// area.
bool shownHere(const std::string &key) {
    return key == "CONTROL_OK" || key == "CONTROL_CANCEL" || key == kListKey;
}

}  // namespace

// Delegates with the profile manager's skin file and the current skin folder.
HistoryDialog::HistoryDialog(GoBack goBack, QWidget *parent)
    : HistoryDialog(std::move(goBack), SkinFilePath(shell::ProfileSkin()).toStdString(),
                    SkinFolder().toStdString(), parent) {}

HistoryDialog::HistoryDialog(GoBack goBack, const std::string &skinFile,
                             const std::string &skinFolder, QWidget *parent)
    : BaseDialog(skinFile, skinFolder, parent), goBack_(std::move(goBack)) {
    setObjectName(QStringLiteral("HISTORY_DIALOG"));
    setModal(true);
    list_ = new ReportList(this);
    list_->setObjectName(kListKey);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setShowGrid(true);
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("HISTORY_HINT"));
    hint_->setWordWrap(true);
    hint_->setStyleSheet(QStringLiteral("color: #c8d0dc;"));
    for (const shell::SkinKey &k : shell::ProfileSkin().buttonInfo) {
        // Only image-button keys picked by shownHere become PngButtons, so this loop yields OK and
        // Cancel. OK accepts and every other button rejects.
        if (k.use != shell::SkinUse::ImageButton || !shownHere(k.key)) continue;
        auto *b = new PngButton(this);
        b->setObjectName(QString::fromStdString(k.key));
        const bool ok = k.key == "CONTROL_OK";
        connect(b, &QAbstractButton::clicked, this, [this, ok] { ok ? accept() : reject(); });
    }
    // Double-clicking a row goes back to it, as OK does.
    connect(list_, &QAbstractItemView::doubleClicked, this, [this] { accept(); });
}

void HistoryDialog::placeControls() {
    // Only the list, OK and Cancel of the profile manager's skin are children here.
    PlaceWindowControls(*this, skin(), shell::ProfileSkin(), pictures_);
    // The hint takes the row of the manager's Add, Load and Delete, as wide as the list.
    const QRect row = GeometryOf(skin().rect(shell::kButtonInfoSection, kHintKey));
    const QRect list = list_->geometry();
    // The label is 8 pixels taller than the skin row, 4 above and 4 below. It reaches the list's
    // right edge; for example, a row at x 20 and a list whose right() is 400 give a width of 380.
    hint_->setGeometry(row.left(), row.top() - 4, list.right() - row.left(), row.height() + 8);
}

void HistoryDialog::paintEvent(QPaintEvent *event) {
    BaseDialog::paintEvent(event);
    const QImage &background = backgroundImage();
    // Without a background image there is nothing to sample a cover colour from.
    if (background.isNull()) return;
    QPainter p(this);
    for (const shell::SkinKey &k : shell::ProfileSkin().buttonInfo) {
        if (shownHere(k.key)) continue;
        const QRect r = GeometryOf(skin().rect(shell::kButtonInfoSection, k.key));
        // The colour comes from 3 pixels left of the rectangle at mid-height, clamped to x 0. For
        // example, r at (50, 100) sized 60 by 20 samples (47, 109).
        const QPoint beside(std::max(0, r.left() - 3), r.center().y());
        // Empty rectangles and sample points outside the image are skipped, since pixelColor needs
        // a point inside the image.
        if (r.isEmpty() || !background.rect().contains(beside)) continue;
        // The fill also covers a one-pixel border around the rectangle.
        p.fillRect(r.adjusted(-1, -1, 1, 1), background.pixelColor(beside));
    }
}

void HistoryDialog::openWith(const std::vector<session::Snapshot> &snapshots) {
    SetupSkin();
    // The pictures are loaded on the first open only; later opens reuse them.
    if (!pictures_.loaded()) pictures_.Load(SkinFolder(), shell::ProfileSkin());
    placeControls();
    // Strips the menu text's mnemonic marks and ellipsis, so "&History..." would become "History".
    setWindowTitle(text("MENU_HISTORY").remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    hint_->setText(text("HISTORY_HINT"));
    // The cause says which change a row is; the areas it holds are in the row's tooltip.
    list_->setColumns({{text("HISTORY_LIST_ID"), 36},
                       {text("HISTORY_LIST_TIME"), 96},
                       {text("HISTORY_LIST_CAUSE"), 340}});
    list_->removeAllRows();
    ids_.clear();
    // The input is oldest first, so walking it backwards puts the newest snapshot in row 0. ids_
    // is filled in the same order, so row i maps to ids_[i].
    for (auto it = snapshots.rbegin(); it != snapshots.rend(); ++it) {
        // snapshot time is read as seconds since the epoch and shown in local time.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(it->time);
        const QString cause = QString::fromStdString(it->cause);
        const int row = list_->insertRowWithCells(
            -1, {QString::number(it->id), when.toString(QStringLiteral("MM-dd HH:mm")), cause});
        const QString tip = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                            QLatin1Char('\n') + cause + QLatin1Char('\n') +
                            QString::fromStdString(session::describeAreas(it->areas));
        // The tooltip goes on each of the three cells so hovering anywhere on the row shows it. A
        // missing item is skipped.
        for (int column = 0; column < 3; ++column)
            if (QTableWidgetItem *cell = list_->item(row, column)) cell->setToolTip(tip);
        ids_.push_back(it->id);
    }
    // Selects the newest snapshot, so OK alone goes back one step.
    if (!ids_.empty()) list_->selectOnly(0);
    base::logEvent("history: open with " + std::to_string(ids_.size()) + " snapshots");
    // Returns at once; the outcome arrives through accept or reject.
    open();
}

uint32_t HistoryDialog::selectedId() const {
    const int row = list_->selectedRow();
    // No selection or a row outside ids_ gives 0, which accept treats as nothing to go back to.
    return row >= 0 && row < static_cast<int>(ids_.size()) ? ids_[static_cast<size_t>(row)] : 0;
}

void HistoryDialog::accept() {
    // The id is read before the dialog closes and its skin images are freed.
    const uint32_t id = selectedId();
    FreeSkinImages();
    BaseDialog::accept();
    // goBack_ runs only after the dialog has closed, and not at all for id 0 or an empty callback.
    if (id && goBack_) goBack_(id);
}

void HistoryDialog::reject() {
    FreeSkinImages();
    BaseDialog::reject();
}

}  // namespace t44::ui
