/*
 * Shows DepositRow values in a table widget styled like the exchange's other grids. FillRows puts
 * each row's seven texts into items and keeps the identifiers in item data roles: the firm id on
 * the number column, the client id on the firm column and the exclusion flag on the client column.
 * The cell painter reads these roles back to decide whether to draw the control mark. An empty
 * list still produces one blank row whose firm id is -1, which the painter treats as having no
 * data. Column widths come from fixed percentages through GridColumns, which Fill asks to refit
 * after each fill.
 */
#include "session/deposits_grid.h"

#include "platform/colors.h"
#include "platform/grid_columns.h"
#include "platform/row_copy.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <array>
#include <cmath>

namespace ardvion::session {

namespace {

// Percentages for the seven text columns add to 95. The control column takes what remains of the
// width, less ControlColumnMargin.
constexpr std::array<double, DepositColumnCount - 1> ColumnPercents = {3, 20, 20, 5, 14, 18, 15};
constexpr int ControlColumnMargin = 7;
constexpr int RowHeight = 18;
constexpr int FontPixels = 11;

const std::array<const char*, DepositColumnCount> Headers = {"№",
                                                             "Наименование участника",
                                                             "Клиент брокера",
                                                             "Валюта",
                                                             "Свободный задаток",
                                                             "Текущий заблокированный задаток",
                                                             "Текущий свободный задаток",
                                                             "Контроль"};

// Both painting and tooltips use this, so a hint shows the same trimmed, digit-grouped text as its
// cell.
QString ShownText(const QModelIndex& index)
{
    return QString::fromStdString(DepositCellDisplay(index.column(), index.data().toString().toStdString()));
}

// Paints the data cells as the exchange's grids look.
class DepositCellPainter : public QStyledItemDelegate {
public:
    explicit DepositCellPainter(DepositsGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        // Every cell's background is filled here, grey or the selection highlight, before its
        // content is drawn.
        painter->fillRect(option.rect, selected ? option.palette.highlight()
                                                : QBrush(platform::FromTColor(platform::tcolor::Gray)));
        const int column = index.column();
        if (column == DepositControl) {
            const QModelIndex first = index.siblingAtColumn(DepositNumber);
            // A firm id below zero marks the placeholder row of an empty fill, which never shows
            // the mark.
            const bool blankRow = first.data(DepositsGrid::IdFirmRole).toInt() < 0;
            // An exclusion flag of 0 means the row is under control, the same rule as
            // DepositRow::UnderControl.
            const bool underControl =
                index.siblingAtColumn(DepositClient).data(DepositsGrid::ExcludedRole).toInt() == 0;
            const QPixmap& mark = m_grid->ControlMark();
            if (!blankRow && underControl && !mark.isNull()) {
                // Centres the mark in the cell using its device-independent size, so a
                // high-density pixmap is not drawn oversized.
                const QRect target(QPoint(0, 0), mark.deviceIndependentSize().toSize());
                painter->drawPixmap(target.translated(option.rect.center() - target.center()), mark);
            }
        } else {
            QFont font = option.font;
            QColor colour = platform::FromTColor(platform::tcolor::White);
            QRect area = option.rect;
            int alignment = Qt::AlignVCenter;
            // The number column is bold navy and right-aligned, names are left-aligned, currency
            // is centred, and the amount columns are right-aligned with a 2-pixel inset.
            switch (column) {
            case DepositNumber:
                font.setBold(true);
                colour = platform::FromTColor(platform::tcolor::Navy);
                area.adjust(0, 0, -4, 0);
                alignment |= Qt::AlignRight;
                break;
            case DepositFirm:
            case DepositClient:
                area.adjust(2, 0, 0, 0);
                alignment |= Qt::AlignLeft;
                break;
            case DepositCurrency:
                alignment |= Qt::AlignHCenter;
                break;
            default:
                area.adjust(0, 0, -2, 0);
                alignment |= Qt::AlignRight;
                break;
            }
            painter->setFont(font);
            painter->setPen(colour);
            platform::DrawCellText(*painter, area, alignment, ShownText(index));
        }
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        // Only tooltips are handled here. The hint is offered when the shown text is cut at the
        // cell width less 2 pixels.
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        return platform::ShowCutTextHint(
            *event, *view, option.rect, platform::CutTextHint(ShownText(index), option.fontMetrics, option.rect.width() - 2));
    }

private:
    // The mark is fetched from the grid at paint time, so SetControlMark takes effect at the next
    // repaint.
    DepositsGrid* m_grid;
};

}  // namespace

DepositsGrid::DepositsGrid(QWidget* parent) : QTableWidget(parent)
{
    setObjectName("sgDeposits");
    setColumnCount(DepositColumnCount);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(RowHeight);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    horizontalHeader()->setHighlightSections(false);

    QFont gridFont(QStringLiteral("Verdana"));
    gridFont.setPixelSize(FontPixels);
    setFont(gridFont);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, platform::FromTColor(platform::tcolor::Gray));
    setPalette(colours);

    QFont headerFont = gridFont;
    headerFont.setBold(true);
    for (int column = 0; column < DepositColumnCount; ++column) {
        auto* header = new QTableWidgetItem(QString::fromUtf8(Headers[static_cast<std::size_t>(column)]));
        header->setForeground(platform::FromTColor(platform::tcolor::Navy));
        header->setFont(headerFont);
        header->setTextAlignment(column == DepositNumber ? (Qt::AlignRight | Qt::AlignVCenter)
                                                         : Qt::AlignCenter);
        setHorizontalHeaderItem(column, header);
    }
    setItemDelegate(new DepositCellPainter(this));
    platform::InstallRowCopy(*this);
    // Widths are computed by ColumnWidths from the client width. ShownText supplies each cell's
    // text as it is displayed.
    m_columns = new platform::GridColumns(
        *this, ColumnWidths,
        {.WholeColumns = {DepositNumber, DepositCurrency, DepositFree, DepositLocked, DepositCurrent},
         .WholeCell = {},
         .CellPadding = 8,
         .HeaderExtra = 0,
         .CellText = ShownText});
    Empty();
}

void DepositsGrid::SetControlMark(const QPixmap& mark)
{
    m_controlMark = mark;
    // Repaints at once, so rows already shown pick up the new mark.
    viewport()->update();
}

void DepositsGrid::Fill(const std::vector<DepositRow>& rows)
{
    FillRows(rows);
    m_columns->Refit();
}

void DepositsGrid::FillRows(const std::vector<DepositRow>& rows)
{
    // clearContents removes the items but keeps the header items set in the constructor.
    clearContents();
    if (rows.empty()) {
        setRowCount(1);
        for (int column = 0; column < DepositColumnCount; ++column)
            setItem(0, column, new QTableWidgetItem());
        // The placeholder's -1 firm id tells the painter to skip the control mark.
        item(0, DepositNumber)->setData(IdFirmRole, -1);
        return;
    }
    setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < rowCount(); ++row) {
        const DepositRow& deposit = rows[static_cast<std::size_t>(row)];
        // The order matches the columns from DepositNumber up to DepositCurrent.
        const std::array<const std::string*, DepositColumnCount - 1> texts = {
            &deposit.Number, &deposit.NameFirm, &deposit.NameClient, &deposit.Currency,
            &deposit.Free,   &deposit.Locked,   &deposit.Current};
        for (int column = 0; column < DepositControl; ++column)
            setItem(row, column,
                    new QTableWidgetItem(QString::fromStdString(*texts[static_cast<std::size_t>(column)])));
        setItem(row, DepositControl, new QTableWidgetItem());
        item(row, DepositNumber)->setData(IdFirmRole, deposit.IdFirm);
        item(row, DepositFirm)->setData(IdClientRole, deposit.IdClient);
        item(row, DepositClient)->setData(ExcludedRole, deposit.IsExcludedFromDepositCtrl);
    }
}

std::vector<int> DepositsGrid::ColumnWidths(int clientWidth)
{
    std::vector<int> widths;
    int used = 0;
    for (double percent : ColumnPercents) {
        // With a client width of 1000, the seven columns get 30, 200, 200, 50, 140, 180 and 150,
        // using 950. Because of lround, the sum can differ slightly from 95 percent at other
        // widths.
        widths.push_back(static_cast<int>(std::lround(clientWidth * percent / 100.0)));
        used += widths.back();
    }
    // With a width of 1000, the control column gets 1000 − 950 − 7 = 43. The max with 0 keeps the
    // width from going negative on very narrow grids.
    widths.push_back(std::max(0, clientWidth - used - ControlColumnMargin));
    return widths;
}

}  // namespace ardvion::session
