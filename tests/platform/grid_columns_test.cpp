// Column sizing of the grids on the offscreen platform: starting widths by
// share, never narrower than a caption or an amount, and the trader's widths kept.

#include "platform/grid_columns.h"
#include "platform/row_copy.h"

#include "../support/ui_test_support.h"

#include <QClipboard>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace ardvion::platform {
namespace {

// Each test starts from a shown 3×3 grid with captions and a GridColumns that shares the width out
// one half, one quarter and one quarter.
class GridColumnsTest : public test_support::WidgetTest {
protected:
    QTableWidget grid{3, 3};
    // Replaced inside ACellMarkedWholeWidensItsColumn.
    GridColumns* columns = nullptr;

    void SetUp() override
    {
        grid.setHorizontalHeaderLabels({"Наименование", "Сумма", "Вал"});
        // Half, a quarter and a quarter of the width.
        columns = new GridColumns(
            grid,
            [](int width) {
                // The share function gets the viewport width and returns one width per column. At
                // a viewport of 400 it would give 200, 100 and 100.
                return std::vector<int>{width / 2, width / 4, width / 4};
            },
            {.WholeColumns = {1}, .WholeCell = {}, .CellPadding = 8, .HeaderExtra = 0, .CellText = {}});
        grid.resize(400, 200);
        grid.show();
        // Processing events lets the show and resize reach GridColumns before the first test reads
        // any width.
        QApplication::processEvents();
    }
    void Fill(int row, const QString& name, const QString& amount)
    {
        grid.setItem(row, 0, new QTableWidgetItem(name));
        grid.setItem(row, 1, new QTableWidgetItem(amount));
    }
    int TextWidth(const QString& text) const { return grid.fontMetrics().horizontalAdvance(text); }
};

TEST_F(GridColumnsTest, AmountsAndCaptionsAreNeverNarrowerThanTheirText)
{
    const int share = grid.viewport()->width() / 4;
    EXPECT_EQ(grid.columnWidth(0), grid.viewport()->width() / 2);
    // The amount column starts at its quarter share unless its caption needs more.
    EXPECT_EQ(grid.columnWidth(1), std::max(share, grid.horizontalHeader()->sectionSizeHint(1)));

    const QString large = "130 200 000 000.00";
    const QString longName = "Труба профильная прямоугольная электросварная холоднодеформированная";
    Fill(0, longName, large);
    columns->Refit();
    EXPECT_GE(grid.columnWidth(1), TextWidth(large)) << "an amount is never cut";
    // Column 0 is not whole, so it keeps its half share however long the name is.
    EXPECT_EQ(grid.columnWidth(0), grid.viewport()->width() / 2) << "a name may be elided";
    // Widening the amount column makes the header longer than the viewport, so the columns no
    // longer fit in it.
    EXPECT_GT(grid.horizontalHeader()->length(), grid.viewport()->width()) << "the grid scrolls sideways";

    // Narrow: the caption still fits.
    grid.resize(120, 200);
    // The processed resize refits the columns without an explicit Refit call.
    QApplication::processEvents();
    // At 120 pixels every share is smaller than its caption, so each column falls back to the
    // caption's size hint.
    for (int column = 0; column < 3; ++column)
        EXPECT_GE(grid.columnWidth(column), grid.horizontalHeader()->sectionSizeHint(column)) << column;

    // What a cell shows of a text too long for it, and its hint.
    const QFontMetrics metrics = grid.fontMetrics();
    // With 100 pixels the long name is cut and ends in an ellipsis. What is left before it is a
    // prefix of the name, and the hint then gives the whole name.
    const QString shown = ElidedCellText(longName, metrics, 100);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_TRUE(longName.startsWith(shown.chopped(1)));
    EXPECT_EQ(CutTextHint(longName, metrics, 100), longName);
    // A text that fits is shown unchanged and has an empty hint.
    EXPECT_EQ(ElidedCellText("Круг", metrics, 100), "Круг");
    EXPECT_EQ(CutTextHint("Круг", metrics, 100), "");
}

// A grid whose columns are not known beforehand marks its whole cells one by one.
TEST_F(GridColumnsTest, ACellMarkedWholeWidensItsColumn)
{
    // The fixture's GridColumns is replaced by one that has no whole columns and instead asks a
    // per-cell predicate.
    delete columns;
    columns =
        new GridColumns(grid,
                        [](int width) {
                            return std::vector<int>{width / 2, width / 4, width / 4};
                        },
                        {.WholeColumns = {},
                         .WholeCell =
                             [](const QModelIndex& index) {
                                 // A cell counts as whole when its alignment includes AlignRight.
                                 // Only the cell at row 1, column 1 is set so, and that one cell
                                 // is enough to widen its column.
                                 return (index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) != 0;
                             },
                         .CellPadding = 8,
                         .HeaderExtra = 0,
                         .CellText = {}});
    const QString large = "130 200 000 000.00";
    Fill(0, "Круг", large);
    Fill(1, "Лист", large);
    grid.item(1, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid.setItem(0, 2, new QTableWidgetItem("Очень длинное примечание к заявке"));
    columns->Refit();
    // The widened column takes the text width plus the padding of 8 given above.
    EXPECT_GE(grid.columnWidth(1), TextWidth(large) + 8);
    // The long note in column 2 is not right-aligned, so its column stays at its share or its
    // caption's hint.
    EXPECT_EQ(grid.columnWidth(2),
              std::max(grid.viewport()->width() / 4, grid.horizontalHeader()->sectionSizeHint(2)))
        << "a text not marked whole may be elided";
}

TEST_F(GridColumnsTest, AColumnTheTraderResizedKeepsItsWidth)
{
    int followed = 0;
    // OnWidthsChanged is called whenever the widths change.
    columns->OnWidthsChanged = [&] { ++followed; };
    const int wider = grid.columnWidth(0) + 300;
    // A manual section resize is recorded as the trader's width for that column.
    grid.horizontalHeader()->resizeSection(0, wider);
    QApplication::processEvents();  // the scroll bar that appears narrows the viewport
    EXPECT_EQ(grid.columnWidth(0), wider);
    EXPECT_GE(followed, 1) << "a filter row under the columns follows them";

    grid.resize(600, 300);
    QApplication::processEvents();
    EXPECT_EQ(grid.columnWidth(0), wider);
    // After the window resize, column 2 is recomputed from the new viewport while column 0 keeps
    // its recorded width.
    EXPECT_EQ(grid.columnWidth(2), grid.viewport()->width() / 4) << "the others follow the window";
    // Only the hand-resized column appears in UserWidths, keyed by its index.
    EXPECT_EQ(columns->UserWidths(), (std::map<int, int>{{0, wider}}));

    // Narrowing by the trader is kept too, and a remembered width comes back.
    grid.horizontalHeader()->resizeSection(1, 20);
    columns->Refit();
    // The hand-set 20 pixels is kept by Refit even though the caption's hint is wider.
    EXPECT_EQ(grid.columnWidth(1), 20);
    // An empty map drops every remembered width, so each column goes back to its share.
    columns->SetUserWidths({});
    EXPECT_EQ(grid.columnWidth(0), grid.viewport()->width() / 2);
    // SetUserWidths applies a width at once, with no Refit needed.
    columns->SetUserWidths({{2, 77}});
    EXPECT_EQ(grid.columnWidth(2), 77);
}

TEST_F(GridColumnsTest, CtrlCCopiesTheSelectedRowsWithCaptionsAsTabSeparatedText)
{
    Fill(0, "Круг", "1 000.00");
    // The tab and line break inside the cell must not split the copied text, so they come out as
    // spaces.
    Fill(1, "Лист\tгорячекатаный\nсталь", "250.50");
    Fill(2, "Труба", "130 200 000.00");
    grid.setItem(2, 2, new QTableWidgetItem("USD"));
    // InstallRowCopy adds the Ctrl+C handling to the grid.
    InstallRowCopy(grid);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::MultiSelection);
    grid.selectRow(2);
    // Rows are selected as 2 then 1, but the copied text lists them in row order, not selection
    // order.
    grid.selectRow(1);
    grid.activateWindow();
    grid.setFocus();
    // The key click reaches the grid only once its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    // Clearing first means old clipboard content cannot make the check pass.
    QApplication::clipboard()->clear();
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    // The caption row comes first. Every line ends with a line break, and a cell without an item
    // gives an empty field.
    EXPECT_EQ(QApplication::clipboard()->text(), "Наименование\tСумма\tВал\n"
                                                 "Лист горячекатаный сталь\t250.50\t\n"
                                                 "Труба\t130 200 000.00\tUSD\n");
}

}  // namespace
}  // namespace ardvion::platform
