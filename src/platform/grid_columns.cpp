/*
 * Sets up the row grids and keeps their column widths. A cell's text is cut at its end to the room
 * it has, and CutTextHint yields the whole text for the hint only when it is wider than that room,
 * so drawing, ElidingDelegate and ShowCutTextHint agree on when a text is cut. GridColumns refits
 * the columns when the viewport's width changes, giving each the trader's chosen width or the
 * layout's width raised to its minimum, and records the widths the trader drags through the
 * header's resize signal.
 */
#include "platform/grid_columns.h"

#include "platform/plain_hint.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace ardvion::platform {

void SetUpRowGrid(QTableView& view, int rowHeight)
{
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(rowHeight);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setWordWrap(false);
    view.setCornerButtonEnabled(false);
}

QString ElidedCellText(const QString& text, const QFontMetrics& metrics, int width)
{
    // A negative width, from a cell narrower than its margins, is clamped to 0 before eliding.
    return metrics.elidedText(text, Qt::ElideRight, std::max(width, 0));
}

QString CutTextHint(const QString& text, const QFontMetrics& metrics, int width)
{
    // Empty when the text fits, which callers read as "hide the hint"; a 120-pixel text in 100
    // pixels gives the whole text.
    return metrics.horizontalAdvance(text) > width ? text : QString();
}

void DrawCellText(QPainter& painter, const QRect& area, int alignment, const QString& text)
{
    painter.drawText(area, alignment, ElidedCellText(text, painter.fontMetrics(), area.width()));
}

bool ShowCutTextHint(const QHelpEvent& event, QAbstractItemView& view, const QRect& cell, const QString& hint)
{
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        ShowPlainHint(event.globalPos(), hint, &view, cell);
    return true;
}

void ElidingDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideRight;
}

bool ElidingDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    // Other help events, invalid cells and cells whose model gives its own tool tip are left to
    // the base class.
    if (event->type() != QEvent::ToolTip || !index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    // The room is the cell's width less the focus frame margin plus one on each side: a 100-pixel
    // cell with a margin of 2 gives 100 − 2×3 = 94.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return ShowCutTextHint(*event, *view, option.rect,
                           CutTextHint(cell.text, cell.fontMetrics, option.rect.width() - 2 * margin));
}

GridColumns::GridColumns(QTableView& view, StartingLayout layout, Options options)
    : QObject(&view), m_view(view), m_layout(std::move(layout)), m_options(std::move(options))
{
    QHeaderView* header = view.horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setTextElideMode(Qt::ElideRight);
    header->setMinimumSectionSize(8);
    view.setTextElideMode(Qt::ElideRight);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view.viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int newWidth) { SectionResized(column, newWidth); });
}

int GridColumns::MinimumWidth(int column) const
{
    const QAbstractItemModel* model = m_view.model();
    // At least the caption's width plus HeaderExtra; the rows are scanned only for whole-text
    // columns or cells.
    int widest = m_view.horizontalHeader()->sectionSizeHint(column) + m_options.HeaderExtra;
    const bool wholeColumn = m_options.WholeColumns.contains(column);
    if (!wholeColumn && !m_options.WholeCell)
        return widest;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, column);
        if (!wholeColumn && !m_options.WholeCell(index))
            continue;
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : m_view.font());
        const QString text = m_options.CellText ? m_options.CellText(index) : index.data().toString();
        widest = std::max(widest, metrics.horizontalAdvance(text) + m_options.CellPadding);
    }
    return widest;
}

void GridColumns::Refit()
{
    const int viewportWidth = m_view.viewport()->width();
    const std::vector<int> starting = m_layout(viewportWidth);
    m_laidOutWidth = viewportWidth;
    // While true, the sectionResized signals raised by setColumnWidth below are not recorded as
    // the trader's widths.
    m_applying = true;
    for (int column = 0; column < static_cast<int>(starting.size()); ++column) {
        const auto chosen = m_userWidths.find(column);
        // A chosen width is used as it stands, even below the minimum; otherwise the layout's
        // width is raised to the minimum, so 60 with a caption needing 75 gives 75.
        const int width = chosen != m_userWidths.end()
                              ? chosen->second
                              : std::max(starting[static_cast<std::size_t>(column)], MinimumWidth(column));
        if (m_view.columnWidth(column) != width)
            m_view.setColumnWidth(column, width);
    }
    m_applying = false;
    if (OnWidthsChanged)
        OnWidthsChanged();
}

void GridColumns::SetUserWidths(const std::map<int, int>& widths)
{
    m_userWidths = widths;
    Refit();
}

bool GridColumns::eventFilter(QObject* watched, QEvent* event)
{
    // A scroll bar coming or going resizes the viewport too; only a new width
    // calls for a new layout, so a column the trader widened stays wide.
    if (watched == m_view.viewport() && event->type() == QEvent::Resize &&
        m_view.viewport()->width() != m_laidOutWidth)
        Refit();
    return QObject::eventFilter(watched, event);
}

void GridColumns::SectionResized(int column, int newWidth)
{
    if (m_applying)
        return;
    // Kept until SetUserWidths replaces the whole map; Refit reapplies it on every refit.
    m_userWidths[column] = newWidth;
    if (OnWidthsChanged)
        OnWidthsChanged();
}

}  // namespace ardvion::platform
