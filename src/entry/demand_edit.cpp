/*
 * Turns the exchange's list of lots for joining into JoinLot rows, keeps the quantity a corrected
 * demand may reach as lots are ticked or unticked, and builds the requests the edit form sends.
 * JoinedLots starts from the demand's own LOT_VALUE. Each successful tick adds the lot's value and
 * each untick subtracts it. A lot the exchange refuses gets IdDemand 0, so CanToggle rejects it
 * from then on. Toggle leaves the exchange call itself to its caller through the SetEditStatus
 * callback.
 */
#include "entry/demand_edit.h"

#include "core/trim.h"

namespace ardvion::entry {

std::vector<JoinLot> ReadJoinLots(const core::ReferenceData& data, std::string response,
                                  const DemandGoods& demand)
{
    const core::DecodedResponse records = core::DecodeResponse(std::move(response));
    std::vector<JoinLot> lots;
    lots.reserve(records.RecordCount());
    for (const core::Record record : records) {
        JoinLot lot;
        lot.IdDemand = record.Int("ID_DEMAND");
        lot.LotValue = record.Value("LOT_VALUE");
        lot.Quantity = lot.LotValue + " " + demand.LotEdIzm;
        // Every lot's price is rounded in the demand's currency, and that currency is appended, so
        // the grid shows one currency throughout.
        lot.Price = PriceText(data, demand.Valuta, record.Value("PRICE")) + " " + demand.Valuta;
        lots.push_back(std::move(lot));
    }
    return lots;
}

JoinedLots::JoinedLots(const core::Decimal& demandLotValue, std::vector<JoinLot> lots)
    : m_available(demandLotValue), m_lots(std::move(lots))
{
}

bool JoinedLots::CanToggle(int lot) const
{
    // A positive IdDemand excludes lots refused in Toggle and any row whose response carried no
    // positive ID_DEMAND.
    return lot >= 0 && lot < static_cast<int>(m_lots.size()) &&
           m_lots[static_cast<std::size_t>(lot)].IdDemand > 0;
}

bool JoinedLots::Toggle(int index, const SetEditStatus& setEditStatus)
{
    if (!CanToggle(index))
        return false;
    JoinLot& lot = m_lots[static_cast<std::size_t>(index)];
    // The value is parsed before the status call, so the same amount is added on a tick and
    // removed on an untick.
    const core::Decimal value = core::ReadServiceDecimal(lot.LotValue, /*commaAsPoint=*/true);
    if (!lot.Ticked) {
        // A refused tick leaves the total unchanged but disables the lot; true still tells the
        // caller the lot's state changed.
        if (!setEditStatus(lot.IdDemand, 1)) {
            lot.IdDemand = 0;
            return true;
        }
        lot.Ticked = true;
        m_available += value;
        return true;
    }
    // The lot leaves the total before its mark goes, whatever the exchange says.
    m_available -= value;
    // A refused untick has already had its value subtracted above. Example: available 10 with a
    // ticked lot of 2.5 gives 12.5; a refused untick leaves 10, the lot unticked and IdDemand 0.
    if (!setEditStatus(lot.IdDemand, 0)) {
        lot.IdDemand = 0;
        lot.Ticked = false;
        return true;
    }
    lot.Ticked = false;
    return true;
}

bool QuantityWithinAvailable(std::string_view quantity, const core::Decimal& available)
{
    // An empty or unreadable entry becomes 0 and so fails the first test.
    const core::Decimal typed = core::ParseUserDecimal(quantity).value_or(core::Decimal());
    return typed > 0 && !ScaledAbove(typed, available, 10000);
}

std::string SetEditStatusRequest(const state::SessionValues& session, int demand, int status)
{
    return core::RequestBuilder()
        .AddInt("ID_SESSION", session.SessionId)
        .AddInt("ID_DEMAND", demand)
        .AddInt("STATUS", status)
        .Build();
}

std::string GoodByDemandRequest(const state::SessionValues& session, int demand)
{
    return core::RequestBuilder()
        .AddInt("ID_SECTION", session.SectionId)
        .AddInt("ID_SESSION", session.SessionId)
        .AddInt("ID_DEMAND", demand)
        .Build();
}

std::string SaleDemands4EditRequest(const state::SessionValues& session, int demand)
{
    return core::RequestBuilder().AddInt("ID_SESSION", session.SessionId).AddInt("ID_DEMAND", demand).Build();
}

core::RequestBuilder EditCheckRequest(const state::SessionValues& session, const DemandGoods& demand,
                                      const QuantityAndPrice& numbers, const TermsRules& terms,
                                      const std::string& addInformation)
{
    // The check request reuses the new-demand description built from the demand's goods and its
    // ADD_USL_POST, then appends ADD_INFORMATION.
    core::RequestBuilder request =
        DescribedDemand(session, demand.IdGood, demand.Goods, numbers, terms, demand.Terms.AddUslPost);
    request.AddText("ADD_INFORMATION", addInformation);
    return request;
}

core::RequestBuilder FinishEditRequest(const state::SessionValues& session, int demandId,
                                       const DemandGoods& demand, const QuantityAndPrice& numbers,
                                       const TermsRules& terms, const std::string& addInformation)
{
    // Unlike the check, the finish request names the edited demand by ID_DEMAND and then adds the
    // numbers, the terms wording and choices, and the demand's warehouses and unit, in that order.
    core::RequestBuilder request;
    request.AddInt("ID_DEMAND", demandId)
        .AddInt("ID_GOOD", demand.IdGood)
        .AddInt("ID_SECTION", session.SectionId)
        .AddInt("ID_SESSION", session.SessionId);
    AddSaleNumbers(request, numbers);
    terms.AddWording(request, demand.Terms.AddUslPost);
    terms.AddChoices(request);
    AddDemandTail(request, addInformation, demand.WarehouseReal, demand.WarehouseSys, demand.LotEdIzm);
    return request;
}

}  // namespace ardvion::entry
