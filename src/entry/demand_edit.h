#pragma once

#include "core/codec.h"
#include "core/decimal.h"
#include "core/reference_data.h"
#include "entry/sale_demand.h"
#include "entry/terms_rules.h"
#include "state/session_values.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The sale demand editing form's logic: the lots offered for joining with
// their ticks, and the requests.
namespace ardvion::entry {

// A lot offered for joining.
struct JoinLot {
    int IdDemand = 0;      // 0 once the exchange refused to mark it
    std::string Quantity;  // LOT_VALUE, a blank, the demand's unit
    std::string Price;     // rounded in the demand's currency, a blank, the currency
    std::string LotValue;  // as received, for the arithmetic
    bool Ticked = false;
};

std::vector<JoinLot> ReadJoinLots(const core::ReferenceData& data, std::string response,
                                  const DemandGoods& demand);

// The demand's own quantity plus every ticked lot's: the most that may be saved.
class JoinedLots {
public:
    // Marks (status 1) or unmarks (status 0) a demand as edited; true on success.
    using SetEditStatus = std::function<bool(int demand, int status)>;

    JoinedLots() = default;
    JoinedLots(const core::Decimal& demandLotValue, std::vector<JoinLot> lots);

    const std::vector<JoinLot>& Lots() const { return m_lots; }
    const core::Decimal& AvailableLotValue() const { return m_available; }

    // A lot that can be ticked or unticked: listed and not refused.
    bool CanToggle(int lot) const;
    // Ticks or unticks the lot through the exchange; a refused lot can no longer
    // be toggled. Returns false when nothing could be done.
    bool Toggle(int lot, const SetEditStatus& setEditStatus);

private:
    core::Decimal m_available;
    std::vector<JoinLot> m_lots;
};

// The quantity field is shown in the window-text colour while its value is
// above 0 and within the available quantity (to four decimals), red otherwise.
bool QuantityWithinAvailable(std::string_view quantity, const core::Decimal& available);

std::string SetEditStatusRequest(const state::SessionValues& session, int demand, int status);
std::string GoodByDemandRequest(const state::SessionValues& session, int demand);
std::string SaleDemands4EditRequest(const state::SessionValues& session, int demand);

// GetMetalCrossDemand for the corrected demand.
core::RequestBuilder EditCheckRequest(const state::SessionValues& session, const DemandGoods& demand,
                                      const QuantityAndPrice& numbers, const TermsRules& terms,
                                      const std::string& addInformation);
// FinishEditDemand.
core::RequestBuilder FinishEditRequest(const state::SessionValues& session, int demandId,
                                       const DemandGoods& demand, const QuantityAndPrice& numbers,
                                       const TermsRules& terms, const std::string& addInformation);

}  // namespace ardvion::entry
