#pragma once

// moc cannot parse the C++20 standard headers behind these; it needs none of them.
#ifndef Q_MOC_RUN
#include "core/reference_data.h"
#include "entry/form_parts.h"
#include "entry/sale_demand.h"
#include "entry/terms_rules.h"
#include "service/call_patterns.h"
#include "state/session_values.h"
#endif

#include <QDialog>

#include <string>

class QTableWidget;

namespace ardvion::platform {
class GridColumns;
}

namespace ardvion::entry {

class GoodsDescription;
class TermsBlock;

// "Подача заявки на продажу": the seller picks one of his goods lots, adjusts
// quantity, price and terms, and puts it up for sale. Created by the opener
// for one submission and shown modally; a saved demand closes it with
// Accepted, "Закрыть" with Rejected.
class TFAddSaleDemand : public QDialog {
    Q_OBJECT
public:
    TFAddSaleDemand(service::CallPatterns& calls, const state::SessionValues& session,
                    const core::ReferenceData& data, QWidget* parent = nullptr);
    ~TFAddSaleDemand() override;

    // Fills the goods grid from the opener's GetMetalAllGoods response (prices
    // rounded in their currency).
    void Init(const std::string& goodsResponse);

    // The ID_DEMAND the exchange gave the saved demand; -1 before a save.
    int SavedDemandId() const { return m_savedDemandId; }

private:
    void FormCreate();
    void FormShow();
    void FillGoods(const std::vector<GoodsRow>& rows);
    void sgSaleGoodsSelectCell(int row);
    void sgSaleGoodsResize();
    // The filter cells under the goods columns as they now stand.
    void PlaceGoodsFilter();
    void btnSaleFilterClick();
    void btnSaleFilterClearClick();
    void btnSaveClick();
    void ShowLot();
    void SaveDemand();
    GoodsFilter FilterCells() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    service::CallPatterns& m_calls;
    const state::SessionValues& m_session;
    const core::ReferenceData& m_data;
    TermsRules m_terms;
    DemandGoods m_lot;  // the chosen lot, kept whole until another one loads
    int m_lotRow = -1;  // its row in the goods grid
    int m_savedDemandId = -1;

    QTableWidget* m_sgSaleFilter = nullptr;
    QTableWidget* m_sgSaleGoods = nullptr;
    platform::GridColumns* m_goodsColumns = nullptr;
    GoodsDescription* m_description = nullptr;
    DemandControls m_controls;
    TermsBlock* m_termsBlock = nullptr;
};

}  // namespace ardvion::entry
