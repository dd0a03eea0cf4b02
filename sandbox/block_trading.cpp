// A block's life after its creation: its terms and lines changed by its firm,
// submission to the tenders, the sellers' counter blocks filled from their own
// warehouses, and the purchase that concludes the deals. The rules are stated in
// the README; each operation is one transaction of Engine::Impl::Call.

#include "core/decimal.h"
#include "core/money.h"
#include "sandbox/amounts.h"
#include "sandbox/blocks_shared.h"
#include "sandbox/engine_impl.h"
#include "sandbox/text_fold.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace ardvion::sandbox {

namespace {

// Values stored in block.side; AddSaleBlock's INSERT writes the literal 2 for a counter block, so
// SaleSide has to keep that value.
constexpr int BuySide = 1;
constexpr int SaleSide = 2;
// A line price of 12.5 is stored as 125000; ConcludeDeal reads line prices back at this scale, and
// AddSaleDemandToBlock multiplies a demand's stored price by 100 when it copies it into a line.
constexpr int PriceScale = 4;  // block lines keep prices in ten-thousandths

// Sale demand state of a demand whose whole quantity was sold.
constexpr int DemandSoldOut = 4;

// Decimal text of an id or a day count, for the messages and reply fields.
std::string Number(std::int64_t id)
{
    return std::to_string(id);
}

// A block as its actions see it.
struct Block {
    int Id = 0;
    int Side = 0;
    int FirmId = 0;
    int TraderId = 0;
    int WarehouseId = 0;
    std::string CurrencyCode;
    std::string ClientCode;
    // For a counter block, the buy block it answers, as AddSaleBlock sets it; the sale-side
    // operations below dereference it, so a sale block is expected to carry one.
    std::optional<int> Answers;
    std::optional<int> IdBranch;
    std::optional<int> IdFinance;
    // True while edit_since is set: the block is being edited and is not exposed. TakeIntoEditing
    // sets it, AddBlockInTenders clears it, and another firm cannot see such a block.
    bool InEdit = false;
    // Milliseconds on the session clock when exposure ends; set on submission and cleared when the
    // block goes back into editing.
    std::optional<std::int64_t> ExposureEnd;
    bool Closed = false;
    // Derived from bought_at, which ConcludePurchase stamps on both blocks of a purchase together
    // with closed.
    bool Bought = false;
    // Kind of a counter block as CounterKind computes it (1 full offer at the buyer's terms, 2 the
    // seller's own terms, 3 partial); AddSaleBlock starts it at 1 and submission recomputes it.
    int IdType = 0;
};

// Reads a block only within the given session, so a block of another session is refused as not
// found, just as a missing id is.
Block ReadBlock(Database& db, int sessionId, std::int64_t blockId)
{
    Statement row = db.Query(
        "SELECT id AS id, side AS side, firm_id AS firm, trader_id AS trader, warehouse_id AS warehouse,"
        " currency_code AS currency, client_code AS client_code, answers AS answers, id_branch AS branch,"
        " id_finance AS finance, edit_since AS edit_since, exposure_end AS exposure_end, closed AS closed,"
        " bought_at AS bought_at, id_type AS id_type FROM block WHERE id = ? AND session_id = ?",
        blockId, sessionId);
    if (!row.Step())
        throw Refusal("Блок № " + Number(blockId) + " не найден", ErrNotFound);
    Block block;
    block.Id = static_cast<int>(row.Int("id"));
    block.Side = static_cast<int>(row.Int("side"));
    block.FirmId = static_cast<int>(row.Int("firm"));
    block.TraderId = static_cast<int>(row.Int("trader"));
    block.WarehouseId = static_cast<int>(row.Int("warehouse"));
    block.CurrencyCode = row.Text("currency");
    block.ClientCode = row.Text("client_code");
    block.Answers = row.OptionalId("answers");
    block.IdBranch = row.OptionalId("branch");
    block.IdFinance = row.OptionalId("finance");
    block.InEdit = !row.IsNull("edit_since");
    block.ExposureEnd = row.OptionalInt("exposure_end");
    block.Closed = row.Int("closed") != 0;
    block.Bought = !row.IsNull("bought_at");
    block.IdType = static_cast<int>(row.Int("id_type"));
    return block;
}

// Any side other than BuySide reads as sale in the message.
std::string SideName(int side)
{
    return side == BuySide ? "на покупку" : "на продажу";
}

// The delivery and payment terms of a block, as stored and as the terminal sends them.
struct BlockTerms {
    // Kept as the terminal sends them; RequireCompleteTerms judges them, and SameOffer compares
    // all but the three descriptive wordings.
    std::string DeliveryCondition, DeliveryPeriod, UslOpl, IdUslPost, AddUslPost, DeliveryDays;
    // 0 means not given, as RequestedTerms defaults it; RequireCompleteTerms accepts only 1 and 2,
    // and 2 counts delivery from the prepayment.
    int DeliveryDayFrom = 0;
    std::string PrepayPercent, PrepayDays, RemainDays;

    // The same offer: the wordings aside, which only describe it.
    bool SameOffer(const BlockTerms& other) const
    {
        // The percentages are compared as parsed decimals rather than as text; a percent that does
        // not parse on this side makes the offers differ even from identical terms.
        const auto percent = core::Decimal::Parse(PrepayPercent);
        return IdUslPost == other.IdUslPost && AddUslPost == other.AddUslPost && DeliveryDays == other.DeliveryDays &&
               DeliveryDayFrom == other.DeliveryDayFrom && percent && percent == core::Decimal::Parse(other.PrepayPercent) &&
               PrepayDays == other.PrepayDays && RemainDays == other.RemainDays;
    }
};

// Reads the ten term columns by id alone, with no session check; callers pass the id of a block
// that exists.
BlockTerms StoredTerms(Database& db, int blockId)
{
    Statement row = db.Query(
        "SELECT delivery_condition AS delivery_condition, delivery_period AS delivery_period, usl_opl AS usl_opl,"
        " id_usl_post AS id_usl_post, add_usl_post AS add_usl_post, delivery_days AS delivery_days,"
        " delivery_day_from AS delivery_day_from, prepay_percent AS prepay_percent, prepay_days AS prepay_days,"
        " remain_days AS remain_days FROM block WHERE id = ?",
        blockId);
    row.Step();
    return {row.Text("delivery_condition"),
            row.Text("delivery_period"),
            row.Text("usl_opl"),
            row.Text("id_usl_post"),
            row.Text("add_usl_post"),
            row.Text("delivery_days"),
            static_cast<int>(row.Int("delivery_day_from")),
            row.Text("prepay_percent"),
            row.Text("prepay_days"),
            row.Text("remain_days")};
}

// A missing DELIVERY_DAY_FROM becomes 0, which RequireCompleteTerms refuses as an unset delivery
// time.
BlockTerms RequestedTerms(const RequestFields& request)
{
    return {request.Text("DELIVERY_CONDITION"),
            request.Text("DELIVERY_PERIOD"),
            request.Text("USL_OPL"),
            request.Text("ID_USL_POST"),
            request.Text("ADD_USL_POST"),
            request.Text("DELIVERY_DAYS"),
            request.OptionalInt("DELIVERY_DAY_FROM").value_or(0),
            request.Text("PREPAY_PERCENT"),
            request.Text("PREPAY_DAYS"),
            request.Text("REMAIN_DAYS")};
}

// Overwrites all ten columns, wordings included; it leaves the editing state alone, so each caller
// follows it with TakeIntoEditing.
void StoreTerms(Database& db, int blockId, const BlockTerms& terms)
{
    db.Run("UPDATE block SET delivery_condition = ?, delivery_period = ?, usl_opl = ?, id_usl_post = ?,"
           " add_usl_post = ?, delivery_days = ?, delivery_day_from = ?, prepay_percent = ?, prepay_days = ?,"
           " remain_days = ? WHERE id = ?",
           terms.DeliveryCondition, terms.DeliveryPeriod, terms.UslOpl, terms.IdUslPost, terms.AddUslPost,
           terms.DeliveryDays, terms.DeliveryDayFrom, terms.PrepayPercent, terms.PrepayDays, terms.RemainDays, blockId);
}

// Accepts whole decimal day counts from 1 to 365 with nothing around them: "30" passes, while "0",
// "366", "-3", "+5", "30 " and values too large for int fail.
bool IsPositiveCount(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value > 0 && value <= 365;
}

// The residency of a block's client (its firm itself is resident).
int Resident(Database& db, const Block& block)
{
    // A client code with no row in client, the firm trading for itself included, counts as
    // resident (1).
    return static_cast<int>(
        db.ScalarInt("SELECT resident FROM client WHERE code = ?", block.ClientCode).value_or(1));
}

// The place the terminal asks for before it saves a block's terms: a sale block
// always names where its goods go from or to, a buy block when its condition
// delivers to the buyer ("покупа..." in its name). The terminal shows the place
// input by the condition's need-place bits but requires the place by this rule;
// judging by the bits would refuse buy terms the terminal sends.
bool PlaceRequired(int side, const std::string& conditionName)
{
    // FoldCase on both sides makes the match case-insensitive, so a buy condition whose name
    // contains "Покупателя" needs a place and one without that stem does not.
    return side == SaleSide || FoldCase(conditionName).find(FoldCase("покупа")) != std::string::npos;
}

// Saving also judges the place and its list membership; submitting skips both and asks for the
// block to be changed instead of submitted again.
enum class Judged { OnSaving, OnSubmitting };

// Refuses terms a block cannot be traded on, with the terminal's messages in its
// order; empties the days that the prepayment makes meaningless. Submitting
// judges no place, as the terminal does not either; a place given for a list
// condition must come from its list.
void RequireCompleteTerms(Database& db, BlockTerms& terms, int side, int resident, Judged judged)
{
    const std::string retry = judged == Judged::OnSaving ? "Повторите подачу блока!" : "Измените блок!";
    // The condition must exist for this direction and residency; AddBlockInTenders passes the buy
    // side and the buyer's residency for a counter block on the buyer's terms.
    Statement condition = db.Query("SELECT name AS name, is_list AS is_list FROM delivery_condition"
                                   " WHERE id = ? AND id_naprav = ? AND is_resident = ?",
                                   terms.IdUslPost, side, resident);
    // The checks run in the terminal's message order, so when several terms are missing the first
    // message here is the one shown.
    if (terms.IdUslPost.empty() || !condition.Step() || terms.DeliveryCondition.empty())
        throw Refusal("Не заданы условия поставки! " + retry);
    if (judged == Judged::OnSaving) {
        if (PlaceRequired(side, condition.Text("name")) && terms.AddUslPost.empty())
            throw Refusal(side == BuySide ? "Не указано место поставки товара! " + retry
                                          : "Не указано место поставки/отгрузки товара! " + retry);
        // The id is searched with commas around it, so id 3 matches ",1,3," but not ",13,"; a
        // place list matches only where its ids are enclosed in commas, ends included.
        if (condition.Int("is_list") != 0 && !terms.AddUslPost.empty() &&
            !db.ScalarInt("SELECT 1 FROM delivery_place WHERE name = ? AND instr(usl_post, ?) > 0", terms.AddUslPost,
                          "," + terms.IdUslPost + ","))
            throw Refusal("Место «" + terms.AddUslPost + "» не подходит к условиям поставки");
    }
    // DeliveryDayFrom 0, the value of a missing field, fails here together with bad or empty day
    // counts.
    if (!IsPositiveCount(terms.DeliveryDays) || (terms.DeliveryDayFrom != 1 && terms.DeliveryDayFrom != 2) ||
        terms.DeliveryPeriod.empty())
        throw Refusal("Не задан срок поставки! " + retry);
    const auto percent = core::Decimal::Parse(terms.PrepayPercent);
    const std::string unpaid = "Не заданы условия оплаты! " + retry;
    // The percentage must parse and lie in 0..100 inclusive, so "100.5" or "-1" is refused as
    // unset payment terms.
    if (!percent || percent->IsNegative() || *percent > 100 || terms.UslOpl.empty())
        throw Refusal(unpaid);
    // Delivery counted from a prepayment that is never made would never begin.
    if (percent->IsZero() && terms.DeliveryDayFrom == 2)
        throw Refusal("Условия оплаты противоречат сроку поставки! Измените блок!");
    // terms is changed in place: 0 percent empties the prepayment days, 100 empties the remaining
    // days, and 30 requires both; UpdateBlockInfo stores the emptied days, while AddBlockInTenders
    // judges a local copy it never stores.
    if (percent->IsZero())
        terms.PrepayDays.clear();
    else if (!IsPositiveCount(terms.PrepayDays))
        throw Refusal(unpaid);
    if (*percent == 100)
        terms.RemainDays.clear();
    else if (!IsPositiveCount(terms.RemainDays))
        throw Refusal(unpaid);
}

// A changed block is exposed again only when submitted again: any change takes
// a submitted block back into editing.
void TakeIntoEditing(Database& db, int blockId, std::int64_t now)
{
    // COALESCE keeps the moment editing first began across repeated changes; clearing exposure_end
    // ends the exposure, so the block has to be submitted again.
    db.Run("UPDATE block SET edit_since = COALESCE(edit_since, ?), exposure_end = NULL WHERE id = ?", now, blockId);
}

// A counter block offers every line of its buy block in full.
bool OffersEveryLine(Database& db, int saleBlockId, int buyBlockId)
{
    return db.ScalarInt("SELECT NOT EXISTS (SELECT 1 FROM block_demand b WHERE b.block_id = ?1 AND NOT EXISTS"
                        " (SELECT 1 FROM block_demand s WHERE s.block_id = ?2 AND s.line = b.line"
                        " AND s.quantity = b.quantity))",
                        buyBlockId, saleBlockId)
               .value_or(0) != 0;
}

// The kind of a counter block against its buy block's terms: 2 on conditions of
// the seller's own, otherwise 1 when it offers every line in full, 3 when part.
int CounterKind(Database& db, int saleBlockId, int buyBlockId)
{
    // Terms are compared through SameOffer, so a counter differing from the buyer only in wording
    // still counts as on his terms; with equal terms the line check picks 1 or 3.
    if (!StoredTerms(db, saleBlockId).SameOffer(StoredTerms(db, buyBlockId)))
        return 2;
    return OffersEveryLine(db, saleBlockId, buyBlockId) ? 1 : 3;
}

// Refuses text that does not parse, overflows 64 bits at the scale, or scales to zero or less;
// "0.0004" at QuantityScale rounds to 0 and is refused.
std::int64_t PositiveAmount(const std::string& text, int scale, const std::string& refusal)
{
    const auto value = core::ParseUserDecimal(text);
    const auto scaled = value ? ToScaled(*value, scale) : std::nullopt;
    if (!scaled || *scaled <= 0)
        throw Refusal(refusal);
    return *scaled;
}

std::string CurrencyName(Database& db, const std::string& code)
{
    // An unknown code gives an empty name, which callers hand to RoundAmount as it is.
    return db.ScalarText("SELECT name FROM currency WHERE code = ?", code).value_or("");
}

// The block of ID_BLOCK as its firm may change it: of that side (0: either),
// own, the trader on the block's side in a stage that allows it, and open
// unless a closed one will do.
Block ChangeableBlock(Engine::Impl& impl, const TraderRow& trader, const SessionRow& session, std::int64_t blockId,
                      int side, std::optional<TraderSideAction> action = {}, bool closedToo = false)
{
    // Checks run in a fixed order: existence in the session, side, owning firm, the trader's stage
    // permission, then closedness; an action the caller passes replaces the one chosen by the
    // block's own side.
    const Block block = ReadBlock(impl.Db, session.Id, blockId);
    if (side != 0 && block.Side != side)
        throw Refusal("Блок № " + Number(block.Id) + " не является блоком " + SideName(side));
    if (trader.FirmId != block.FirmId)
        throw Refusal("Блок № " + Number(block.Id) + " принадлежит другому участнику");
    impl.RequireSideAction(trader, session,
                           action.value_or(block.Side == BuySide ? TraderSideAction::BuyerBlocks
                                                                 : TraderSideAction::SellerBlocks));
    if (block.Closed && !closedToo)
        throw Refusal("Блок № " + Number(block.Id) + " закрыт");
    return block;
}

}  // namespace

// Answers the stored terms of a block; the client is sent only to the owning firm, and another
// firm asking for a block in editing is refused as not found.
Reply Engine::Impl::GetBlockInfo(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const Block block = ReadBlock(Db, session.Id, request.RequiredInt("ID_BLOCK"));
    const bool own = trader.FirmId == block.FirmId;
    // Another firm's block in editing is not listed to it, so it is not found either.
    if (!own && block.InEdit)
        throw Refusal("Блок № " + Number(block.Id) + " не найден", ErrNotFound);
    const BlockTerms terms = StoredTerms(Db, block.Id);
    // A block without a client code names its firm's registration number, built by
    // FirmRegNumberSql; the optional is dereferenced, so the firm is expected to exist.
    const std::string client =
        block.ClientCode.empty() ? *Db.ScalarText("SELECT " + FirmRegNumberSql("?"), block.FirmId) : block.ClientCode;
    core::RequestBuilder record;
    record.AddText("ID_USL_POST", terms.IdUslPost)
        .AddText("ID_CLIENT", own ? client : std::string())
        .AddText("DELIVERY_CONDITION", terms.DeliveryCondition)
        .AddText("ADD_USL_POST", terms.AddUslPost)
        .AddText("DELIVERY_DAYS", terms.DeliveryDays)
        .AddText("DELIVERY_DAY_FROM", terms.DeliveryDayFrom == 0 ? std::string() : Number(terms.DeliveryDayFrom))
        .AddText("PREPAY_PERCENT", terms.PrepayPercent)
        .AddText("PREPAY_DAYS", terms.PrepayDays)
        .AddText("REMAIN_DAYS", terms.RemainDays);
    return Answer(record.Build());
}

// Judges the requested terms as for saving, against the residency of the block's own client,
// stores them with any emptied day fields, and takes the block back into editing.
Reply Engine::Impl::UpdateBlockInfo(const TraderRow& trader, const RequestFields& request, int side)
{
    const SessionRow session = RequestedSession(request);
    const Block block = ChangeableBlock(*this, trader, session, request.RequiredInt("ID_BLOCK"), side);
    BlockTerms terms = RequestedTerms(request);
    RequireCompleteTerms(Db, terms, side, Resident(Db, block), Judged::OnSaving);
    StoreTerms(Db, block.Id, terms);
    TakeIntoEditing(Db, block.Id, NowMs());
    return Done("Условия блока № " + Number(block.Id) + " изменены");
}

// Copies the buy block's stored terms over the counter block's without judging them again; an
// empty ID_USL_POST means the buyer never saved terms. With the terms copied, SameOffer holds on
// submission unless either block's terms change again.
Reply Engine::Impl::UpdateSaleBlockInfoToBuy(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const Block block = ChangeableBlock(*this, trader, session, request.RequiredInt("ID_BLOCK"), SaleSide);
    const BlockTerms buyerTerms = StoredTerms(Db, *block.Answers);
    if (buyerTerms.IdUslPost.empty())
        throw Refusal("Покупатель не задал условия блока № " + Number(*block.Answers));
    StoreTerms(Db, block.Id, buyerTerms);
    TakeIntoEditing(Db, block.Id, NowMs());
    return Done("Блоку на продажу заданы условия покупателя");
}

// Submits a block in editing: it needs at least one line and complete terms; a counter block also
// needs its buy block exposed and open, and gets its kind computed here.
Reply Engine::Impl::AddBlockInTenders(const TraderRow& trader, const RequestFields& request, int side)
{
    const SessionRow session = RequestedSession(request);
    const Block block = ChangeableBlock(*this, trader, session, request.RequiredInt("ID_BLOCK"), side);
    // AddSaleBlock creates counter blocks already in editing, so a new one can be submitted once
    // it has lines.
    if (!block.InEdit)
        throw Refusal("Блок № " + Number(block.Id) + " уже подан в торги");
    // Any one line suffices here; whether a counter answers every buy line affects only its kind.
    if (!Db.ScalarInt("SELECT 1 FROM block_demand WHERE block_id = ?", block.Id))
        throw Refusal("В блоке № " + Number(block.Id) + " нет заявок");
    BlockTerms terms = StoredTerms(Db, block.Id);
    // A buy block keeps its stored kind; only a counter's kind is recomputed below.
    int kind = block.IdType;
    int termsSide = side;
    int resident = Resident(Db, block);
    if (side == SaleSide) {
        const Block buy = ReadBlock(Db, session.Id, *block.Answers);
        if (buy.Closed)
            throw Refusal("Блок на покупку № " + Number(buy.Id) + " закрыт");
        if (buy.InEdit)
            throw Refusal("Блок на покупку № " + Number(buy.Id) + " снят с торгов на редактирование");
        // On kind 2 the seller's terms are judged as a sale block's with the seller's residency;
        // otherwise they equal the buyer's and are judged as his were.
        kind = CounterKind(Db, block.Id, buy.Id);
        // An offer at the buyer's terms is judged as his block was.
        if (kind != 2) {
            termsSide = BuySide;
            resident = Resident(Db, buy);
        }
    }
    RequireCompleteTerms(Db, terms, termsSide, resident, Judged::OnSubmitting);
    // The end is taken from SessionNowMs, the session clock that BuySaleBlock compares against,
    // rather than from NowMs.
    const std::int64_t exposureEnd =
        SessionNowMs(session) + std::chrono::duration_cast<std::chrono::milliseconds>(DefaultExposure).count();
    Db.Run("UPDATE block SET edit_since = NULL, exposure_end = ?, id_type = ? WHERE id = ?", exposureEnd, kind,
           block.Id);
    if (side == BuySide) {
        // The offers standing are judged against the terms submitted: a buyer who
        // takes the conditions a seller offered makes that offer one at his terms,
        // which can now be bought.
        Statement offers =
            Db.Query("SELECT id FROM block WHERE answers = ? AND edit_since IS NULL AND closed = 0", block.Id);
        // The ids are gathered before any update, so the query over block is finished before its
        // rows change while CounterKind runs its own queries.
        std::vector<int> standing;
        while (offers.Step())
            standing.push_back(static_cast<int>(offers.Int(0)));
        // Only counters already submitted and open are rekinded; those in editing get their kind
        // when they are submitted themselves.
        for (const int offer : standing)
            Db.Run("UPDATE block SET id_type = ? WHERE id = ?", CounterKind(Db, offer, block.Id), offer);
    }
    return Done("Блок № " + Number(block.Id) + " подан в торги");
}

// Deletes a block of either side, even a closed one, unless it was bought, and first deletes the
// counter blocks that answer it.
Reply Engine::Impl::DelBlockById(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const Block block = ChangeableBlock(*this, trader, session, request.RequiredInt("ID_BLOCK"), 0, {}, true);
    // A block closed by the exchange may go; one that was bought stands behind its deals.
    if (block.Bought)
        throw Refusal("Блок № " + Number(block.Id) + " куплен, по нему заключены сделки");
    // Counter blocks answer nothing once their buy block is gone.
    Db.Run("DELETE FROM block WHERE answers = ?", block.Id);
    Db.Run("DELETE FROM block WHERE id = ?", block.Id);
    return Done("Блок № " + Number(block.Id) + " удален");
}

namespace {

// A line of a block: its block and what it holds.
struct BlockLine {
    std::int64_t Id = 0;
    int BlockId = 0;
    int Line = 0;
    std::int64_t Quantity = 0;
    std::string Unit;
};

// With blockId given, a line of another block is refused as not found too, with a message naming
// the block it was sought in.
BlockLine ReadLine(Database& db, std::int64_t lineId, std::optional<int> blockId = {})
{
    Statement row = db.Query("SELECT id AS id, block_id AS block_id, line AS line, quantity AS quantity,"
                             " ed_izm AS unit FROM block_demand WHERE id = ?",
                             lineId);
    if (!row.Step() || (blockId && row.Int("block_id") != *blockId))
        throw Refusal(blockId ? "Заявка № " + Number(lineId) + " не входит в блок № " + Number(*blockId)
                              : "Заявка № " + Number(lineId) + " не найдена",
                      ErrNotFound);
    return {row.Int("id"), static_cast<int>(row.Int("block_id")), static_cast<int>(row.Int("line")),
            row.Int("quantity"), row.Text("unit")};
}

}  // namespace

// Removes one line; the block's side chooses the stage permission, BuyerBlockLines for buy lines
// and SellerBlocks for counter lines, and the change takes the block back into editing.
Reply Engine::Impl::DelDemandInBlock(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const BlockLine line = ReadLine(Db, request.RequiredInt("ID_DEMAND"));
    // Read before ChangeableBlock only to pick the permission; ChangeableBlock then reads and
    // checks the block itself.
    const int side = static_cast<int>(Db.ScalarInt("SELECT side FROM block WHERE id = ?", line.BlockId).value_or(0));
    const Block block =
        ChangeableBlock(*this, trader, session, line.BlockId, 0,
                        side == BuySide ? TraderSideAction::BuyerBlockLines : TraderSideAction::SellerBlocks);
    // A buy block is never empty; a counter block is, when it is made.
    if (side == BuySide && Db.ScalarInt("SELECT COUNT(*) FROM block_demand WHERE block_id = ?", block.Id) == 1)
        throw Refusal("Последняя заявка в блоке! Удалите блок № " + Number(block.Id));
    Db.Run("DELETE FROM block_demand WHERE id = ?", line.Id);
    TakeIntoEditing(Db, block.Id, NowMs());
    return Done("Заявка № " + Number(line.Id) + " снята с блока № " + Number(block.Id));
}

// Rewrites quantity, price and ADD_INFORMATION of one line of the requested block; only a buy line
// may change its quantity, and then within the session's weight limit for its unit.
Reply Engine::Impl::UpdateDemandInBlock(const TraderRow& trader, const RequestFields& request, int side)
{
    const SessionRow session = RequestedSession(request);
    const Block block = ChangeableBlock(*this, trader, session, request.RequiredInt("ID_BLOCK"), side);
    const BlockLine line = ReadLine(Db, request.RequiredInt("ID_DEMAND"), block.Id);
    const std::int64_t quantity = PositiveAmount(request.Text("LOT_VALUE"), QuantityScale, "Неверно введен объем!");
    if (quantity != line.Quantity) {
        // A counter line answers its buy line's quantity; a buy line's quantity
        // is the buyer's to change in his own period.
        if (side == SaleSide)
            throw Refusal("Объем продажи не соответствует объему покупки!");
        RequireSideAction(trader, session, TraderSideAction::BuyerBlockLines);
        RequireWithinWeightLimit(Db, session.Id, quantity, line.Unit);
    }
    const auto typed = core::ParseUserDecimal(request.Text("PRICE"));
    // A seller's price is money; a buyer's is the warehouse average it was priced at.
    const auto price = !typed ? std::nullopt
                       : side == SaleSide
                           ? ToScaled(core::RoundAmount(CurrencyName(Db, block.CurrencyCode), *typed), PriceScale)
                           : ToScaled(*typed, PriceScale);
    if (!price || *price <= 0)
        throw Refusal("Неверно введена цена!");
    Db.Run("UPDATE block_demand SET quantity = ?, price = ?, add_information = ? WHERE id = ?", quantity, *price,
           request.Text("ADD_INFORMATION"), line.Id);
    TakeIntoEditing(Db, block.Id, NowMs());
    return Done("Заявка № " + Number(line.Id) + " в блоке № " + Number(block.Id) + " изменена");
}

// Creates an empty counter block for another firm's exposed, open buy block whose warehouse
// belongs to the seller's firm; it starts in editing with kind 1, no client code, and the buy
// block's warehouse and currency.
Reply Engine::Impl::AddSaleBlock(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    RequireSideAction(trader, session, TraderSideAction::SellerBlocks);
    const Block buy = ReadBlock(Db, session.Id, request.RequiredInt("BUY_BLOCK"));
    const std::string name = "Блок на покупку № " + Number(buy.Id);
    if (buy.Side != BuySide)
        throw Refusal("Блок № " + Number(buy.Id) + " не является блоком на покупку");
    if (buy.FirmId == trader.FirmId)
        throw Refusal(name + " принадлежит вашей фирме");
    if (buy.InEdit)
        throw Refusal(name + " не выставлен в торги", ErrNotFound);
    if (buy.Closed)
        throw Refusal(name + " закрыт");
    // A missing warehouse row gives no firm, which also fails this comparison.
    if (Db.ScalarInt("SELECT firm_id FROM warehouse WHERE id = ?", buy.WarehouseId) != trader.FirmId)
        throw Refusal(name + " оформлен на склад другого участника");
    const std::int64_t now = NowMs();
    Db.Run("INSERT INTO block(session_id, side, firm_id, trader_id, warehouse_id, currency_code, add_usl_post,"
           " answers, id_type, edit_since, created_at) VALUES (?, 2, ?, ?, ?, ?, '', ?, 1, ?, ?)",
           session.Id, trader.FirmId, trader.Id, buy.WarehouseId, buy.CurrencyCode, buy.Id, now, now);
    const std::int64_t blockId = Db.LastInsertId();
    core::RequestBuilder record;
    record.AddInt("ID_BLOCK", blockId);
    // The reply carries the new ID_BLOCK as data and sets ErrMsg to the confirmation text.
    Reply reply = Answer(record.Build());
    reply.ErrMsg = "Блок на продажу № " + Number(blockId) + " для блока № " + Number(buy.Id) + " создан";
    return reply;
}

// Adds part of one of the seller's open demands to a counter block as the answer to one buy line;
// the demand must be on the block's warehouse, in its currency and of its client.
Reply Engine::Impl::AddSaleDemandToBlock(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    const Block block = ChangeableBlock(*this, trader, session, request.RequiredInt("ID_BLOCK"), SaleSide);
    const std::int64_t demandId = request.RequiredInt("ID_DEMAND");
    const std::string demandName = "Заявка № " + Number(demandId);
    // Only demands in state 1 of this session are taken; the client is the lot's client code, or
    // the registration number of the lot's firm when the lot has no client.
    Statement demand = Db.Query(
        "SELECT d.firm_id AS firm, d.quantity AS quantity, d.price AS price, d.id_usl_post AS id_usl_post,"
        " d.add_usl_post AS add_usl_post, d.add_information AS add_information, l.warehouse_id AS warehouse,"
        " l.currency_code AS currency, l.vat_percent AS vat, l.name_good AS name_good, l.standart AS standart,"
        " l.size_good AS size_good, l.marka AS marka, l.lot_ed_izm AS unit,"
        " COALESCE(cl.code, " + FirmRegNumberSql("l.firm_id") + ") AS client"
        " FROM sale_demand d JOIN goods_lot l ON l.id = d.lot_id LEFT JOIN client cl ON cl.id = l.client_id"
        " WHERE d.id = ? AND d.session_id = ? AND d.state = 1",
        demandId, session.Id);
    if (!demand.Step())
        throw Refusal(demandName + " не найдена", ErrNotFound);
    if (demand.Int("firm") != trader.FirmId)
        throw Refusal(demandName + " подана другим участником");
    if (demand.Int("warehouse") != block.WarehouseId)
        throw Refusal(demandName + " не на складе блока");
    if (demand.Text("currency") != block.CurrencyCode)
        throw Refusal("Валюта блока на продажу должна быть одинаковой!");
    const std::string client = demand.Text("client");
    if (!block.ClientCode.empty() && block.ClientCode != client)
        throw Refusal("Заявки блока на продажу должны быть одного клиента");
    const std::int64_t quantity = PositiveAmount(request.Text("LOT_VALUE"), QuantityScale, "Неправильно задан объем продажи!");
    // Counts what this block already takes from the same demand: with a demand of 20 and 12
    // already in the block, asking 10 more is refused and 8 is reported available.
    const std::int64_t inBlock =
        Db.ScalarInt("SELECT COALESCE(SUM(quantity), 0) FROM block_demand WHERE block_id = ? AND sale_demand_id = ?",
                     block.Id, demandId)
            .value_or(0);
    if (inBlock + quantity > demand.Int("quantity"))
        throw Refusal("Объем продажи больше объема заявки! Доступно: " +
                      QuantityText(demand.Int("quantity") - inBlock));

    // The buy line it answers: the first not yet answered whose goods it offers,
    // for exactly the quantity asked.
    Statement lines = Db.Query("SELECT b.id AS id, b.line AS line, b.quantity AS quantity, EXISTS (SELECT 1"
                               " FROM block_demand s WHERE s.block_id = ?2 AND s.line = b.line) AS answered"
                               " FROM block_demand b WHERE b.block_id = ?1 ORDER BY b.line",
                               *block.Answers, block.Id);
    bool goodsWanted = false, lineOpen = false;
    std::optional<int> answered;
    // Stops at the first matching open line of equal quantity. Refusals follow this precedence: no
    // buy line wants the goods, every matching line is answered, or open lines exist with another
    // quantity; with open lines of 10 and 5, asking 5 answers the second and asking 7 is refused.
    while (lines.Step() && !answered) {
        if (!DemandMatchesLine(Db, static_cast<int>(demandId), lines.Int("id")))
            continue;
        goodsWanted = true;
        if (lines.Int("answered") != 0)
            continue;
        lineOpen = true;
        if (lines.Int("quantity") == quantity)
            answered = static_cast<int>(lines.Int("line"));
    }
    if (!goodsWanted)
        throw Refusal(demandName + " не подходит ни к одной покупке блока № " + Number(*block.Answers));
    if (!lineOpen)
        throw Refusal("Покупки блока № " + Number(*block.Answers) + " с этим товаром уже есть в блоке на продажу");
    if (!answered)
        throw Refusal("Объем продажи не соответствует объему покупки!");

    // The counter line takes the buy line's number, which is how OffersEveryLine, BuySaleBlock and
    // ConcludePurchase pair the two; the demand's price is stored multiplied by 100.
    Db.Run("INSERT INTO block_demand(id, block_id, line, sale_demand_id, name_good, standart, size_good, marka,"
           " quantity, ed_izm, price, vat_percent, id_usl_post, add_usl_post, add_information)"
           " VALUES (" + std::string(NextBlockDemandIdSql) + ", ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           block.Id, *answered, demandId, demand.Text("name_good"), demand.Text("standart"), demand.Text("size_good"),
           demand.Text("marka"), quantity, demand.Text("unit"), demand.Int("price") * 100,
           demand.IsNull("vat") ? std::nullopt : std::optional(demand.Text("vat")), demand.Text("id_usl_post"),
           demand.Text("add_usl_post"), demand.Text("add_information"));
    // The first demand added fixes the block's client, which the check above then enforces for
    // later demands.
    if (block.ClientCode.empty())
        Db.Run("UPDATE block SET client_code = ? WHERE id = ?", client, block.Id);
    TakeIntoEditing(Db, block.Id, NowMs());
    return Done(demandName + " добавлена в блок на продажу № " + Number(block.Id));
}

namespace {

// Concludes the deal of one line of a bought counter block and takes the
// quantity off the seller's demand and goods.
void ConcludeDeal(Engine::Impl& impl, const Block& sale, const Block& buy, const TraderRow& buyer,
                  const Statement& line, std::int64_t revision)
{
    Database& db = impl.Db;
    const std::int64_t lineId = line.Int("id");
    const std::int64_t demandId = line.Int("demand");
    const std::int64_t quantity = line.Int("quantity");
    // Goods details, the warehouse location and the currency name are read from the demand's lot,
    // its warehouse and its currency for the deal row.
    Statement demand = db.Query(
        "SELECT d.quantity AS quantity, d.state AS state, d.lot_id AS lot, d.id_finance AS finance,"
        " l.client_id AS client, l.name_good AS name_good, l.standart AS standart, l.size_good AS size_good,"
        " l.marka AS marka, l.code_tnved AS code_tnved, w.location AS location, l.oksmt_made AS oksmt_made,"
        " l.firm_made AS firm_made, l.lot_ed_izm AS unit, l.price_ed_izm AS price_unit,"
        " l.currency_code AS currency_code, l.vat_percent AS vat, c.name AS currency"
        " FROM sale_demand d JOIN goods_lot l ON l.id = d.lot_id"
        " JOIN warehouse w ON w.id = l.warehouse_id JOIN currency c ON c.code = l.currency_code WHERE d.id = ?",
        demandId);
    demand.Step();
    // Each line's demand is read afresh, so two lines from the same demand see what the first
    // left; a demand no longer in state 1 or too small refuses the purchase.
    if (demand.Int("state") != 1 || demand.Int("quantity") < quantity)
        throw Refusal("Заявка № " + Number(demandId) + " продавца больше не предлагает " + QuantityText(quantity) +
                      " " + demand.Text("unit") + " (строка блока № " + Number(lineId) + ")");

    const std::string currency = demand.Text("currency");
    // For 12500 thousandths at 1001234 ten-thousandths, value is RoundAmount of 12.5 × 100.1234 =
    // 1251.5425 for the currency.
    const core::Decimal price = FromScaled(line.Int("price"), PriceScale);
    const core::Decimal value = core::RoundAmount(currency, FromScaled(quantity, QuantityScale) * price);
    const bool vatApplies = !demand.IsNull("vat");
    // VAT is value times the lot's percent over 100 at six decimals, then rounded for the
    // currency: 1000 at 20 gives 200. The parse result is dereferenced, so a stored VAT text has
    // to parse.
    const core::Decimal vat =
        vatApplies
            ? core::RoundAmount(currency, core::Divide(value * *core::Decimal::Parse(demand.Text("vat")), 100, 6))
            : core::Decimal();
    // The buyer's client is looked up by the buy block's client code within the buyer firm; when
    // none is found, the deal marks the buyer as trading for itself.
    const auto buyerClient = db.ScalarInt("SELECT id FROM client WHERE code = ? AND firm_id = ?", buy.ClientCode,
                                          buy.FirmId);
    const std::string buyerBranch =
        buy.IdBranch ? db.ScalarText("SELECT name FROM branch WHERE id = ?", *buy.IdBranch).value_or("") : "";
    // The deal takes its delivery and payment terms from the counter block, not from the buy
    // block.
    const BlockTerms terms = StoredTerms(db, sale.Id);
    // Deal ids continue from the largest stored id, starting at 1 on an empty table.
    const std::int64_t dealId = db.ScalarInt("SELECT COALESCE(MAX(id), 0) + 1 FROM deal").value_or(1);
    // The deal's price rounds the four-decimal line price half away from zero to hundredths
    // (100.1234 becomes 10012); sum_act holds the VAT and sum_deal value plus VAT; id_finance
    // comes from the buy block, else from the demand.
    const std::int64_t now = impl.NowMs();
    // A side trading without a client of its own trades under its firm's own
    // registration number, as its goods and blocks name it.
    db.Run("INSERT INTO deal(id, session_id, num_deal, reg_number, sale_demand_id, seller_firm_id, seller_client_id,"
           " seller_self_client, seller_trader_id, buyer_firm_id, buyer_client_id, buyer_self_client, buyer_branch,"
           " buyer_trader_id, name_good, standart, size_good, marka, code_tnved, location, oksmt_made, firm_made,"
           " ed_izm, price_ed_izm, quantity, price, currency_code, act, vat_percent, sum_act, sum_deal,"
           " delivery_condition, id_usl_post, add_usl_post, delivery_period, usl_opl, add_information, id_finance,"
           " concluded_at)"
           " VALUES (?, (SELECT session_id FROM block WHERE id = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
           " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           dealId, sale.Id, DealNumber(dealId), DealRegNumber(impl.Now(), dealId), demandId, sale.FirmId,
           demand.OptionalInt("client"), demand.IsNull("client") ? 1 : 0, sale.TraderId, buy.FirmId, buyerClient,
           buyerClient ? 0 : 1, buyerBranch, buyer.Id, demand.Text("name_good"), demand.Text("standart"),
           demand.Text("size_good"), demand.Text("marka"), demand.Text("code_tnved"), demand.Text("location"),
           demand.Text("oksmt_made"), demand.Text("firm_made"), demand.Text("unit"), demand.Text("price_unit"),
           quantity, *ToScaled(price, MoneyScale), demand.Text("currency_code"), vatApplies ? 1 : 0,
           vatApplies ? std::optional(demand.Text("vat")) : std::nullopt, *ToScaled(vat, MoneyScale),
           *ToScaled(value + vat, MoneyScale), terms.DeliveryCondition, terms.IdUslPost, terms.AddUslPost,
           terms.DeliveryPeriod, terms.UslOpl, line.Text("add_information"),
           buy.IdFinance ? std::optional<std::int64_t>(*buy.IdFinance) : demand.OptionalInt("finance"), now);

    // A demand sold exactly out is marked DemandSoldOut with its quantity left as it was;
    // otherwise its quantity shrinks. Every demand change of one purchase carries the same
    // revision.
    if (demand.Int("quantity") == quantity)
        db.Run("UPDATE sale_demand SET state = ?, changed_at = ?, revision = ? WHERE id = ?", DemandSoldOut, now,
               revision, demandId);
    else
        db.Run("UPDATE sale_demand SET quantity = quantity - ?, changed_at = ?, revision = ? WHERE id = ?", quantity,
               now, revision, demandId);
    // The lot's sold total grows by the line quantity in both cases.
    db.Run("UPDATE goods_lot SET sold = sold + ? WHERE id = ?", quantity, demand.Int("lot"));
}

}  // namespace

// Checks that the trader's firm owns the buy block and the counter block answers it, that neither
// is bought, closed or in editing, that the counter's exposure is over and that its kind is not 2;
// partial counters of kind 3 may be bought.
Reply Engine::Impl::BuySaleBlock(const TraderRow& trader, const RequestFields& request)
{
    const SessionRow session = RequestedSession(request);
    RequireSideAction(trader, session, TraderSideAction::BuyerPurchase);
    const Block sale = ReadBlock(Db, session.Id, request.RequiredInt("ID_BLOCK_SALE"));
    const std::int64_t buyId = request.RequiredInt("ID_BLOCK_BUY");
    const std::string saleName = "Блок на продажу № " + Number(sale.Id);
    if (sale.Side != SaleSide)
        throw Refusal("Блок № " + Number(sale.Id) + " не является блоком на продажу");
    if (sale.FirmId == trader.FirmId)
        throw Refusal("Нельзя купить собственный блок");
    if (sale.Answers != buyId)
        throw Refusal(saleName + " не является встречным для блока № " + Number(buyId));
    const Block buy = ReadBlock(Db, session.Id, buyId);
    const std::string buyName = "Блок на покупку № " + Number(buy.Id);
    if (buy.FirmId != trader.FirmId)
        throw Refusal(buyName + " принадлежит другому участнику");
    if (sale.Bought || buy.Bought)
        throw Refusal((sale.Bought ? saleName : buyName) + " уже куплен");
    if (sale.Closed || buy.Closed)
        throw Refusal((sale.Closed ? saleName : buyName) + " закрыт");
    if (sale.InEdit)
        throw Refusal(saleName + " не подан в торги");
    if (buy.InEdit)
        throw Refusal(buyName + " снят с торгов на редактирование");
    // Status is computed as for a block neither closed nor in editing, so only the exposure end
    // and the session clock decide it.
    if (BlockStatus(false, false, sale.ExposureEnd, SessionNowMs(session)) != StatusExposureOver)
        throw Refusal("Время экспозиции блока на продажу № " + Number(sale.Id) + " не истекло");
    if (sale.IdType == 2)
        throw Refusal(saleName + " предложен на условиях продавца: его можно принять, но не купить");

    // Every line of the counter block answers a line of the buy block, at most
    // for the quantity the buyer still asks.
    const auto mismatched = Db.ScalarInt(
        "SELECT 1 FROM block_demand s WHERE s.block_id = ?1 AND NOT EXISTS (SELECT 1 FROM block_demand b"
        " WHERE b.block_id = ?2 AND b.line = s.line AND b.quantity >= s.quantity)",
        sale.Id, buy.Id);
    if (mismatched)
        throw Refusal(saleName + " не соответствует блоку на покупку № " + Number(buy.Id));
    const int deals = ConcludePurchase(session, sale.Id, buy.Id, trader);
    return Done(saleName + " куплен, заключено сделок: " + Number(deals));
}

// Makes none of BuySaleBlock's checks itself; it rereads both blocks, concludes one deal per
// counter line in line order, then closes both blocks and stamps bought_at.
int Engine::Impl::ConcludePurchase(const SessionRow& session, int saleBlockId, int buyBlockId, const TraderRow& buyer)
{
    const Block sale = ReadBlock(Db, session.Id, saleBlockId);
    const Block buy = ReadBlock(Db, session.Id, buyBlockId);
    // Bumped once before the deals, so that all demand changes of this purchase share one
    // revision.
    const std::int64_t revision = BumpRevision(session.Id);
    Statement lines = Db.Query("SELECT id AS id, sale_demand_id AS demand, quantity AS quantity, price AS price,"
                               " add_information AS add_information FROM block_demand WHERE block_id = ?"
                               " ORDER BY line, id",
                               sale.Id);
    int deals = 0;
    while (lines.Step()) {
        ConcludeDeal(*this, sale, buy, buyer, lines, revision);
        ++deals;
    }
    // A counter block without lines concludes nothing and is refused rather than closed.
    if (deals == 0)
        throw Refusal("В блоке на продажу № " + Number(sale.Id) + " нет заявок");
    // One NowMs timestamp marks both blocks bought; closed = 1 stops ChangeableBlock from changing
    // them, and bought_at makes DelBlockById refuse them.
    Db.Run("UPDATE block SET closed = 1, edit_since = NULL, bought_at = ? WHERE id IN (?, ?)", NowMs(), sale.Id,
           buy.Id);
    return deals;
}

}  // namespace ardvion::sandbox
