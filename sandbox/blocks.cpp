// Blocks: finding the warehouses that can supply a buyer's purchase list,
// pricing it there, buy blocks made from it, the sellers' counter sale blocks,
// and the block lists. The rules are stated with Engine::Call.

#include "core/date_time.h"
#include "core/decimal.h"
#include "core/money.h"
#include "sandbox/amounts.h"
#include "sandbox/blocks_shared.h"
#include "sandbox/engine_impl.h"
#include "sandbox/text_fold.h"

#include <algorithm>
#include <cstdio>

namespace ardvion::sandbox {

namespace {

// Offer prices are kept in hundredths, and block lines in ten-thousandths. A stored offer price is
// therefore multiplied by 100 for a block line: 1234 (12.34) becomes 123400.
inline constexpr int PriceScale = 4;  // block lines keep prices in ten-thousandths

// One line of a purchase list as the terminal sends it (NAME_GOOD1, STANDART1, ...).
struct PurchaseLine {
    // The n of the NAME_GOODn group this line was read from, counted from 1. It also becomes the
    // line number of the block line.
    int Number = 0;
    std::string Name, Standart, Size, Marka, Unit, CurrencyCode;
    // Empty when LOT_VALUE was not sent. Supply then prices the line by its single cheapest
    // matching offer.
    std::optional<std::int64_t> Quantity;  // thousandths
};

std::vector<PurchaseLine> ReadPurchaseLines(const RequestFields& request)
{
    std::vector<PurchaseLine> lines;
    for (int n = 1; request.Has("NAME_GOOD" + std::to_string(n)); ++n) {
        // Appends the current n to the key, so with n = 2 the call field("SIZE_GOOD") reads
        // SIZE_GOOD2.
        const auto field = [&](const char* key) { return request.Text(key + std::to_string(n)); };
        PurchaseLine line{n,
                          field("NAME_GOOD"),
                          field("STANDART"),
                          field("SIZE_GOOD"),
                          field("MARKA"),
                          field("NAME_ED_IZM"),
                          field("CODE_VAL"),
                          std::nullopt};
        // A NAME_GOODn that is present but empty is refused. It does not end the list the way an
        // absent one does.
        if (line.Name.empty())
            throw Refusal("Не задано наименование в строке " + std::to_string(n));
        const std::string quantity = field("LOT_VALUE");
        if (!quantity.empty()) {
            // The text must parse and then scale to thousandths: 2.5 becomes 2500. A parse
            // failure, a failed scaling, zero and negative values are all refused with the line
            // number.
            const auto value = core::ParseUserDecimal(quantity);
            const auto scaled = value ? ToScaled(*value, QuantityScale) : std::nullopt;
            if (!scaled || *scaled <= 0)
                throw Refusal("Неверное количество в строке " + std::to_string(n));
            line.Quantity = scaled;
        }
        lines.push_back(std::move(line));
    }
    // Reached only when NAME_GOOD1 itself is absent.
    if (lines.empty())
        throw Refusal("Список покупок пуст");
    return lines;
}

// An active sale demand as the matching sees it.
struct Offer {
    // Identifier of the sale demand. Counter blocks use it to fetch the seller's original goods
    // texts and terms.
    int DemandId = 0;
    int WarehouseId = 0;
    std::string WarehouseNum, Location;
    // These texts come from SQL fold(), so Matches compares them with FoldCase of the buyer's text
    // and never folds them again.
    std::string Name, Standart, Size, Marka, Unit, CurrencyCode;
    std::optional<std::string> VatPercent;
    std::string IdUslPost, AddUslPost, AddInformation;
    int FirmId = 0;
    // Quantity is in thousandths and price in hundredths. LinePrice converts both with FromScaled
    // before multiplying them.
    std::int64_t Quantity = 0;  // thousandths
    std::int64_t Price = 0;     // hundredths
};

// Loads only the session's sale demands in state 1. They are ordered by price, then id, so
// Supply's walk takes the cheapest offer first and the older demand on equal prices.
std::vector<Offer> ActiveOffers(Database& db, int sessionId)
{
    std::vector<Offer> offers;
    Statement rows = db.Query(
        "SELECT d.id AS demand, w.id AS warehouse, w.system_num AS warehouse_num, w.location AS location,"
        " fold(l.name_good) AS name, fold(l.standart) AS standart, fold(l.size_good) AS size, fold(l.marka) AS marka,"
        " fold(l.lot_ed_izm) AS unit, l.currency_code AS currency, l.vat_percent AS vat, d.id_usl_post AS id_usl_post,"
        " d.add_usl_post AS add_usl_post, d.add_information AS add_information, d.firm_id AS firm,"
        " d.quantity AS quantity, d.price AS price"
        " FROM sale_demand d JOIN goods_lot l ON l.id = d.lot_id JOIN warehouse w ON w.id = l.warehouse_id"
        " WHERE d.session_id = ? AND d.state = 1 ORDER BY d.price, d.id",
        sessionId);
    while (rows.Step()) {
        Offer offer{static_cast<int>(rows.Int("demand")),
                    static_cast<int>(rows.Int("warehouse")),
                    rows.Text("warehouse_num"),
                    rows.Text("location"),
                    rows.Text("name"),
                    rows.Text("standart"),
                    rows.Text("size"),
                    rows.Text("marka"),
                    rows.Text("unit"),
                    rows.Text("currency"),
                    std::nullopt,
                    rows.Text("id_usl_post"),
                    rows.Text("add_usl_post"),
                    rows.Text("add_information"),
                    static_cast<int>(rows.Int("firm")),
                    rows.Int("quantity"),
                    rows.Int("price")};
        // VatPercent stays empty when the column is NULL, which keeps "no VAT" apart from any text
        // value.
        if (!rows.IsNull("vat"))
            offer.VatPercent = rows.Text("vat");
        offers.push_back(std::move(offer));
    }
    return offers;
}

// As the sale filter matches: texts contained, letter case ignored; the unit and
// the currency whole.
bool Matches(const PurchaseLine& line, const Offer& offer)
{
    // An empty wanted text matches every offer. Otherwise the folded wanted text must occur inside
    // the already folded offer text, so a wanted "Арматура" matches an offered "арматура а500".
    const auto contains = [](const std::string& offered, const std::string& wanted) {
        return wanted.empty() || offered.find(FoldCase(wanted)) != std::string::npos;
    };
    return contains(offer.Name, line.Name) && contains(offer.Standart, line.Standart) &&
           contains(offer.Size, line.Size) && contains(offer.Marka, line.Marka) &&
           (line.Unit.empty() || offer.Unit == FoldCase(line.Unit)) &&
           (line.CurrencyCode.empty() || offer.CurrencyCode == line.CurrencyCode);
}

// The offers at one warehouse that supply a line, cheapest first, with the part
// of each that the line takes; empty when the warehouse cannot supply the whole
// quantity.
std::vector<std::pair<const Offer*, std::int64_t>> Supply(const PurchaseLine& line,
                                                          const std::vector<Offer>& offers, int warehouseId,
                                                          std::optional<int> onlyFirm = {})
{
    // Walks the price-ordered offers at the warehouse. Each offer gives min(remaining, its
    // quantity). Example: a line for 5000 with matching offers of 3000 and 4000 takes 3000, then
    // 2000, and stops. If the offers total only 4000, the result is empty.
    std::vector<std::pair<const Offer*, std::int64_t>> taken;
    // Used only when the line has a quantity. A line without one returns at its first matching
    // offer, before wanted is read.
    std::int64_t wanted = line.Quantity.value_or(0);
    for (const Offer& offer : offers) {
        if (offer.WarehouseId != warehouseId || !Matches(line, offer) ||
            (onlyFirm && offer.FirmId != *onlyFirm))
            continue;
        if (!line.Quantity) {  // no quantity: the cheapest offer prices it
            // Takes the whole quantity of the offer, so LinePrice returns exactly that offer's
            // price.
            taken.emplace_back(&offer, offer.Quantity);
            return taken;
        }
        const std::int64_t part = std::min(wanted, offer.Quantity);
        taken.emplace_back(&offer, part);
        wanted -= part;
        if (wanted == 0)
            return taken;
    }
    // Empty both when no offer matches and when the matching offers fall short of the quantity.
    return {};
}

// The price of a line at a warehouse: the average of the cheapest offers that
// cover its quantity, in ten-thousandths.
std::int64_t LinePrice(const std::vector<std::pair<const Offer*, std::int64_t>>& supply)
{
    // Produces a quantity-weighted average. Example: 3 at 10.00 plus 2 at 12.00 costs 54.00 for 5,
    // so the price is 10.8, returned as 108000. Callers pass only non-empty supplies, so the
    // quantity is positive.
    core::Decimal cost, quantity;
    for (const auto& [offer, part] : supply) {
        cost += FromScaled(part, QuantityScale) * FromScaled(offer->Price, MoneyScale);
        quantity += FromScaled(part, QuantityScale);
    }
    // The division already keeps PriceScale places, so scaling it to PriceScale is exact.
    return *ToScaled(core::Divide(cost, quantity, PriceScale), PriceScale);
}

struct WarehouseRow {
    int Id = 0;
    std::string Num, Location;
    int FirmId = 0;
};

// Returns every warehouse ordered by system_num, which is also the order in which qualifying
// warehouses are reported.
std::vector<WarehouseRow> Warehouses(Database& db)
{
    std::vector<WarehouseRow> rows;
    Statement query = db.Query("SELECT id AS id, system_num AS num, location AS location, firm_id AS firm"
                               " FROM warehouse ORDER BY system_num");
    while (query.Step())
        rows.push_back({static_cast<int>(query.Int("id")), query.Text("num"), query.Text("location"),
                        static_cast<int>(query.Int("firm"))});
    return rows;
}

// Warehouses where every line can be supplied together.
std::vector<WarehouseRow> Qualifying(Database& db, const std::vector<PurchaseLine>& lines,
                                     const std::vector<Offer>& offers)
{
    std::vector<WarehouseRow> found;
    // A warehouse qualifies when each line, checked on its own, has a non-empty supply there.
    for (const WarehouseRow& warehouse : Warehouses(db))
        if (std::all_of(lines.begin(), lines.end(), [&](const PurchaseLine& line) {
                return !Supply(line, offers, warehouse.Id).empty();
            }))
            found.push_back(warehouse);
    return found;
}

std::string Duration(std::int64_t ms)
{
    // Negative durations show as 00:00:00, and partial seconds are dropped. Hours are not wrapped
    // at 24: 90061000 ms gives 25:01:01.
    const std::int64_t seconds = std::max<std::int64_t>(ms, 0) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

// The money rule the terminal totals a priced list with: quantity times price,
// nudged by 0.000001, to cents with halves to even.
core::Decimal LineAmount(const core::Decimal& quantity, const core::Decimal& price)
{
    // The nudge decides exact halves upward. For 1 × 0.125, half-even alone gives 0.12, but
    // 0.125001 rounds to 0.13. Values without a tie are unchanged: 25.3125 gives 25.31 either way.
    return (quantity * price + *core::Decimal::Parse("0.000001")).Rounded(2, core::Rounding::HalfEven);
}

// The columns every block listing reads.
constexpr std::string_view BlockColumns =
    "b.id AS id, b.firm_id AS firm, c.name AS currency, b.edit_since AS edit_since, b.exposure_end AS exposure_end,"
    " b.closed AS closed, b.client_code AS client_code, b.answers AS answers, b.id_type AS id_type,"
    " b.add_usl_post AS add_usl_post, b.id_usl_post AS id_usl_post, b.delivery_day_from AS delivery_day_from,"
    " b.delivery_days AS delivery_days, b.prepay_percent AS prepay_percent, b.prepay_days AS prepay_days,"
    " b.remain_days AS remain_days, b.warehouse_id AS warehouse, w.firm_id AS warehouse_firm";

// One listed block, filled by ReadBlock from a row selected with BlockColumns.
struct BlockRow {
    int Id = 0;
    // True when the block's firm is the requesting trader's firm. It decides the owner-only
    // columns and filters.
    bool Own = false;
    std::string CurrencyName;
    // Derived from EditSince: a block is being edited exactly while edit_since is set.
    bool InEdit = false;
    std::optional<std::int64_t> EditSince, ExposureEnd;
    bool Closed = false;
    std::string ClientCode;
    // The buy block that a sale (counter) block answers. It is empty for buy blocks.
    std::optional<std::int64_t> Answers;
    int IdType = 0;
    std::string AddUslPost, IdUslPost;
    int DeliveryDayFrom = 0;
    std::string DeliveryDays, PrepayPercent, PrepayDays, RemainDays;
    int WarehouseId = 0;
    // The firm that owns the block's warehouse, which CrossMark compares with the trader's firm.
    int WarehouseFirmId = 0;
};

// What is left of a block's exposure, as the lists show it: nothing while it is
// edited, and none once it is closed, so that no closed block counts down.
std::string ExposureLeft(const BlockRow& block, std::int64_t now)
{
    // Blocks being edited show an empty text rather than a time.
    if (block.InEdit)
        return {};
    // A closed block shows 00:00:00, and so does a block with no exposure end, because
    // value_or(now) gives a zero difference. An ended exposure is negative and is clamped to
    // 00:00:00 by Duration.
    return Duration(block.Closed ? 0 : block.ExposureEnd.value_or(now) - now);
}

BlockRow ReadBlock(const Statement& row, const TraderRow& trader)
{
    BlockRow block;
    block.Id = static_cast<int>(row.Int("id"));
    // Ownership is relative to the trader passed in, so the same row reads differently for
    // different firms.
    block.Own = trader.FirmId == static_cast<int>(row.Int("firm"));
    block.CurrencyName = row.Text("currency");
    block.EditSince = row.OptionalInt("edit_since");
    block.InEdit = block.EditSince.has_value();
    block.ExposureEnd = row.OptionalInt("exposure_end");
    block.Closed = row.Int("closed") != 0;
    block.ClientCode = row.Text("client_code");
    block.Answers = row.OptionalInt("answers");
    block.IdType = static_cast<int>(row.Int("id_type"));
    block.AddUslPost = row.Text("add_usl_post");
    block.IdUslPost = row.Text("id_usl_post");
    block.DeliveryDayFrom = static_cast<int>(row.Int("delivery_day_from"));
    block.DeliveryDays = row.Text("delivery_days");
    block.PrepayPercent = row.Text("prepay_percent");
    block.PrepayDays = row.Text("prepay_days");
    block.RemainDays = row.Text("remain_days");
    block.WarehouseId = static_cast<int>(row.Int("warehouse"));
    block.WarehouseFirmId = static_cast<int>(row.Int("warehouse_firm"));
    return block;
}

struct BlockSums {
    core::Decimal Value;  // without VAT
    core::Decimal Vat;
    core::Decimal Weight;  // tonnes
};

BlockSums SumsOf(Database& db, int blockId, const std::string& currencyName)
{
    // Sums are built line by line from block_demand. Each amount is rounded in the currency before
    // it is added.
    BlockSums sums;
    Statement rows =
        db.Query("SELECT quantity AS quantity, price AS price, vat_percent AS vat, ed_izm AS unit FROM block_demand"
                 " WHERE block_id = ?",
                 blockId);
    while (rows.Step()) {
        const core::Decimal quantity = FromScaled(rows.Int("quantity"), QuantityScale);
        // Example: quantity 2000 (2) at price 105000 (10.5) is worth 21.00 before rounding.
        const core::Decimal value =
            core::RoundAmount(currencyName, quantity * FromScaled(rows.Int("price"), PriceScale));
        sums.Value += value;
        // VAT is the rounded line value × percent / 100, taken to 6 places and rounded in the
        // currency: 21.00 at "20" adds 4.20. Lines without a VAT percent add nothing.
        if (!rows.IsNull("vat"))
            sums.Vat += core::RoundAmount(
                currencyName, core::Divide(value * core::ReadServiceDecimal(rows.Text("vat"), true), 100, 6));
        // Only tonne lines add to the weight, and they add their quantity in units: 2000
        // thousandths adds 2.
        if (IsTonnes(rows.Text("unit")))
            sums.Weight += quantity;
    }
    return sums;
}

int Precision(Database& db, const std::string& currencyName)
{
    // Decimal places of the named currency. 2 is used when the query yields no value.
    return static_cast<int>(
        db.ScalarInt("SELECT precision FROM currency WHERE name = ?", currencyName).value_or(2));
}

// The counter mark of a buy block for the trader: for its owner the kind of the
// newest submitted counter block answering it; for another firm's trader 1 when
// the block stands at a warehouse of his firm, so that he may answer it.
int CrossMark(Database& db, const BlockRow& block, const TraderRow& trader)
{
    // Only counter blocks that are submitted (edit_since NULL) and not closed count. The newest by
    // id gives its id_type, and 0 is returned when there is none.
    if (block.Own)
        return static_cast<int>(
            db.ScalarInt("SELECT id_type FROM block WHERE answers = ? AND edit_since IS NULL"
                         " AND closed = 0 ORDER BY id DESC LIMIT 1",
                         block.Id)
                .value_or(0));
    // A block being edited is never open to answer, even at the trader's own warehouse.
    return !block.InEdit && trader.FirmId == block.WarehouseFirmId ? 1 : 0;
}

}  // namespace

Reply Engine::Impl::GetSessionParams(const RequestFields& request)
{
    // Returns the session's weight limit text as stored, or an empty text when the query gives no
    // value.
    const SessionRow session = RequestedSession(request);
    const auto limit =
        Db.ScalarText("SELECT limit_weight_good FROM trading_session WHERE id = ?", session.Id);
    core::RequestBuilder record;
    record.AddText("LIMIT_WEIGHT_GOOD", limit.value_or(""));
    return Answer(record.Build());
}

Reply Engine::Impl::GetWarehouseCount(const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    // Sends one record per qualifying warehouse, then a final record with their count. The count
    // record is sent even when the count is 0.
    const std::vector<WarehouseRow> found =
        Qualifying(Db, ReadPurchaseLines(request), ActiveOffers(Db, session.Id));
    ResponseWriter response;
    for (const WarehouseRow& warehouse : found)
        response.Record().AddText("WAREHOUSE_NUM", warehouse.Num).AddText("LOCATION", warehouse.Location);
    response.Record().AddInt("WAREHOUSE_NUM_COUNT", static_cast<long long>(found.size()));
    return Answer(response.Text());
}

namespace {

// The warehouse named by WAREHOUSE_NUM and the supply of every line there;
// refuses when one line cannot be supplied.
struct PricedList {
    // The warehouse named by WAREHOUSE_NUM.
    WarehouseRow Warehouse;
    std::vector<PurchaseLine> Lines;
    // Supplies[i] belongs to Lines[i]. Its Offer pointers point into the offers vector given to
    // PriceAtWarehouse, so that vector must outlive the list.
    std::vector<std::vector<std::pair<const Offer*, std::int64_t>>> Supplies;
};

PricedList PriceAtWarehouse(Database& db, const RequestFields& request, const std::vector<Offer>& offers)
{
    // The warehouse is looked up before the lines are read, so an unknown warehouse is refused
    // even when the list is also malformed.
    const std::string number = request.Text("WAREHOUSE_NUM");
    PricedList list;
    const auto warehouses = Warehouses(db);
    const auto found = std::find_if(warehouses.begin(), warehouses.end(),
                                    [&](const WarehouseRow& row) { return row.Num == number; });
    if (found == warehouses.end())
        throw Refusal("Склад " + number + " не найден");
    list.Warehouse = *found;
    list.Lines = ReadPurchaseLines(request);
    for (const PurchaseLine& line : list.Lines) {
        // Refuses at the first line with no supply and names its number and name. Lines after it
        // are not tried.
        list.Supplies.push_back(Supply(line, offers, list.Warehouse.Id));
        if (list.Supplies.back().empty())
            throw Refusal("На складе " + number + " нет предложений для покупки " +
                          std::to_string(line.Number) + " (" + line.Name + ")");
    }
    return list;
}

// The unit a block line keeps: the line's own, else that of the offer it is supplied from.
std::string LineUnit(const PurchaseLine& line, const std::vector<std::pair<const Offer*, std::int64_t>>& supply)
{
    // supply.front() relies on the supply being non-empty, which PriceAtWarehouse guarantees.
    return line.Unit.empty() ? supply.front().first->Unit : line.Unit;
}

}  // namespace

Reply Engine::Impl::GetCostBlockByWarehouse(const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    // Kept in a local so that the Offer pointers inside list stay valid while the reply is built.
    const std::vector<Offer> offers = ActiveOffers(Db, session.Id);
    const PricedList list = PriceAtWarehouse(Db, request, offers);
    ResponseWriter response;
    for (std::size_t i = 0; i < list.Lines.size(); ++i)
        response.Record()
            .AddText("NAME_GOOD", list.Lines[i].Name + " " + std::to_string(list.Lines[i].Number))
            .AddDecimal("PRICE", FromScaled(LinePrice(list.Supplies[i]), PriceScale).ToShortestString());
    return Answer(response.Text());
}

Reply Engine::Impl::AddBuyBlock(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    // Checks run in this order: permission, pricing, at least two lines, a quantity on each line,
    // the weight limit, one currency, the agreed total, the client. Nothing is written until all
    // of them pass.
    RequireSideAction(trader, session, TraderSideAction::BuyerBlocks);
    const std::vector<Offer> offers = ActiveOffers(Db, session.Id);
    const PricedList list = PriceAtWarehouse(Db, request, offers);
    if (list.Lines.size() < 2)
        throw Refusal("В блоке должно быть не меньше двух покупок");
    for (std::size_t i = 0; i < list.Lines.size(); ++i) {
        const PurchaseLine& line = list.Lines[i];
        if (!line.Quantity)
            throw Refusal("Не задано количество в строке " + std::to_string(line.Number));
        // The weight limit is checked against the unit the block line will keep. A line without a
        // unit takes its offer's unit, so a tonne offer is still checked.
        RequireWithinWeightLimit(Db, session.Id, *line.Quantity, LineUnit(line, list.Supplies[i]));
    }
    std::string currencyCode = list.Lines.front().CurrencyCode;
    // The block currency is the first line's code, or else the currency of the first line's
    // cheapest offer. Every line's first supplying offer must then share it.
    if (currencyCode.empty())
        currencyCode = list.Supplies.front().front().first->CurrencyCode;
    for (const auto& supply : list.Supplies)
        if (supply.front().first->CurrencyCode != currencyCode)
            throw Refusal("Покупки блока должны быть в одной валюте");
    const std::string currencyName = *Db.ScalarText("SELECT name FROM currency WHERE code = ?", currencyCode);

    // SUM_BLOCK is the total the buyer saw, directly followed by the currency name:
    // a block is only made at the value he agreed to.
    core::Decimal total;
    std::vector<std::int64_t> prices;
    // prices keeps each line's average so that the stored lines carry the same prices the total
    // was built from.
    for (std::size_t i = 0; i < list.Lines.size(); ++i) {
        prices.push_back(LinePrice(list.Supplies[i]));
        total += LineAmount(FromScaled(*list.Lines[i].Quantity, QuantityScale),
                            FromScaled(prices.back(), PriceScale));
    }
    const std::string sumText = request.Text("SUM_BLOCK");
    // The name must directly end the text, and the text must be longer than the name. For a total
    // of 54.00 the text is "54.00" immediately followed by the name. Anything else, or a number
    // that does not parse, is refused along with any differing amount.
    const bool namesCurrency =
        sumText.size() > currencyName.size() &&
        sumText.compare(sumText.size() - currencyName.size(), currencyName.size(), currencyName) == 0;
    const auto sent = namesCurrency
                          ? core::Decimal::Parse(sumText.substr(0, sumText.size() - currencyName.size()))
                          : std::nullopt;
    if (!sent || *sent != total)
        throw Refusal("Стоимость блока изменилась: " + total.ToFixed(2) + " " + currencyName +
                      ". Обновите список покупок и оформите блок снова");

    const std::string client = request.Text("REG_NUMBER_CLIENT");
    // ?1 is the client code and ?2 the trader's firm. The client is accepted when it equals that
    // firm's own registration number or is a client code registered to that firm.
    const bool knownClient =
        Db.ScalarInt("SELECT 1 WHERE ?1 = " + FirmRegNumberSql("?2") +
                         " OR EXISTS (SELECT 1 FROM client WHERE code = ?1 AND firm_id = ?2)",
                     client, trader.FirmId)
            .has_value();
    if (!knownClient)
        throw Refusal(client.empty() ? "Не указан клиент" : "Клиент " + client + " не найден");

    const std::int64_t now = NowMs();
    // side 1 marks a buy block. Setting edit_since to now starts it in editing, where
    // BlockListingSql hides it from other firms until it is submitted.
    Db.Run(
        "INSERT INTO block(session_id, side, firm_id, trader_id, warehouse_id, currency_code, add_usl_post,"
        " client_code, id_branch, id_finance, edit_since, created_at) VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?)",
        session.Id, trader.FirmId, trader.Id, list.Warehouse.Id, currencyCode, request.Text("ADD_USL_POST"),
        client, request.OptionalInt("ID_BRANCH"), request.OptionalInt("ID_FINANCE"), now, now);
    const int blockId = static_cast<int>(Db.LastInsertId());
    // Each stored line keeps the request's line number, its quantity in thousandths and its
    // average price in ten-thousandths.
    for (std::size_t i = 0; i < list.Lines.size(); ++i) {
        const PurchaseLine& line = list.Lines[i];
        Db.Run("INSERT INTO block_demand(id, block_id, line, name_good, standart, size_good, marka, quantity,"
               " ed_izm, price) VALUES (" + std::string(NextBlockDemandIdSql) + ", ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               blockId, line.Number, line.Name, line.Standart, line.Size, line.Marka, *line.Quantity,
               LineUnit(line, list.Supplies[i]), prices[i]);
    }
    return Done("Блок № " + std::to_string(blockId) + " оформлен");
}

namespace {

std::string BlockListingSql(int side)
{
    // Side 1 is buy blocks and side 2 is counter blocks. ?1 is the session and ?2 the trader's
    // firm. Other firms see only submitted blocks, while the owning firm also sees its blocks
    // being edited.
    return "SELECT " + std::string(BlockColumns) +
           " FROM block b JOIN currency c ON c.code = b.currency_code JOIN warehouse w ON w.id = "
           "b.warehouse_id"
           " WHERE b.session_id = ?1 AND b.side = " +
           std::to_string(side) + " AND (b.firm_id IS ?2 OR b.edit_since IS NULL)";
}

}  // namespace

Reply Engine::Impl::GetBuyBlocks(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    // SELF_BLOCK=1 keeps only own blocks. CROSS_BLOCK=1 keeps only other firms' blocks with a
    // nonzero mark, that is, those the trader may answer.
    const bool selfOnly = request.OptionalInt("SELF_BLOCK") == 1;
    const bool crossOnly = request.OptionalInt("CROSS_BLOCK") == 1;
    const std::int64_t now = SessionNowMs(session);
    ResponseWriter response;
    Statement rows = Db.Query(BlockListingSql(1) + " ORDER BY b.id", session.Id, trader.FirmId);
    while (rows.Step()) {
        const BlockRow block = ReadBlock(rows, trader);
        // Computed for every row, before the filters, because the CROSS_BLOCK filter needs it.
        const int cross = CrossMark(Db, block, trader);
        if ((selfOnly && !block.Own) || (crossOnly && (block.Own || cross == 0)))
            continue;
        const BlockSums sums = SumsOf(Db, block.Id, block.CurrencyName);
        // A closed counter block answering this block means the block has a buyer.
        const bool haveBuyer =
            Db.ScalarInt("SELECT 1 FROM block WHERE answers = ? AND closed = 1", block.Id).has_value();
        response.Record()
            .AddInt("ID_BLOCK", block.Id)
            .AddDecimal("SUM_BLOCK", sums.Value.ToFixed(Precision(Db, block.CurrencyName)))
            .AddText("VALUTA", block.CurrencyName)
            .AddText("EXPOSURE_TIME", ExposureLeft(block, now))
            .AddInt("SELF_BLOCK", block.Own ? 1 : 0)
            .AddInt("CROSS_BLOCK", cross)
            .AddInt("IN_EDIT", block.InEdit ? 1 : 0)
            .AddInt("BLOCK_HAVE_BUYER", haveBuyer ? 1 : 0)
            .AddInt("ID_STATUS", BlockStatus(block.Closed, block.InEdit, block.ExposureEnd, now))
            .AddText("ID_CLIENT", block.Own ? block.ClientCode : "")
            .AddText("DELTA_ON", block.Own && block.InEdit ? Duration(now - *block.EditSince) : "");
    }
    return Answer(response.Text());
}

Reply Engine::Impl::GetSaleBlocks(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const bool selfOnly = request.OptionalInt("SELF_BLOCK") == 1;
    // Counter blocks of one buy block (identifiers are positive; 0 lists all).
    const int answering = request.OptionalInt("CROSS_BLOCK") == 1 ? request.RequiredInt("ID_BLOCK_BUY") : 0;
    const int order = request.OptionalInt("ORDER_BY").value_or(0);
    const std::int64_t now = SessionNowMs(session);

    struct Listed {
        BlockRow Block;
        BlockSums Sums;
    };
    std::vector<Listed> listed;
    Statement rows = Db.Query(BlockListingSql(2) + " ORDER BY b.id", session.Id, trader.FirmId);
    while (rows.Step()) {
        BlockRow block = ReadBlock(rows, trader);
        if ((selfOnly && !block.Own) || (answering != 0 && block.Answers != answering))
            continue;
        // Sums are computed once per block and reused both for sorting and for the reply.
        BlockSums sums = SumsOf(Db, block.Id, block.CurrencyName);
        listed.push_back({std::move(block), sums});
    }
    // Column 3 is the value without VAT; any other column keeps the order of creation.
    if (order == 3 || order == -3)
        std::stable_sort(listed.begin(), listed.end(), [order](const Listed& a, const Listed& b) {
            // 3 sorts by value ascending and -3 descending. The sort is stable, so equal values
            // keep id order.
            return order > 0 ? a.Sums.Value < b.Sums.Value : b.Sums.Value < a.Sums.Value;
        });
    ResponseWriter response;
    for (const Listed& item : listed) {
        const BlockRow& block = item.Block;
        const int precision = Precision(Db, block.CurrencyName);
        response.Record()
            .AddInt("ID_BLOCK", block.Id)
            .AddInt("ID_BLOCK_BUY", block.Answers.value_or(0))
            .AddText("VALUTA", block.CurrencyName)
            .AddDecimal("SUM_BLOCK", item.Sums.Value.ToFixed(precision))
            .AddDecimal("SUM_ACT", item.Sums.Vat.ToFixed(precision))
            .AddText("EXPOSURE_TIME", ExposureLeft(block, now))
            .AddText("ADD_USL_POST", block.AddUslPost)
            .AddText("WEIGHT", item.Sums.Weight.ToShortestString())
            .AddInt("DELIVERY_DAY_FROM", block.DeliveryDayFrom)
            .AddText("DELIVERY_DAYS", block.DeliveryDays)
            .AddText("PREPAY_PERCENT", block.PrepayPercent)
            .AddText("PREPAY_DAYS", block.PrepayDays)
            .AddText("REMAIN_DAYS", block.RemainDays)
            .AddText("ID_USL_POST", block.IdUslPost)
            .AddInt("SELF_BLOCK", block.Own ? 1 : 0)
            .AddInt("IN_EDIT", block.InEdit ? 1 : 0)
            .AddInt("ID_STATUS", BlockStatus(block.Closed, block.InEdit, block.ExposureEnd, now))
            .AddInt("ID_TYPE", block.IdType)
            .AddText("DELTA_ON", block.Own && block.InEdit ? Duration(now - *block.EditSince) : "");
    }
    return Answer(response.Text());
}

Reply Engine::Impl::GetListDemandsByBlock(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const int blockId = request.RequiredInt("ID_BLOCK");
    Statement head =
        Db.Query(BlockListingSql(1) + " AND b.id = ?3 UNION ALL " + BlockListingSql(2) + " AND b.id = ?3",
                 session.Id, trader.FirmId, blockId);
    if (!head.Step())
        throw Refusal("Блок № " + std::to_string(blockId) + " не найден", ErrNotFound);
    const BlockRow block = ReadBlock(head, trader);
    // Only counter blocks answer another block, so a set Answers marks the sale side.
    const bool saleSide = block.Answers.has_value();
    Statement rows = Db.Query(
        "SELECT bd.id AS id, bd.name_good AS name_good, bd.standart AS standart, bd.size_good AS size_good,"
        " bd.marka AS marka, bd.quantity AS quantity, bd.ed_izm AS unit, bd.price AS price, bd.vat_percent AS vat,"
        " bd.id_usl_post AS id_usl_post, bd.add_usl_post AS add_usl_post, bd.add_information AS add_information,"
        " w.system_num AS warehouse_num, w.real_num AS warehouse_self,"
        " EXISTS (SELECT 1 FROM block s JOIN block_demand sd ON sd.block_id = s.id WHERE s.answers = bd.block_id"
        "   AND s.edit_since IS NULL AND sd.line = bd.line) AS offered"
        " FROM block_demand bd JOIN block b ON b.id = bd.block_id JOIN warehouse w ON w.id = b.warehouse_id"
        " WHERE bd.block_id = ? ORDER BY bd.line, bd.id",
        blockId);
    ResponseWriter response;
    while (rows.Step()) {
        auto& record = response.Record();
        // A sale block's lines answer its buy block; a buy line is marked once a
        // submitted counter block offers it.
        const bool crossMark = saleSide || rows.Int("offered") != 0;
        record.AddInt("ID_DEMAND", rows.Int("id"))
            .AddInt("CROSS_MARK", crossMark ? 1 : 0)
            .AddInt("NEW", 0)
            .AddInt("SELF_DEMAND", block.Own ? 1 : 0)
            .AddInt("EDIT", block.InEdit ? 1 : 0)
            .AddText("NAME_GOOD", rows.Text("name_good"))
            .AddText("STANDART", rows.Text("standart"))
            .AddText("SIZE_GOOD", rows.Text("size_good"))
            .AddText("MARKA", rows.Text("marka"))
            .AddDecimal("LOT_VALUE", QuantityText(rows.Int("quantity")))
            .AddText("LOT_ED_IZM", rows.Text("unit"))
            .AddDecimal("PRICE", FromScaled(rows.Int("price"), PriceScale).ToShortestString())
            .AddText("ACT%", rows.IsNull("vat") ? std::string("-") : rows.Text("vat"))
            .AddText("VALUTA", block.CurrencyName)
            .AddText("ID_USL_POST", rows.Text("id_usl_post"))
            .AddText("ADD_USL_POST", rows.Text("add_usl_post").empty() ? block.AddUslPost : rows.Text("add_usl_post"))
            .AddText("WAREHOUSE_NUM", rows.Text("warehouse_num"));
        // The warehouse's real_num is sent only to the block's own firm.
        if (block.Own)
            record.AddText("WAREHOUSE_SELF", rows.Text("warehouse_self"));
        record.AddText("ADD_INFORMATION", rows.Text("add_information"));
    }
    return Answer(response.Text());
}

bool DemandMatchesLine(Database& db, int saleDemandId, std::int64_t blockLineId)
{
    // Rebuilds the stored block line as a PurchaseLine and the sale demand as an Offer, then
    // applies the same Matches rule the purchase search uses. Returns false when either row is
    // missing, and ignores quantities.
    Statement wanted =
        db.Query("SELECT bd.line AS line, bd.name_good AS name, bd.standart AS standart, bd.size_good AS size,"
                 " bd.marka AS marka, bd.ed_izm AS unit, b.currency_code AS currency"
                 " FROM block_demand bd JOIN block b ON b.id = bd.block_id WHERE bd.id = ?",
                 blockLineId);
    Statement offered =
        db.Query("SELECT fold(l.name_good) AS name, fold(l.standart) AS standart, fold(l.size_good) AS size,"
                 " fold(l.marka) AS marka, fold(l.lot_ed_izm) AS unit, l.currency_code AS currency"
                 " FROM sale_demand d JOIN goods_lot l ON l.id = d.lot_id WHERE d.id = ?",
                 saleDemandId);
    if (!wanted.Step() || !offered.Step())
        return false;
    // The block line's texts are unfolded, as Matches expects of the wanted side, while the lot
    // texts are folded in SQL.
    const PurchaseLine line{static_cast<int>(wanted.Int("line")), wanted.Text("name"), wanted.Text("standart"),
                            wanted.Text("size"), wanted.Text("marka"), wanted.Text("unit"),
                            wanted.Text("currency"), std::nullopt};
    Offer offer;
    offer.Name = offered.Text("name");
    offer.Standart = offered.Text("standart");
    offer.Size = offered.Text("size");
    offer.Marka = offered.Text("marka");
    offer.Unit = offered.Text("unit");
    offer.CurrencyCode = offered.Text("currency");
    return Matches(line, offer);
}

bool IsTonnes(std::string_view unit)
{
    // Both sides are folded, so the letter's case does not matter.
    return FoldCase(unit) == FoldCase("т");
}

void RequireWithinWeightLimit(Database& db, int sessionId, std::int64_t quantity, std::string_view unit)
{
    // Lines in any unit other than tonnes are never limited.
    if (!IsTonnes(unit))
        return;
    const std::string limit =
        db.ScalarText("SELECT limit_weight_good FROM trading_session WHERE id = ?", sessionId).value_or("");
    // Read as the terminal reads the limit it is given, so both refuse the same lines.
    if (FromScaled(quantity, QuantityScale) > core::ReadServiceDecimal(limit))
        throw Refusal("Превышен максимальный объем покупки - " + limit + " т!");
}

// ---- admin ----

namespace {

// The goods of a sale demand as its seller wrote them: name_good, standart,
// size_good, marka and unit.
Statement GoodsOf(Database& db, int demandId)
{
    // Reads the texts unfolded, unlike ActiveOffers, so block lines keep the seller's own
    // spelling.
    Statement lot = db.Query("SELECT l.name_good AS name_good, l.standart AS standart, l.size_good AS size_good,"
                             " l.marka AS marka, l.lot_ed_izm AS unit FROM sale_demand d"
                             " JOIN goods_lot l ON l.id = d.lot_id WHERE d.id = ?",
                             demandId);
    // Steps once. The caller reads the columns from that current row.
    lot.Step();
    return lot;
}

int RequireBlock(Engine::Impl& impl, int blockId)
{
    // Returns the block's side: 1 for buy, 2 for counter blocks.
    const auto side = impl.Db.ScalarInt("SELECT side FROM block WHERE id = ?", blockId);
    if (!side)
        throw AdminError("Блок " + std::to_string(blockId) + " не найден");
    return static_cast<int>(*side);
}

}  // namespace

std::vector<BlockInfo> Engine::Blocks(int sessionId)
{
    std::lock_guard lock(m_impl->Mutex);
    Impl& impl = *m_impl;
    std::vector<BlockInfo> blocks;
    // The admin listing covers every firm's blocks, drafts included, with no visibility filter.
    Statement rows = impl.Db.Query(
        "SELECT b.id AS id, b.side AS side, f.name AS firm, w.system_num AS warehouse_num, b.answers AS answers,"
        " b.id_type AS id_type, b.edit_since AS edit_since, b.exposure_end AS exposure_end, b.closed AS closed"
        " FROM block b JOIN firm f ON f.id = b.firm_id JOIN warehouse w ON w.id = b.warehouse_id"
        " WHERE b.session_id = ? ORDER BY b.id",
        sessionId);
    const std::int64_t now = impl.SessionNowMs(impl.Session(sessionId));
    while (rows.Step()) {
        const auto editSince = rows.OptionalInt("edit_since");
        const auto exposureEnd = rows.OptionalInt("exposure_end");
        blocks.push_back({static_cast<int>(rows.Int("id")), rows.Int("side") == 1, rows.Text("firm"),
                          rows.Text("warehouse_num"), static_cast<int>(rows.OptionalInt("answers").value_or(0)),
                          static_cast<int>(rows.Int("id_type")),
                          BlockStatus(rows.Int("closed") != 0, editSince.has_value(), exposureEnd, now),
                          editSince.has_value() ? "" : Duration(exposureEnd.value_or(now) - now)});
    }
    return blocks;
}

void Engine::SubmitBlock(int blockId, std::chrono::minutes exposure)
{
    std::lock_guard lock(m_impl->Mutex);
    RequireBlock(*m_impl, blockId);
    // A zero or negative exposure falls back to DefaultExposure.
    if (exposure.count() <= 0)
        exposure = DefaultExposure;
    const int sessionId =
        static_cast<int>(*m_impl->Db.ScalarInt("SELECT session_id FROM block WHERE id = ?", blockId));
    // Ends editing and sets the exposure end to session time plus the exposure: 30 minutes adds
    // 1800000 ms.
    m_impl->Db.Run("UPDATE block SET edit_since = NULL, exposure_end = ? WHERE id = ?",
                   m_impl->SessionNowMs(m_impl->Session(sessionId)) +
                       std::chrono::duration_cast<std::chrono::milliseconds>(exposure).count(),
                   blockId);
}

void Engine::AgeBlock(int blockId, std::chrono::minutes by)
{
    std::lock_guard lock(m_impl->Mutex);
    RequireBlock(*m_impl, blockId);
    const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(by).count();
    // Moves all three times back by the same amount, so that ages and remaining exposure shift
    // together. NULL times stay NULL in SQL arithmetic.
    m_impl->Db.Run("UPDATE block SET edit_since = edit_since - ?1, exposure_end = exposure_end - ?1,"
                   " created_at = created_at - ?1 WHERE id = ?2",
                   ms, blockId);
}

void Engine::SetWeightLimit(int sessionId, std::string_view limit)
{
    std::lock_guard lock(m_impl->Mutex);
    m_impl->Db.Run("UPDATE trading_session SET limit_weight_good = ? WHERE id = ?", limit, sessionId);
    // Zero changed rows means no session has this id.
    if (m_impl->Db.Changes() == 0)
        throw AdminError("Сессия " + std::to_string(sessionId) + " не найдена");
}

void Engine::CloseBlock(int blockId)
{
    std::lock_guard lock(m_impl->Mutex);
    RequireBlock(*m_impl, blockId);
    // Clearing edit_since as well makes the closed block visible in other firms' listings.
    m_impl->Db.Run("UPDATE block SET closed = 1, edit_since = NULL WHERE id = ?", blockId);
}

int Engine::AddSaleBlock(int buyBlockId, std::string_view sellerLogin, int idType)
{
    // The kind is checked before the lock is taken.
    if (idType < 1 || idType > 3)
        throw AdminError("Вид встречного блока должен быть 1, 2 или 3");
    std::lock_guard lock(m_impl->Mutex);
    Impl& impl = *m_impl;
    // Takes the engine mutex, and the block and its lines are written inside one Db.Transaction
    // call.
    return impl.Db.Transaction([&] { return impl.AddCounterBlock(buyBlockId, sellerLogin, idType); });
}

int Engine::AddDemoBuyBlock(int sessionId, std::string_view buyerLogin, std::string_view warehouseNum,
                            int lines)
{
    std::lock_guard lock(m_impl->Mutex);
    Impl& impl = *m_impl;
    return impl.Db.Transaction(
        [&] { return impl.AddBuyBlockAt(sessionId, buyerLogin, warehouseNum, lines); });
}

int Engine::Impl::AddCounterBlock(int buyBlockId, std::string_view sellerLogin, int idType)
{
    if (RequireBlock(*this, buyBlockId) != 1)
        throw AdminError("Блок " + std::to_string(buyBlockId) + " не является блоком на покупку");
    const auto seller = TraderByLogin(sellerLogin);
    // Refused when the login is unknown or the trader has no firm.
    if (!seller || !seller->FirmId)
        throw AdminError("Трейдер " + std::string(sellerLogin) + " не найден");
    Statement head = Db.Query(
        "SELECT session_id AS session, warehouse_id AS warehouse, currency_code AS currency FROM block WHERE id = ?",
        buyBlockId);
    // RequireBlock has already confirmed that the row exists.
    head.Step();
    const int sessionId = static_cast<int>(head.Int("session"));
    const int warehouseId = static_cast<int>(head.Int("warehouse"));
    const std::string currencyCode = head.Text("currency");
    const std::vector<Offer> offers = ActiveOffers(Db, sessionId);

    struct Taken {
        PurchaseLine Line;
        const Offer* From;
        std::int64_t Quantity;
    };
    std::vector<Taken> taken;
    Statement lines = Db.Query("SELECT line AS line, name_good AS name, standart AS standart, size_good AS size,"
                               " marka AS marka, ed_izm AS unit, quantity AS quantity FROM block_demand"
                               " WHERE block_id = ? ORDER BY line",
                               buyBlockId);
    while (lines.Step()) {
        PurchaseLine line{static_cast<int>(lines.Int("line")),
                          lines.Text("name"),
                          lines.Text("standart"),
                          lines.Text("size"),
                          lines.Text("marka"),
                          lines.Text("unit"),
                          currencyCode,
                          lines.Int("quantity")};
        // The seller offers what he has of each line, up to the quantity asked.
        PurchaseLine some = line;
        some.Quantity = std::nullopt;
        const auto cheapest = Supply(some, offers, warehouseId, *seller->FirmId);
        if (!cheapest.empty())
            taken.push_back(
                {line, cheapest.front().first, std::min(*line.Quantity, cheapest.front().first->Quantity)});
    }
    // Buy lines the seller cannot offer are left out. The block is refused only when none can be
    // offered.
    if (taken.empty())
        throw AdminError("У фирмы трейдера " + std::string(sellerLogin) + " нет предложений для блока " +
                         std::to_string(buyBlockId) + " на его складе");
    const Offer& first = *taken.front().From;
    // Delivery and payment terms are copied from the sale demand of the first line offered.
    Statement terms =
        Db.Query("SELECT delivery_day_from AS day_from, delivery_days AS days, prepay_percent AS prepay_percent,"
                 " prepay_days AS prepay_days, remain_days AS remain_days,"
                 " delivery_condition AS delivery_condition, delivery_period AS period, usl_opl AS usl_opl"
                 " FROM sale_demand WHERE id = ?",
                 first.DemandId);
    terms.Step();
    const std::int64_t now = NowMs();
    // side 2 and answers = the buy block make it a counter block. It starts in editing, like a buy
    // block.
    Db.Run(
        "INSERT INTO block(session_id, side, firm_id, trader_id, warehouse_id, currency_code, add_usl_post, "
        "answers,"
        " id_type, id_usl_post, delivery_day_from, delivery_days, prepay_percent, prepay_days, remain_days,"
        " delivery_condition, delivery_period, usl_opl, edit_since, created_at)"
        " VALUES (?, 2, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        sessionId, *seller->FirmId, seller->Id, warehouseId, currencyCode, first.AddUslPost, buyBlockId,
        idType, first.IdUslPost, terms.Int("day_from"), terms.Text("days"), terms.Text("prepay_percent"),
        terms.Text("prepay_days"), terms.Text("remain_days"), terms.Text("delivery_condition"), terms.Text("period"),
        terms.Text("usl_opl"), now, now);
    const int blockId = static_cast<int>(Db.LastInsertId());
    for (const Taken& item : taken) {
        Statement lot = GoodsOf(Db, item.From->DemandId);
        Db.Run(
            "INSERT INTO block_demand(id, block_id, line, sale_demand_id, name_good, standart, size_good, marka,"
            " quantity, ed_izm, price, vat_percent, id_usl_post, add_usl_post, add_information)"
            " VALUES (" + std::string(NextBlockDemandIdSql) + ", ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            blockId, item.Line.Number, item.From->DemandId, lot.Text("name_good"), lot.Text("standart"),
            lot.Text("size_good"), lot.Text("marka"), item.Quantity, lot.Text("unit"), item.From->Price * 100,
            item.From->VatPercent, item.From->IdUslPost, item.From->AddUslPost, item.From->AddInformation);
    }
    return blockId;
}

int Engine::Impl::AddBuyBlockAt(int sessionId, std::string_view buyerLogin, std::string_view warehouseNum,
                                int lines)
{
    const auto buyer = TraderByLogin(buyerLogin);
    if (!buyer || !buyer->FirmId)
        throw AdminError("Трейдер " + std::string(buyerLogin) + " не найден");
    // Called before any offer or warehouse is read; its result is not used.
    Session(sessionId);
    const std::vector<Offer> offers = ActiveOffers(Db, sessionId);
    const auto warehouses = Warehouses(Db);
    const auto warehouse = std::find_if(warehouses.begin(), warehouses.end(),
                                        [&](const WarehouseRow& row) { return row.Num == warehouseNum; });
    if (warehouse == warehouses.end())
        throw AdminError("Склад " + std::string(warehouseNum) + " не найден");
    // Distinct goods offered there in BYN, a part of each offer.
    std::vector<const Offer*> picked;
    // Walks the offers in price order and takes the first offer of each distinct folded name, size
    // and marka (standart is not compared) at the warehouse, in currency code 933, stopping at the
    // requested number of lines.
    for (const Offer& offer : offers) {
        if (offer.WarehouseId != warehouse->Id || static_cast<int>(picked.size()) == lines ||
            offer.CurrencyCode != "933")
            continue;
        const bool same = std::any_of(picked.begin(), picked.end(), [&](const Offer* other) {
            return other->Name == offer.Name && other->Size == offer.Size && other->Marka == offer.Marka;
        });
        if (!same)
            picked.push_back(&offer);
    }
    // A block needs at least two lines, the same rule AddBuyBlock enforces.
    if (picked.size() < 2)
        throw AdminError("На складе " + std::string(warehouseNum) + " мало предложений для блока");
    const std::int64_t now = NowMs();
    // The client is the buyer firm's own registration number, which AddBuyBlock also accepts as a
    // client.
    const std::string client = *Db.ScalarText("SELECT " + FirmRegNumberSql("?"), *buyer->FirmId);
    Db.Run(
        "INSERT INTO block(session_id, side, firm_id, trader_id, warehouse_id, currency_code, add_usl_post,"
        " client_code, edit_since, created_at) VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?)",
        sessionId, *buyer->FirmId, buyer->Id, warehouse->Id, picked.front()->CurrencyCode,
        warehouse->Location, client, now, now);
    const int blockId = static_cast<int>(Db.LastInsertId());
    int line = 0;
    for (const Offer* offer : picked) {
        Statement lot = GoodsOf(Db, offer->DemandId);
        // Half the offer, rounded down to whole units, but at least one unit. 7500 gives 3000,
        // 1500 gives 1000, and an offer of 400 is then capped at 400 by the min below.
        const std::int64_t quantity = std::max<std::int64_t>(offer->Quantity / 2 / 1000 * 1000, 1000);
        Db.Run("INSERT INTO block_demand(id, block_id, line, name_good, standart, size_good, marka, quantity,"
               " ed_izm, price) VALUES (" + std::string(NextBlockDemandIdSql) + ", ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               blockId, ++line, lot.Text("name_good"), lot.Text("standart"), lot.Text("size_good"),
               lot.Text("marka"), std::min(quantity, offer->Quantity), lot.Text("unit"), offer->Price * 100);
    }
    return blockId;
}

}  // namespace ardvion::sandbox

namespace ardvion::sandbox {

void Engine::Impl::SeedDemoBlocks(int sessionId)
{
    using namespace std::chrono_literals;
    // All demo times are measured from this one instant, so their relative ages stay consistent.
    const std::int64_t now = NowMs();
    const auto minutes = [](std::chrono::minutes value) { return std::chrono::milliseconds(value).count(); };
    // Sets both edit_since and created_at to the given time in the past, so an editing time of 12
    // minutes shows as 00:12:00.
    const auto editing = [&](int block, std::chrono::minutes since) {
        Db.Run("UPDATE block SET edit_since = ?, created_at = ? WHERE id = ?", now - minutes(since),
               now - minutes(since), block);
    };
    // A negative exposureLeft sets an exposure end in the past, giving blocks whose exposure is
    // already over.
    const auto submitted = [&](int block, std::chrono::minutes exposureLeft) {
        Db.Run("UPDATE block SET edit_since = NULL, exposure_end = ? WHERE id = ?",
               now + minutes(exposureLeft), block);
    };
    // The buyers' blocks: one fresh in editing, one left in editing too long, one
    // on exposure and one whose exposure is over; the sellers answer the last two
    // with counter blocks of every kind and state.
    editing(AddBuyBlockAt(sessionId, "buyer1", "1001", 3), 2min);
    editing(AddBuyBlockAt(sessionId, "buyer2", "1002", 2), 12min);
    const int exposed = AddBuyBlockAt(sessionId, "buyer1", "1003", 3);
    submitted(exposed, 40min);
    const int over = AddBuyBlockAt(sessionId, "buyer1", "1004", 3);
    submitted(over, -5min);

    // Counter blocks are added only after their buy blocks exist, because AddCounterBlock reads
    // the buy block's lines and warehouse.
    submitted(AddCounterBlock(exposed, "seller1", 1), 20min);
    submitted(AddCounterBlock(exposed, "seller1", 2), 3min);
    submitted(AddCounterBlock(over, "seller2", 1), -1min);
    submitted(AddCounterBlock(over, "seller2", 3), 0min);
    editing(AddCounterBlock(over, "seller2", 2), 7min);

    // A purchase made: a buy block bought with a counter block, both closed and
    // standing behind their deals.
    const int bought = AddBuyBlockAt(sessionId, "buyer1", "1004", DemoPurchaseLines);
    submitted(bought, -20min);
    const int sold = AddCounterBlock(bought, "seller2", 3);
    submitted(sold, -10min);
    // Only the sold counter block and the bought buy block are concluded. The other demo blocks
    // stay open.
    ConcludePurchase(Session(sessionId), sold, bought, *TraderByLogin("buyer1"));
}

}  // namespace ardvion::sandbox
