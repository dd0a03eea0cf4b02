#include "blocks/purchase_list.h"

#include "core/codec.h"
#include "core/money.h"
#include "core/trim.h"
#include "core/upper_case.h"
#include "service/errors.h"
#include "state/session_stage.h"
#include "state/trader_side.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace ardvion::blocks {

namespace {

std::string Trimmed(std::string_view text)
{
    return std::string(core::Trim(text));
}

FilterGoods TrimmedGoods(const FilterGoods& goods)
{
    return {Trimmed(goods.Name),  Trimmed(goods.Standart), Trimmed(goods.Size),
            Trimmed(goods.Marka), Trimmed(goods.Quantity), Trimmed(goods.Unit)};
}

// Quantity is not compared. Lines that differ only in case, surrounding blanks or quantity count
// as the same goods, for example "труба " × 5 and "ТРУБА" × 8.
bool SameGoods(const FilterGoods& a, const FilterGoods& b)
{
    const auto same = [](const std::string& x, const std::string& y) {
        return core::UpperCase(core::Trim(x)) == core::UpperCase(core::Trim(y));
    };
    return same(a.Name, b.Name) && same(a.Standart, b.Standart) && same(a.Size, b.Size) &&
           same(a.Marka, b.Marka) && same(a.Unit, b.Unit);
}

// The line keys of lines 1..count: the name always, every other cell when not empty.
void AddLineKeys(core::RequestBuilder& request, const core::ReferenceData& data,
                 const std::vector<PurchaseLine>& lines, std::size_t count)
{
    // Keys are numbered from 1, so line index 0 gets NAME_GOOD1. A count beyond lines.size() stops
    // at the last line.
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const FilterGoods& goods = lines[i].Goods;
        request.AddText("NAME_GOOD" + n, core::Trim(goods.Name));
        request.AddOptionalText("STANDART" + n, core::Trim(goods.Standart));
        request.AddOptionalText("SIZE_GOOD" + n, core::Trim(goods.Size));
        request.AddOptionalText("MARKA" + n, core::Trim(goods.Marka));
        request.AddOptionalText("LOT_VALUE" + n, core::Trim(goods.Quantity));
        request.AddOptionalText("NAME_ED_IZM" + n, core::Trim(goods.Unit));
        // CODE_VAL is sent only for a line that has a currency name, converted to its code through
        // the reference data.
        if (!core::Trim(lines[i].Currency).empty())
            request.AddText("CODE_VAL" + n, core::CurrencyCodeByName(data, core::Trim(lines[i].Currency)));
    }
}

core::RequestBuilder InSection(const state::SessionValues& session)
{
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", session.SectionId);
    return request;
}

// A number the exchange sends: "," read as ".", 0 when malformed.
core::Decimal ServiceNumber(std::string_view text)
{
    return core::ReadServiceDecimal(text, true);
}

// The line a priced record belongs to: the whole number after the name's last blank.
std::optional<std::size_t> LineNumberOf(std::string_view name)
{
    // Traced examples: "Труба 3" gives 3. "Труба" has no blank and gives nothing. "Труба 3a"
    // leaves unparsed characters and gives nothing. A negative number such as "Труба -1" fails
    // from_chars for an unsigned type.
    name = core::Trim(name);
    const std::size_t blank = name.rfind(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::string_view digits = name.substr(blank + 1);
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

}  // namespace

std::optional<std::string> WeightLimitRefusal(const std::string& quantity, const std::string& unit,
                                              const std::string& limitAsReceived)
{
    // Any other unit returns nothing before the limit is read.
    if (core::UpperCase(core::Trim(unit)) != "Т")
        return std::nullopt;
    const core::Decimal limit = core::ReadServiceDecimal(limitAsReceived);
    const core::Decimal typed = core::ParseUserDecimal(quantity).value_or(core::Decimal());
    // Only a quantity strictly above the limit is refused. With limit "20", quantity "20" passes
    // and "25" is refused. A missing limit reads as 0, so any positive tonne quantity is refused.
    if (typed > limit)
        return "Превышен максимальный объем покупки - " + limitAsReceived + " т!";
    return std::nullopt;
}

core::Decimal LineAmount(const core::Decimal& quantity, const core::Decimal& price)
{
    // Example: 2 × 1.0025 is 2.005. Half-to-even alone gives 2.00; with the nudge, 2.005001 rounds
    // to 2.01.
    static const core::Decimal nudge = *core::Decimal::Parse("0.000001");
    return (quantity * price + nudge).Rounded(2, core::Rounding::HalfEven);
}

std::string TotalLabel(const core::Decimal& total, const std::string& currencyName)
{
    return core::FormatAmount(total, "### ### ### ### ### ###.##") + " " + currencyName;
}

std::string SumBlockText(const std::string& totalLabel)
{
    std::string text = totalLabel;
    // This removes the grouping blanks and the blank before the currency name.
    std::erase(text, ' ');
    return text;
}

std::string SessionParamsRequest(const state::SessionValues& session)
{
    return InSection(session).AddInt("ID_SESSION", session.SessionId).Build();
}

std::string WarehouseCountRequest(const state::SessionValues& session, const core::ReferenceData& data,
                                  const std::vector<PurchaseLine>& lines, std::size_t count)
{
    // Every request starts with ID_SECTION and carries ID_SESSION.
    core::RequestBuilder request = InSection(session);
    AddLineKeys(request, data, lines, count);
    return request.AddInt("ID_SESSION", session.SessionId).Build();
}

std::string CostRequest(const state::SessionValues& session, const core::ReferenceData& data,
                        const std::vector<PurchaseLine>& lines, const std::string& warehouse)
{
    core::RequestBuilder request = InSection(session);
    request.AddText("WAREHOUSE_NUM", warehouse);
    AddLineKeys(request, data, lines, lines.size());
    return request.AddInt("ID_SESSION", session.SessionId).Build();
}

std::string AddBuyBlockRequest(const state::SessionValues& session, const core::ReferenceData& data,
                               const std::vector<PurchaseLine>& lines, const std::string& totalLabel,
                               const Warehouse& warehouse, const ClientChoice& client)
{
    core::RequestBuilder request = InSection(session);
    AddLineKeys(request, data, lines, lines.size());
    return request.AddInt("ID_SESSION", session.SessionId)
        .AddText("SUM_BLOCK", SumBlockText(totalLabel))
        .AddText("WAREHOUSE_NUM", warehouse.Number)
        .AddText("ADD_USL_POST", warehouse.Location)
        .AddText("REG_NUMBER_CLIENT", client.ClientCode)
        .AddText("ID_BRANCH", client.BranchId)
        .AddText("ID_FINANCE", client.FinanceId)
        .Build();
}

PurchaseList::PurchaseList(service::ITARN_SERV_WH& service, service::CallFeedback& feedback,
                           const state::SessionValues& session, const core::ReferenceData& data,
                           PurchaseView& view)
    : m_service(service), m_feedback(feedback), m_session(session), m_data(data), m_view(view)
{
}

std::string PurchaseList::CurrencyOfFirstLine() const
{
    return m_lines.empty() ? std::string() : Trimmed(m_lines.front().Currency);
}

bool PurchaseList::Add(const FilterGoods& filter, const std::string& selectedCurrency)
{
    const FilterGoods goods = TrimmedGoods(filter);
    // Name and size take their message text from the first and third goods labels, so the message
    // names those columns as the headers show them. Standart and Marka may be empty.
    const std::pair<const std::string*, std::string> required[] = {
        {&goods.Name, m_data.GoodsLabels[0]},
        {&goods.Size, m_data.GoodsLabels[2]},
        {&goods.Quantity, "Количество"},
        {&goods.Unit, "Ед"},
    };
    for (const auto& [cell, header] : required)
        if (cell->empty()) {
            m_view.Inform("Поле фильтра " + header + " должно быть заполнено!");
            return false;
        }
    // Read as the weight limit reads it: a quantity that is no positive number
    // would pass that limit as 0 and go to the exchange as typed.
    const std::optional<core::Decimal> quantity = core::ParseUserDecimal(goods.Quantity);
    // This rejects text that is not a number, and also zero and negative numbers.
    if (!quantity || *quantity <= core::Decimal()) {
        m_view.Inform("Поле фильтра Количество должно быть положительным числом!");
        return false;
    }
    const std::string blockCurrency = CurrencyOfFirstLine();
    // The first line's currency fixes the block currency; an empty list accepts any currency.
    if (!blockCurrency.empty() && blockCurrency != core::Trim(selectedCurrency)) {
        m_view.Inform("Валюта блока " + blockCurrency + " должна быть одинаковой!");
        return false;
    }
    if (std::any_of(m_lines.begin(), m_lines.end(),
                    [&](const PurchaseLine& line) { return SameGoods(line.Goods, goods); })) {
        m_view.Inform("Покупка с такими параметрами уже существует!");
        return false;
    }
    try {
        const service::TradingReply reply =
            m_service.CallText(service::TradingOperation::GetSessionParams, SessionParamsRequest(m_session));
        if (!reply.Result) {
            m_feedback.ShowStatus(reply.ErrMsg);
            return false;
        }
        const core::DecodedResponse answer = core::DecodeResponse(reply.Response);
        // The limit is read from the joined records of the reply and passed on as received.
        const std::string limit(answer.Joined().Value("LIMIT_WEIGHT_GOOD"));
        if (const auto refusal = WeightLimitRefusal(goods.Quantity, goods.Unit, limit)) {
            m_view.Inform(*refusal);
            return false;
        }
    } catch (const service::ServiceFault& fault) {
        // The exchange could not say its limit: the line goes in unchecked.
        m_feedback.ShowStatus(fault.what());
    }
    // The new line starts with no warehouse count and no price; both are filled by the calls
    // below.
    m_lines.push_back({goods, "", "", Trimmed(selectedCurrency)});
    // Counting for the whole list, including the new line, replaces the warehouse grid.
    CountWarehouses(m_lines.size());
    if (!m_warehouses.empty())
        SelectWarehouse(0);
    return true;
}

void PurchaseList::CountWarehouses(std::size_t count)
{
    // A count of 0, or more than there are lines, is ignored.
    if (count == 0 || count > m_lines.size())
        return;
    service::TradingReply reply;
    try {
        reply = m_service.CallText(service::TradingOperation::GetWarehouseCount,
                                   WarehouseCountRequest(m_session, m_data, m_lines, count));
    } catch (const std::exception&) {
        return;  // the count is a help, not a step the buyer must see fail
    }
    // A refused count leaves the warehouses, the selection and the line's count unchanged.
    if (!reply.Result)
        return;
    core::DecodedResponse records = core::DecodeResponse(reply.Response);
    std::vector<Warehouse> warehouses;
    const std::size_t total = records.RecordCount();
    // Every record except the last becomes a warehouse. With no records, i + 1 < total is false at
    // once, so the unsigned loop does not wrap.
    for (std::size_t i = 0; i + 1 < total; ++i)
        warehouses.push_back(
            {std::string(records[i].Value("WAREHOUSE_NUM")), std::string(records[i].Value("LOCATION"))});
    m_warehouses = std::move(warehouses);
    // The selection moves to 0, but this call does not price anything.
    m_selectedWarehouse = m_warehouses.empty() ? std::nullopt : std::optional<std::size_t>(0);
    const std::string found = Trimmed(records.Joined().Value("WAREHOUSE_NUM_COUNT"));
    m_lines[count - 1].WarehouseCount = found;

    // The count means none when it is empty, contains a non-digit or is all zeros. For example,
    // "000" and "2.0" mean none, while "2" does not.
    const bool none = found.empty() || found.find_first_not_of("0123456789") != std::string::npos ||
                      found.find_first_not_of('0') == std::string::npos;
    // Otherwise the flag is set only for a buyer with at least two lines and is left as it was in
    // every other case. It is re-evaluated only after a successful count.
    if (none || m_session.SessionStage == state::stage::SellerPeriod || m_session.SessionStopped > 0)
        m_addBlockEnabled = false;
    else if (m_session.BuyerState == static_cast<int>(state::TraderSide::Buyer) && m_lines.size() >= 2)
        m_addBlockEnabled = true;
}

void PurchaseList::SelectWarehouse(std::size_t index)
{
    // An index beyond the warehouse list is ignored and changes no selection.
    if (index >= m_warehouses.size())
        return;
    m_selectedWarehouse = index;
    PriceAt(index);
}

void PurchaseList::PriceAt(std::size_t index)
{
    const std::string warehouse = Trimmed(m_warehouses[index].Number);
    if (warehouse.empty())
        return;
    service::TradingReply reply;
    try {
        reply = m_service.CallText(service::TradingOperation::GetCostBlockByWarehouse,
                                   CostRequest(m_session, m_data, m_lines, warehouse));
    } catch (const std::exception&) {
        return;
    }
    if (!reply.Result)
        return;
    // The first line's currency sets the price precision and the total's currency name.
    const std::string currency = CurrencyOfFirstLine();
    const int precision = core::CurrencyPrecision(m_data, currency);
    core::Decimal total;
    // Prices go into a copy that replaces m_lines only after the loop. An exception inside the
    // loop therefore leaves the lines as they were. Lines the reply does not mention keep their
    // previous price.
    std::vector<PurchaseLine> priced = m_lines;
    for (const core::Record record : core::DecodeResponse(reply.Response)) {
        const std::optional<std::size_t> line = LineNumberOf(record.Value("NAME_GOOD"));
        // Records whose name carries no trailing number in 1..size are skipped.
        if (!line || *line < 1 || *line > priced.size())
            continue;
        const core::Decimal price = ServiceNumber(record.Value("PRICE"));
        // The shown price is rounded for the currency, while the amount uses the unrounded price.
        priced[*line - 1].Price = core::RoundAmount(currency, price).ToFixed(precision);
        // The quantity is read as the service reads numbers, with "," taken as ".".
        total += LineAmount(ServiceNumber(priced[*line - 1].Goods.Quantity), price);
    }
    m_lines = std::move(priced);
    m_total = TotalLabel(total, currency);
}

void PurchaseList::DeleteLine(std::size_t index)
{
    // With one line or none, the list, warehouses and selection are emptied whatever the index.
    if (m_lines.size() <= 1) {
        m_lines.clear();
        m_warehouses.clear();
        m_selectedWarehouse.reset();
        return;
    }
    if (index >= m_lines.size())
        return;
    m_view.SetBusy(true);
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
    // Counts of the line before the deleted one onwards change; the last call
    // leaves the warehouses of the whole list.
    const std::size_t from = std::max<std::size_t>(index, 1);
    for (std::size_t k = from; k <= m_lines.size(); ++k)
        CountWarehouses(k);
    m_view.SetBusy(false);
}

void PurchaseList::Clear()
{
    m_lines.clear();
    m_warehouses.clear();
    m_selectedWarehouse.reset();
}

void PurchaseList::Refresh()
{
    // Warehouses are cleared first, so if no count succeeds the grid stays empty and nothing is
    // priced.
    m_view.SetBusy(true);
    m_warehouses.clear();
    m_selectedWarehouse.reset();
    for (std::size_t k = 1; k <= m_lines.size(); ++k)
        CountWarehouses(k);
    if (m_selectedWarehouse)
        PriceAt(*m_selectedWarehouse);
    m_view.SetBusy(false);
}

std::pair<FilterGoods, std::string> PurchaseList::ShowWarehouse(std::size_t index)
{
    // The flag is cleared before any lookup, even when the index is out of range.
    m_viewWarehouseEnabled = false;
    // An index beyond the lines gives empty goods.
    const FilterGoods goods = index < m_lines.size() ? m_lines[index].Goods : FilterGoods{};
    const std::string warehouse =
        m_selectedWarehouse ? m_warehouses[*m_selectedWarehouse].Number : std::string();
    return {goods, warehouse};
}

void PurchaseList::CreateBlock()
{
    // A trader who is not the buyer gets no message.
    if (m_session.BuyerState != static_cast<int>(state::TraderSide::Buyer))
        return;
    // The client is asked before the line count is checked, so with fewer than two lines the
    // dialog still appears.
    const std::optional<ClientChoice> client = m_view.AskClient();
    if (!client) {
        m_view.Inform("Блок не оформлен!");
        return;
    }
    if (m_lines.size() < 2) {
        m_view.Inform("Количесвто покупок меньше 2. Блок не оформлен!");
        return;
    }
    // With no selected warehouse, empty number and location are sent.
    const Warehouse warehouse = m_selectedWarehouse ? m_warehouses[*m_selectedWarehouse] : Warehouse{};
    m_view.SetBusy(true);
    // This blocks a second request while this one runs.
    m_addBlockEnabled = false;
    service::TradingReply reply;
    try {
        reply =
            m_service.CallText(service::TradingOperation::AddBuyBlock,
                               AddBuyBlockRequest(m_session, m_data, m_lines, m_total, warehouse, *client));
    } catch (const std::exception& error) {
        // Whether the block was made is unknown: say so and show the buy list as
        // the exchange now has it. The purchase list stays for another try.
        m_view.SetBusy(false);
        m_addBlockEnabled = true;
        m_view.Inform(error.what());
        m_view.ReloadBuyBlocks();
        return;
    }
    m_view.SetBusy(false);
    // On a refusal, the add-block flag stays false until a later successful count sets it.
    if (!reply.Result) {
        m_view.Inform(reply.ErrMsg);
        return;
    }
    Clear();
    m_viewWarehouseEnabled = false;
    // The total becomes empty rather than returning to the initial "0.0".
    m_total.clear();
    m_view.ShowCreatedBlock();
}

}  // namespace ardvion::blocks
