/*
 * Fills the trading reference dictionaries in core::ReferenceData from trading-service queries,
 * reading the session id from SessionValues at each call. Most dictionaries go through LoadList,
 * which turns each decoded record into one entry. The labels and condition values come back as one
 * joined record instead, so they are read field by field. Each loader returns at once when its
 * query gives no answer, so LoadAll runs every loader even after one has failed.
 */
#include "state/reference_loaders.h"

#include "core/codec.h"

#include <cstdint>

namespace ardvion::state {

using core::DecodedResponse;
using core::Record;
using service::TradingOperation;

namespace {

// Replaces a list dictionary with one entry per record of a successful
// answer, in response order; a failed query leaves it as it was.
template <typename Entry, typename Fill>
void LoadList(service::CallPatterns& calls, TradingOperation op, const std::string& request,
              std::vector<Entry>& dictionary, Fill fill)
{
    auto response = calls.Query(op, request);
    if (!response)
        return;
    // Every record's fields are read here, before anything is assigned, so the dictionary is
    // replaced only once the whole response has been turned into entries.
    const DecodedResponse records = core::DecodeResponse(std::move(*response));
    std::vector<Entry> entries(records.RecordCount());
    for (std::size_t i = 0; i < entries.size(); ++i)
        fill(entries[i], records[i]);
    dictionary = std::move(entries);
}

std::string Text(const Record& record, std::string_view key)
{
    return std::string(record.Value(key));
}

// The integer is narrowed to 8 bits, so only values 0 to 255 keep their number; 300, for example,
// becomes 44.
std::uint8_t Byte(const Record& record, std::string_view key)
{
    return static_cast<std::uint8_t>(record.Int(key));
}

// Each piece of the split value is copied into its own string, so the returned list owns its text.
std::vector<std::string> ListItems(const Record& joined, std::string_view key)
{
    std::vector<std::string> items;
    for (std::string_view item : core::SplitListItems(joined.Value(key)))
        items.emplace_back(item);
    return items;
}

} // namespace

ReferenceLoaders::ReferenceLoaders(service::CallPatterns& calls, const SessionValues& session,
                                   core::ReferenceData& data)
    : m_calls(calls), m_session(session), m_data(data)
{
}

// The session id is read when the request is built, so a request made with no session carries -1.
std::string ReferenceLoaders::SessionRequest() const
{
    return core::RequestBuilder().AddInt("ID_SESSION", m_session.SessionId).Build();
}

// The domain number picks the dictionary: GetDomainUslPost asks for 1, GetDomainUslPostPlaces for
// 2. Both ask within the current session.
std::string ReferenceLoaders::DomainRequest(int domain) const
{
    return core::RequestBuilder()
        .AddInt("ID_DOMAIN", domain)
        .AddInt("ID_SESSION", m_session.SessionId)
        .Build();
}

void ReferenceLoaders::GetLabels()
{
    const auto response = m_calls.Query(TradingOperation::GetLabels, SessionRequest());
    if (!response)
        return;
    // This answer is read as one joined record, not as a list, so a failed query leaves
    // GoodsLabels unchanged.
    const DecodedResponse decoded = core::DecodeResponse(*response);
    const Record labels = decoded.Joined();
    m_data.GoodsLabels = {Text(labels, "NAME_GOOD"), Text(labels, "STANDART"), Text(labels, "SIZE_GOOD"),
                          Text(labels, "MARKA")};
}

void ReferenceLoaders::GetCurrenciesList()
{
    LoadList(m_calls, TradingOperation::GetCurrenciesList, "", m_data.Currencies,
             [](auto& currency, const Record& r) {
                 // 2 is passed as the fallback for PRECISION.
                 currency = {Text(r, "CODE"), Text(r, "NAME"), r.Int("PRECISION", 2)};
             });
}

void ReferenceLoaders::GetFinanceSources()
{
    LoadList(m_calls, TradingOperation::GetFinanceSources, "", m_data.FinanceSources,
             [](auto& source, const Record& r) {
                 source = {Text(r, "ID_FINANCE"), Text(r, "NAME_FINANCE")};
             });
}

void ReferenceLoaders::GetConditionValues()
{
    const auto response = m_calls.Query(TradingOperation::GetConditionValues, "");
    if (!response)
        return;
    // Condition values are decoded as keyed lists: each key's value is one joined list, which
    // ListItems splits into items.
    const DecodedResponse decoded = core::DecodeKeyedLists(*response);
    const Record lists = decoded.Joined();
    m_data.ConditionValues = {ListItems(lists, "DELIVERY_DAYS"), ListItems(lists, "PREPAY_PERCENT"),
                              ListItems(lists, "PREPAY_DAYS"), ListItems(lists, "REMAIN_DAYS")};
}

void ReferenceLoaders::GetDomainUslPost()
{
    LoadList(m_calls, TradingOperation::GetDomain, DomainRequest(1), m_data.DeliveryConditions,
             [](auto& condition, const Record& r) {
                 // The three flags are narrowed to bytes. IsList is true only when LIST is exactly
                 // 1, so 0 and any other number give false.
                 condition = {.IdNaprav = Byte(r, "ID_NAPRAV"),
                              .Resident = Byte(r, "IS_RESIDENT"),
                              .Id = Text(r, "ID"),
                              .Name = Text(r, "NAME"),
                              .NeedPlace = Byte(r, "NEED_PLACE"),
                              .Caption = Text(r, "CAPTION"),
                              .IsList = r.Int("LIST") == 1};
             });
}

void ReferenceLoaders::GetDomainUslPostPlaces()
{
    LoadList(m_calls, TradingOperation::GetDomain, DomainRequest(2), m_data.DeliveryPlaces,
             [](auto& place, const Record& r) {
                 // USLPOST is kept as its raw text, not split into a list.
                 place = {.Id = r.Int("ID"), .Name = Text(r, "NAME"), .IdUslPostList = Text(r, "USLPOST")};
             });
}

void ReferenceLoaders::GetClientsList()
{
    LoadList(m_calls, TradingOperation::GetClientsList, SessionRequest(), m_data.Clients,
             [](auto& client, const Record& r) {
                 client = {Text(r, "CODE_CLIENT"), Text(r, "NAME_CLIENT"), Text(r, "REZIDENT")};
             });
}

void ReferenceLoaders::GetBranchesList()
{
    LoadList(m_calls, TradingOperation::GetBranchesList, SessionRequest(), m_data.Branches,
             [](auto& branch, const Record& r) {
                 branch = {Text(r, "CODE_CLIENT"), Text(r, "ID_BRANCH"), Text(r, "NAME_BRANCH")};
             });
}

void ReferenceLoaders::GetExchangeCourse()
{
    LoadList(m_calls, TradingOperation::GetExchangeCourse, SessionRequest(), m_data.ExchangeRates,
             [](auto& rate, const Record& r) {
                 rate = {Text(r, "VALUTA"), Text(r, "COUNT_OUT"), Text(r, "COUNT_IN")};
             });
}

void ReferenceLoaders::LoadAll()
{
    GetLabels();
    GetCurrenciesList();
    GetFinanceSources();
    GetConditionValues();
    GetDomainUslPost();
    GetDomainUslPostPlaces();
    GetClientsList();
    GetBranchesList();
    GetExchangeCourse();
}

} // namespace ardvion::state
