#pragma once
// ReportList: a list in report view (columns with headings, grid lines, one selected row
// that stays visible when the list loses the focus) with per-cell colours and in-place
// cell editing, and ReportListComboBox, the drop-down list it edits cells with.
//
// Editing goes through three steps the owner takes part in:
//   begin   a click on a cell of the row that was already selected, while the list had
//           the focus (or beginEdit), asks the owner's BeginEdit which editor the cell
//           gets: none, a text or digits-only field, or a drop-down list
//   end     the editor closes (a choice made or the drop-down closed, Enter or the focus
//           leaving a field; Esc cancels); the owner's EndEdit sees the result, may change
//           the text, tell the user something, or refuse it
//   commit  the cell shows the result and cellCommitted() tells the owner
// A drop-down edit that closes on the entry it started with commits nothing.
//
// A check-box column, when set, holds at most one checked row: checking a row unchecks
// the others, and a click on the checked row's box leaves it checked.

#include <QColor>
#include <QComboBox>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <functional>
#include <vector>

class QLineEdit;

namespace t44::ui {

// The in-place drop-down: no typing, opens at once, tells when its list closed.
class ReportListComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ReportListComboBox(QWidget *parent = nullptr);
    void hidePopup() override;

signals:
    void popupClosed();
};

class ReportList : public QTableWidget {
    Q_OBJECT
public:
    struct Column {
        QString heading;
        int width = 60;
    };

    struct CellEditor {
        enum class Kind { None, Text, Digits, DropDown };
        Kind kind = Kind::None;
        QStringList items;  // DropDown: the entries
        int current = -1;  // DropDown: the entry selected when it opens
        int visibleRows = 20;  // DropDown: rows the open list shows
        int maxLength = 32767;  // Text, Digits
    };
    // What an editor closed with: the text (Text, Digits, the chosen entry's text) and,
    // for a drop-down, the chosen entry.
    struct EditResult {
        QString text;
        int index = -1;
    };
    using BeginEdit = std::function<CellEditor(int row, int column)>;
    // True to commit; may change result.text, which the cell then shows.
    using EndEdit = std::function<bool(int row, int column, EditResult &result)>;

    explicit ReportList(QWidget *parent = nullptr);

    void setColumns(const std::vector<Column> &columns);
    void setHeading(int column, const QString &heading);

    // Inserts a row at `at` (the end when outside the list); returns its position.
    int insertRowWithCells(int at, const QStringList &cells);
    void setCellText(int row, int column, const QString &text);
    QString cellText(int row, int column) const;
    // A cell's text colour and background; an invalid colour keeps the list's own.
    void setCellColors(int row, int column, const QColor &text,
                       const QColor &background = QColor());
    QColor cellTextColor(int row, int column) const;
    QColor cellBackground(int row, int column) const;
    void removeAllRows();

    // The selected row, -1 for none; selecting a row outside the list clears the selection.
    int selectedRow() const;
    void selectOnly(int row, bool scrollIntoView = true);

    void setEditCallbacks(BeginEdit begin, EndEdit end);
    // Opens the editor BeginEdit gives the cell; false when it gives none.
    bool beginEdit(int row, int column);
    // Closes an open editor, committing what it holds (or not); nothing when none is open.
    void endEdit(bool commit = true);
    bool editing() const { return editor_ != nullptr; }
    QWidget *cellEditor() const { return editor_; }
    // The cell being edited; it follows its row when rows are added above it.
    int editRow() const { return editor_ ? editIndex_.row() : -1; }
    int editColumn() const { return editor_ ? editIndex_.column() : -1; }

    // The column that carries a check box; -1 for none.
    void setCheckColumn(int column);
    // Checks one row (unchecking every other); -1 unchecks all.
    void setCheckedRow(int row);
    int checkedRow() const;

signals:
    // A cell edit was committed (after the cell shows its new text).
    void cellCommitted(int row, int column);
    // The user checked a row of the check-box column.
    void checkedRowChanged(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void onItemChanged(QTableWidgetItem *item);
    void finishEdit(bool commit);
    QTableWidgetItem *itemAt(int row, int column);

    BeginEdit begin_;
    EndEdit end_;
    QPointer<QWidget> editor_;
    QPersistentModelIndex editIndex_;
    int editStartIndex_ = -1;
    bool finishing_ = false;
    int checkColumn_ = -1;
    bool settingChecks_ = false;
};

}  // namespace t44::ui
