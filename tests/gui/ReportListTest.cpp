// The report list on real widgets: columns, per-cell colours, in-place editing through
// begin, end and commit (digits field, drop-down, refusals, Esc, rows moving under an
// open editor), and the single-check column the profile manager uses.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "SkinTestSupport.h"
#include "ui/controls/ReportList.h"

using namespace t44;
using ui::ReportList;
using ui::ReportListComboBox;
using Kind = ReportList::CellEditor::Kind;

namespace {

// Delay cells start at row × 10: 0, 10, 20, 30. Begin gives column 0 a drop-down on "B" and column
// 2 a digits field. Column 1 gets a default CellEditor, and the tests show that opens no editor.
// End refuses "666" and rounds column 2 down to tens, so "1234" becomes "1230" and "45" becomes
// "40".
class ReportListTest : public ::testing::Test {
protected:
    ReportListTest() {
        list.setColumns({{"Key", 60}, {"Action", 55}, {"Delay", 70}});
        for (int r = 0; r < 4; ++r)
            list.insertRowWithCells(-1, {QString("K%1").arg(r), "↓", QString::number(r * 10)});
        list.resize(300, 200);
        list.setEditCallbacks(
            [this](int row, int column) {
                begun.emplace_back(row, column);
                ReportList::CellEditor e;
                if (column == 0) {
                    e.kind = Kind::DropDown;
                    e.items = {"A", "B", "C"};
                    e.current = 1;
                } else if (column == 2) {
                    e.kind = Kind::Digits;
                }
                return e;
            },
            [this](int row, int column, ReportList::EditResult &r) {
                ended.push_back({row, column, r.text, r.index});
                if (r.text == "666") return false;
                if (column == 2) r.text = QString::number(r.text.toInt() / 10 * 10);
                return true;
            });
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    // Clicks the centre of the cell's rectangle on the viewport, where the view takes its mouse
    // input.
    void click(int row, int column) {
        const QRect cell = list.visualRect(list.model()->index(row, column));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    // Either returns null when no editor is open or the open one is of the other kind.
    QLineEdit *field() { return qobject_cast<QLineEdit *>(list.cellEditor()); }
    ReportListComboBox *dropDown() { return qobject_cast<ReportListComboBox *>(list.cellEditor()); }

    // What the end callback received, kept for the checks.
    struct Ended {
        int row, column;
        QString text;
        int index;
    };
    // Members are built in declaration order, so this comma expression creates the application
    // before `list`. A QWidget cannot be built without one.
    bool app_ = (test::qtApp(), true);
    ReportList list;
    std::vector<std::pair<int, int>> begun;
    std::vector<Ended> ended;
};

}  // namespace

// A row given fewer cells leaves the rest empty. An index past the end appends: the fifth row
// added gets index 5. Colours set with an invalid QColor are cleared, and selectOnly(-1) leaves no
// row selected.
TEST_F(ReportListTest, columns_cells_and_colours) {
    EXPECT_EQ(list.columnCount(), 3);
    EXPECT_EQ(list.horizontalHeaderItem(2)->text(), "Delay");
    EXPECT_EQ(list.columnWidth(1), 55);
    list.setHeading(2, "Pause");
    EXPECT_EQ(list.horizontalHeaderItem(2)->text(), "Pause");
    EXPECT_EQ(list.insertRowWithCells(1, {"new"}), 1);
    EXPECT_EQ(list.cellText(1, 0), "new");
    EXPECT_EQ(list.cellText(1, 2), "");
    EXPECT_EQ(list.cellText(2, 0), "K1");
    EXPECT_EQ(list.insertRowWithCells(99, {"last"}), 5);

    list.setCellColors(2, 0, Qt::gray, Qt::yellow);
    EXPECT_EQ(list.cellTextColor(2, 0), QColor(Qt::gray));
    EXPECT_EQ(list.cellBackground(2, 0), QColor(Qt::yellow));
    EXPECT_FALSE(list.cellTextColor(2, 1).isValid());
    list.setCellColors(2, 0, QColor());
    EXPECT_FALSE(list.cellTextColor(2, 0).isValid());

    list.selectOnly(3);
    EXPECT_EQ(list.selectedRow(), 3);
    list.selectOnly(-1);
    EXPECT_EQ(list.selectedRow(), -1);
    list.removeAllRows();
    EXPECT_EQ(list.rowCount(), 0);
}

// A click on an unselected row only selects it, even when it moves the selection. A second click
// on the selected row begins editing the clicked cell, and the field shows its text, "20". Column
// 1 still reaches the begin callback, but its default editor leaves nothing open.
TEST_F(ReportListTest, a_second_click_on_the_selected_row_edits_the_clicked_cell) {
    click(1, 2);
    EXPECT_EQ(list.selectedRow(), 1);
    EXPECT_TRUE(begun.empty()) << "the first click only selects";
    click(2, 2);
    EXPECT_EQ(list.selectedRow(), 2);
    EXPECT_TRUE(begun.empty());
    click(2, 2);
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0], std::make_pair(2, 2));
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->text(), "20");
    EXPECT_TRUE(list.editing());

    click(2, 1);  // BeginEdit gives the action column nothing here
    EXPECT_FALSE(list.editing());
    EXPECT_EQ(begun.back(), std::make_pair(2, 1));
}

// The field refuses non-digits as they are typed. Enter passes "1234" to the end callback, stores
// the "1230" it gave back, and emits cellCommitted once with (row, column).
TEST_F(ReportListTest, digits_field_commits_on_enter_through_end_edit) {
    QSignalSpy committed(&list, &ReportList::cellCommitted);
    list.selectOnly(1);
    ASSERT_TRUE(list.beginEdit(1, 2));
    field()->clear();
    QTest::keyClicks(field(), "12a3x4");
    EXPECT_EQ(field()->text(), "1234") << "only digits can be typed";
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_FALSE(list.editing());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].text, "1234");
    EXPECT_EQ(list.cellText(1, 2), "1230") << "the text EndEdit gave back";
    ASSERT_EQ(committed.count(), 1);
    EXPECT_EQ(committed[0][0].toInt(), 1);
    EXPECT_EQ(committed[0][1].toInt(), 2);
}

// Esc closes without calling the end callback. A refusal calls it but keeps "30" and emits
// nothing. endEdit(false) discards the text without calling it.
TEST_F(ReportListTest, esc_and_refusals_leave_the_cell_as_it_was) {
    QSignalSpy committed(&list, &ReportList::cellCommitted);
    ASSERT_TRUE(list.beginEdit(3, 2));
    QTest::keyClicks(field(), "55");
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_FALSE(list.editing());
    EXPECT_TRUE(ended.empty());

    ASSERT_TRUE(list.beginEdit(3, 2));
    field()->setText("666");
    list.endEdit(true);
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_EQ(list.cellText(3, 2), "30");
    EXPECT_EQ(committed.count(), 0);

    ASSERT_TRUE(list.beginEdit(3, 2));
    field()->setText("70");
    list.endEdit(false);
    EXPECT_EQ(list.cellText(3, 2), "30");
    EXPECT_EQ(ended.size(), 1u);
}

// The drop-down opens its popup at once. Closing it on the entry it opened with ends the edit
// without a callback. Down then Return picks index 2, "C", and commits.
TEST_F(ReportListTest, drop_down_commits_only_another_entry) {
    QSignalSpy committed(&list, &ReportList::cellCommitted);
    ASSERT_TRUE(list.beginEdit(0, 0));
    ReportListComboBox *combo = dropDown();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->maxVisibleItems(), 20);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_TRUE(test::qtWaitFor([&] { return combo->view()->isVisible(); })) << "opens at once";

    combo->hidePopup();  // closed on the entry it opened with
    EXPECT_TRUE(test::qtWaitFor([&] { return !list.editing(); }));
    EXPECT_EQ(committed.count(), 0);
    EXPECT_TRUE(ended.empty());

    ASSERT_TRUE(list.beginEdit(0, 0));
    combo = dropDown();
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_TRUE(test::qtWaitFor([&] { return !list.editing(); }));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].index, 2);
    EXPECT_EQ(list.cellText(0, 0), "C");
    EXPECT_EQ(committed.count(), 1);
}

// Inserting a row above moves the edit from row 2 to row 3, and the commit lands there ("45"
// becomes "40"). Removing the edited row drops its editor, so the end callback is not called.
TEST_F(ReportListTest, an_open_editor_follows_its_row_and_drops_a_removed_one) {
    ASSERT_TRUE(list.beginEdit(2, 2));
    list.insertRowWithCells(0, {"above"});
    EXPECT_EQ(list.editRow(), 3);
    field()->setText("45");
    list.endEdit(true);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].row, 3);
    EXPECT_EQ(list.cellText(3, 2), "40");

    ASSERT_TRUE(list.beginEdit(1, 2));
    list.removeRow(1);
    field()->setText("90");
    list.endEdit(true);
    EXPECT_EQ(ended.size(), 1u) << "the cell has gone: nothing to commit";
}

// A user's check moves the single check, and unchecking the checked box is undone, so the signal
// fires twice: for row 2, then row 0. New rows start unchecked. setCheckedRow emits nothing.
// Clicks on the check column never begin an edit, even on a selected row.
TEST_F(ReportListTest, the_check_column_keeps_one_checked_row) {
    list.setCheckColumn(1);
    QSignalSpy changed(&list, &ReportList::checkedRowChanged);
    EXPECT_EQ(list.checkedRow(), -1);
    list.item(2, 1)->setCheckState(Qt::Checked);  // as a click on the box does
    EXPECT_EQ(list.checkedRow(), 2);
    list.item(0, 1)->setCheckState(Qt::Checked);
    EXPECT_EQ(list.checkedRow(), 0);
    EXPECT_EQ(list.item(2, 1)->checkState(), Qt::Unchecked);
    list.item(0, 1)->setCheckState(Qt::Unchecked);  // a click on the checked box
    EXPECT_EQ(list.checkedRow(), 0);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].toInt(), 0);

    const int added = list.insertRowWithCells(-1, {"p4"});
    EXPECT_EQ(list.item(added, 1)->checkState(), Qt::Unchecked);
    list.setCheckedRow(added);
    EXPECT_EQ(list.checkedRow(), added);
    EXPECT_EQ(changed.count(), 2) << "the program's own checks are not reported";

    click(added, 1);
    click(added, 1);
    EXPECT_TRUE(begun.empty()) << "the check column is never edited in place";
}
