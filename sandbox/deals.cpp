// Concluded deals: the session's deal list with its totals, the particulars a
// deal confirmation quotes, and the demo's deals.

#include "core/date_time.h"
#include "core/decimal.h"
#include "core/money.h"
#include "core/reference_data.h"
#include "sandbox/amounts.h"
#include "sandbox/engine_impl.h"
#include "sandbox/text_fold.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <variant>

namespace ardvion::sandbox {

namespace {

using namespace std::chrono_literals;

// Firm record types of a deal's parties.
constexpr int SellerParticipantType = 1;
// These values go into ID_FIRM_TYPE. GetFirmsParamsByDeal writes the seller firm, buyer firm,
// seller client and buyer client in that order, so the types come out as 1, 2, 4, 3.
constexpr int BuyerParticipantType = 2;
constexpr int BuyerClientType = 3;
constexpr int SellerClientType = 4;

// The rates of the currency dictionary, as the terminal's reference data holds them.
core::ReferenceData RateDictionary(Database& db)
{
    // Each currency row feeds both lists: a currency with its code, name and precision, and a rate
    // keyed by name with the row's count_out and count_in texts, in seq order.
    core::ReferenceData data;
    Statement rows = db.Query("SELECT code AS code, name AS name, precision AS precision, count_out AS count_out,"
                              " count_in AS count_in FROM currency ORDER BY seq");
    while (rows.Step()) {
        data.Currencies.push_back({rows.Text("code"), rows.Text("name"), static_cast<int>(rows.Int("precision"))});
        data.ExchangeRates.push_back({rows.Text("name"), rows.Text("count_out"), rows.Text("count_in")});
    }
    return data;
}

// A WHERE clause with its text values. The values are bound from ?3 on in the order they were
// pushed, so their placeholder numbers depend on which filters were given.
struct DealFilter {
    std::string Where;  // after "WHERE", parameters ?1 session, ?2 firm, filters from ?3
    std::vector<std::string> Values;
};

DealFilter BuildDealFilter(const RequestFields& request)
{
    // The session condition always comes first, so every filter stays within one session.
    DealFilter filter{"d.session_id = ?1", {}};
    const std::array<std::pair<const char*, const char*>, 4> texts = {{{"NAME_GOOD", "d.name_good"},
                                                                        {"STANDART", "d.standart"},
                                                                        {"SIZE_GOOD", "d.size_good"},
                                                                        {"MARKA", "d.marka"}}};
    // Only non-empty filters add a condition. With STANDART and MARKA given, Values holds their
    // folded texts and the clause gains instr(fold(d.standart), ?3) > 0 and instr(fold(d.marka),
    // ?4) > 0. Both sides are folded, so this is a containment test that ignores case.
    for (const auto& [key, column] : texts) {
        const std::string value = request.Text(key);
        if (value.empty())
            continue;
        filter.Values.push_back(FoldCase(value));
        filter.Where += " AND instr(fold(" + std::string(column) + "), ?" +
                        std::to_string(filter.Values.size() + 2) + ") > 0";
    }
    // Unless ALL_DEALS is 1, only deals where the firm in ?2 is the seller or the buyer are kept.
    // Using IS rather than = makes a NULL firm match deals whose firm column is NULL.
    if (request.OptionalInt("ALL_DEALS") != 1)
        filter.Where += " AND (d.seller_firm_id IS ?2 OR d.buyer_firm_id IS ?2)";
    return filter;
}

Statement FilteredQuery(Database& db, const std::string& sql, int sessionId, std::optional<int> firmId,
                        const DealFilter& filter)
{
    Statement statement = db.Prepare(sql);
    // Session and firm are bound only if the statement's parameter count reaches them, so one
    // filter serves queries whose text uses fewer parameters. A missing firm is bound as NULL, and
    // the text values follow from 3 on.
    const int parameters = statement.ParameterCount();
    if (parameters >= 1)
        statement.Bind(1, std::int64_t{sessionId});
    if (parameters >= 2) {
        if (firmId)
            statement.Bind(2, std::int64_t{*firmId});
        else
            statement.Bind(2, std::nullopt);
    }
    for (std::size_t i = 0; i < filter.Values.size(); ++i)
        statement.Bind(static_cast<int>(i) + 3, filter.Values[i]);
    return statement;
}

// The list and the goods information show the price per unit of the quantity, so
// that quantity times price is the value: a price per tonne of goods counted in kilograms is divided by 1000.
std::string ListedPrice(std::int64_t hundredths, int precision, bool perThousandUnits)
{
    // The stored amount is read with three more decimal places, which divides it by 1000. It is
    // written in its shortest form rather than at the currency's precision, since the result can
    // carry more decimals than the currency has.
    if (!perThousandUnits)
        return MoneyText(hundredths, precision);
    return FromScaled(hundredths, MoneyScale + 3).ToShortestString();
}

std::string ServiceTime(std::int64_t ms)
{
    // Deal times are stored in milliseconds. They are read as exchange time, taken as local time
    // and written in the service date-time format.
    return core::FormatServiceDateTime(core::DateTime::FromLocalTime(FromMs(ms)));
}

// The currency a CURRENCY code asks for; BYN when none is asked.
std::string RequestedCurrency(const core::ReferenceData& rates, const RequestFields& request)
{
    // The code is matched against the dictionary's codes, but the name is returned, because
    // TotalSum's amounts and rates are keyed by currency name. An unknown code is refused rather
    // than ignored.
    const std::string code = request.Text("CURRENCY");
    if (code.empty())
        return "BYN";
    for (const core::Currency& currency : rates.Currencies)
        if (currency.Code == code)
            return currency.Name;
    throw Refusal("Неизвестная валюта: " + code);
}

// Sums of the matching deals by currency, converted into the target through the
// dictionary's rates and rounded as the target's amounts are.
std::string TotalSum(Database& db, const core::ReferenceData& rates, const std::string& target, int sessionId,
                     std::optional<int> firmId, const DealFilter& filter)
{
    // Sums are taken per currency over every deal the filter matches, not only the current page.
    // Each sum is in stored scaled units and is turned back into a decimal before SumInCurrency
    // adds the sums in the target currency.
    Statement sums = FilteredQuery(db,
                                   "SELECT c.name, SUM(d.sum_deal) FROM deal d JOIN currency c ON c.code ="
                                   " d.currency_code WHERE " + filter.Where + " GROUP BY c.name ORDER BY c.name",
                                   sessionId, firmId, filter);
    std::vector<core::CurrencyAmount> amounts;
    while (sums.Step())
        amounts.push_back({sums.Text(0), FromScaled(sums.Int(1), MoneyScale)});
    const core::CurrencySum total = core::SumInCurrency(rates, amounts, target);
    // A conversion the rates cannot make comes back as an error text and becomes a refusal of the
    // whole request.
    if (!total.Error.empty())
        throw Refusal(total.Error);
    // The total is rounded by the target's rules and written at its precision. A total of 1234.5
    // in a currency with two digits becomes 1234.50, and then 1234,50.
    std::string text = core::RoundAmount(target, total.Sum).ToFixed(core::CurrencyPrecision(rates, target));
    // The exchange writes this total with a decimal comma.
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// One side of a deal as stored: its firm, an optional registered client, whether the firm traded
// as its own client, and the branch name shown for the client.
struct DealParty {
    std::int64_t FirmId = 0;
    std::optional<std::int64_t> ClientId;
    bool SelfClient = false;
    std::string Branch;
};

DealParty Party(Database& db, int dealId, std::string_view side)
{
    // side picks the column prefix, so "seller" reads seller_firm_id, seller_client_id and so on.
    const std::string prefix(side);
    Statement row = db.Query("SELECT " + prefix + "_firm_id AS firm, " + prefix + "_client_id AS client, " + prefix +
                                 "_self_client AS self_client, " + prefix + "_branch AS branch FROM deal WHERE id = ?",
                             dealId);
    // Every caller has passed the id through RequestedDeal, which confirmed the row exists, so a
    // single step finds it.
    row.Step();
    return {row.Int("firm"), row.OptionalInt("client"), row.Int("self_client") != 0, row.Text("branch")};
}

void FirmRecord(Database& db, ResponseWriter& response, std::int64_t firmId, int type)
{
    // The registration number comes from the SQL expression FirmRegNumberSql builds over the
    // firm's id column, not from a stored column.
    Statement firm = db.Query("SELECT info AS info, " + FirmRegNumberSql("id") +
                                  " AS reg_number, branch_name AS branch FROM firm WHERE id = ?",
                              firmId);
    firm.Step();
    response.Record()
        .AddText("FIRM_INFO", firm.Text("info"))
        .AddText("REG_NUMBER", firm.Text("reg_number"))
        .AddText("NAME_BRANCH", firm.Text("branch"))
        .AddInt("ID_FIRM_TYPE", type);
}

// The client a side traded for: a registered client, or the firm itself under its
// own registration number (its goods carry that number as their client).
void ClientRecord(Database& db, ResponseWriter& response, const DealParty& party, int type)
{
    // A registered client takes precedence over the self-client flag. With neither set, no record
    // is written, so a deal yields two to four records.
    if (party.ClientId) {
        Statement client = db.Query("SELECT info, code FROM client WHERE id = ?", *party.ClientId);
        client.Step();
        response.Record()
            .AddText("FIRM_INFO", client.Text(0))
            .AddText("REG_NUMBER", client.Text(1))
            .AddText("NAME_BRANCH", party.Branch)
            .AddInt("ID_FIRM_TYPE", type);
    } else if (party.SelfClient) {
        // As its own client, the firm's own particulars and number stand in for the client, but
        // the branch is the one stored on the deal's side.
        Statement firm = db.Query("SELECT info, " + FirmRegNumberSql("id") + " FROM firm WHERE id = ?", party.FirmId);
        firm.Step();
        response.Record()
            .AddText("FIRM_INFO", firm.Text(0))
            .AddText("REG_NUMBER", firm.Text(1))
            .AddText("NAME_BRANCH", party.Branch)
            .AddInt("ID_FIRM_TYPE", type);
    }
}

void TraderRecord(Database& db, ResponseWriter& response, std::int64_t traderId)
{
    // The trader's number is the id padded to five digits, so id 3 gives Т-00003.
    Statement trader = db.Query("SELECT name, printf('Т-%05d', id) FROM trader WHERE id = ?", traderId);
    trader.Step();
    response.Record().AddText("FIO", trader.Text(0)).AddText("REG_NUMBER", trader.Text(1));
}

}  // namespace

// The deal must belong to the requested session. A deal of another session is refused as not
// found, the same as an id that does not exist.
int Engine::Impl::RequestedDeal(const SessionRow& session, const RequestFields& request)
{
    const int dealId = request.RequiredInt("ID_DEAL");
    if (!Db.ScalarInt("SELECT id FROM deal WHERE id = ? AND session_id = ?", dealId, session.Id))
        throw Refusal("Сделка не найдена", ErrNotFound);
    return dealId;
}

Reply Engine::Impl::GetDealsPages(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const core::ReferenceData rates = RateDictionary(Db);
    const std::string target = RequestedCurrency(rates, request);
    // CUR_DEALS is the 1-based position of the first deal on the page, raised to 1 if lower.
    // COUNT_DEALS defaults to 50 and is held within 1 to 1000.
    const int first = std::max(1, request.OptionalInt("CUR_DEALS").value_or(1));
    const int pageSize = std::clamp(request.OptionalInt("COUNT_DEALS").value_or(50), 1, 1000);
    const DealFilter filter = BuildDealFilter(request);

    // The count uses the same filter as the page, so TOTAL_DEALS counts all matching deals. No
    // matches at all is a refusal, not an empty list.
    Statement count = FilteredQuery(Db, "SELECT COUNT(*) FROM deal d WHERE " + filter.Where, session.Id,
                                    trader.FirmId, filter);
    const int total = count.Step() ? static_cast<int>(count.Int(0)) : 0;
    if (total == 0)
        throw Refusal("Сделок нет", ErrNotFound);

    // own is computed per row, so SELF_DEAL still marks the firm's deals when ALL_DEALS lifts the
    // firm restriction. Ordering by conclusion time and then id keeps pages in a fixed order:
    // CUR_DEALS 51 with COUNT_DEALS 50 gives OFFSET 50 LIMIT 50, which is deals 51 to 100. A
    // position past the total yields an empty page, with the totals still sent.
    Statement rows = FilteredQuery(
        Db,
        "SELECT d.id AS id, d.seller_firm_id IS ?2 OR d.buyer_firm_id IS ?2 AS own, d.reg_number AS reg_number,"
        " d.name_good AS name_good, d.standart AS standart, d.size_good AS size_good, d.marka AS marka,"
        " d.quantity AS quantity, d.ed_izm AS unit, d.price AS price, d.act AS act, d.vat_percent AS vat,"
        " d.sum_deal AS sum_deal, c.name AS currency, c.precision AS precision, d.concluded_at AS concluded_at,"
        " d.ed_izm <> d.price_ed_izm AS priced_per_other_unit"
        " FROM deal d JOIN currency c ON c.code = d.currency_code WHERE " +
            filter.Where + " ORDER BY d.concluded_at, d.id LIMIT " + std::to_string(pageSize) + " OFFSET " +
            std::to_string(first - 1),
        session.Id, trader.FirmId, filter);
    ResponseWriter response;
    while (rows.Step()) {
        const int precision = static_cast<int>(rows.Int("precision"));
        // The VAT rate is listed only when act is 1 and a rate is stored. A deal that carries a
        // rate with act 0 shows an empty ACT%.
        const bool vatApplies = rows.Int("act") == 1 && !rows.IsNull("vat");
        response.Record()
            .AddInt("ID_DEAL", rows.Int("id"))
            .AddInt("SELF_DEAL", rows.Int("own"))
            .AddText("REG_NUMBER", rows.Text("reg_number"))
            .AddText("NAME_GOOD", rows.Text("name_good"))
            .AddText("STANDART", rows.Text("standart"))
            .AddText("SIZE_GOOD", rows.Text("size_good"))
            .AddText("MARKA", rows.Text("marka"))
            .AddText("LOT_VALUE", QuantityText(rows.Int("quantity")))
            .AddText("LOT_ED_IZM", rows.Text("unit"))
            .AddText("PRICE", ListedPrice(rows.Int("price"), precision, rows.Int("priced_per_other_unit") != 0))
            .AddText("ACT%", vatApplies ? rows.Text("vat") : std::string())
            .AddText("SUM_DEAL", MoneyText(rows.Int("sum_deal"), precision))
            .AddText("VALUTA", rows.Text("currency"))
            .AddText("TIME_DEAL", ServiceTime(rows.Int("concluded_at")));
    }
    // The page goes in the main response and the totals in Response1. The total sum is computed
    // after the page and can still refuse the whole request when a rate is missing.
    Reply reply = Answer(response.Text());
    core::RequestBuilder totals;
    totals.AddInt("TOTAL_DEALS", total)
        .AddText("TOTAL_SUM", TotalSum(Db, rates, target, session.Id, trader.FirmId, filter));
    reply.Response1 = totals.Build();
    return reply;
}

Reply Engine::Impl::GetFirmsParamsByDeal(const RequestFields& request)
{
    // Each by-deal request resolves the session first and checks that the deal belongs to it.
    const int dealId = RequestedDeal(RequestedSession(request), request);
    const DealParty seller = Party(Db, dealId, "seller");
    const DealParty buyer = Party(Db, dealId, "buyer");
    ResponseWriter response;
    FirmRecord(Db, response, seller.FirmId, SellerParticipantType);
    FirmRecord(Db, response, buyer.FirmId, BuyerParticipantType);
    ClientRecord(Db, response, seller, SellerClientType);
    ClientRecord(Db, response, buyer, BuyerClientType);
    return Answer(response.Text());
}

Reply Engine::Impl::GetTradersParamsByDeal(const RequestFields& request)
{
    const int dealId = RequestedDeal(RequestedSession(request), request);
    Statement traders = Db.Query("SELECT seller_trader_id, buyer_trader_id FROM deal WHERE id = ?", dealId);
    traders.Step();
    ResponseWriter response;
    // The first record is the seller's trader, the second the buyer's.
    TraderRecord(Db, response, traders.Int(0));
    TraderRecord(Db, response, traders.Int(1));
    return Answer(response.Text());
}

Reply Engine::Impl::GetDealParamsByID(const RequestFields& request)
{
    const int dealId = RequestedDeal(RequestedSession(request), request);
    // Unlike the list, PRICE here is written at the currency's precision, per the stored price
    // unit named in PRICE_ED_IZM, with no division by 1000. NAME_ED_IZM and ED_IZM both carry the
    // quantity unit, and ACT% shows any stored rate whatever act is.
    Statement row = Db.Query(
        "SELECT d.num_deal AS num_deal, d.reg_number AS reg_number, d.name_good AS name_good, d.standart AS standart,"
        " d.location AS location, d.quantity AS quantity, d.ed_izm AS unit, d.price AS price,"
        " d.price_ed_izm AS price_unit, c.name AS currency, c.precision AS precision, d.act AS act,"
        " d.vat_percent AS vat, d.sum_act AS sum_act, d.sum_deal AS sum_deal,"
        " d.delivery_condition AS delivery_condition, d.usl_opl AS usl_opl, d.delivery_period AS delivery_period,"
        " d.add_information AS add_information, d.firm_made AS firm_made"
        " FROM deal d JOIN currency c ON c.code = d.currency_code WHERE d.id = ?",
        dealId);
    row.Step();
    const int precision = static_cast<int>(row.Int("precision"));
    core::RequestBuilder record;
    record.AddText("NUM_DEAL", row.Text("num_deal"))
        .AddText("REG_NUMBER", row.Text("reg_number"))
        .AddText("NAME_GOOD", row.Text("name_good"))
        .AddText("STANDART", row.Text("standart"))
        .AddText("LOCATION", row.Text("location"))
        .AddText("LOT_VALUE", QuantityText(row.Int("quantity")))
        .AddText("NAME_ED_IZM", row.Text("unit"))
        .AddText("PRICE", MoneyText(row.Int("price"), precision))
        .AddText("ED_IZM", row.Text("unit"))
        .AddText("PRICE_ED_IZM", row.Text("price_unit"))
        .AddText("VALUTA", row.Text("currency"))
        .AddInt("ACT", row.Int("act"))
        .AddText("ACT%", row.IsNull("vat") ? std::string() : row.Text("vat"))
        .AddText("SUM_ACT", MoneyText(row.Int("sum_act"), precision))
        .AddText("SUM_DEAL", MoneyText(row.Int("sum_deal"), precision))
        .AddText("DELIVERY_CONDITION", row.Text("delivery_condition"))
        .AddText("USL_OPL", row.Text("usl_opl"))
        .AddText("DELIVERY_PERIOD", row.Text("delivery_period"))
        .AddText("ADD_INFORMATION", row.Text("add_information"))
        .AddText("FIRM_MADE", row.Text("firm_made"));
    return Answer(record.Build());
}

Reply Engine::Impl::GetGoodByDeal(const RequestFields& request)
{
    const int dealId = RequestedDeal(RequestedSession(request), request);
    Statement row = Db.Query(
        "SELECT d.sale_demand_id AS demand, d.name_good AS name_good, d.code_tnved AS code_tnved,"
        " d.standart AS standart, d.size_good AS size_good, d.quantity AS quantity, d.ed_izm AS unit,"
        " d.price AS price, d.price_ed_izm AS price_unit, d.oksmt_made AS oksmt_made, d.firm_made AS firm_made,"
        " d.location AS location, d.marka AS marka, c.name AS currency, c.precision AS precision,"
        " d.delivery_condition AS delivery_condition, d.delivery_period AS delivery_period, d.usl_opl AS usl_opl,"
        " d.add_information AS add_information, d.id_finance AS finance, d.add_usl_post AS add_usl_post,"
        " d.vat_percent AS vat, d.act AS act FROM deal d JOIN currency c ON c.code = d.currency_code WHERE d.id = ?",
        dealId);
    row.Step();
    const int precision = static_cast<int>(row.Int("precision"));
    const bool vatApplies = row.Int("act") == 1 && !row.IsNull("vat");
    // The price goes through ListedPrice into the quantity unit, so PRICE_ED_IZM names the
    // quantity unit, not the stored price unit.
    core::RequestBuilder record;
    // A deal without a sale demand reports its own id as ID_GOOD, and a missing finance id becomes
    // 0.
    record.AddInt("ID_GOOD", row.OptionalInt("demand").value_or(dealId))
        .AddText("NAME_GOOD", row.Text("name_good"))
        .AddText("CODE_TNVED", row.Text("code_tnved"))
        .AddText("STANDART", row.Text("standart"))
        .AddText("SIZE_GOOD", row.Text("size_good"))
        .AddText("LOT_VALUE", QuantityText(row.Int("quantity")))
        .AddText("LOT_ED_IZM", row.Text("unit"))
        .AddText("PRICE", ListedPrice(row.Int("price"), precision, row.Text("unit") != row.Text("price_unit")))
        .AddText("PRICE_ED_IZM", row.Text("unit"))
        .AddText("OKSMT_MADE", row.Text("oksmt_made"))
        .AddText("FIRM_MADE", row.Text("firm_made"))
        .AddText("LOCATION", row.Text("location"))
        .AddText("MARKA", row.Text("marka"))
        .AddText("VALUTA", row.Text("currency"))
        .AddText("ACT%", vatApplies ? row.Text("vat") : std::string())
        .AddText("DELIVERY_CONDITION", row.Text("delivery_condition"))
        .AddText("DELIVERY_PERIOD", row.Text("delivery_period"))
        .AddText("USL_OPL", row.Text("usl_opl"))
        .AddText("ADD_INFORMATION", row.Text("add_information"))
        .AddInt("ID_FINANCE", row.OptionalInt("finance").value_or(0))
        .AddText("ADD_USL_POST", row.Text("add_usl_post"));
    return Answer(record.Build());
}

std::string DealNumber(std::int64_t dealId)
{
    // The deal number is the value offset by 10000, so 7 gives 10007.
    return std::to_string(10000 + dealId);
}

std::string DealRegNumber(ExchangeTime day, std::int64_t dealId)
{
    std::string digits;
    // Only the digits of the first ten characters of day's service-format date-time are kept.
    for (const char c : core::FormatServiceDateTime(core::DateTime::FromLocalTime(day)).substr(0, 10))
        if (c >= '0' && c <= '9')
            digits += c;
    char text[64];
    // The id is padded to at least three digits, so 7 gives -007, while 1234 is written in full.
    std::snprintf(text, sizeof text, "15/%s-%03lld", digits.c_str(), static_cast<long long>(dealId));
    return text;
}

// ---- demo deals ----

namespace {

// Particulars written into firms 1 to 3, giving the demo's deal confirmations firm details to
// quote.
constexpr std::array<std::pair<int, const char*>, 3> FirmParticulars = {{
    {1, "ОАО «Белметаллсервис», 220030, г. Минск, ул. Селицкого, 23, р/с BY20AKBB30120000000000000000 "
        "в ОАО «АСБ Беларусбанк», УНП 100000001"},
    {2, "ООО «СтальИнвест», 246000, г. Гомель, ул. Борисенко, 6, р/с BY86BPSB30121000000000000000 "
        "в ОАО «Сбер Банк», УНП 100000002"},
    {3, "ЗАО «Стройкомплект», 230000, г. Гродно, ул. Суворова, 300, р/с BY13BLBB30120000000000000000 "
        "в ОАО «Белинвестбанк», УНП 100000003"},
}};

}  // namespace

void SeedDemoDeals(Database& db, int sessionId, ExchangeTime now, int count)
{
    // Before any deal refers to them, the existing firms get full particulars and a branch name,
    // and clients with empty info get a generic text built from their name.
    for (const auto& [firm, info] : FirmParticulars)
        db.Run("UPDATE firm SET info = ?, branch_name = 'Головное предприятие' WHERE id = ?", info, firm);
    db.Run("UPDATE client SET info = name || ', адрес и банковские реквизиты по договору с клиентом' WHERE info = ''");
    // A buying firm without demo logins, so that a buyer sees deals that are not his.
    db.Run("INSERT INTO firm(name, info, branch_name) VALUES ('ОАО «Минский завод металлоконструкций»',"
           " 'ОАО «Минский завод металлоконструкций», 220075, г. Минск, ул. Селицкая, 10, УНП 100000004',"
           " 'Управление материально-технического снабжения')");
    // Each id is taken right after its insert, because the deals below refer to the new firm and
    // trader.
    const std::int64_t otherBuyerFirm = db.LastInsertId();
    db.Run("INSERT INTO trader(login, password_digest, name, role, firm_id) VALUES"
           " ('mzmk', '-', 'Лукашевич Виктор Иванович', 5, ?)",
           otherBuyerFirm);
    const std::int64_t otherBuyerTrader = db.LastInsertId();
    // The newest branch of client 2 names that client's branch on its deals. With no branch, the
    // id is 0 and the name is empty.
    const std::int64_t clientBranch =
        db.ScalarInt("SELECT id FROM branch WHERE client_id = 2 ORDER BY id DESC LIMIT 1").value_or(0);
    const std::string clientBranchName =
        db.ScalarText("SELECT name FROM branch WHERE id = ?", clientBranch).value_or("");

    // Active sale demands (state 1) of the session in id order, at most count of them. Each
    // becomes one deal, with its lot's goods, warehouse location and currency.
    Statement demands = db.Query(
        "SELECT d.id AS id, d.firm_id AS firm, d.trader_id AS trader, l.client_id AS client, l.name_good AS name_good,"
        " l.standart AS standart, l.size_good AS size_good, l.marka AS marka, l.code_tnved AS code_tnved,"
        " w.location AS location, l.oksmt_made AS oksmt_made, l.firm_made AS firm_made, l.lot_ed_izm AS unit,"
        " l.price_ed_izm AS price_unit, d.quantity AS quantity, d.price AS price, l.currency_code AS currency_code,"
        " cu.name AS currency, l.vat_percent AS vat, d.delivery_condition AS delivery_condition,"
        " d.id_usl_post AS id_usl_post, d.add_usl_post AS add_usl_post, d.delivery_period AS delivery_period,"
        " d.usl_opl AS usl_opl, d.add_information AS add_information, d.id_finance AS finance"
        " FROM sale_demand d JOIN goods_lot l ON l.id = d.lot_id JOIN warehouse w ON w.id = l.warehouse_id"
        " JOIN currency cu ON cu.code = l.currency_code WHERE d.session_id = ? AND d.state = 1 ORDER BY d.id LIMIT ?",
        sessionId, count);
    // Deals are spread 25 seconds apart from 55 minutes before now, so ten deals end 250 seconds
    // after start.
    const auto start = now - 55min;
    int seq = 0;
    bool vatLeftOut = false;
    while (demands.Step()) {
        ++seq;
        // Buyers: mostly the demo buyers' firm, every fourth deal the other firm;
        // buyer2 acts for the firm's clients.
        const bool otherBuyer = seq % 4 == 0;
        // Seq 4, 8 and 12 go to the other firm. Seq 3, 6, 9 and 15 are client trades by trader 4:
        // client 2 for even seq (6, 18) and client 3 for odd seq (3, 9, 15). All the rest are by
        // trader 3 of firm 3.
        const bool forClient = !otherBuyer && seq % 3 == 0;
        const std::int64_t buyerFirm = otherBuyer ? otherBuyerFirm : 3;
        const std::int64_t buyerTrader = otherBuyer ? otherBuyerTrader : (forClient ? 4 : 3);
        const std::optional<std::int64_t> buyerClient =
            forClient ? std::optional<std::int64_t>(seq % 2 == 0 ? 2 : 3) : std::nullopt;
        // Only client 2 carries a branch name.
        const std::string buyerBranch = forClient && *buyerClient == 2 ? clientBranchName : std::string();
        // The second selling firm trades its own goods registered as its own client.
        const bool sellerSelfClient = demands.IsNull("client") && demands.Int("firm") == 2;

        // One deal in kilograms at a price per tonne; one where VAT does not apply
        // although the goods name a rate.
        const bool inKilograms = seq == 5;
        // Only the first deal after the fifth whose goods name a rate has VAT left out; vatLeftOut
        // keeps it to that one deal.
        const bool withoutVat = !vatLeftOut && seq > 5 && !demands.IsNull("vat");
        vatLeftOut = vatLeftOut || withoutVat;
        std::int64_t quantity = demands.Int("quantity");
        std::string unit = demands.Text("unit");
        if (inKilograms) {
            unit = "кг";
            // Quantities are in thousandths, so 12 tonnes stored as 12000 become 12000000 + 250000
            // = 12250000, which is 12 250 kg.
            quantity = quantity * 1000 + 250000;  // the tonnes in kilograms, and 250 kg more
        }
        const core::Decimal price = FromScaled(demands.Int("price"), MoneyScale);
        const core::Decimal units = FromScaled(quantity, QuantityScale);
        const std::string currency = demands.Text("currency");
        // The price stays per tonne, so the kilogram deal's value is quantity times price divided
        // by 1000, taken to six places before rounding to the currency.
        const core::Decimal value =
            core::RoundAmount(currency, inKilograms ? Divide(units * price, 1000, 6) : units * price);
        const std::string vatText = demands.IsNull("vat") ? std::string() : demands.Text("vat");
        const int act = vatText.empty() || withoutVat ? 0 : 1;
        // VAT is the value times the rate over 100, rounded to the currency. sum_act stores this
        // VAT and sum_deal stores value plus VAT.
        const core::Decimal vat =
            act == 1 ? core::RoundAmount(currency, Divide(value * *core::Decimal::Parse(vatText), 100, 6)) : 0;
        // Deal and registration numbers come from seq, not from the new row's id. The third deal
        // gets a fixed number with a letter suffix in place of a plain one.
        const std::string numDeal = seq == 3 ? "10003/Б" : DealNumber(seq);
        const std::string regNumber = DealRegNumber(now, seq);
        // buyer_self_client is always 0. vat_percent keeps the goods' rate even on the deal with
        // VAT left out, where act 0 marks the omission.
        db.Run("INSERT INTO deal(session_id, num_deal, reg_number, sale_demand_id, seller_firm_id, seller_client_id,"
               " seller_self_client, seller_branch, seller_trader_id, buyer_firm_id, buyer_client_id,"
               " buyer_self_client, buyer_branch, buyer_trader_id, name_good, standart, size_good, marka,"
               " code_tnved, location, oksmt_made, firm_made, ed_izm, price_ed_izm, quantity, price, currency_code,"
               " act, vat_percent, sum_act, sum_deal, delivery_condition, id_usl_post, add_usl_post,"
               " delivery_period, usl_opl, add_information, id_finance, concluded_at)"
               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
               " ?, ?, ?, ?, ?, ?, ?, ?)",
               sessionId, numDeal, regNumber, demands.Int("id"), demands.Int("firm"), demands.OptionalInt("client"),
               sellerSelfClient ? 1 : 0, sellerSelfClient ? std::string("Склад-магазин «Гомель»") : std::string(),
               demands.Int("trader"), buyerFirm, buyerClient, buyerBranch, buyerTrader, demands.Text("name_good"),
               demands.Text("standart"), demands.Text("size_good"), demands.Text("marka"), demands.Text("code_tnved"),
               demands.Text("location"), demands.Text("oksmt_made"), demands.Text("firm_made"), unit,
               demands.Text("price_unit"), quantity, demands.Int("price"), demands.Text("currency_code"), act,
               demands.IsNull("vat") ? std::optional<std::string>() : std::optional<std::string>(vatText),
               *ToScaled(vat, MoneyScale), *ToScaled(value + vat, MoneyScale), demands.Text("delivery_condition"),
               demands.Text("id_usl_post"), demands.Text("add_usl_post"), demands.Text("delivery_period"),
               demands.Text("usl_opl"), demands.Text("add_information"), demands.OptionalInt("finance"),
               ToMs(start) + std::int64_t{seq} * 25000);
    }
}

}  // namespace ardvion::sandbox
