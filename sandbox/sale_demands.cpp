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
#include <type_traits>
#include <unordered_map>
#include <variant>

namespace ardvion::sandbox {

namespace {

using SqlValue = std::variant<std::int64_t, std::string, std::nullopt_t>;

// Binds ?1, ?2, ... in order; a statement that does not use the last ones (the
// count of a listing needs no firm) leaves them out.
void BindValues(Statement& statement, const std::vector<SqlValue>& values)
{
    // Binding stops at the statement's own parameter count, so one value list can serve several
    // statements. For example, with five values and a statement whose highest placeholder is ?4,
    // only ?1 to ?4 are bound and the fifth value is dropped.
    const auto used = std::min(values.size(), static_cast<std::size_t>(statement.ParameterCount()));
    for (std::size_t i = 0; i < used; ++i)
        std::visit([&](const auto& value) { statement.Bind(static_cast<int>(i) + 1, value); }, values[i]);
}

// An absent firm becomes SQL NULL rather than 0. This lets the `IS ?` comparisons used with it
// match rows whose firm_id is NULL, for a trader without a firm.
SqlValue Nullable(std::optional<int> value)
{
    if (value)
        return std::int64_t{*value};
    return std::nullopt;
}

// What a goods lot (l) still has to offer: neither sold nor in an active demand.
constexpr std::string_view LotFreeSql =
    "l.quantity - l.sold - COALESCE((SELECT SUM(d.quantity) FROM sale_demand d WHERE d.lot_id = l.id AND d.state = 1), 0)";

// Callers keep only marks with taken_at strictly greater than this. For example, were the lifetime
// 60 s and now 1 000 000 ms, marks taken at 940 000 ms or earlier count as lapsed.
std::int64_t StaleBefore(std::int64_t now)
{
    return now - std::chrono::duration_cast<std::chrono::milliseconds>(EditMarkLifetime).count();
}

std::string ServiceTime(std::int64_t ms)
{
    // Milliseconds are turned into local time and then into the service's text format. This is
    // what TIME_DEMAND carries in each listed row.
    return core::FormatServiceDateTime(core::DateTime::FromLocalTime(FromMs(ms)));
}

// Every writing call on sale demands goes through this one check, so placing, withdrawing, marking
// and correcting all require the same SellerDemands side action.
void RequireSellerAction(Engine::Impl& impl, const TraderRow& trader, const SessionRow& session)
{
    impl.RequireSideAction(trader, session, TraderSideAction::SellerDemands);
}

// ---- listing ----

// Sort keys are the terminal's grid columns; 11 ("Новые", newest first) is the
// time of the demand. Any other column leaves the default order. Each has its
// index on listed_demand.
const char* SortColumn(int column)
{
    // The caller passes the absolute value of ORDER_BY, so the sign (direction) never reaches
    // here. Column 0 and any number outside 1..13 fall to nullptr.
    switch (column) {
    case 1: return "ld.id";
    case 2: return "ld.name_fold";
    case 3: return "ld.standart_fold";
    case 4: return "ld.size_fold";
    case 5: return "ld.marka_fold";
    case 6: return "ld.quantity";
    case 7: return "ld.unit_fold";
    case 8: return "ld.price";
    case 9: return "ld.warehouse_num";
    case 10: return "ld.vat";
    case 11: return "ld.changed_at";
    case 12: return "ld.cost";
    case 13: return "ld.currency";
    default: return nullptr;
    }
}

// Which demands a listing shows, in which order. Parameters: ?1 the trader (only
// "new" asks for him), ?2 the session, ?3 the trader's firm, the filters after.
struct Selection {
    // Both the count statement and the id statement prepend their own SELECT to this text, so
    // joins and conditions are written once and shared.
    std::string From;  // FROM ... WHERE ...
    // Holds the grid column plus ld.id as a tie-breaker, or ld.id alone. This keeps the order of
    // equal values fixed from page to page.
    std::string OrderBy;
    // Position i holds the value of placeholder ?(i+1). The first three are always the trader, the
    // session and the firm, and filters append after them.
    std::vector<SqlValue> Values;
    // What the trader has seen changes without a change of the demands, so such
    // a selection is read afresh every time.
    bool BySeen = false;

    // The selection as a text that equal selections share, at a listing revision.
    std::string Key(std::int64_t listingRevision) const
    {
        // The listing revision comes first, so any change to the listing gives new keys and old
        // cached orders are no longer found. The \x1F separator keeps the From text, the order and
        // the values apart.
        std::string key = std::to_string(listingRevision) + '\x1F' + From + '\x1F' + OrderBy;
        for (const SqlValue& value : Values) {
            key += '\x1F';
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // The type letter keeps values of different types apart. For example, the
                    // integer 5 gives "i5" and the text "5" gives "s5", so they never share a key.
                    if constexpr (std::is_same_v<T, std::int64_t>)
                        key += 'i' + std::to_string(v);
                    else if constexpr (std::is_same_v<T, std::string>)
                        key += 's' + v;
                    else
                        key += 'n';
                },
                value);
        }
        // Two requests with the same filters, order and revision produce the same key even if
        // their fields came in a different order, because the key is built from the finished SQL
        // and values.
        return key;
    }
};

// A number the trader typed, in whole units of 10^-scale; `refusal` when it is
// no number or too large to hold.
std::int64_t TypedNumber(std::string_view text, int scale, const std::string& refusal)
{
    // A parse failure and a failed scaling give the same refusal. For example, "12.5" at scale 2
    // becomes 1250, while text that is not a number throws.
    const auto value = core::ParseUserDecimal(text);
    const auto scaled = value ? ToScaled(*value, scale) : std::nullopt;
    if (!scaled)
        throw Refusal(refusal);
    return *scaled;
}

std::int64_t FilterNumber(const RequestFields& request, std::string_view key, int scale, const char* what)
{
    // Zero passes as a filter value; only negative numbers are refused, with the same message as
    // unreadable text.
    const std::int64_t value = TypedNumber(request.Text(key), scale, std::string("Неверное значение фильтра: ") + what);
    if (value < 0)
        throw Refusal(std::string("Неверное значение фильтра: ") + what);
    return value;
}

Selection SelectDemands(const RequestFields& request, const TraderRow& trader, int sessionId)
{
    Selection selection;
    // Only NEW_DEMAND equal to 1 switches to the "new" selection. Absent or any other value lists
    // normally.
    selection.BySeen = request.OptionalInt("NEW_DEMAND") == 1;
    // ?1 is bound to the trader only for the "new" selection; otherwise it is 0, because nothing
    // else in From refers to ?1.
    selection.Values = {std::int64_t{selection.BySeen ? trader.Id : 0}, std::int64_t{sessionId},
                        Nullable(trader.FirmId)};
    selection.From = " FROM listed_demand ld";
    if (selection.BySeen)
        selection.From += " LEFT JOIN demand_seen s ON s.trader_id = ?1 AND s.demand_id = ld.id";
    selection.From += " WHERE ld.session_id = ?2";
    // Each filter value is appended first, and the first '$' in its SQL is then replaced by the
    // index just taken. For example, the first filter after the three fixed values becomes ?4 and
    // the next ?5. Only one '$' per text is replaced.
    const auto condition = [&](std::string_view sql, SqlValue value) {
        selection.Values.push_back(std::move(value));
        std::string text(sql);
        text.replace(text.find('$'), 1, "?" + std::to_string(selection.Values.size()));
        selection.From += " AND " + text;
    };
    const std::array<std::pair<const char*, const char*>, 4> texts = {{{"NAME_GOOD", "ld.name_fold"},
                                                                        {"STANDART", "ld.standart_fold"},
                                                                        {"SIZE_GOOD", "ld.size_fold"},
                                                                        {"MARKA", "ld.marka_fold"}}};
    // Text filters are substring matches: instr on the folded column against the folded typed
    // value, so letter case does not matter.
    for (const auto& [key, column] : texts) {
        const std::string value = request.Text(key);
        if (!value.empty())
            condition("instr(" + std::string(column) + ", $) > 0", FoldCase(value));
    }
    // The quantity filter is a minimum and the price filter further down is a maximum, both in the
    // same scaled units the columns hold.
    if (!request.Text("LOT_VALUE").empty())
        condition("ld.quantity >= $", FilterNumber(request, "LOT_VALUE", QuantityScale, "количество"));
    if (!request.Text("NAME_ED_IZM").empty())
        condition("ld.unit_fold = $", FoldCase(request.Text("NAME_ED_IZM")));
    if (!request.Text("PRICE").empty())
        condition("ld.price <= $", FilterNumber(request, "PRICE", MoneyScale, "цена"));
    if (!request.Text("WAREHOUSE_NUM").empty())
        condition("ld.warehouse_fold = $", FoldCase(request.Text("WAREHOUSE_NUM")));
    // The warehouse-by-own-number filter also restricts the listing to the trader's firm through
    // ?3, since only the own firm's real numbers are meaningful.
    if (!request.Text("WAREHOUSE_SELF").empty())
        condition("ld.firm_id IS ?3 AND ld.real_num_fold = $", FoldCase(request.Text("WAREHOUSE_SELF")));
    if (request.OptionalInt("SELF_DEMAND") == 1)
        selection.From += " AND ld.firm_id IS ?3";
    // "New" leaves out the trader's own firm's demands and keeps those never seen or changed since
    // the revision he last saw.
    if (selection.BySeen)
        selection.From += " AND ld.firm_id IS NOT ?3 AND (s.revision IS NULL OR s.revision < ld.revision)";

    // A negative ORDER_BY sorts descending. For example, -11 gives "ld.changed_at DESC, ld.id", 11
    // gives "ld.changed_at ASC, ld.id", and 0 or 14 give "ld.id".
    const int orderBy = request.OptionalInt("ORDER_BY").value_or(0);
    // The most negative int has no positive counterpart: it is a column like any unknown one.
    const bool known = orderBy != 0 && orderBy != std::numeric_limits<int>::min();
    const char* column = known ? SortColumn(orderBy < 0 ? -orderBy : orderBy) : nullptr;
    selection.OrderBy = column ? std::string(column) + (orderBy < 0 ? " DESC, ld.id" : " ASC, ld.id") : "ld.id";
    return selection;
}

std::vector<std::int64_t> SelectedIds(Database& db, const Selection& selection, std::string_view limit = {})
{
    // The limit text is appended as given. The default empty limit returns every matching id,
    // which is what the cached order needs.
    Statement rows = db.Prepare("SELECT ld.id" + selection.From + " ORDER BY " + selection.OrderBy + std::string(limit));
    BindValues(rows, selection.Values);
    std::vector<std::int64_t> ids;
    while (rows.Step())
        ids.push_back(rows.Int(0));
    return ids;
}

// A demand as one line of the sale list shows it to one trader.
struct ListedRow {
    std::int64_t Id = 0;
    // Compared with the trader's seen revision to set New, and written back as the seen revision
    // once the row was shown.
    std::int64_t Revision = 0;
    // True when the demand's firm is the trader's firm. A trader without a firm only matches
    // demands whose firm is NULL.
    bool Own = false;
    // Always false for the own firm's demands, as the SQL tests the firm before the seen revision.
    bool New = false;
    // True only while a mark newer than the lapse time exists for the demand.
    bool Edited = false;
    std::string NameGood;
    std::string Standart;
    std::string SizeGood;
    std::string Marka;
    std::int64_t Quantity = 0;
    std::string Unit;
    std::int64_t Price = 0;
    // Empty text means no VAT; the reply then sends ACT as 0.
    std::string Vat;
    std::string Currency;
    // Number of decimals used to print the price, taken from the demand's currency.
    int Precision = 2;
    std::int64_t ChangedAt = 0;
    std::string WarehouseNum;
    std::string RealNum;
};

// ?1 the trader, ?2 his firm, ?3 the time before which edit marks have lapsed, ?4 the
// demands as a JSON array (one statement for the whole page).
constexpr std::string_view ListedRowSql =
    "SELECT ld.id AS id, ld.revision AS revision, ld.firm_id IS ?2 AS own,"
    " (ld.firm_id IS NOT ?2 AND (s.revision IS NULL OR s.revision < ld.revision)) AS is_new,"
    " m.demand_id IS NOT NULL AS edited, ld.name_good AS name_good, ld.standart AS standart,"
    " ld.size_good AS size_good, ld.marka AS marka, ld.quantity AS quantity, ld.unit AS unit,"
    " ld.price AS price, ld.vat_percent AS vat, ld.currency AS currency, ld.precision AS precision,"
    " ld.changed_at AS changed_at, ld.warehouse_num AS warehouse_num, ld.real_num AS real_num"
    " FROM listed_demand ld"
    " LEFT JOIN demand_seen s ON s.trader_id = ?1 AND s.demand_id = ld.id"
    " LEFT JOIN edit_mark m ON m.demand_id = ld.id AND m.taken_at > ?3"
    " WHERE ld.id IN (SELECT value FROM json_each(?4))";

// Reads ListedRow from the rows of ListedRowSql, its columns found by name once.
class ListedRowReader {
public:
    // Columns are looked up by name once per statement, so each Read uses plain indexes and the
    // SELECT list may change order freely.
    explicit ListedRowReader(const Statement& rows)
        : m_id(rows.Column("id")), m_revision(rows.Column("revision")), m_own(rows.Column("own")),
          m_new(rows.Column("is_new")), m_edited(rows.Column("edited")), m_nameGood(rows.Column("name_good")),
          m_standart(rows.Column("standart")), m_sizeGood(rows.Column("size_good")), m_marka(rows.Column("marka")),
          m_quantity(rows.Column("quantity")), m_unit(rows.Column("unit")), m_price(rows.Column("price")),
          m_vat(rows.Column("vat")), m_currency(rows.Column("currency")), m_precision(rows.Column("precision")),
          m_changedAt(rows.Column("changed_at")), m_warehouseNum(rows.Column("warehouse_num")),
          m_realNum(rows.Column("real_num"))
    {
    }

    ListedRow Read(const Statement& row) const
    {
        // The braces fill ListedRow in declaration order, so reordering or inserting fields in
        // ListedRow must be matched here or values land in the wrong members.
        return {row.Int(m_id),           row.Int(m_revision),
                row.Int(m_own) != 0,     row.Int(m_new) != 0,
                row.Int(m_edited) != 0,  row.Text(m_nameGood),
                row.Text(m_standart),    row.Text(m_sizeGood),
                row.Text(m_marka),       row.Int(m_quantity),
                row.Text(m_unit),        row.Int(m_price),
                row.Text(m_vat),         row.Text(m_currency),
                static_cast<int>(row.Int(m_precision)), row.Int(m_changedAt),
                row.Text(m_warehouseNum), row.Text(m_realNum)};
    }

private:
    int m_id, m_revision, m_own, m_new, m_edited, m_nameGood, m_standart, m_sizeGood, m_marka, m_quantity, m_unit,
        m_price, m_vat, m_currency, m_precision, m_changedAt, m_warehouseNum, m_realNum;
};

// The demands of a page as the trader sees them, in the page's order.
std::vector<ListedRow> ListedRows(Database& db, const std::vector<std::int64_t>& ids, const TraderRow& trader,
                                  std::int64_t now)
{
    // The early return is needed: with no ids the list would be just "[", and replacing its last
    // character would leave "]", which is not a JSON array.
    if (ids.empty())
        return {};
    // Every id is followed by a comma, and the last comma becomes the closing bracket. For
    // example, ids {3, 7} give "[3,7," and then "[3,7]".
    std::string list = "[";
    for (const std::int64_t id : ids)
        list.append(std::to_string(id)).push_back(',');
    list.back() = ']';
    // One statement reads the whole page. IN gives the rows back in no particular order, so they
    // are collected by id and then put back into the page's order.
    Statement rows = db.Query(ListedRowSql, trader.Id, trader.FirmId, StaleBefore(now), list);
    const ListedRowReader reader(rows);
    std::unordered_map<std::int64_t, ListedRow> byId;
    while (rows.Step()) {
        ListedRow row = reader.Read(rows);
        byId.emplace(row.Id, std::move(row));
    }
    std::vector<ListedRow> page;
    page.reserve(ids.size());
    for (const std::int64_t id : ids)
        page.push_back(std::move(byId.at(id)));
    return page;
}

struct Page {
    // Number of all demands matching the selection, not just those on this page.
    int AllCount = 0;
    std::vector<ListedRow> Rows;
};

}  // namespace

// Reads the page on a leased reader inside one snapshot, then records what was newly shown on the
// write connection under Mutex. It answers "no changes" when this session key already got the same
// request at the current revision.
Reply Engine::Impl::GetMetalSaleDemands(const CallContext& context, const RequestFields& request)
{
    // UPDATE is left out of the remembered request, so a forced refresh and a plain one count as
    // the same request.
    const std::string normalized = request.Without("UPDATE");
    // CUR_DEMAND is 1-based and held at least 1; the page size defaults to 20 and is clamped to
    // 1..1000.
    const int first = std::max(1, request.OptionalInt("CUR_DEMAND").value_or(1));
    const int pageSize = std::clamp(request.OptionalInt("COUNT_DEMANDS").value_or(20), 1, 1000);
    const std::int64_t now = NowMs();

    std::int64_t revision = 0;
    int traderId = 0;
    // Trader, session, count, ids and rows all come from one snapshot, so the count and the page
    // cannot disagree with each other.
    const Page page = [&] {
        const ReaderPool::Lease reader = Readers.Take();
        Database& db = *reader;
        return db.Snapshot([&] {
            const TraderRow trader = Trader(db, context.TraderId);
            traderId = trader.Id;
            const SessionRow session = RequestedSession(db, request);
            revision = session.Revision;
            // Unless UPDATE is 1, a request already answered for this session key at this revision
            // is refused with ErrNotChanged before anything else is read.
            if (request.OptionalInt("UPDATE") != 1
                && AnsweredRequests.WasAnswered(context.SessionKey, normalized, revision))
                throw Refusal("Изменений нет", ErrNotChanged);

            const Selection selection = SelectDemands(request, trader, session.Id);
            Page result;
            std::vector<std::int64_t> ids;
            // The "new" selection depends on seen marks, so it is counted and paged in SQL on
            // every call and never cached.
            if (selection.BySeen) {
                Statement count = db.Prepare("SELECT COUNT(*)" + selection.From);
                BindValues(count, selection.Values);
                result.AllCount = count.Step() ? static_cast<int>(count.Int(0)) : 0;
                ids = SelectedIds(db, selection,
                                  " LIMIT " + std::to_string(pageSize) + " OFFSET " + std::to_string(first - 1));
            } else {
                // A session without a listing revision uses 0 as part of the cache key.
                const std::int64_t listingRevision =
                    db.ScalarInt("SELECT listing_revision FROM trading_session WHERE id = ?", session.Id).value_or(0);
                const std::string key = selection.Key(listingRevision);
                // The cache holds the complete ordered id list, shared by pointer. On a miss all
                // ids are read once and kept, and later pages are sliced from them.
                ListingOrders::Ids ordered = Orders.Find(key);
                if (!ordered) {
                    ordered = std::make_shared<const std::vector<std::int64_t>>(SelectedIds(db, selection));
                    Orders.Keep(key, ordered);
                }
                result.AllCount = static_cast<int>(ordered->size());
                // Both ends are clamped to the list. For example, with 45 ids, CUR_DEMAND 41 and a
                // page of 20, slicing starts at index 40 and takes min(20, 5) = 5 ids; with
                // CUR_DEMAND 60 it starts at the end and takes none.
                const auto begin = ordered->begin() + std::min<std::ptrdiff_t>(first - 1, std::ssize(*ordered));
                ids.assign(begin, begin + std::min<std::ptrdiff_t>(pageSize, ordered->end() - begin));
            }
            result.Rows = ListedRows(db, ids, trader, now);
            return result;
        });
    }();

    // Only what the page showed as new is written, after the read: a trader who
    // has seen everything lists without writing at all.
    std::vector<const ListedRow*> shown;
    // Only rows flagged New are written back, and they point into page, which lives until the end
    // of this call.
    for (const ListedRow& row : page.Rows)
        if (row.New)
            shown.push_back(&row);
    if (!shown.empty()) {
        // The seen marks of one page are written in a single transaction on the write connection,
        // serialized by Mutex.
        std::lock_guard lock(Mutex);
        Db.Transaction([&] {
            // A slower listing of an older form must not take back a newer mark.
            for (const ListedRow* row : shown)
                Db.Run("INSERT INTO demand_seen(trader_id, demand_id, revision) VALUES (?, ?, ?)"
                       " ON CONFLICT(trader_id, demand_id) DO UPDATE SET revision = max(revision, excluded.revision)",
                       traderId, row->Id, row->Revision);
        });
    }
    // Remembered after the seen marks are written, and also when the page is empty, so a repeat of
    // the same request at this revision is answered with "no changes".
    AnsweredRequests.Remember(context.SessionKey, normalized, revision);

    Reply reply;
    reply.AllCount = page.AllCount;
    reply.FindCount = static_cast<int>(page.Rows.size());
    // A selection with no demands at all is a not-found reply. A page past the end with AllCount
    // above zero still returns Ok with no records.
    if (page.AllCount == 0) {
        reply.ErrMsg = "Заявки не найдены";
        reply.ErrCode = ErrNotFound;
        return reply;
    }
    ResponseWriter response;
    // CROSS_MARK is always sent as 0, and WAREHOUSE_SELF carries the real warehouse number only
    // for the trader's own demands.
    for (const ListedRow& row : page.Rows)
        response.Record()
            .AddInt("ID_DEMAND", row.Id)
            .AddInt("CROSS_MARK", 0)
            .AddInt("NEW", row.New ? 1 : 0)
            .AddInt("SELF_DEMAND", row.Own ? 1 : 0)
            .AddInt("EDIT", row.Edited ? 1 : 0)
            .AddText("NAME_GOOD", row.NameGood)
            .AddText("STANDART", row.Standart)
            .AddText("SIZE_GOOD", row.SizeGood)
            .AddText("MARKA", row.Marka)
            .AddText("LOT_VALUE", QuantityText(row.Quantity))
            .AddText("LOT_ED_IZM", row.Unit)
            .AddText("PRICE", MoneyText(row.Price, row.Precision))
            .AddInt("ACT", row.Vat.empty() ? 0 : 1)
            .AddText("ACT%", row.Vat)
            .AddText("VALUTA", row.Currency)
            .AddText("TIME_DEMAND", ServiceTime(row.ChangedAt))
            .AddText("WAREHOUSE_NUM", row.WarehouseNum)
            .AddText("WAREHOUSE_SELF", row.Own ? row.RealNum : std::string());
    reply.Ok = true;
    reply.Response = response.Text();
    return reply;
}

namespace {

// ClientId is the lot's client, read through the join, not a column of the demand.
struct DemandRow {
    int Id = 0;
    int LotId = 0;
    int FirmId = 0;
    std::optional<int> ClientId;
    std::int64_t Quantity = 0;
};

// State 1 is the only state this file treats as active: withdrawing sets 2 and joining sets 3. A
// demand of another session or state is refused as not found.
DemandRow ActiveDemand(Database& db, int sessionId, int demandId)
{
    Statement row = db.Query(
        "SELECT d.id AS id, d.lot_id AS lot, d.firm_id AS firm, l.client_id AS client, d.quantity AS quantity"
        " FROM sale_demand d JOIN goods_lot l ON l.id = d.lot_id WHERE d.id = ? AND d.session_id = ? AND d.state = 1",
        demandId, sessionId);
    if (!row.Step())
        throw Refusal("Заявка № " + std::to_string(demandId) + " не найдена");
    // The ids are narrowed from 64-bit columns to int.
    return {static_cast<int>(row.Int("id")), static_cast<int>(row.Int("lot")), static_cast<int>(row.Int("firm")),
            row.OptionalId("client"), row.Int("quantity")};
}

// Comparing the optional firm with an int: a trader without a firm never matches, so he is refused
// for every demand.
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
    // Only marks taken after the lapse time count, so a lapsed mark no longer blocks anyone even
    // while its row remains.
    const auto editor =
        db.ScalarInt("SELECT trader_id FROM edit_mark WHERE demand_id = ? AND taken_at > ?", demandId, StaleBefore(now));
    if (!editor)
        return std::nullopt;
    return static_cast<int>(*editor);
}

struct LotRow {
    int Id = 0;
    std::optional<int> ClientId;
    // Stays 1 when the lot has no client, because of the COALESCE in the query.
    int Resident = 1;
    std::string CurrencyName;
    int Precision = 2;
    std::int64_t Free = 0;  // quantity not offered by active demands
};

// The lot must belong to the requested session and to the trader's firm. Free is computed in the
// same query, so it already excludes active demands of this lot, including the caller's own.
LotRow OwnLot(Database& db, const TraderRow& trader, int sessionId, int lotId)
{
    Statement row = db.Query(
        "SELECT l.id AS id, l.client_id AS client, COALESCE(cl.resident, 1) AS resident, c.name AS currency,"
        " c.precision AS precision, " + std::string(LotFreeSql) + " AS free"
        " FROM goods_lot l JOIN currency c ON c.code = l.currency_code LEFT JOIN client cl ON cl.id = l.client_id"
        " WHERE l.id = ? AND l.session_id = ? AND l.firm_id IS ?",
        lotId, sessionId, trader.FirmId);
    if (!row.Step())
        throw Refusal("Товар не найден");
    return {static_cast<int>(row.Int("id")), row.OptionalId("client"), static_cast<int>(row.Int("resident")),
            row.Text("currency"), static_cast<int>(row.Int("precision")), row.Int("free")};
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

// The value must appear in the named dictionary list; nothing else is checked.
bool IsChoice(Database& db, std::string_view list, std::string_view value)
{
    return db.ScalarInt("SELECT 1 FROM choice_value WHERE list = ? AND value = ?", list, value).has_value();
}

// Checks run in a fixed order: delivery condition and place, delivery time, payment terms, then
// free texts. The first failure throws its own message, and nothing is written by this function.
Terms ReadTerms(Database& db, const RequestFields& request, int resident)
{
    Terms terms;
    terms.IdUslPost = request.Text("ID_USL_POST");
    terms.AddUslPost = request.Text("ADD_USL_POST");
    Statement condition = db.Query(
        "SELECT need_place, caption, is_list FROM delivery_condition"
        " WHERE id = ? AND id_naprav = 2 AND is_resident = ?",
        terms.IdUslPost, resident);
    // An empty ID_USL_POST is refused before Step, so the condition is looked up only for a given
    // id. The condition must also be a selling one (id_naprav 2) of the lot's residency.
    if (terms.IdUslPost.empty() || !condition.Step())
        throw Refusal("Не заданы условия поставки! Повторите подачу заявки!");
    // When bit 2 of need_place is set, a place is required. If the condition is a list, the place
    // must be a delivery_place whose usl_post contains ",id,". For example, searching for ",12,"
    // keeps id 1 from matching inside 12.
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
    // DELIVERY_DAY_FROM must be exactly 1 or 2; when absent it reads as 0 and is refused.
    if (!IsChoice(db, "DELIVERY_DAYS", terms.DeliveryDays) || (terms.DeliveryDayFrom != 1 && terms.DeliveryDayFrom != 2)
        || terms.DeliveryPeriod.empty())
        throw Refusal("Не задан срок поставки! Повторите подачу заявки!");

    const std::string unpaid = "Не заданы условия оплаты! Повторите подачу заявки!";
    terms.PrepayPercent = request.Text("PREPAY_PERCENT");
    const auto percent = core::Decimal::Parse(terms.PrepayPercent);
    // The percent must be both a dictionary choice and a decimal from 0 to 100. The dereferences
    // below rely on this check having passed.
    if (!IsChoice(db, "PREPAY_PERCENT", terms.PrepayPercent) || !percent || percent->IsNegative() || *percent > 100)
        throw Refusal(unpaid);
    // Days are required only for the part that applies. 30% needs both PREPAY_DAYS and
    // REMAIN_DAYS, 100% only PREPAY_DAYS, 0% only REMAIN_DAYS; a day field that does not apply
    // stays empty even if it was sent.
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
    // Free-text payment and delivery conditions only need to be non-empty and are checked last.
    if (terms.UslOpl.empty())
        throw Refusal(unpaid);
    if (terms.DeliveryCondition.empty())
        throw Refusal("Не заданы условия поставки! Повторите подачу заявки!");
    return terms;
}

std::int64_t ReadQuantity(const RequestFields& request, std::int64_t available)
{
    // The quantity may equal what is available but not exceed it, and zero or less is refused. The
    // refusal quotes the available amount as text.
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
    // The typed price is rounded by the currency's rule before scaling, so a price that rounds to
    // zero is refused as not positive.
    const auto price = value ? ToScaled(core::RoundAmount(currencyName, *value), MoneyScale) : std::nullopt;
    if (!price)
        throw Refusal("Неверно введена цена!");
    if (*price <= 0)
        throw Refusal("Цена должна быть больше нуля");
    return *price;
}

// The delivery and payment terms of a lot or a demand, from the columns named as the table's.
void AddTermsFields(core::RequestBuilder& record, const Statement& row)
{
    // Callers must alias their columns to exactly these lower-case names; both the demand and the
    // lot queries below do.
    record.AddText("ID_USL_POST", row.Text("id_usl_post"))
        .AddText("DELIVERY_DAYS", row.Text("delivery_days"))
        .AddInt("DELIVERY_DAY_FROM", row.Int("delivery_day_from"))
        .AddText("PREPAY_PERCENT", row.Text("prepay_percent"))
        .AddText("PREPAY_DAYS", row.Text("prepay_days"))
        .AddText("REMAIN_DAYS", row.Text("remain_days"));
}

}  // namespace

// ActiveDemand serves only as a check, throwing for a demand that is missing or not active in this
// session. The detail query then reads the demand by id alone.
Reply Engine::Impl::GetGoodByDemand(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const int demandId = request.RequiredInt("ID_DEMAND");
    ActiveDemand(Db, session.Id, demandId);
    Statement row = Db.Query(
        "SELECT l.id AS lot, l.name_good AS name_good, l.code_tnved AS code_tnved, l.standart AS standart,"
        " l.oksmt_made AS oksmt_made, l.firm_made AS firm_made, l.marka AS marka, l.size_good AS size_good,"
        " d.quantity AS quantity, l.lot_ed_izm AS lot_ed_izm, d.price AS price, l.price_ed_izm AS price_ed_izm,"
        " c.name AS currency, c.precision AS precision, l.vat_percent AS vat_percent, w.location AS location,"
        " d.delivery_condition AS delivery_condition, d.add_usl_post AS add_usl_post,"
        " d.delivery_period AS delivery_period, d.usl_opl AS usl_opl, d.id_finance AS id_finance,"
        " d.add_information AS add_information, w.real_num AS real_num, w.system_num AS system_num,"
        " d.id_usl_post AS id_usl_post, d.delivery_days AS delivery_days, d.delivery_day_from AS delivery_day_from,"
        " d.prepay_percent AS prepay_percent, d.prepay_days AS prepay_days, d.remain_days AS remain_days,"
        " COALESCE(cl.code, " + FirmRegNumberSql("l.firm_id") + ") AS client_reg_number, d.firm_id IS ? AS own"
        " FROM sale_demand d JOIN goods_lot l ON l.id = d.lot_id JOIN currency c ON c.code = l.currency_code"
        " JOIN warehouse w ON w.id = l.warehouse_id LEFT JOIN client cl ON cl.id = l.client_id"
        " WHERE d.id = ?",
        trader.FirmId, demandId);
    row.Step();
    const int precision = static_cast<int>(row.Int("precision"));
    core::RequestBuilder record;
    record.AddInt("ID_DEMAND", demandId)
        .AddInt("ID_GOOD", row.Int("lot"))
        .AddText("NAME_GOOD", row.Text("name_good"))
        .AddText("CODE_TNVED", row.Text("code_tnved"))
        .AddText("STANDART", row.Text("standart"))
        .AddText("OKSMT_MADE", row.Text("oksmt_made"))
        .AddText("FIRM_MADE", row.Text("firm_made"))
        .AddText("MARKA", row.Text("marka"))
        .AddText("SIZE_GOOD", row.Text("size_good"))
        .AddText("LOT_VALUE", QuantityText(row.Int("quantity")))
        .AddText("LOT_ED_IZM", row.Text("lot_ed_izm"))
        .AddText("PRICE", MoneyText(row.Int("price"), precision))
        .AddText("PRICE_ED_IZM", row.Text("price_ed_izm"))
        .AddText("VALUTA", row.Text("currency"))
        .AddText("ACT%", row.Text("vat_percent"))
        .AddText("LOCATION", row.Text("location"))
        .AddText("DELIVERY_CONDITION", row.Text("delivery_condition"))
        .AddText("ADD_USL_POST", row.Text("add_usl_post"))
        .AddText("DELIVERY_PERIOD", row.Text("delivery_period"))
        .AddText("USL_OPL", row.Text("usl_opl"))
        .AddInt("ID_FINANCE", row.OptionalInt("id_finance").value_or(0))
        .AddText("ADD_INFORMATION", row.Text("add_information"))
        .AddText("WAREHOUSE_NUM_SYSTEM", row.Text("system_num"));
    // The terms fields follow the base fields and come from the demand's columns, not the lot's.
    AddTermsFields(record, row);
    // The seller's own warehouse numbering and his client stay with his firm.
    if (row.Int("own") != 0)
        record.AddText("WAREHOUSE_NUM_REAL", row.Text("real_num"))
            .AddText("REG_NUMBER_CLIENT", row.Text("client_reg_number"));
    return Answer(record.Build());
}

// The checks come first: seller action, own active demand, and no live mark by another trader (the
// trader's own mark does not block). Then a new revision is taken, all marks on the demand are
// removed, and it is set to state 2.
Reply Engine::Impl::DelDemandById(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    RequireSellerAction(*this, trader, session);
    const DemandRow demand = OwnActiveDemand(Db, trader, session.Id, request.RequiredInt("ID_DEMAND"));
    const std::int64_t now = NowMs();
    if (const auto editor = EditorOf(Db, demand.Id, now); editor && *editor != trader.Id)
        throw Refusal("Заявка № " + std::to_string(demand.Id) + " редактируется другим трейдером");
    // The revision returned here is stamped on the withdrawn demand together with its change time.
    const std::int64_t revision = BumpRevision(session.Id);
    Db.Run("DELETE FROM edit_mark WHERE demand_id = ?", demand.Id);
    Db.Run("UPDATE sale_demand SET state = 2, changed_at = ?, revision = ? WHERE id = ?", now, revision, demand.Id);
    return Done("Заявка № " + std::to_string(demand.Id) + " снята с торгов");
}

// Only a trader whose side in the session is Seller may list lots. Only the firm's lots with free
// quantity above zero appear, ordered by id.
Reply Engine::Impl::GetMetalAllGoods(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    if (BuyerState(trader.Id, session.Id) != static_cast<int>(state::TraderSide::Seller))
        throw Refusal("Трейдер не является продавцом в торговой сессии");
    std::string sql =
        "SELECT l.id, l.name_good, l.size_good, l.marka, l.lot_ed_izm, l.price, c.name, c.precision,"
        " " + std::string(LotFreeSql) + " AS free"
        " FROM goods_lot l JOIN currency c ON c.code = l.currency_code"
        " WHERE l.session_id = ? AND l.firm_id IS ?";
    std::vector<SqlValue> values{std::int64_t{session.Id}, Nullable(trader.FirmId)};
    // Placeholders here are plain ?, so values must be appended in the same order their conditions
    // are added to the SQL.
    for (const auto& [key, column] : {std::pair{"NAME_GOOD", "l.name_good"}, std::pair{"SIZE_GOOD", "l.size_good"},
                                      std::pair{"MARKA", "l.marka"}}) {
        if (const std::string value = request.Text(key); !value.empty()) {
            sql += std::string(" AND instr(fold(") + column + "), ?) > 0";
            values.emplace_back(FoldCase(value));
        }
    }
    sql += " AND free > 0";
    // The quantity filter is a minimum on the free quantity, not on the lot's total.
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
    // No lot left to offer is a not-found refusal, not an empty answer.
    if (response.Count() == 0)
        throw Refusal("Нет товара на продажу!", ErrNotFound);
    return Answer(response.Text());
}

Reply Engine::Impl::GetGoodInfo(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    // OwnLot enforces ownership and session and supplies currency, precision and the free
    // quantity. The detail query then reads by id alone.
    const LotRow lot = OwnLot(Db, trader, session.Id, request.RequiredInt("ID_GOOD"));
    Statement row = Db.Query(
        "SELECT l.name_good AS name_good, l.standart AS standart, l.size_good AS size_good, l.marka AS marka,"
        " l.code_tnved AS code_tnved, l.oksmt_made AS oksmt_made, l.firm_made AS firm_made, w.location AS location,"
        " l.lot_ed_izm AS lot_ed_izm, l.price_ed_izm AS price_ed_izm, l.price AS price,"
        " l.add_information AS add_information, l.add_usl_post AS add_usl_post, w.real_num AS real_num,"
        " w.system_num AS system_num, COALESCE(cl.code, " + FirmRegNumberSql("l.firm_id") + ") AS client_reg_number,"
        " l.id_usl_post AS id_usl_post, l.delivery_days AS delivery_days, l.delivery_day_from AS delivery_day_from,"
        " l.prepay_percent AS prepay_percent, l.prepay_days AS prepay_days, l.remain_days AS remain_days,"
        " l.vat_percent AS vat_percent"
        " FROM goods_lot l JOIN warehouse w ON w.id = l.warehouse_id LEFT JOIN client cl ON cl.id = l.client_id"
        " WHERE l.id = ?",
        lot.Id);
    row.Step();
    core::RequestBuilder record;
    record.AddInt("ID_GOOD", lot.Id)
        .AddText("NAME_GOOD", row.Text("name_good"))
        .AddText("STANDART", row.Text("standart"))
        .AddText("SIZE_GOOD", row.Text("size_good"))
        .AddText("MARKA", row.Text("marka"))
        .AddText("CODE_TNVED", row.Text("code_tnved"))
        .AddText("OKSMT_MADE", row.Text("oksmt_made"))
        .AddText("FIRM_MADE", row.Text("firm_made"))
        .AddText("LOCATION", row.Text("location"))
        .AddText("VALUTA", lot.CurrencyName)
        .AddText("LOT_ED_IZM", row.Text("lot_ed_izm"))
        .AddText("PRICE_ED_IZM", row.Text("price_ed_izm"))
        .AddText("LOT_VALUE", QuantityText(lot.Free))
        .AddText("CUR_PRICE", MoneyText(row.Int("price"), lot.Precision))
        .AddText("CUR_ADD_INFORMATION", row.Text("add_information"))
        .AddText("ADD_USL_POST", row.Text("add_usl_post"))
        .AddText("WAREHOUSE_NUM_REAL", row.Text("real_num"))
        .AddText("WAREHOUSE_NUM_SYSTEM", row.Text("system_num"))
        .AddText("REG_NUMBER_CLIENT", row.Text("client_reg_number"));
    AddTermsFields(record, row);
    record.AddText("ACT%", row.Text("vat_percent"));
    return Answer(record.Build());
}

// Reports whether an active buy demand from another firm matches the goods at a price at least the
// given one. An unreadable price or no match is a not-found refusal.
Reply Engine::Impl::GetMetalCrossDemand(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    // The goods are the lot's when it is known, otherwise as the request names them.
    std::string name = request.Text("NAME_GOOD");
    std::string size = request.Text("SIZE_GOOD");
    std::string marka = request.Text("MARKA");
    std::string currency;
    std::string currencyName;
    // When ID_GOOD names no lot of this session, the typed names stay and currency stays empty.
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
    // With no lot the currency name is empty, and the price is rounded by whatever rule
    // RoundAmount applies to an empty name.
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

// Checks run before any write: seller action, own lot, quantity up to the lot's free part, price,
// then terms. Only after all of them pass is a revision taken and the demand inserted.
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
    // The new demand's id is read right after the insert, before any other statement runs on Db.
    const std::int64_t demandId = Db.LastInsertId();
    // The deposit check runs after the demand is written, with the lot's client.
    RequireDepositCover(*trader.FirmId, lot.ClientId);
    core::RequestBuilder record;
    record.AddInt("ID_DEMAND", demandId);
    return Answer(record.Build());
}

// Lists the firm's other active demands from the same lot, which are the candidates for joining.
// An empty list is an empty answer, not a refusal.
Reply Engine::Impl::GetMetalSaleDemands4Edit(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = Session(request.RequiredInt("ID_SESSION"));
    const DemandRow demand = OwnActiveDemand(Db, trader, session.Id, request.RequiredInt("ID_DEMAND"));
    // Demands that can join this one: the firm's other offers from the same lot.
    Statement rows = Db.Query(
        "SELECT d.id AS id, d.quantity AS quantity, d.price AS price, c.precision AS precision"
        " FROM sale_demand d JOIN goods_lot l ON l.id = d.lot_id JOIN currency c ON c.code = l.currency_code"
        " WHERE d.lot_id = ? AND d.firm_id = ? AND d.state = 1 AND d.id <> ? ORDER BY d.id",
        demand.LotId, demand.FirmId, demand.Id);
    ResponseWriter response;
    while (rows.Step())
        response.Record()
            .AddInt("ID_DEMAND", rows.Int("id"))
            .AddText("LOT_VALUE", QuantityText(rows.Int("quantity")))
            .AddText("PRICE", MoneyText(rows.Int("price"), static_cast<int>(rows.Int("precision"))));
    return Answer(response.Text());
}

// STATUS 0 with ID_DEMAND 0 releases all of the trader's marks. STATUS 0 with a demand drops only
// his mark on it. STATUS 1 takes a mark after the seller and ownership checks. Releasing needs
// neither check.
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
        // The revision moves only when a mark was actually removed, so releasing a mark the trader
        // did not hold changes nothing.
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
    // The revision moves so listings pick up the EDIT flag of the demand.
    BumpRevision(session.Id);
    return Done("Заявка № " + std::to_string(demand.Id) + " отмечена для редактирования");
}

// Rewrites a demand this terminal holds a mark on, folding in the same firm's other active demands
// from the same lot that this terminal also marked. It then releases this terminal's marks and
// checks the deposit.
Reply Engine::Impl::FinishEditDemand(const CallContext& context, const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    RequireSellerAction(*this, trader, session);
    const DemandRow demand = OwnActiveDemand(Db, trader, session.Id, request.RequiredInt("ID_DEMAND"));
    // The mark must belong to this trader and to this very terminal's session key, not merely to
    // the trader.
    if (!Db.ScalarInt("SELECT 1 FROM edit_mark WHERE demand_id = ? AND trader_id = ? AND session_key = ?", demand.Id,
                      trader.Id, context.SessionKey))
        throw Refusal("Заявка № " + std::to_string(demand.Id) +
                      " не отмечена для редактирования. Повторите корректировку");

    // The lots this terminal ticked for joining: the firm's other offers from the same lot.
    std::vector<int> joined;
    // The new quantity may reach the demand's own quantity plus the quantities joined. For
    // example, 100 with marked demands of 30 and 20 allows up to 150; the lot's free part is not
    // added.
    std::int64_t available = demand.Quantity;
    Statement marked = Db.Query(
        "SELECT d.id AS id, d.quantity AS quantity FROM sale_demand d JOIN edit_mark m ON m.demand_id = d.id"
        " WHERE m.trader_id = ? AND m.session_key = ? AND d.lot_id = ? AND d.firm_id = ? AND d.state = 1"
        " AND d.id <> ?",
        trader.Id, context.SessionKey, demand.LotId, demand.FirmId, demand.Id);
    while (marked.Step()) {
        joined.push_back(static_cast<int>(marked.Int("id")));
        available += marked.Int("quantity");
    }

    Statement lot = Db.Query(
        "SELECT c.name AS currency, COALESCE(cl.resident, 1) AS resident FROM goods_lot l"
        " JOIN currency c ON c.code = l.currency_code LEFT JOIN client cl ON cl.id = l.client_id WHERE l.id = ?",
        demand.LotId);
    // The lot is read for its currency name and residency; a lot without a client counts as
    // resident.
    lot.Step();
    const std::int64_t quantity = ReadQuantity(request, available);
    const std::int64_t price = ReadPrice(request, lot.Text("currency"));
    const Terms terms = ReadTerms(Db, request, static_cast<int>(lot.Int("resident")));

    const std::int64_t now = NowMs();
    // One revision covers both the corrected demand and every demand joined into it.
    const std::int64_t revision = BumpRevision(session.Id);
    Db.Run("UPDATE sale_demand SET quantity = ?, price = ?, delivery_condition = ?, delivery_period = ?, usl_opl = ?,"
           " id_usl_post = ?, add_usl_post = ?, delivery_days = ?, delivery_day_from = ?, prepay_percent = ?,"
           " prepay_days = ?, remain_days = ?, add_information = ?, changed_at = ?, revision = ? WHERE id = ?",
           quantity, price, terms.DeliveryCondition, terms.DeliveryPeriod, terms.UslOpl, terms.IdUslPost,
           terms.AddUslPost, terms.DeliveryDays, terms.DeliveryDayFrom, terms.PrepayPercent, terms.PrepayDays,
           terms.RemainDays, request.Text("ADD_INFORMATION"), now, revision, demand.Id);
    // Joined demands leave the listing as state 3 and record which demand took them in.
    for (int id : joined)
        Db.Run("UPDATE sale_demand SET state = 3, joined_into = ?, changed_at = ?, revision = ? WHERE id = ?",
               demand.Id, now, revision, id);
    // Only this terminal's marks are released, which covers the corrected demand and the joined
    // ones.
    ReleaseEditMarks(trader.Id, context.SessionKey);
    RequireDepositCover(demand.FirmId, demand.ClientId);
    return Done("Заявка № " + std::to_string(demand.Id) + " скорректирована");
}

}  // namespace ardvion::sandbox
