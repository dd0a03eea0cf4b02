/*
 * Exposes SaleDemandRow values to Qt as a table of SaleColumnCount columns. SetRows replaces the
 * rows, reporting removals or insertions only for the change in count, then a data change over
 * everything that remains. data answers each role from the stored row; the tooltip asks
 * CostInBynHint with the reference data. headerData supplies the captions, taking the goods
 * columns' captions from GoodsLabels.
 */
#include "demands/sale_demands_model.h"

#include "platform/colors.h"

#include <QFont>

namespace ardvion::demands {

namespace {

constexpr std::uint32_t HeaderGreen = 0x008000;

// Fixed headers; columns 2 to 5 take GoodsLabels.
constexpr const char* Headers[SaleColumnCount] = {
    "№",  "Пр.",          nullptr, nullptr, nullptr,     nullptr,           "Количество",
    "Ед", "Цена без НДС", "Склад", "НДС,%", "Сумма НДС", "Стоимость(+НДС)", "Валюта"};

// The columns a purchase list needs are headed in green.
bool IsPurchaseColumn(int column)
{
    return column == column::NameGood || column == column::SizeGood || column == column::LotValue ||
           column == column::EdIzm;
}

QFont Bold()
{
    QFont font;
    font.setBold(true);
    return font;
}

Qt::Alignment DataAlignment(int column)
{
    if (column >= column::NameGood && column <= column::Marka)
        return Qt::AlignLeft | Qt::AlignVCenter;
    if (column == column::EdIzm || column == column::VatPercent || column == column::Valuta)
        return Qt::AlignCenter;
    return Qt::AlignRight | Qt::AlignVCenter;
}

}  // namespace

SaleDemandsModel::SaleDemandsModel(const core::ReferenceData& data, QObject* parent)
    : QAbstractTableModel(parent), m_data(data), m_rows(1)
{
}

// Rows are added or taken at the end and the rest told to repaint, so the
// header keeps its column widths and the view its current row.
void SaleDemandsModel::SetRows(const std::vector<SaleDemandRow>& rows)
{
    const int before = rowCount();
    const int after = static_cast<int>(rows.size());
    if (after < before) {
        // Rows beyond the new count are removed inside begin/end so that views drop them: going
        // from 20 rows to 5 removes rows 5 to 19.
        beginRemoveRows({}, after, before - 1);
        m_rows.resize(rows.size());
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_rows.resize(rows.size());
        endInsertRows();
    }
    // The whole vector is then copied, so rows that stayed also get new contents, which
    // dataChanged reports.
    m_rows = rows;
    // With zero rows there is no valid range to report.
    if (after > 0)
        emit dataChanged(index(0, 0), index(after - 1, SaleColumnCount - 1));
}

int SaleDemandsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SaleDemandsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : SaleColumnCount;
}

QVariant SaleDemandsModel::data(const QModelIndex& index, int role) const
{
    // An invalid index or a row past the end gives an empty QVariant.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SaleDemandRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Display text is trimmed and grouped; CellTextRole gives the stored text unchanged.
        return QString::fromStdString(PaintedText(row, column));
    case CellTextRole:
    {
        const std::string_view text = row.Cells[static_cast<std::size_t>(column)];
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case IdDemandRole:
        return row.IdDemand;
    case MarksRole:
        return row.Marks;
    case Qt::ToolTipRole:
        return column == column::VatSum ? QString::fromStdString(CostInBynHint(row, m_data)) : QVariant();
    case Qt::ForegroundRole:
        if (column == column::Number)
            return platform::FromTColor(platform::tcolor::Navy);
        // Own demands are yellow and others white; the number column is always navy.
        return platform::FromTColor(row.IsOwn() ? platform::tcolor::Yellow : platform::tcolor::White);
    case Qt::FontRole:
        return column == column::Number ? QVariant(Bold()) : QVariant();
    case Qt::TextAlignmentRole:
        return static_cast<int>(DataAlignment(column));
    default:
        return {};
    }
}

QVariant SaleDemandsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= SaleColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (const char* fixed = Headers[section])
            return QString::fromUtf8(fixed);
        // GoodsLabels is indexed from NameGood, so SizeGood (column 4) takes GoodsLabels[2].
        return QString::fromStdString(
            m_data.GoodsLabels[static_cast<std::size_t>(section - column::NameGood)]);
    case Qt::ForegroundRole:
        return platform::FromTColor(IsPurchaseColumn(section) ? HeaderGreen : platform::tcolor::Navy);
    case Qt::FontRole:
        return Bold();
    case Qt::TextAlignmentRole:
        // Only the number caption is right-aligned; every other caption is centred.
        return static_cast<int>(section == column::Number ? Qt::AlignRight | Qt::AlignVCenter
                                                          : Qt::AlignCenter);
    default:
        return {};
    }
}

}  // namespace ardvion::demands
