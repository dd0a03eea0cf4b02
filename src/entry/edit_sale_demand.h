#pragma once

// moc cannot parse the C++20 standard headers behind these; it needs none of them.
#ifndef Q_MOC_RUN
#include "core/reference_data.h"
#include "entry/demand_edit.h"
#include "entry/form_parts.h"
#include "entry/terms_rules.h"
#include "service/call_patterns.h"
#include "state/session_values.h"
#endif

#include <QDialog>

class QLabel;
class QTableWidget;

namespace ardvion::entry {

class GoodsDescription;
class TermsBlock;

// "Редактирование заявки на продажу": the seller corrects one of his sale
// demands and may join other lots into it. While the form works the demand and
// every ticked lot carry the trader's edit mark on the exchange; the marks are
// released however the form ends without a save (the exchange ends them itself
// on a successful save).
class TFEditSaleDemand : public QDialog {
    Q_OBJECT
public:
    TFEditSaleDemand(service::CallPatterns& calls, const state::SessionValues& session,
                     const core::ReferenceData& data, QWidget* parent = nullptr);
    ~TFEditSaleDemand() override;

    // Marks the demand and loads it with its join lots; show the form only on
    // true. The reason of a false is already shown; marks taken are released.
    bool Init(int demandId, int sessionStage);

    // Closing without a save (Escape, the close box, "Закрыть") releases every mark.
    void reject() override;

private:
    void FormCreate();
    bool LoadDemand();
    void ShowDemand();
    void FillJoinGrid();
    bool SetDemandEditStatus(int demand, int status);
    void ReleaseEditMarks();
    void ToggleJoinDemand(int row);
    void sgJoinDemandsClick(int row, int column);
    void edDemandValueChange();
    void btnSaveClick();
    void btnCancelClick();
    void SaveDemand();

    bool eventFilter(QObject* watched, QEvent* event) override;

    service::CallPatterns& m_calls;
    const state::SessionValues& m_session;
    const core::ReferenceData& m_data;
    TermsRules m_terms;
    int m_idDemand = 0;
    DemandGoods m_demand;
    JoinedLots m_joined;
    bool m_marksHeld = false;

    GoodsDescription* m_description = nullptr;
    DemandControls m_controls;
    QLabel* m_lbAddUslPost = nullptr;
    TermsBlock* m_termsBlock = nullptr;
    QTableWidget* m_sgJoinDemands = nullptr;
};

}  // namespace ardvion::entry
