#pragma once

// moc cannot parse the C++20 standard headers behind these; it needs none of them.
#ifndef Q_MOC_RUN
#include "core/reference_data.h"
#include "demands/sale_demand_rows.h"
#endif

#include <QAbstractTableModel>

#include <vector>

namespace ardvion::demands {

// The rows of the sale demand grid as a table model: the painted texts, their
// colours, fonts and alignment, the demand and its marks beside them, and the
// headers (the four goods captions from GoodsLabels).
class SaleDemandsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        IdDemandRole = Qt::UserRole,  // int; -1 on the blank row
        MarksRole,                    // DemandMarks as unsigned
        CellTextRole,                 // the cell's text as kept, ungrouped
    };

    explicit SaleDemandsModel(const core::ReferenceData& data, QObject* parent = nullptr);

    void SetRows(const std::vector<SaleDemandRow>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole the painted text; ToolTipRole over "Сумма НДС" the cost in BYN.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const core::ReferenceData& m_data;
    std::vector<SaleDemandRow> m_rows;
};

}  // namespace ardvion::demands
