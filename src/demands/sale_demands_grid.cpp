/*
 * Draws the sale demand grid with Qt's item views. SaleDemandsGrid is a QTableView on the model,
 * with a custom header and delegate that it creates as its children. The delegate paints the
 * highlight, then either the mark pictures or the text inset by the margins. Its hints are the
 * model's tooltip in the VAT sum column and the cut-text hint elsewhere. The header elides
 * captions in their bold font and paints the sort arrow. HintFor, ShownText and ShownCaption let
 * the grid report what a cell or caption shows without painting.
 */
#include "demands/sale_demands_grid.h"

#include "demands/sale_demand_rows.h"
#include "demands/sale_demands_model.h"
#include "platform/colors.h"
#include "platform/grid_columns.h"
#include "platform/pictures.h"
#include "platform/row_copy.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace ardvion::demands {

namespace {

constexpr int PictureSize = 16;
constexpr int ArrowSize = 8;
constexpr int TextMargin = SaleDemandsGrid::TextMargin;
constexpr int NumberMargin = SaleDemandsGrid::NumberMargin;
constexpr int DefaultRowHeight = 20;

QRect TextRect(const QRect& cell, int column)
{
    // The left inset is always TextMargin; the right one is NumberMargin in the number column. In
    // a 60-pixel cell the number column's text gets 54 pixels and other columns get 56.
    const int margin = column == column::Number ? NumberMargin : TextMargin;
    return cell.adjusted(TextMargin, 0, -margin, 0);
}

QFont CellFont(const QModelIndex& index, const QFont& gridFont)
{
    const QVariant own = index.data(Qt::FontRole);
    // resolve keeps what the model's font sets and takes the rest from the grid font, so measuring
    // uses the same font as painting.
    return own.isValid() ? own.value<QFont>().resolve(gridFont) : gridFont;
}

}  // namespace

QPixmap SortArrowPicture(bool ascending)
{
    QPixmap picture = platform::SharpPicture(ArrowSize, ArrowSize);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    // Ascending traces a triangle with its apex at the top centre; descending traces one with its
    // apex at the bottom centre, both inside the 8 × 8 picture.
    if (ascending) {
        arrow.moveTo(4, 1);
        arrow.lineTo(8, 7);
        arrow.lineTo(0, 7);
    } else {
        arrow.moveTo(0, 1);
        arrow.lineTo(8, 1);
        arrow.lineTo(4, 7);
    }
    arrow.closeSubpath();
    painter.fillPath(arrow, platform::FromTColor(platform::tcolor::Navy));
    return picture;
}

void SaleDemandsDelegate::SetMarkPictures(const QPixmap& newRow, const QPixmap& inEditing)
{
    m_newRow = newRow;
    m_inEditing = inEditing;
}

void SaleDemandsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    // Saved so that the font and pen set below do not carry over to the next cell.
    painter->save();
    if (cell.state & QStyle::State_Selected)
        painter->fillRect(cell.rect, cell.palette.highlight());

    if (index.column() == column::Marks) {
        const std::uint32_t marks = index.data(SaleDemandsModel::MarksRole).toUInt();
        // Pictures are centred vertically: in a 20-pixel row, top is rect.top() + (20 - 16 + 1) /
        // 2 = rect.top() + 2.
        const int top = cell.rect.top() + (cell.rect.height() - PictureSize + 1) / 2;
        if (NewMark(marks) != 0 && !m_newRow.isNull())
            painter->drawPixmap(cell.rect.left(), top, m_newRow);
        // The in-editing picture sits two picture widths left of the right edge; null pictures are
        // skipped.
        if (EditMark(marks) != 0 && !m_inEditing.isNull())
            painter->drawPixmap(cell.rect.left() + cell.rect.width() - 2 * PictureSize, top, m_inEditing);
    } else {
        painter->setFont(cell.font);
        // The pen takes the model's foreground colour, so own demands paint in a different colour
        // from the rest.
        painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
        platform::DrawCellText(*painter, TextRect(cell.rect, index.column()),
                               static_cast<int>(cell.displayAlignment), cell.text);
    }
    painter->restore();
}

QString SaleDemandsDelegate::HintFor(const QModelIndex& index, int cellWidth, const QFont& font)
{
    // The VAT sum column always shows the model's tooltip, whether or not its text is cut.
    if (index.column() == column::VatSum)
        return index.data(Qt::ToolTipRole).toString();
    return platform::CutTextHint(index.data().toString(), QFontMetrics(CellFont(index, font)), cellWidth);
}

QString SaleDemandsDelegate::ShownText(const QModelIndex& index, int cellWidth, const QFont& font)
{
    return platform::ElidedCellText(index.data().toString(), QFontMetrics(CellFont(index, font)), cellWidth);
}

bool SaleDemandsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Only tool-tip events on a valid cell are handled here; other help events go to the base
    // class.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The width passed is the text rectangle's, with the same margins paint uses, not the whole
    // cell's.
    return platform::ShowCutTextHint(*event, *view, option.rect,
                                     HintFor(index, TextRect(option.rect, index.column()).width(), option.font));
}

SaleDemandsHeader::SaleDemandsHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_ascending(SortArrowPicture(true)),
      m_descending(SortArrowPicture(false))
{
    setSectionsClickable(true);
    setSectionResizeMode(QHeaderView::Fixed);
    setHighlightSections(false);
    setTextElideMode(Qt::ElideRight);
}

void SaleDemandsHeader::SetSortKey(int sortKey)
{
    m_sortKey = sortKey;
    viewport()->update();
}

int SaleDemandsHeader::ArrowRoom()
{
    // Arrow plus two margins, doubled so that a centred caption keeps clear of it on both sides: 2
    // × (8 + 2 × 2) = 24 pixels.
    return 2 * (ArrowSize + 2 * TextMargin);
}

// The caption is measured in the bold font it is painted in, so a caption
// that does not fit loses its end to "…" rather than both its edges.
void SaleDemandsHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    const QVariant captionFont = model()->headerData(logicalIndex, orientation(), Qt::FontRole);
    if (captionFont.isValid())
        option->fontMetrics = QFontMetrics(captionFont.value<QFont>().resolve(font()));
    // The section's rectangle in the viewport is set before the style is asked for the label area
    // within it.
    option->rect = QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, option, this);
    // The key's sign is dropped when matching, so 3 and -3 both mark column 3, and only that
    // column loses ArrowRoom.
    const bool sorted = m_sortKey != 0 && (m_sortKey > 0 ? m_sortKey : -m_sortKey) == logicalIndex;
    const int room = label.width() - (sorted ? ArrowRoom() : 0);
    option->text = platform::ElidedCellText(option->text, option->fontMetrics, room);
}

QString SaleDemandsHeader::ShownCaption(int logicalIndex) const
{
    // Builds the option the same way painting does, so the returned text is exactly the elided
    // caption.
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    return option.text;
}

void SaleDemandsHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The style leaves the painter clipped to the caption.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // With no sort key, or in another column, only the section itself is painted.
    if (m_sortKey == 0 || (m_sortKey > 0 ? m_sortKey : -m_sortKey) != logicalIndex)
        return;
    // The arrow sits 2 pixels in from the right edge and is centred vertically; a positive key
    // shows the ascending picture.
    painter->drawPixmap(rect.right() - 2 - ArrowSize, rect.top() + (rect.height() - ArrowSize) / 2,
                        m_sortKey > 0 ? m_ascending : m_descending);
}

SaleDemandsGrid::SaleDemandsGrid(SaleDemandsModel& model, QWidget* parent)
    : QTableView(parent), m_header(new SaleDemandsHeader(this)), m_delegate(new SaleDemandsDelegate(this))
{
    setObjectName("sgSaleDemands");
    setModel(&model);
    setHorizontalHeader(m_header);
    setItemDelegate(m_delegate);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFont(QFont(QStringLiteral("Verdana"), 8));
    platform::InstallRowCopy(*this);

    // Base colours the cell background. The text colour the delegate paints comes from the model,
    // not from this palette.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, platform::FromTColor(platform::tcolor::Gray));
    colours.setColor(QPalette::Text, platform::FromTColor(platform::tcolor::Navy));
    setPalette(colours);
}

QString SaleDemandsGrid::HintAt(int row, int column) const
{
    return SaleDemandsDelegate::HintFor(model()->index(row, column), TextWidth(column), font());
}

QString SaleDemandsGrid::ShownTextAt(int row, int column) const
{
    return SaleDemandsDelegate::ShownText(model()->index(row, column), TextWidth(column), font());
}

int SaleDemandsGrid::TextWidth(int column) const
{
    // A one-pixel-high cell is enough, as only the horizontal margins change the width.
    return TextRect(QRect(0, 0, columnWidth(column), 1), column).width();
}

QString SaleDemandsGrid::ShownHeaderAt(int column) const
{
    return m_header->ShownCaption(column);
}

}  // namespace ardvion::demands
