#pragma once

// moc cannot parse the C++20 standard headers behind these; it needs none of them.
#ifndef Q_MOC_RUN
#include "core/reference_data.h"
#include "deals/deal_list.h"
#endif

#include <QAbstractTableModel>

#include <vector>

namespace ardvion::deals {

// The rows of the deal grid as a table model: texts (money with grouped digits),
// colours (own deals yellow), fonts, alignment, and the deal beside each row.
class DealsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        DealIdRole = Qt::UserRole,  // int; -1 on the blank row
        OwnRole,                    // bool
    };

    explicit DealsModel(const core::ReferenceData& data, QObject* parent = nullptr);

    void SetRows(const std::vector<DealRow>& rows);
    // The row of the deal, or -1 when the rows do not hold it.
    int RowOfDeal(int dealId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const core::ReferenceData& m_data;
    std::vector<DealRow> m_rows{BlankDealRow()};
};

}  // namespace ardvion::deals
