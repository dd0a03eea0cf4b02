#pragma once

#include <QHeaderView>
#include <QObject>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace ardvion::platform {

// The terminal's row grids: whole rows selected one at a time, nothing edited in
// place, one line a row of rowHeight pixels, no row numbers.
void SetUpRowGrid(QTableView& view, int rowHeight);

// What a cell shows of a text within width pixels: all of it, or its start cut
// with "…" at the end. A number right-aligned in a narrow cell would otherwise
// lose its leading digits without a sign.
QString ElidedCellText(const QString& text, const QFontMetrics& metrics, int width);
// The hint over a cell: the whole text when the cell cannot show all of it.
QString CutTextHint(const QString& text, const QFontMetrics& metrics, int width);
// Draws a cell's text in area, elided at its end when it does not fit.
void DrawCellText(QPainter& painter, const QRect& area, int alignment, const QString& text);
// Shows (or hides) the hint of a cell whose text is cut; true when the event is handled.
bool ShowCutTextHint(const QHelpEvent& event, QAbstractItemView& view, const QRect& cell,
                     const QString& hint);

// A delegate for the plain grids: texts elided at their end, the whole text in
// the hint of a cell too narrow for it.
class ElidingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// The column widths of a grid. The window's layout gives the starting widths
// (its proportions of the grid's width); no column gets narrower than its
// caption, nor than the widest text of its whole-text columns (amounts,
// numbers) on the page; the trader may widen or narrow any column, and his
// width stays until he resets the layout. When the columns need more than the
// grid's width, the grid scrolls sideways instead of cutting them.
class GridColumns : public QObject {
    Q_OBJECT
public:
    using StartingLayout = std::function<std::vector<int>(int viewportWidth)>;

    struct Options {
        // Columns whose text is never cut: they grow to their widest text.
        std::set<int> WholeColumns;
        // Further cells whose text is never cut, for grids whose columns are
        // not known beforehand.
        std::function<bool(const QModelIndex&)> WholeCell;
        // Room a cell's text needs beside it (its margins), and room a header
        // needs beside its caption (a sort arrow).
        int CellPadding = 8;
        int HeaderExtra = 0;
        // The text a cell paints, when not its display text.
        std::function<QString(const QModelIndex&)> CellText;
    };

    GridColumns(QTableView& view, StartingLayout layout, Options options);

    // Lays the columns out again: after a fill and when the grid's width changes.
    void Refit();
    // The narrowest a column may become by the layout.
    int MinimumWidth(int column) const;

    // The name the layout memory keeps the grid's widths under.
    QString GridName() const { return m_view.objectName(); }
    // The widths the trader chose, by column, for the layout memory.
    const std::map<int, int>& UserWidths() const { return m_userWidths; }
    void SetUserWidths(const std::map<int, int>& widths);

    // Called after every change of widths, by the layout or by the trader: a
    // filter row under the columns follows them here.
    std::function<void()> OnWidthsChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SectionResized(int column, int newWidth);

    QTableView& m_view;
    StartingLayout m_layout;
    Options m_options;
    std::map<int, int> m_userWidths;
    int m_laidOutWidth = -1;
    bool m_applying = false;
};

}  // namespace ardvion::platform
