// Sale demands: the listing with its marks (the rules are stated with
// Engine::Call), the goods lots a seller can offer, placing, correcting with
// joined lots, and withdrawing.

#include "core/date_time.h"
#include "core/decimal.h"
#include "core/money.h"
#include "sandbox/amounts.h"
#include "sandbox/engine_impl.h"
#include "sandbox/text_fold.h"
#include "state/session_stage.h"
#include "state/trader_role.h"
#include "state/trader_side.h"

#include <algorithm>
#include <array>
#include <limits>
#include <variant>

namespace ardvion::sandbox {

namespace {

using SqlValue = std::variant<std::int64_t, std::string, std::nullopt_t>;

// Binds ?1, ?2, ... in order; a statement that does not use the last ones (the
// count of a listing needs no firm) leaves them out.
void BindValues(Statement& statement, const std::vector<SqlValue>& values)
{
    const auto used = std::min(values.size(), static_cast<std::size_t>(statement.ParameterCount()));
    for (std::size_t i = 0; i < used; ++i)
        std::visit([&](const auto& value) { statement.Bind(static_cast<int>(i) + 1, value); }, values[i]);
}

SqlValue Nullable(std::optional<int> value)
{
    if (value)
        return std::int64_t{*value};
    return std::nullopt;
}

std::int64_t StaleBefore(std::int64_t now)
{
    return now - std::chrono::duration_cast<std::chrono::milliseconds>(EditMarkLifetime).count();
}

std::string ServiceTime(std::int64_t ms)
{
    return core::FormatServiceDateTime(core::DateTime::FromLocalTime(FromMs(ms)));
}

void RequireSellerAction(Engine::Impl& impl, const TraderRow& trader, const SessionRow& session)
{
    impl.RequireSideAction(trader, session, TraderSideAction::SellerDemands);
}

// ---- listing ----

// Sort keys are the terminal's grid columns; 11 ("Новые", newest first) is the
// time of the demand. Any other column leaves the default order.
const char* SortExpression(int column)
{
    switch (column) {
    case 1: return "d.id";
    case 2: return "fold(l.name_good)";
    case 3: return "fold(l.standart)";
    case 4: return "fold(l.size_good)";
    case 5: return "fold(l.marka)";
    case 6: return "d.quantity";
    case 7: return "fold(l.lot_ed_izm)";
    case 8: return "d.price";
    case 9: return "w.system_num";
    case 10: return "CAST(l.vat_percent AS INTEGER)";
    case 11: return "d.changed_at";
    case 12: return "d.quantity * d.price";
    case 13: return "c.name";
    default: return nullptr;
    }
}

constexpr std::string_view NewExpression = "(d.firm_id IS NOT ?4 AND (s.revision IS NULL OR s.revision < d.revision))";

struct Listing {
    std::string From;  // FROM ... WHERE ..., parameters ?1..?4 fixed, filters after
    std::vector<SqlValue> Values;
    std::string OrderBy;
};

// A number the trader typed, in whole units of 10^-scale; `refusal` when it is
// no number or too large to hold.
std::int64_t TypedNumber(std::string_view text, int scale, const std::string& refusal)
{
    const auto value = core::ParseUserDecimal(text);
    const auto scaled = value ? ToScaled(*value, scale) : std::nullopt;
    if (!scaled)
        throw Refusal(refusal);
    return *scaled;
}

std::int64_t FilterNumber(const RequestFields& request, std::string_view key, int scale, const char* what)
{
    const std::int64_t value = TypedNumber(request.Text(key), scale, std::string("Неверное значение фильтра: ") + what);
    if (value < 0)
        throw Refusal(std::string("Неверное значение фильтра: ") + what);
    return value;
}

Listing BuildListing(const RequestFields& request, const TraderRow& trader, int sessionId, std::int64_t now)
{
    Listing listing;
    listing.Values = {std::int64_t{trader.Id}, StaleBefore(now), std::int64_t{sessionId}, Nullable(trader.FirmId)};
    listing.From =
        " FROM sale_demand d"
        " JOIN goods_lot l ON l.id = d.lot_id"
        " JOIN warehouse w ON w.id = l.warehouse_id"
        " JOIN currency c ON c.code = l.currency_code"
        " LEFT JOIN demand_seen s ON s.trader_id = ?1 AND s.demand_id = d.id"
        " LEFT JOIN edit_mark m ON m.demand_id = d.id AND m.taken_at > ?2"
        " WHERE d.session_id = ?3 AND d.state = 1";
    const auto condition = [&](std::string_view sql, SqlValue value) {
        listing.Values.push_back(std::move(value));
        std::string text(sql);
        const std::string placeholder = "?" + std::to_string(listing.Values.size());
        text.replace(text.find('$'), 1, placeholder);
        listing.From += " AND " + text;
    };
    const std::array<std::pair<const char*, const char*>, 4> texts = {{{"NAME_GOOD", "l.name_good"},
                                                                        {"STANDART", "l.standart"},
                                                                        {"SIZE_GOOD", "l.size_good"},
                                                                        {"MARKA", "l.marka"}}};
    for (const auto& [key, column] : texts) {
        const std::string value = request.Text(key);
        if (!value.empty())
            condition("instr(fold(" + std::string(column) + "), $) > 0", FoldCase(value));
    }
    if (!request.Text("LOT_VALUE").empty())
        condition("d.quantity >= $", FilterNumber(request, "LOT_VALUE", QuantityScale, "количество"));
    if (!request.Text("NAME_ED_IZM").empty())
        condition("fold(l.lot_ed_izm) = $", FoldCase(request.Text("NAME_ED_IZM")));
    if (!request.Text("PRICE").empty())
        condition("d.price <= $", FilterNumber(request, "PRICE", MoneyScale, "цена"));
    if (!request.Text("WAREHOUSE_NUM").empty())
        condition("fold(w.system_num) = $", FoldCase(request.Text("WAREHOUSE_NUM")));
    if (!request.Text("WAREHOUSE_SELF").empty())
        condition("d.firm_id IS ?4 AND fold(w.real_num) = $", FoldCase(request.Text("WAREHOUSE_SELF")));
    if (request.OptionalInt("SELF_DEMAND") == 1)
        listing.From += " AND d.firm_id IS ?4";
    if (request.OptionalInt("NEW_DEMAND") == 1)
        listing.From += " AND " + std::string(NewExpression);

    const int orderBy = request.OptionalInt("ORDER_BY").value_or(0);
    // The most negative int has no positive counterpart: it is a column like any unknown one.
    const bool known = orderBy != 0 && orderBy != std::numeric_limits<int>::min();
    const char* expression = known ? SortExpression(orderBy < 0 ? -orderBy : orderBy) : nullptr;
    listing.OrderBy = expression ? std::string(expression) + (orderBy < 0 ? " DESC, d.id" : " ASC, d.id") : "d.id";
    return listing;
}

}  // namespace

Reply Engine::Impl::GetMetalSaleDemands(const CallContext& context, const TraderRow& trader,
                                        const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const std::string normalized = request.Without("UPDATE");
    const auto answeredAt = Db.ScalarInt("SELECT revision FROM listing_state WHERE session_key = ? AND request = ?",
                                         context.SessionKey, normalized);
    if (request.OptionalInt("UPDATE") != 1 && answeredAt == session.Revision)
        throw Refusal("Изменений нет", ErrNotChanged);

    const int first = std::max(1, request.OptionalInt("CUR_DEMAND").value_or(1));
    const int pageSize = std::clamp(request.OptionalInt("COUNT_DEMANDS").value_or(20), 1, 1000);
    const std::int64_t now = NowMs();
    const Listing listing = BuildListing(request, trader, session.Id, now);

    Statement count = Db.Prepare("SELECT COUNT(*)" + listing.From);
    BindValues(count, listing.Values);
    const int allCount = count.Step() ? static_cast<int>(count.Int(0)) : 0;

    Statement rows = Db.Prepare(
        "SELECT d.id, " + std::string(NewExpression) +
        ", d.firm_id IS ?4, m.demand_id IS NOT NULL, l.name_good, l.standart, l.size_good, l.marka, d.quantity,"
        " l.lot_ed_izm, d.price, l.vat_percent, c.name, c.precision, d.changed_at, w.system_num, w.real_num,"
        " d.revision" +
        listing.From + " ORDER BY " + listing.OrderBy + " LIMIT " + std::to_string(pageSize) + " OFFSET " +
        std::to_string(first - 1));
    BindValues(rows, listing.Values);
    ResponseWriter response;
    std::vector<std::pair<std::int64_t, std::int64_t>> shown;  // demand, revision
    while (rows.Step()) {
        const bool own = rows.Int(2) != 0;
        const bool isNew = rows.Int(1) != 0;
        const std::string vat = rows.IsNull(11) ? std::string() : rows.Text(11);
        response.Record()
            .AddInt("ID_DEMAND", rows.Int(0))
            .AddInt("CROSS_MARK", 0)
            .AddInt("NEW", isNew ? 1 : 0)
            .AddInt("SELF_DEMAND", own ? 1 : 0)
            .AddInt("EDIT", rows.Int(3))
            .AddText("NAME_GOOD", rows.Text(4))
            .AddText("STANDART", rows.Text(5))
            .AddText("SIZE_GOOD", rows.Text(6))
            .AddText("MARKA", rows.Text(7))
            .AddText("LOT_VALUE", QuantityText(rows.Int(8)))
            .AddText("LOT_ED_IZM", rows.Text(9))
            .AddText("PRICE", MoneyText(rows.Int(10), static_cast<int>(rows.Int(13))))
            .AddInt("ACT", vat.empty() ? 0 : 1)
            .AddText("ACT%", vat)
            .AddText("VALUTA", rows.Text(12))
            .AddText("TIME_DEMAND", ServiceTime(rows.Int(14)))
            .AddText("WAREHOUSE_NUM", rows.Text(15))
            .AddText("WAREHOUSE_SELF", own ? rows.Text(16) : std::string());
        if (isNew)
            shown.emplace_back(rows.Int(0), rows.Int(17));
    }
    for (const auto& [demand, revision] : shown)
        Db.Run("INSERT INTO demand_seen(trader_id, demand_id, revision) VALUES (?, ?, ?)"
               " ON CONFLICT(trader_id, demand_id) DO UPDATE SET revision = excluded.revision",
               trader.Id, demand, revision);
    Db.Run("DELETE FROM listing_state WHERE session_key = ? AND revision <> ?", context.SessionKey, session.Revision);
    Db.Run("INSERT OR REPLACE INTO listing_state(session_key, request, revision) VALUES (?, ?, ?)",
           context.SessionKey, normalized, session.Revision);

    Reply reply;
    reply.AllCount = allCount;
    reply.FindCount = response.Count();
    if (allCount == 0) {
        reply.ErrMsg = "Заявки не найдены";
        reply.ErrCode = ErrNotFound;
        return reply;
    }
    reply.Ok = true;
    reply.Response = response.Text();
    return reply;
}

namespace {

struct DemandRow {
    int Id = 0;
    int LotId = 0;
    int FirmId = 0;
    std::optional<int> ClientId;
    std::int64_t Quantity = 0;
};

DemandRow ActiveDemand(Database& db, int sessionId, int demandId)
{
    Statement row = db.Query(
        "SELECT d.id, d.lot_id, d.firm_id, l.client_id, d.quantity FROM sale_demand d"
        " JOIN goods_lot l ON l.id = d.lot_id WHERE d.id = ? AND d.session_id = ? AND d.state = 1",
        demandId, sessionId);
    if (!row.Step())
        throw Refusal("Заявка № " + std::to_string(demandId) + " не найдена");
    DemandRow demand{static_cast<int>(row.Int(0)), static_cast<int>(row.Int(1)), static_cast<int>(row.Int(2)), {},
                     row.Int(4)};
    if (const auto client = row.OptionalInt(3))
        demand.ClientId = static_cast<int>(*client);
    return demand;
}

DemandRow OwnActiveDemand(Database& db, const TraderRow& trader, int sessionId, int demandId)
{
    DemandRow demand = ActiveDemand(db, sessionId, demandId);
    if (trader.FirmId != demand.FirmId)
        throw Refusal("Заявка № " + std::to_string(demandId) + " подана другим участником");
    return demand;
}

// The trader who holds a live edit mark on the demand, if any.
std::optional<int> EditorOf(Database& db, int demandId, std::int64_t now)
{
    const auto editor =
        db.ScalarInt("SELECT trader_id FROM edit_mark WHERE demand_id = ? AND taken_at > ?", demandId, StaleBefore(now));
    if (!editor)
        return std::nullopt;
    return static_cast<int>(*editor);
}

struct LotRow {
    int Id = 0;
    std::optional<int> ClientId;
    int Resident = 1;
    std::string CurrencyName;
    int Precision = 2;
    std::int64_t Free = 0;  // quantity not offered by active demands
};

LotRow OwnLot(Database& db, const TraderRow& trader, int sessionId, int lotId)
{
    Statement row = db.Query(
        "SELECT l.id, l.client_id, COALESCE(cl.resident, 1), c.name, c.precision,"
        " l.quantity - COALESCE((SELECT SUM(d.quantity) FROM sale_demand d WHERE d.lot_id = l.id AND d.state = 1), 0)"
        " FROM goods_lot l JOIN currency c ON c.code = l.currency_code LEFT JOIN client cl ON cl.id = l.client_id"
        " WHERE l.id = ? AND l.session_id = ? AND l.firm_id IS ?",
        lotId, sessionId, trader.FirmId);
    if (!row.Step())
        throw Refusal("Товар не найден");
    LotRow lot{static_cast<int>(row.Int(0)), {}, static_cast<int>(row.Int(2)), row.Text(3),
               static_cast<int>(row.Int(4)), row.Int(5)};
    if (const auto client = row.OptionalInt(1))
        lot.ClientId = static_cast<int>(*client);
    return lot;
}

// The terms a seller gives a demand, checked against the dictionaries.
struct Terms {
    std::string DeliveryCondition;
    std::string DeliveryPeriod;
    std::string UslOpl;
    std::string IdUslPost;
    std::string AddUslPost;
    std::string DeliveryDays;
    int DeliveryDayFrom = 0;
    std::string PrepayPercent;
    std::string PrepayDays;
    std::string RemainDays;
};

bool IsChoice(Database& db, std::string_view list, std::string_view value)
{
    return db.ScalarInt("SELECT 1 FROM choice_value WHERE list = ? AND value = ?", list, value).has_value();
}

Terms ReadTerms(Database& db, const RequestFields& request, int resident)
{
    Terms terms;
    terms.IdUslPost = request.Text("ID_USL_POST");
    terms.AddUslPost = request.Text("ADD_USL_POST");
    Statement condition = db.Query(
        "SELECT need_place, caption, is_list FROM delivery_condition"
        " WHERE id = ? AND id_naprav = 2 AND is_resident = ?",
        terms.IdUslPost, resident);
    if (terms.IdUslPost.empty() || !condition.Step())
        throw Refusal("Не заданы условия поставки! Повторите подачу заявки!");
    if ((condition.Int(0) & 2) != 0) {
        if (terms.AddUslPost.empty())
            throw Refusal("Не задано: " + condition.Text(1) + "! Повторите подачу заявки!");
        if (condition.Int(2) != 0
            && !db.ScalarInt("SELECT 1 FROM delivery_place WHERE name = ? AND instr(usl_post, ?) > 0",
                             terms.AddUslPost, "," + terms.IdUslPost + ","))
            throw Refusal("Место «" + terms.AddUslPost + "» не подходит к условиям поставки");
    }

    terms.DeliveryDays = request.Text("DELIVERY_DAYS");
    terms.DeliveryDayFrom = request.OptionalInt("DELIVERY_DAY_FROM").value_or(0);
    terms.DeliveryPeriod = request.Text("DELIVERY_PERIOD");
    if (!IsChoice(db, "DELIVERY_DAYS", terms.DeliveryDays) || (terms.DeliveryDayFrom != 1 && terms.DeliveryDayFrom != 2)
        || terms.DeliveryPeriod.empty())
        throw Refusal("Не задан срок поставки! Повторите подачу заявки!");

    const std::string unpaid = "Не заданы условия оплаты! Повторите подачу заявки!";
    terms.PrepayPercent = request.Text("PREPAY_PERCENT");
    const auto percent = core::Decimal::Parse(terms.PrepayPercent);
    if (!IsChoice(db, "PREPAY_PERCENT", terms.PrepayPercent) || !percent || percent->IsNegative() || *percent > 100)
        throw Refusal(unpaid);
    if (!percent->IsZero()) {
        terms.PrepayDays = request.Text("PREPAY_DAYS");
        if (!IsChoice(db, "PREPAY_DAYS", terms.PrepayDays))
            throw Refusal(unpaid);
    }
    if (*percent < 100) {
        terms.RemainDays = request.Text("REMAIN_DAYS");
        if (!IsChoice(db, "REMAIN_DAYS", terms.RemainDays))
            throw Refusal(unpaid);
    }
    terms.UslOpl = request.Text("USL_OPL");
    terms.DeliveryCondition = request.Text("DELIVERY_CONDITION");
    if (terms.UslOpl.empty())
        throw Refusal(unpaid);
    if (terms.DeliveryCondition.empty())
        throw Refusal("Не заданы условия поставки! Повторите подачу заявки!");
    return terms;
}

std::int64_t ReadQuantity(const RequestFields& request, std::int64_t available)
{
    const std::int64_t quantity = TypedNumber(request.Text("LOT_VALUE"), QuantityScale, "Неверно введен объем лота!");
    if (quantity <= 0)
        throw Refusal("Объем лота должен быть больше нуля");
    if (quantity > available)
        throw Refusal("Объем лота больше допустимого! Доступно: " + QuantityText(available));
    return quantity;
}

std::int64_t ReadPrice(const RequestFields& request, const std::string& currencyName)
{
    const auto value = core::ParseUserDecimal(request.Text("PRICE"));
    const auto price = value ? ToScaled(core::RoundAmount(currencyName, *value), MoneyScale) : std::nullopt;
    if (!price)
        throw Refusal("Неверно введена цена!");
    if (*price <= 0)
        throw Refusal("Цена должна быть больше нуля");
    return *price;
}

}  // namespace

Reply Engine::Impl::GetGoodByDemand(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const int demandId = request.RequiredInt("ID_DEMAND");
    ActiveDemand(Db, session.Id, demandId);
    Statement row = Db.Query(
        "SELECT l.id, l.name_good, l.code_tnved, l.standart, l.oksmt_made, l.firm_made, l.marka, l.size_good,"
        " d.quantity, l.lot_ed_izm, d.price, l.price_ed_izm, c.name, c.precision, l.vat_percent, w.location,"
        " d.delivery_condition, d.add_usl_post, d.delivery_period, d.usl_opl, d.id_finance, d.add_information,"
        " w.real_num, w.system_num, d.id_usl_post, d.delivery_days, d.delivery_day_from, d.prepay_percent,"
        " d.prepay_days, d.remain_days, COALESCE(cl.code, " + FirmRegNumberSql("l.firm_id") +
            "), d.firm_id IS ?"
        " FROM sale_demand d JOIN goods_lot l ON l.id = d.lot_id JOIN currency c ON c.code = l.currency_code"
        " JOIN warehouse w ON w.id = l.warehouse_id LEFT JOIN client cl ON cl.id = l.client_id"
        " WHERE d.id = ?",
        trader.FirmId, demandId);
    row.Step();
    const bool own = row.Int(31) != 0;
    const int precision = static_cast<int>(row.Int(13));
    core::RequestBuilder record;
    record.AddInt("ID_DEMAND", demandId)
        .AddInt("ID_GOOD", row.Int(0))
        .AddText("NAME_GOOD", row.Text(1))
        .AddText("CODE_TNVED", row.Text(2))
        .AddText("STANDART", row.Text(3))
        .AddText("OKSMT_MADE", row.Text(4))
        .AddText("FIRM_MADE", row.Text(5))
        .AddText("MARKA", row.Text(6))
        .AddText("SIZE_GOOD", row.Text(7))
        .AddText("LOT_VALUE", QuantityText(row.Int(8)))
        .AddText("LOT_ED_IZM", row.Text(9))
        .AddText("PRICE", MoneyText(row.Int(10), precision))
        .AddText("PRICE_ED_IZM", row.Text(11))
        .AddText("VALUTA", row.Text(12))
        .AddText("ACT%", row.IsNull(14) ? std::string() : row.Text(14))
        .AddText("LOCATION", row.Text(15))
        .AddText("DELIVERY_CONDITION", row.Text(16))
        .AddText("ADD_USL_POST", row.Text(17))
        .AddText("DELIVERY_PERIOD", row.Text(18))
        .AddText("USL_OPL", row.Text(19))
        .AddInt("ID_FINANCE", row.OptionalInt(20).value_or(0))
        .AddText("ADD_INFORMATION", row.Text(21))
        .AddText("WAREHOUSE_NUM_SYSTEM", row.Text(23))
        .AddText("ID_USL_POST", row.Text(24))
        .AddText("DELIVERY_DAYS", row.Text(25))
        .AddInt("DELIVERY_DAY_FROM", row.Int(26))
        .AddText("PREPAY_PERCENT", row.Text(27))
        .AddText("PREPAY_DAYS", row.Text(28))
        .AddText("REMAIN_DAYS", row.Text(29));
    // The seller's own warehouse numbering and his client stay with his firm.
    if (own)
        record.AddText("WAREHOUSE_NUM_REAL", row.Text(22)).AddText("REG_NUMBER_CLIENT", row.Text(30));
    return Answer(record.Build());
}

Reply Engine::Impl::DelDemandById(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    RequireSellerAction(*this, trader, session);
    const DemandRow demand = OwnActiveDemand(Db, trader, session.Id, request.RequiredInt("ID_DEMAND"));
    const std::int64_t now = NowMs();
    if (const auto editor = EditorOf(Db, demand.Id, now); editor && *editor != trader.Id)
        throw Refusal("Заявка № " + std::to_string(demand.Id) + " редактируется другим трейдером");
    const std::int64_t revision = BumpRevision(session.Id);
    Db.Run("DELETE FROM edit_mark WHERE demand_id = ?", demand.Id);
    Db.Run("UPDATE sale_demand SET state = 2, changed_at = ?, revision = ? WHERE id = ?", now, revision, demand.Id);
    return Done("Заявка № " + std::to_string(demand.Id) + " снята с торгов");
}

Reply Engine::Impl::GetMetalAllGoods(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    if (BuyerState(trader.Id, session.Id) != static_cast<int>(state::TraderSide::Seller))
        throw Refusal("Трейдер не является продавцом в торговой сессии");
    std::string sql =
        "SELECT l.id, l.name_good, l.size_good, l.marka, l.lot_ed_izm, l.price, c.name, c.precision,"
        " l.quantity - COALESCE((SELECT SUM(d.quantity) FROM sale_demand d WHERE d.lot_id = l.id AND d.state = 1), 0)"
        " AS free"
        " FROM goods_lot l JOIN currency c ON c.code = l.currency_code"
        " WHERE l.session_id = ? AND l.firm_id IS ?";
    std::vector<SqlValue> values{std::int64_t{session.Id}, Nullable(trader.FirmId)};
    for (const auto& [key, column] : {std::pair{"NAME_GOOD", "l.name_good"}, std::pair{"SIZE_GOOD", "l.size_good"},
                                      std::pair{"MARKA", "l.marka"}}) {
        if (const std::string value = request.Text(key); !value.empty()) {
            sql += std::string(" AND instr(fold(") + column + "), ?) > 0";
            values.emplace_back(FoldCase(value));
        }
    }
    sql += " AND free > 0";
    if (!request.Text("LOT_VALUE").empty()) {
        sql += " AND free >= ?";
        values.emplace_back(FilterNumber(request, "LOT_VALUE", QuantityScale, "количество"));
    }
    Statement rows = Db.Prepare(sql + " ORDER BY l.id");
    BindValues(rows, values);
    ResponseWriter response;
    while (rows.Step()) {
        response.Record()
            .AddInt("ID_GOOD", rows.Int(0))
            .AddText("NAME_GOOD", rows.Text(1))
            .AddText("SIZE_GOOD", rows.Text(2))
            .AddText("MARKA", rows.Text(3))
            .AddText("LOT_VALUE", QuantityText(rows.Int(8)))
            .AddText("LOT_ED_IZM", rows.Text(4))
            .AddText("PRICE", MoneyText(rows.Int(5), static_cast<int>(rows.Int(7))))
            .AddText("VALUTA", rows.Text(6));
    }
    if (response.Count() == 0)
        throw Refusal("Нет товара на продажу!", ErrNotFound);
    return Answer(response.Text());
}

Reply Engine::Impl::GetGoodInfo(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const LotRow lot = OwnLot(Db, trader, session.Id, request.RequiredInt("ID_GOOD"));
    Statement row = Db.Query(
        "SELECT l.name_good, l.standart, l.size_good, l.marka, l.code_tnved, l.oksmt_made, l.firm_made, w.location,"
        " l.lot_ed_izm, l.price, l.add_information, l.add_usl_post, w.real_num, w.system_num,"
        " COALESCE(cl.code, " + FirmRegNumberSql("l.firm_id") + "), l.id_usl_post, l.delivery_days,"
        " l.delivery_day_from, l.prepay_percent, l.prepay_days, l.remain_days, l.vat_percent, l.price_ed_izm"
        " FROM goods_lot l JOIN warehouse w ON w.id = l.warehouse_id LEFT JOIN client cl ON cl.id = l.client_id"
        " WHERE l.id = ?",
        lot.Id);
    row.Step();
    core::RequestBuilder record;
    record.AddInt("ID_GOOD", lot.Id)
        .AddText("NAME_GOOD", row.Text(0))
        .AddText("STANDART", row.Text(1))
        .AddText("SIZE_GOOD", row.Text(2))
        .AddText("MARKA", row.Text(3))
        .AddText("CODE_TNVED", row.Text(4))
        .AddText("OKSMT_MADE", row.Text(5))
        .AddText("FIRM_MADE", row.Text(6))
        .AddText("LOCATION", row.Text(7))
        .AddText("VALUTA", lot.CurrencyName)
        .AddText("LOT_ED_IZM", row.Text(8))
        .AddText("PRICE_ED_IZM", row.Text(22))
        .AddText("LOT_VALUE", QuantityText(lot.Free))
        .AddText("CUR_PRICE", MoneyText(row.Int(9), lot.Precision))
        .AddText("CUR_ADD_INFORMATION", row.Text(10))
        .AddText("ADD_USL_POST", row.Text(11))
        .AddText("WAREHOUSE_NUM_REAL", row.Text(12))
        .AddText("WAREHOUSE_NUM_SYSTEM", row.Text(13))
        .AddText("REG_NUMBER_CLIENT", row.Text(14))
        .AddText("ID_USL_POST", row.Text(15))
        .AddText("DELIVERY_DAYS", row.Text(16))
        .AddInt("DELIVERY_DAY_FROM", row.Int(17))
        .AddText("PREPAY_PERCENT", row.Text(18))
        .AddText("PREPAY_DAYS", row.Text(19))
        .AddText("REMAIN_DAYS", row.Text(20))
        .AddText("ACT%", row.IsNull(21) ? std::string() : row.Text(21));
    return Answer(record.Build());
}

Reply Engine::Impl::GetMetalCrossDemand(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    // The goods are the lot's when it is known, otherwise as the request names them.
    std::string name = request.Text("NAME_GOOD");
    std::string size = request.Text("SIZE_GOOD");
    std::string marka = request.Text("MARKA");
    std::string currency;
    std::string currencyName;
    if (const auto lotId = request.OptionalInt("ID_GOOD")) {
        Statement lot = Db.Query(
            "SELECT l.name_good, l.size_good, l.marka, c.code, c.name FROM goods_lot l"
            " JOIN currency c ON c.code = l.currency_code WHERE l.id = ? AND l.session_id = ?",
            *lotId, session.Id);
        if (lot.Step()) {
            name = lot.Text(0);
            size = lot.Text(1);
            marka = lot.Text(2);
            currency = lot.Text(3);
            currencyName = lot.Text(4);
        }
    }
    const auto typed = core::ParseUserDecimal(request.Text("PRICE"));
    const auto price = typed ? ToScaled(core::RoundAmount(currencyName, *typed), MoneyScale) : std::nullopt;
    const bool found =
        price
        && Db.ScalarInt("SELECT 1 FROM buy_demand WHERE session_id = ? AND state = 1 AND firm_id IS NOT ?"
                        " AND fold(name_good) = ? AND fold(size_good) = ? AND (? = '' OR fold(marka) = ?)"
                        " AND (? = '' OR currency_code = ?) AND price >= ?",
                        session.Id, trader.FirmId, FoldCase(name), FoldCase(size), FoldCase(marka),
                        FoldCase(marka), currency, currency, *price)
               .has_value();
    if (!found)
        throw Refusal("Встречных заявок нет", ErrNotFound);
    return Done("Есть встречная заявка");
}

Reply Engine::Impl::AddMetalDemand(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    RequireSellerAction(*this, trader, session);
    const LotRow lot = OwnLot(Db, trader, session.Id, request.RequiredInt("ID_GOOD"));
    const std::int64_t quantity = ReadQuantity(request, lot.Free);
    const std::int64_t price = ReadPrice(request, lot.CurrencyName);
    const Terms terms = ReadTerms(Db, request, lot.Resident);
    const std::int64_t now = NowMs();
    const std::int64_t revision = BumpRevision(session.Id);
    Db.Run("INSERT INTO sale_demand(session_id, lot_id, trader_id, firm_id, quantity, price, delivery_condition,"
           " delivery_period, usl_opl, id_usl_post, add_usl_post, delivery_days, delivery_day_from, prepay_percent,"
           " prepay_days, remain_days, add_information, id_finance, created_at, changed_at, revision)"
           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           session.Id, lot.Id, trader.Id, *trader.FirmId, quantity, price, terms.DeliveryCondition,
           terms.DeliveryPeriod, terms.UslOpl, terms.IdUslPost, terms.AddUslPost, terms.DeliveryDays,
           terms.DeliveryDayFrom, terms.PrepayPercent, terms.PrepayDays, terms.RemainDays,
           request.Text("ADD_INFORMATION"), request.OptionalInt("ID_FINANCE"), now, now, revision);
    const std::int64_t demandId = Db.LastInsertId();
    RequireDepositCover(*trader.FirmId, lot.ClientId);
    core::RequestBuilder record;
    record.AddInt("ID_DEMAND", demandId);
    return Answer(record.Build());
}

Reply Engine::Impl::GetMetalSaleDemands4Edit(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = Session(request.RequiredInt("ID_SESSION"));
    const DemandRow demand = OwnActiveDemand(Db, trader, session.Id, request.RequiredInt("ID_DEMAND"));
    // Demands that can join this one: the firm's other offers from the same lot.
    Statement rows = Db.Query(
        "SELECT d.id, d.quantity, d.price, c.precision FROM sale_demand d JOIN goods_lot l ON l.id = d.lot_id"
        " JOIN currency c ON c.code = l.currency_code"
        " WHERE d.lot_id = ? AND d.firm_id = ? AND d.state = 1 AND d.id <> ? ORDER BY d.id",
        demand.LotId, demand.FirmId, demand.Id);
    ResponseWriter response;
    while (rows.Step())
        response.Record()
            .AddInt("ID_DEMAND", rows.Int(0))
            .AddText("LOT_VALUE", QuantityText(rows.Int(1)))
            .AddText("PRICE", MoneyText(rows.Int(2), static_cast<int>(rows.Int(3))));
    return Answer(response.Text());
}

Reply Engine::Impl::SetEditStatus(const CallContext& context, const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = Session(request.RequiredInt("ID_SESSION"));
    const int demandId = request.RequiredInt("ID_DEMAND");
    const int status = request.RequiredInt("STATUS");
    if (status == 0 && demandId == 0) {
        ReleaseEditMarks(trader.Id);
        return Done("Отметки редактирования сняты");
    }
    if (status == 0) {
        Db.Run("DELETE FROM edit_mark WHERE demand_id = ? AND trader_id = ?", demandId, trader.Id);
        if (Db.Changes() > 0)
            BumpRevision(session.Id);
        return Done("Отметка редактирования заявки № " + std::to_string(demandId) + " снята");
    }
    if (status != 1)
        throw Refusal("Неверное значение параметра STATUS");
    RequireSellerAction(*this, trader, session);
    const DemandRow demand = OwnActiveDemand(Db, trader, session.Id, demandId);
    const std::int64_t now = NowMs();
    if (const auto editor = EditorOf(Db, demand.Id, now); editor && *editor != trader.Id)
        throw Refusal("Заявка № " + std::to_string(demand.Id) + " редактируется другим трейдером");
    // The trader's other terminal may take the mark over; it is then this one's alone.
    Db.Run("INSERT OR REPLACE INTO edit_mark(demand_id, trader_id, session_key, taken_at) VALUES (?, ?, ?, ?)",
           demand.Id, trader.Id, context.SessionKey, now);
    BumpRevision(session.Id);
    return Done("Заявка № " + std::to_string(demand.Id) + " отмечена для редактирования");
}

Reply Engine::Impl::FinishEditDemand(const CallContext& context, const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    RequireSellerAction(*this, trader, session);
    const DemandRow demand = OwnActiveDemand(Db, trader, session.Id, request.RequiredInt("ID_DEMAND"));
    if (!Db.ScalarInt("SELECT 1 FROM edit_mark WHERE demand_id = ? AND trader_id = ? AND session_key = ?", demand.Id,
                      trader.Id, context.SessionKey))
        throw Refusal("Заявка № " + std::to_string(demand.Id) +
                      " не отмечена для редактирования. Повторите корректировку");

    // The lots this terminal ticked for joining: the firm's other offers from the same lot.
    std::vector<int> joined;
    std::int64_t available = demand.Quantity;
    Statement marked = Db.Query(
        "SELECT d.id, d.quantity FROM sale_demand d JOIN edit_mark m ON m.demand_id = d.id"
        " WHERE m.trader_id = ? AND m.session_key = ? AND d.lot_id = ? AND d.firm_id = ? AND d.state = 1"
        " AND d.id <> ?",
        trader.Id, context.SessionKey, demand.LotId, demand.FirmId, demand.Id);
    while (marked.Step()) {
        joined.push_back(static_cast<int>(marked.Int(0)));
        available += marked.Int(1);
    }

    Statement lot = Db.Query(
        "SELECT c.name, c.precision, COALESCE(cl.resident, 1) FROM goods_lot l"
        " JOIN currency c ON c.code = l.currency_code LEFT JOIN client cl ON cl.id = l.client_id WHERE l.id = ?",
        demand.LotId);
    lot.Step();
    const std::int64_t quantity = ReadQuantity(request, available);
    const std::int64_t price = ReadPrice(request, lot.Text(0));
    const Terms terms = ReadTerms(Db, request, static_cast<int>(lot.Int(2)));

    const std::int64_t now = NowMs();
    const std::int64_t revision = BumpRevision(session.Id);
    Db.Run("UPDATE sale_demand SET quantity = ?, price = ?, delivery_condition = ?, delivery_period = ?, usl_opl = ?,"
           " id_usl_post = ?, add_usl_post = ?, delivery_days = ?, delivery_day_from = ?, prepay_percent = ?,"
           " prepay_days = ?, remain_days = ?, add_information = ?, changed_at = ?, revision = ? WHERE id = ?",
           quantity, price, terms.DeliveryCondition, terms.DeliveryPeriod, terms.UslOpl, terms.IdUslPost,
           terms.AddUslPost, terms.DeliveryDays, terms.DeliveryDayFrom, terms.PrepayPercent, terms.PrepayDays,
           terms.RemainDays, request.Text("ADD_INFORMATION"), now, revision, demand.Id);
    for (int id : joined)
        Db.Run("UPDATE sale_demand SET state = 3, joined_into = ?, changed_at = ?, revision = ? WHERE id = ?",
               demand.Id, now, revision, id);
    ReleaseEditMarks(trader.Id, context.SessionKey);
    RequireDepositCover(demand.FirmId, demand.ClientId);
    return Done("Заявка № " + std::to_string(demand.Id) + " скорректирована");
}

}  // namespace ardvion::sandbox
