/*
 * DealsModel shows the book's rows as a flat table. Money columns get grouped digits except "-",
 * own deals get yellow text, and the number column is navy and bold. Each column has a fixed
 * alignment, and two custom roles carry the deal identifier and the own flag. SetRows resets the
 * whole model and puts in the blank row for an empty list, so the grid always has at least one
 * row. Header captions are fixed texts, except the four goods columns, which take their labels
 * from the reference data.
 */
#include "deals/deals_model.h"

#include "core/money.h"
#include "platform/colors.h"

#include <QFont>

#include <algorithm>

namespace ardvion::deals {

namespace {

bool IsMoneyColumn(int column)
{
    // LOT_VALUE is shown as sent, yet it is grouped and right-aligned like the computed amounts.
    return column == ColLotValue || column == ColPrice || column == ColVatSum || column == ColSumDeal;
}

Qt::Alignment AlignmentOf(int column)
{
    if (column == ColNumber || IsMoneyColumn(column))
        return Qt::AlignRight | Qt::AlignVCenter;
    if (column == ColUnit || column == ColVatPercent || column == ColValuta || column == ColTime)
        return Qt::AlignCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QFont Bold()
{
    QFont font;
    font.setBold(true);
    return font;
}

}  // namespace

DealsModel::DealsModel(const core::ReferenceData& data, QObject* parent) : QAbstractTableModel(parent), m_data(data)
{
}

void DealsModel::SetRows(const std::vector<DealRow>& rows)
{
    beginResetModel();
    // A full reset, not row inserts, since a page replaces every row.
    m_rows = rows.empty() ? std::vector<DealRow>{BlankDealRow()} : rows;
    endResetModel();
}

int DealsModel::RowOfDeal(int dealId) const
{
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [dealId](const DealRow& row) { return row.Id == dealId; });
    // First match only; the tab asks only for identifiers above zero, so the blank row's -1 is
    // never looked up.
    return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
}

int DealsModel::rowCount(const QModelIndex& parent) const
{
    // Flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DealsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : DealColumnCount;
}

QVariant DealsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DealRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const std::string& text = row.Cells[static_cast<std::size_t>(column)];
        // "-" bypasses GroupDigits so a deal without VAT keeps its dash.
        return QString::fromStdString(IsMoneyColumn(column) && text != "-" ? core::GroupDigits(text) : text);
    }
    case Qt::ForegroundRole:
        if (column == ColNumber)
            return platform::FromTColor(platform::tcolor::Navy);
        // Other cells are white, or yellow for own deals, on the gray background of the role
        // below.
        return platform::FromTColor(row.Own ? platform::tcolor::Yellow : platform::tcolor::White);
    case Qt::BackgroundRole:
        return platform::FromTColor(platform::tcolor::Gray);
    case Qt::FontRole:
        return column == ColNumber ? QVariant(Bold()) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(AlignmentOf(column));
    case DealIdRole:
        return row.Id;
    case OwnRole:
        return row.Own;
    default:
        return {};
    }
}

QVariant DealsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal sections have headers; the grid gets nothing for row headers.
    if (orientation != Qt::Horizontal || section < 0 || section >= DealColumnCount)
        return {};
    // The four empty captions are never shown: those sections read their labels below.
    static const char* const Captions[DealColumnCount] = {
        "№", "Код сделки", "", "", "", "", "Количество", "Ед", "Цена без НДС", "НДС,%", "Сумма НДС",
        "Стоимость(+НДС)", "Валюта", "Время"};
    switch (role) {
    case Qt::DisplayRole:
        if (section >= ColNameGood && section <= ColMarka)
            return QString::fromStdString(m_data.GoodsLabels[static_cast<std::size_t>(section - ColNameGood)]);
        return QString::fromUtf8(Captions[section]);
    case Qt::ForegroundRole:
        return platform::FromTColor(platform::tcolor::Navy);
    case Qt::FontRole:
        return Bold();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

}  // namespace ardvion::deals
