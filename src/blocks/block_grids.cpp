/*
 * Shows block lists as read-only table grids. TextGridModel holds the headers and the rows of text
 * cells, each row with its colour and three picture marks for one chosen column. MarkDelegate
 * paints each cell from the model's roles and adds the marks, and its hint falls back to the full
 * text when the text is cut. BlockGrid joins the model, the delegate and the sortable header, and
 * fits its columns through GridColumns from fixed pixel, percent and trailing widths, refitting
 * whenever the model is reset or its headers change.
 */
#include "blocks/block_grids.h"

#include "demands/sale_demands_grid.h"
#include "platform/colors.h"
#include "platform/grid_columns.h"
#include "platform/plain_hint.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>

namespace ardvion::blocks {

namespace {

constexpr int RowHeight = 18;

QFont Bold()
{
    QFont font(QStringLiteral("Verdana"), 8);
    font.setBold(true);
    return font;
}

QColor Navy()
{
    return platform::FromTColor(platform::tcolor::Navy);
}

}  // namespace

QPushButton* NamedButton(const char* name, const char* caption, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

GridCell NumberCell(int number)
{
    // Numbers are right-aligned, which also keeps their cells from being cut by the grid's column
    // fitting.
    return {QString::number(number), Qt::AlignRight | Qt::AlignVCenter, {}};
}

TextGridModel::TextGridModel(QStringList headers, int markColumn, QObject* parent)
    : QAbstractTableModel(parent), m_headers(std::move(headers)), m_markColumn(markColumn)
{
}

void TextGridModel::SetHeaders(QStringList headers)
{
    m_headers = std::move(headers);
    // Only the header texts change, so the rows are not reset.
    emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(m_headers.size()) - 1);
}

void TextGridModel::SetRows(std::vector<GridRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int TextGridModel::rowCount(const QModelIndex& parent) const
{
    // An empty model still reports one row so the grid shows a blank line; data returns nothing
    // for it.
    return parent.isValid() ? 0 : std::max<int>(1, static_cast<int>(m_rows.size()));
}

int TextGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant TextGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_rows.size())
        return {};
    const GridRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    const GridCell* cell = column < row.Cells.size() ? &row.Cells[column] : nullptr;
    switch (role) {
    case Qt::DisplayRole:
        return cell ? cell->Text : QString();
    case Qt::TextAlignmentRole:
        return cell ? static_cast<int>(cell->Align) : static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // The first column is always navy and bold; the other columns take the row's colour.
        return index.column() == 0 ? Navy() : row.Color;
    case Qt::FontRole:
        return index.column() == 0 ? Bold() : QVariant();
    case Qt::ToolTipRole:
        return cell ? cell->Hint : QString();
    case MarksRole:
        // Marks are reported only in the column chosen at construction; the delegate ignores any
        // list that does not hold three items.
        if (index.column() != m_markColumn)
            return {};
        return QVariantList{row.Marks.Left, row.Marks.Inner, row.Marks.Outer};
    default:
        return {};
    }
}

QVariant TextGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_headers[section];
    case Qt::ForegroundRole:
        return Navy();
    case Qt::FontRole:
        return Bold();
    case Qt::TextAlignmentRole:
        return static_cast<int>(section == 0 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
    default:
        return {};
    }
}

MarkDelegate::MarkDelegate(std::vector<QPixmap> pictures, QObject* parent)
    : QStyledItemDelegate(parent), m_pictures(std::move(pictures))
{
}

void MarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    // The first column gets a wider inner margin than the others.
    const int padding = index.column() == 0 ? 4 : 2;
    const QRect text = option.rect.adjusted(padding, 0, -padding, 0);
    painter->setPen(selected ? option.palette.highlightedText().color()
                             : index.data(Qt::ForegroundRole).value<QColor>());
    const QVariant font = index.data(Qt::FontRole);
    painter->setFont(font.isValid() ? font.value<QFont>() : option.font);
    const auto align = static_cast<Qt::Alignment>(index.data(Qt::TextAlignmentRole).toInt());
    platform::DrawCellText(*painter, text, static_cast<int>(align), index.data(Qt::DisplayRole).toString());

    const QVariantList marks = index.data(TextGridModel::MarksRole).toList();
    const auto draw = [&](int picture, int x) {
        // A mark index outside the picture list, such as a negative one, draws nothing.
        if (picture < 0 || static_cast<std::size_t>(picture) >= m_pictures.size())
            return;
        const QPixmap& pixmap = m_pictures[static_cast<std::size_t>(picture)];
        // A picture drawn for a dense screen is smaller on the cell than in pixels.
        const int height = static_cast<int>(pixmap.deviceIndependentSize().height());
        painter->drawPixmap(x, option.rect.top() + (option.rect.height() - height) / 2, pixmap);
    };
    // The left mark sits at the cell's left edge; the inner and outer marks sit 32 and 16 pixels
    // in from the right edge.
    if (marks.size() == 3) {
        draw(marks[0].toInt(), option.rect.left());
        draw(marks[1].toInt(), option.rect.right() - 32);
        draw(marks[2].toInt(), option.rect.right() - 16);
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(option.palette.highlightedText().color(), 1, Qt::DotLine));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

bool MarkDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index)
{
    QString hint = index.data(Qt::ToolTipRole).toString();
    const QString text = index.data(Qt::DisplayRole).toString();
    // With no hint of its own, a cell whose text is wider than the cell, allowing 4 pixels of
    // margin, shows the whole text as its hint.
    if (hint.isEmpty() && QFontMetrics(option.font).horizontalAdvance(text) + 4 > option.rect.width())
        hint = text;
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        platform::ShowPlainHint(event->globalPos(), hint, view);
    // Always reports the event handled, so the view's own tooltip never appears.
    return true;
}

BlockGrid::BlockGrid(const QString& name, TextGridModel& model, std::vector<QPixmap> pictures,
                     QWidget* parent)
    : QTableView(parent), m_model(model)
{
    setObjectName(name);
    setModel(&model);
    auto* header = new demands::SaleDemandsHeader(this);
    setHorizontalHeader(header);
    setItemDelegate(new MarkDelegate(std::move(pictures), this));
    platform::SetUpRowGrid(*this, RowHeight);
    setFont(QFont(QStringLiteral("Verdana"), 8));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, platform::FromTColor(platform::tcolor::Gray));
    setPalette(colours);
    // Right-aligned cells (numbers and amounts) are never cut.
    m_columns = new platform::GridColumns(
        *this, [this](int width) { return StartingWidths(width); },
        {.WholeColumns = {},
         .WholeCell =
             [](const QModelIndex& index) {
                 return (static_cast<Qt::Alignment>(index.data(Qt::TextAlignmentRole).toInt()) &
                         Qt::AlignRight) != 0;
             },
         .CellPadding = 8,
         .HeaderExtra = demands::SaleDemandsHeader::ArrowRoom(),
         .CellText = {}});
    // Columns are fitted again when the rows are replaced and when the header texts change.
    connect(&model, &QAbstractItemModel::modelReset, m_columns, &platform::GridColumns::Refit);
    connect(&model, &QAbstractItemModel::headerDataChanged, m_columns, &platform::GridColumns::Refit);
}

void BlockGrid::SetSortArrow(int sortKey)
{
    // The header is the SaleDemandsHeader installed in the constructor; the viewport update
    // redraws the arrow.
    static_cast<demands::SaleDemandsHeader*>(horizontalHeader())->SetSortKey(sortKey);
    horizontalHeader()->viewport()->update();
}

void BlockGrid::SetColumnWidths(ColumnWidths widths)
{
    m_widths = std::move(widths);
    m_columns->Refit();
}

// Pixel widths come first, then percents of what the pixel columns leave, then one filler column
// if the model has more columns, then the trailing widths. With Pixels 30 and 40, Percents 50,
// Trailing 20, a 300-pixel client and five model columns: the share is 230, the percent column
// gets 115, and the filler gets 300 minus 185 minus 3, which is 112, before the trailing 20.
std::vector<int> BlockGrid::StartingWidths(int client) const
{
    std::vector<int> columns;
    // Without pixel widths no widths are given at all, even if percents are set.
    if (m_widths.Pixels.empty())
        return columns;
    int fixed = 0;
    for (int px : m_widths.Pixels)
        fixed += px;
    // Trailing widths are not subtracted here, so percents share the client width left after the
    // leading pixel columns only.
    const int share = std::max(0, client - fixed);
    int used = 0;
    const auto add = [&](int width) {
        columns.push_back(width);
        used += width;
    };
    for (int px : m_widths.Pixels)
        add(px);
    for (int percent : m_widths.Percents)
        add((share * percent + 50) / 100);
    if (static_cast<int>(columns.size()) < model()->columnCount())
        add(std::max(20, client - used - static_cast<int>(columns.size())));
    for (int px : m_widths.Trailing)
        add(px);
    return columns;
}

int BlockGrid::SelectedRow() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // Gives -1 when nothing is selected, otherwise the first selected row.
    return rows.isEmpty() ? -1 : rows.first().row();
}

}  // namespace ardvion::blocks
