/*
 * A table of report rows with one selected row at a time, an optional column of check boxes in
 * which at most one box is checked, and in-place editing of a cell through a drop-down or a text
 * field. beginEdit asks the BeginEdit callback which editor a cell gets and places that editor
 * over the cell. finishEdit later collects the editor's value, removes the editor and hands the
 * value to the EndEdit callback before writing it into the cell. The settingChecks_ flag marks
 * check changes the list makes itself, so that onItemChanged acts only on the user's. Replacing
 * the columns or removing all rows first drops an open edit without committing it.
 */
#include "ui/controls/ReportList.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

namespace t44::ui {

namespace {

// Esc in a field ends the edit without committing; everything else goes to the field.
class EscapeFilter : public QObject {
public:
    // Parented to the field it filters, so it is deleted together with that field.
    EscapeFilter(QObject *parent, std::function<void()> onEscape)
        : QObject(parent), onEscape_(std::move(onEscape)) {}
    // Calls onEscape_ and swallows the Escape press so the field never sees it; every other event
    // passes on untouched.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            onEscape_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> onEscape_;
};

// Cells can be selected but not edited by Qt's own editors; all editing goes through beginEdit.
constexpr Qt::ItemFlags kCellFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

}  // namespace

ReportListComboBox::ReportListComboBox(QWidget *parent) : QComboBox(parent) { setEditable(false); }

// Queueing the signal lets finishEdit read the index the user picked; emitted directly, it would
// see the index from before the choice.
void ReportListComboBox::hidePopup() {
    QComboBox::hidePopup();
    // The choice the list closed on becomes current only after this returns.
    QMetaObject::invokeMethod(this, &ReportListComboBox::popupClosed, Qt::QueuedConnection);
}

// Rows are selected whole and one at a time, Qt's own edit triggers are off, and onItemChanged
// sees every item change so it can watch the check column.
ReportList::ReportList(QWidget *parent) : QTableWidget(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    // The selected row stays marked when the focus goes elsewhere.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
    connect(this, &QTableWidget::itemChanged, this, &ReportList::onItemChanged);
}

// setColumnCount adds or removes columns at the end, and rows already present keep their items in
// the columns that remain.
void ReportList::setColumns(const std::vector<Column> &columns) {
    endEdit(false);
    setColumnCount(static_cast<int>(columns.size()));
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        setHorizontalHeaderItem(c, new QTableWidgetItem(columns[static_cast<size_t>(c)].heading));
        horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setColumnWidth(c, columns[static_cast<size_t>(c)].width);
    }
}

// Does nothing for a column without a header item, including one out of range.
void ReportList::setHeading(int column, const QString &heading) {
    if (QTableWidgetItem *h = horizontalHeaderItem(column)) h->setText(heading);
}

// Unlike item(), returns null only for a position outside the table; a cell in range without an
// item gets an empty, selectable one.
QTableWidgetItem *ReportList::itemAt(int row, int column) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    QTableWidgetItem *it = item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        it->setFlags(kCellFlags);
        setItem(row, column, it);
    }
    return it;
}

// An out-of-range position, negative or past the end, appends: with 3 rows, at = -1 or at = 7 both
// give row 3. Missing entries in `cells` leave empty text, and extra entries are ignored.
// settingChecks_ keeps onItemChanged from acting on the items placed here.
int ReportList::insertRowWithCells(int at, const QStringList &cells) {
    if (at < 0 || at > rowCount()) at = rowCount();
    settingChecks_ = true;
    insertRow(at);
    for (int c = 0; c < columnCount(); ++c) {
        auto *it = new QTableWidgetItem(c < cells.size() ? cells[c] : QString());
        Qt::ItemFlags flags = kCellFlags;
        if (c == checkColumn_) flags |= Qt::ItemIsUserCheckable;
        it->setFlags(flags);
        if (c == checkColumn_) it->setCheckState(Qt::Unchecked);
        setItem(at, c, it);
    }
    settingChecks_ = false;
    return at;
}

// The item is created when missing, so text can be set on a cell that has none.
void ReportList::setCellText(int row, int column, const QString &text) {
    if (QTableWidgetItem *it = itemAt(row, column)) it->setText(text);
}

QString ReportList::cellText(int row, int column) const {
    const QTableWidgetItem *it = item(row, column);
    return it ? it->text() : QString();
}

// An invalid colour resets that brush to the default, so passing QColor() brings back the
// palette's colour.
void ReportList::setCellColors(int row, int column, const QColor &text, const QColor &background) {
    QTableWidgetItem *it = itemAt(row, column);
    if (!it) return;
    it->setForeground(text.isValid() ? QBrush(text) : QBrush());
    it->setBackground(background.isValid() ? QBrush(background) : QBrush());
}

// An invalid colour means the cell has no item or uses the default brush.
QColor ReportList::cellTextColor(int row, int column) const {
    const QTableWidgetItem *it = item(row, column);
    return it && it->foreground().style() != Qt::NoBrush ? it->foreground().color() : QColor();
}

QColor ReportList::cellBackground(int row, int column) const {
    const QTableWidgetItem *it = item(row, column);
    return it && it->background().style() != Qt::NoBrush ? it->background().color() : QColor();
}

// The open edit is dropped first, since its cell goes with the rows.
void ReportList::removeAllRows() {
    endEdit(false);
    setRowCount(0);
}

// -1 when nothing is selected; with single selection the list holds at most one row.
int ReportList::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// A row out of range clears both the selection and the current index, so selectedRow then gives
// -1. Otherwise the whole row becomes the only selection, with column 0 current.
void ReportList::selectOnly(int row, bool scrollIntoView) {
    if (row < 0 || row >= rowCount()) {
        clearSelection();
        setCurrentIndex(QModelIndex());
        return;
    }
    setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (scrollIntoView) scrollToItem(item(row, 0));
}

void ReportList::setEditCallbacks(BeginEdit begin, EndEdit end) {
    begin_ = std::move(begin);
    end_ = std::move(end);
}

// Commits any open edit before starting another. Returns false when the cell is out of range, when
// no BeginEdit is set, when it answers Kind::None, or when the row vanished during the callback.
bool ReportList::beginEdit(int row, int column) {
    endEdit(true);
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount() || !begin_)
        return false;
    const CellEditor editor = begin_(row, column);
    if (editor.kind == CellEditor::Kind::None) return false;
    // BeginEdit may have changed the list (a recording stopped); the cell must still be there.
    if (row >= rowCount()) return false;

    // The persistent index follows the cell if rows are inserted or removed while the editor is
    // open; finishEdit finds the cell through it.
    editIndex_ = QPersistentModelIndex(model()->index(row, column));
    QRect cell = visualRect(model()->index(row, column));
    if (editor.kind == CellEditor::Kind::DropDown) {
        auto *combo = new ReportListComboBox(viewport());
        combo->addItems(editor.items);
        combo->setMaxVisibleItems(editor.visibleRows);
        combo->setCurrentIndex(editor.current);
        // Kept so that finishEdit can tell an unchanged choice from a new one.
        editStartIndex_ = combo->currentIndex();
        // The drop-down is at least as tall as its own size hint, even in a short row; it opens
        // its list at once, and closing the list ends the edit.
        cell.setHeight(std::max(cell.height(), combo->sizeHint().height()));
        combo->setGeometry(cell);
        connect(combo, &ReportListComboBox::popupClosed, this, [this] { finishEdit(true); });
        editor_ = combo;
        combo->show();
        combo->setFocus();
        combo->showPopup();
    } else {
        auto *field = new QLineEdit(viewport());
        field->setFrame(false);
        field->setMaxLength(editor.maxLength);
        // A Digits field accepts only 0 to 9, and the empty text is accepted too.
        if (editor.kind == CellEditor::Kind::Digits)
            field->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]*")), field));
        field->setText(cellText(row, column));
        field->selectAll();
        field->setGeometry(cell);
        // Escape discards the edit; Enter or losing focus commits it through editingFinished.
        field->installEventFilter(new EscapeFilter(field, [this] { finishEdit(false); }));
        connect(field, &QLineEdit::editingFinished, this, [this] { finishEdit(true); });
        editor_ = field;
        field->show();
        field->setFocus();
    }
    return true;
}

void ReportList::endEdit(bool commit) { finishEdit(commit); }

// finishing_ and clearing editor_ first guard against re-entry: hiding the editor or a dialog from
// EndEdit can move focus and fire editingFinished or popupClosed while this runs.
void ReportList::finishEdit(bool commit) {
    if (!editor_ || finishing_) return;
    finishing_ = true;
    QWidget *editor = editor_;
    editor_ = nullptr;
    EditResult result;
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        result.index = combo->currentIndex();
        result.text = combo->currentText();
        // A drop-down commits only a valid index that differs from the starting one: picking index
        // 2 again over 2 commits nothing.
        commit = commit && result.index >= 0 && result.index != editStartIndex_;
    } else if (auto *field = qobject_cast<QLineEdit *>(editor)) {
        result.text = field->text();
    }
    // The editor goes first: EndEdit may open a message box, and nothing may reach the
    // editor while it is on screen.
    disconnect(editor, nullptr, this, nullptr);
    editor->hide();
    // Deleted later rather than at once, since this can run inside the editor's own signal.
    editor->deleteLater();
    // The row may have moved (rows added above it) or gone while the editor was open.
    const QPersistentModelIndex cell = editIndex_;
    editIndex_ = QPersistentModelIndex();
    editStartIndex_ = -1;
    // Without an EndEdit callback the value is accepted. The text is written only if the value is
    // accepted and the cell is still at the same row afterwards, since EndEdit may itself change
    // the rows.
    if (commit && cell.isValid()) {
        const int row = cell.row(), column = cell.column();
        const bool accepted = end_ ? end_(row, column, result) : true;
        if (accepted && cell.isValid() && cell.row() == row) {
            setCellText(row, column, result.text);
            emit cellCommitted(row, column);
        }
    }
    setFocus();
    finishing_ = false;
}

// again is worked out before the base class moves the selection; afterwards every click would look
// like a click on the selected row. A left click in the check column never opens an editor.
void ReportList::mousePressEvent(QMouseEvent *event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    // A click on the row that was already selected and current edits the clicked cell.
    const bool again =
        at.isValid() && at.row() == selectedRow() && currentIndex().row() == at.row();
    endEdit(true);
    QTableWidget::mousePressEvent(event);
    if (again && event->button() == Qt::LeftButton && at.column() != checkColumn_)
        beginEdit(at.row(), at.column());
}

// Gives every row an unchecked, checkable box in `column`, creating items where missing; for a
// column out of range, itemAt returns null and only checkColumn_ changes.
void ReportList::setCheckColumn(int column) {
    checkColumn_ = column;
    settingChecks_ = true;
    for (int r = 0; r < rowCount(); ++r) {
        QTableWidgetItem *it = itemAt(r, column);
        if (!it) continue;
        it->setFlags(kCellFlags | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    settingChecks_ = false;
}

// Checks `row` and unchecks all others; a row out of range unchecks every box.
void ReportList::setCheckedRow(int row) {
    if (checkColumn_ < 0) return;
    settingChecks_ = true;
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem *it = item(r, checkColumn_))
            it->setCheckState(r == row ? Qt::Checked : Qt::Unchecked);
    settingChecks_ = false;
}

// The first checked row, or -1 when none is checked or there is no check column.
int ReportList::checkedRow() const {
    if (checkColumn_ < 0) return -1;
    for (int r = 0; r < rowCount(); ++r)
        if (const QTableWidgetItem *it = item(r, checkColumn_);
            it && it->checkState() == Qt::Checked)
            return r;
    return -1;
}

// Acts only on the user's changes in the check column; a box checked by the user unchecks every
// other one and is announced.
void ReportList::onItemChanged(QTableWidgetItem *changed) {
    if (settingChecks_ || checkColumn_ < 0 || changed->column() != checkColumn_) return;
    const int row = changed->row();
    if (changed->checkState() == Qt::Checked) {
        // setCheckedRow sets settingChecks_, so the boxes it unchecks do not come back here.
        setCheckedRow(row);
        emit checkedRowChanged(row);
    } else {
        // A click on the checked row's box leaves it checked: one row is always the one.
        settingChecks_ = true;
        changed->setCheckState(Qt::Checked);
        settingChecks_ = false;
    }
}

}  // namespace t44::ui
