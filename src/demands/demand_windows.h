#pragma once

#include "demands/demand_actions.h"

class QWidget;

namespace ardvion::demands {

// The real dialogs of the demand actions: the goods information, the sale
// demand form and the editing form, each created for one use, shown modally
// over the tab and destroyed; questions and notices through the program's
// message boxes.
class QtDemandWindows : public DemandWindows {
public:
    QtDemandWindows(service::CallPatterns& calls, const state::SessionValues& session,
                    const core::ReferenceData& data, QWidget* parent);

    void ShowInfoGood(const DemandInfo& info) override;
    void ShowAddSaleDemand(const std::string& goodsResponse) override;
    void ShowEditSaleDemand(int demandId, int sessionStage) override;
    bool Confirm(const std::string& text) override;
    void Inform(const std::string& text) override;

private:
    service::CallPatterns& m_calls;
    const state::SessionValues& m_session;
    const core::ReferenceData& m_data;
    QWidget* m_parent;
};

}  // namespace ardvion::demands
