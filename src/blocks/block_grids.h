#pragma once

#include "platform/qt_text.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>

#include <string>
#include <string_view>
#include <vector>

class QPushButton;

namespace ardvion::platform {
class GridColumns;
}

// The grids of the purchase list and of "Торги": rows of painted cells on the
// grids' gray, navy bold headers, and the marks of "Пр." drawn from one picture
// list.
namespace ardvion::blocks {

struct GridCell {
    QString Text;
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    QString Hint;  // shown over the cell whatever its width (the terms' wordings)
};

// Picture numbers of the mark column; -1 draws nothing.
struct GridMarks {
    int Left = -1;   // at the left edge (new)
    int Inner = -1;  // 32 pixels left of the right edge (in editing, closed)
    int Outer = -1;  // 16 pixels left of the right edge (counter mark)
};

struct GridRow {
    std::vector<GridCell> Cells;
    QColor Color = Qt::white;
    GridMarks Marks;
};

class TextGridModel : public QAbstractTableModel {
public:
    static constexpr int MarksRole = Qt::UserRole;

    TextGridModel(QStringList headers, int markColumn, QObject* parent = nullptr);

    void SetHeaders(QStringList headers);
    // An empty list shows one blank row.
    void SetRows(std::vector<GridRow> rows);
    const std::vector<GridRow>& Rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_headers;
    int m_markColumn;
    std::vector<GridRow> m_rows;
};

// Paints the texts 2 pixels from their edge (the number column 4), the marks
// centred vertically in their column, and the hint of a cell too narrow for
// its text.
class MarkDelegate : public QStyledItemDelegate {
public:
    MarkDelegate(std::vector<QPixmap> pictures, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    std::vector<QPixmap> m_pictures;
};

// A grid of the block lists: whole rows, one at a time, read only.
class BlockGrid : public QTableView {
public:
    BlockGrid(const QString& name, TextGridModel& model, std::vector<QPixmap> pictures, QWidget* parent);

    TextGridModel& Model() const { return m_model; }
    // 0 unsorted, +c ascending by column c, -c descending.
    void SetSortArrow(int sortKey);
    // The first columns in pixels, the next in percent of what is left, then
    // the remainder (less one pixel per column before it), then columns of fixed
    // widths reached by scrolling: the starting layout, kept as the grid resizes;
    // no column gets narrower than its caption and its numbers.
    struct ColumnWidths {
        std::vector<int> Pixels;
        std::vector<int> Percents;
        std::vector<int> Trailing;
    };
    void SetColumnWidths(ColumnWidths widths);
    int SelectedRow() const;

    platform::GridColumns& Columns() const { return *m_columns; }

private:
    std::vector<int> StartingWidths(int client) const;

    TextGridModel& m_model;
    ColumnWidths m_widths;
    platform::GridColumns* m_columns = nullptr;
};

// The number column's cell of data rows: navy bold, right-aligned.
GridCell NumberCell(int number);

using platform::Text;
QPushButton* NamedButton(const char* name, const char* caption, QWidget* parent);

}  // namespace ardvion::blocks
