#pragma once

#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>

namespace ardvion::demands {

class SaleDemandsModel;

// The 8 × 8 sort arrows of the headers.
QPixmap SortArrowPicture(bool ascending);

// Paints the cells of the sale grid: texts in the model's colours and
// alignment, 2 pixels from the edge (the number 4), and in "Пр." the pictures
// of the new and in-editing marks.
class SaleDemandsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void SetMarkPictures(const QPixmap& newRow, const QPixmap& inEditing);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Over "Сумма НДС" the cost in BYN; elsewhere the text of a cell too narrow for it.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The hint over a cell whose text area is cellWidth wide, and the text it shows.
    static QString HintFor(const QModelIndex& index, int cellWidth, const QFont& font);
    static QString ShownText(const QModelIndex& index, int cellWidth, const QFont& font);

private:
    QPixmap m_newRow;
    QPixmap m_inEditing;
};

// The header row: bold captions in the model's colours, and the arrow of the
// sort key in the column it sorts.
class SaleDemandsHeader : public QHeaderView {
public:
    explicit SaleDemandsHeader(QWidget* parent = nullptr);

    // 0 unsorted, +c ascending by column c, -c descending.
    void SetSortKey(int sortKey);
    int SortKey() const { return m_sortKey; }
    // What a section shows of its caption: the bold caption, elided at its end.
    QString ShownCaption(int logicalIndex) const;
    // The room the sort arrow takes beside a centred caption.
    static int ArrowRoom();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

private:
    int m_sortKey = 0;
    QPixmap m_ascending;
    QPixmap m_descending;
};

// The sale demand grid sgSaleDemands: whole rows selected, one at a time,
// white on gray (own demands yellow), columns sized by the layout of the tab.
class SaleDemandsGrid : public QTableView {
public:
    // A cell's text keeps TextMargin from its left edge and from its right,
    // NumberMargin in "№".
    static constexpr int TextMargin = 2;
    static constexpr int NumberMargin = 4;

    SaleDemandsGrid(SaleDemandsModel& model, QWidget* parent = nullptr);

    SaleDemandsHeader& Header() const { return *m_header; }
    SaleDemandsDelegate& Delegate() const { return *m_delegate; }
    // The hint shown over a cell, and what the cell shows of its text.
    QString HintAt(int row, int column) const;
    QString ShownTextAt(int row, int column) const;
    // What the header shows of a column's caption.
    QString ShownHeaderAt(int column) const;
    // The room a column leaves its text.
    int TextWidth(int column) const;

private:
    SaleDemandsHeader* m_header;
    SaleDemandsDelegate* m_delegate;
};

}  // namespace ardvion::demands
