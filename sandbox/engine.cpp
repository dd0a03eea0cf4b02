/*
 * Runs a training exchange on SQLite: it parses request text into fields, loads traders and
 * trading sessions, checks what a trader may do in the current stage, and routes each trading
 * operation to its handler. Impl owns one writable connection, which is guarded by Mutex. A
 * ReaderPool of read-only connections lets session keys be checked without taking that lock, and
 * GetMetalSaleDemands is also served without it. Every other Engine call takes Mutex and usually
 * runs inside one Db transaction. Listing caches are tied to per-session revision numbers, and
 * BumpRevision advances the number whenever the data behind a listing changes. Login, temporary
 * keys, session keys and the admin controls for sessions, notices and versions sit on top of the
 * same database.
 */
#include "sandbox/engine_impl.h"

#include "core/date_time.h"
#include "core/ignore_case.h"
#include "core/trim.h"
#include "core/values.h"
#include "sandbox/text_fold.h"
#include "state/session_stage.h"
#include "state/trader_role.h"
#include "state/trader_side.h"

#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace ardvion::sandbox {

using service::TradingOperation;

// Impl falls back to this clock when EngineOptions gives none. It takes system time now and
// converts it to the exchange's local time.
ExchangeTime SystemExchangeClock()
{
    return core::LocalDateTime(std::chrono::system_clock::now()).ToLocalTime();
}

// ---- request fields ----

RequestFields::RequestFields(std::string_view text)
    : m_decoded(core::DecodeResponse(std::string(text))), m_fields(m_decoded.Joined())
{
}

// Trims first and then replaces line breaks, so the result is one line with no surrounding blanks.
std::string RequestFields::Text(std::string_view key) const
{
    return core::ReplaceLineBreaks(core::Trim(m_fields.Value(key)));
}

// Separates two failures. A blank value (after trimming) gets the "not set" refusal, while a
// non-blank value that OptionalInt rejects gets the "invalid value" refusal. For example, "" gives
// the first and "12x" gives the second.
int RequestFields::RequiredInt(std::string_view key) const
{
    if (core::Trim(m_fields.Value(key)).empty())
        throw Refusal("Не задан параметр " + std::string(key));
    const auto value = OptionalInt(key);
    if (!value)
        throw Refusal("Неверное значение параметра " + std::string(key));
    return *value;
}

// Succeeds only when the whole trimmed text is one int. from_chars stops at the first non-digit,
// so the end check turns "4 2" or "7abc" into nullopt. Overflow gives result_out_of_range and so
// also nullopt. A leading '+' is rejected and '-' is accepted. For example, " 42 " gives 42.
std::optional<int> RequestFields::OptionalInt(std::string_view key) const
{
    const std::string_view text = core::Trim(m_fields.Value(key));
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Rebuilds the field text as key=value pairs with FieldSeparator after every field, the last one
// included. Fields whose key matches ignoring case are dropped. Fields without a key are kept and
// written with whatever key text they hold.
std::string RequestFields::Without(std::string_view key) const
{
    std::string text;
    for (std::size_t i = 0; i < m_fields.FieldCount(); ++i) {
        const core::Field field = m_fields.FieldAt(i);
        if (field.hasKey && core::EqualsIgnoreCase(field.key, key))
            continue;
        text.append(field.key).append("=").append(field.value).push_back(core::FieldSeparator);
    }
    return text;
}

// ---- engine inside ----

namespace {

// fold(text) in SQL: FoldCase, so that filters and sorting ignore letter case in Cyrillic too.
void FoldFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    // A NULL argument gives a NULL result, so fold(NULL) behaves like NULL in comparisons and
    // sorting.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    // The length comes from sqlite3_value_bytes, read after sqlite3_value_text, so it is the byte
    // count of the UTF-8 text just obtained.
    const std::string folded =
        FoldCase(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]))));
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because folded is destroyed when this function
    // returns.
    sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Reuses an idle connection when one exists, taking it under the lock. Otherwise it opens a new
// read-only connection after the lock is released, so a slow open does not block other callers.
ReaderPool::Lease ReaderPool::Take()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<Database> db = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(db));
        }
    }
    return Lease(*this, std::make_unique<Database>(m_file, Database::Access::ReadOnly));
}

// Keeps at most MostIdle connections. A connection returned beyond that is destroyed with its
// unique_ptr here, which closes it.
void ReaderPool::Return(std::unique_ptr<Database> db)
{
    // More than the server's threads are never busy at once.
    constexpr std::size_t MostIdle = 8;
    std::lock_guard lock(m_mutex);
    if (m_idle.size() < MostIdle)
        m_idle.push_back(std::move(db));
}

// True only if this session key's last remembered answer to exactly this request text was given at
// this revision. An unknown key or request, or any other revision, gives false.
bool AnsweredListings::WasAnswered(const std::string& sessionKey, const std::string& request, std::int64_t revision)
{
    std::lock_guard lock(m_mutex);
    const auto key = m_byKey.find(sessionKey);
    if (key == m_byKey.end())
        return false;
    const auto answered = key->second.find(request);
    return answered != key->second.end() && answered->second == revision;
}

// Each session key keeps entries of a single revision only. When the revision moves on, all older
// entries are dropped. For example, {A:5, B:5} followed by Remember(C, 6) leaves {C:6}.
void AnsweredListings::Remember(const std::string& sessionKey, const std::string& request, std::int64_t revision)
{
    std::lock_guard lock(m_mutex);
    auto& requests = m_byKey[sessionKey];
    // Answers of an earlier revision can never be 101 again.
    std::erase_if(requests, [&](const auto& answered) { return answered.second != revision; });
    requests[request] = revision;
}

// Searches linearly by selection. On a hit, splice moves the entry to the front without
// invalidating found, so the list stays ordered from most to least recently used. A miss returns
// an empty Ids.
ListingOrders::Ids ListingOrders::Find(const std::string& selection)
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_recent.begin(), m_recent.end(),
                                    [&](const auto& entry) { return entry.first == selection; });
    if (found == m_recent.end())
        return nullptr;
    m_recent.splice(m_recent.begin(), m_recent, found);
    return found->second;
}

// Replaces any entry for the same selection rather than adding a duplicate, puts the new one in
// front, and evicts the least recently used entry once the size passes Capacity.
void ListingOrders::Keep(const std::string& selection, Ids ids)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_recent, [&](const auto& entry) { return entry.first == selection; });
    m_recent.emplace_front(selection, std::move(ids));
    if (m_recent.size() > Capacity)
        m_recent.pop_back();
}

// Db and Readers open the same file. fold is registered on the writable connection before
// PrepareSchema, so schema statements that call it can find it. SQLITE_DETERMINISTIC lets SQLite
// use fold in indexes and constant folding. A failed registration throws StoreError.
Engine::Impl::Impl(const std::filesystem::path& file, EngineOptions options)
    : Db(file), Options(std::move(options)), Readers(file)
{
    if (!Options.clock)
        Options.clock = SystemExchangeClock;
    if (sqlite3_create_function_v2(Db.Handle(), "fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &FoldFunction,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
        throw StoreError("Не удалось подготовить базу учебной биржи");
    PrepareSchema(Db);
}

// Refuses when no row exists. A NULL firm_id leaves FirmId empty, and IssueSessionKey later turns
// that into firm 0.
TraderRow Engine::Impl::Trader(Database& db, int traderId)
{
    Statement row = db.Query("SELECT id, login, name, role, firm_id FROM trader WHERE id = ?", traderId);
    if (!row.Step())
        throw Refusal("Трейдер не зарегистрирован в системе");
    TraderRow trader{static_cast<int>(row.Int(0)), row.Text(1), row.Text(2), static_cast<int>(row.Int(3)), {}};
    if (const auto firm = row.OptionalInt(4))
        trader.FirmId = static_cast<int>(*firm);
    return trader;
}

// Trims the login before lookup. An unknown login gives nullopt; a known one is reloaded in full
// through Trader on Db.
std::optional<TraderRow> Engine::Impl::TraderByLogin(std::string_view login)
{
    const auto id = Db.ScalarInt("SELECT id FROM trader WHERE login = ?", core::Trim(login));
    if (!id)
        return std::nullopt;
    return Trader(static_cast<int>(*id));
}

// Times are stored as milliseconds and turned back with FromMs. stage_override and stopped_at may
// be NULL, which leaves the plan's optionals empty. Steps are sorted by offset and then seq, so
// steps with equal offsets keep their stored order.
SessionRow Engine::Impl::Session(Database& db, int sessionId)
{
    Statement row = db.Query(
        "SELECT id, name, type, section_id, start_time, stage_override, stop, id_state, stopped_at, admission,"
        " deposit_percent, revision FROM trading_session WHERE id = ?",
        sessionId);
    if (!row.Step())
        throw Refusal("Сессия не найдена");
    SessionRow session;
    session.Id = static_cast<int>(row.Int(0));
    session.Name = row.Text(1);
    session.Type = static_cast<int>(row.Int(2));
    session.SectionId = static_cast<int>(row.Int(3));
    session.Plan.Start = FromMs(row.Int(4));
    if (const auto stage = row.OptionalInt(5))
        session.Plan.Override = static_cast<int>(*stage);
    session.Stop = static_cast<int>(row.Int(6));
    session.IdState = static_cast<int>(row.Int(7));
    if (const auto stoppedAt = row.OptionalInt(8))
        session.Plan.StoppedAt = FromMs(*stoppedAt);
    session.Admission = static_cast<int>(row.Int(9));
    session.DepositPercent = static_cast<int>(row.Int(10));
    session.Revision = row.Int(11);
    Statement steps = db.Query("SELECT stage, offset_ms FROM session_stage WHERE session_id = ? ORDER BY offset_ms, seq",
                               sessionId);
    while (steps.Step())
        session.Plan.Steps.push_back({static_cast<int>(steps.Int(0)), std::chrono::milliseconds{steps.Int(1)}});
    return session;
}

std::vector<int> Engine::Impl::SessionIds()
{
    std::vector<int> ids;
    // Ascending id order, which is also the order Engine::Sessions lists them in.
    Statement rows = Db.Query("SELECT id FROM trading_session ORDER BY id");
    while (rows.Step())
        ids.push_back(static_cast<int>(rows.Int(0)));
    return ids;
}

// ID_SECTION is optional, but when present it must parse to 1. A present but non-numeric value
// gives nullopt, which is also not 1 and is refused. ID_SESSION is always required.
SessionRow Engine::Impl::RequestedSession(Database& db, const RequestFields& request)
{
    if (request.Has("ID_SECTION") && request.OptionalInt("ID_SECTION") != 1)
        throw Refusal("Не выбрана секция");
    return Session(db, request.RequiredInt("ID_SESSION"));
}

// Increments and then reads back, inside the caller's transaction. For an unknown session the
// update changes nothing and 0 is returned.
std::int64_t Engine::Impl::BumpRevision(int sessionId)
{
    Db.Run("UPDATE trading_session SET revision = revision + 1 WHERE id = ?", sessionId);
    return Db.ScalarInt("SELECT revision FROM trading_session WHERE id = ?", sessionId).value_or(0);
}

// nullopt means the trader has no side row in this session. RequireSideAction then refuses,
// because nullopt never equals a side.
std::optional<int> Engine::Impl::BuyerState(int traderId, int sessionId)
{
    const auto state =
        Db.ScalarInt("SELECT buyer_state FROM trader_side WHERE trader_id = ? AND session_id = ?", traderId, sessionId);
    if (!state)
        return std::nullopt;
    return static_cast<int>(*state);
}

namespace {

// Maps each action to the stages that allow it. An action value outside the listed cases is never
// allowed.
bool AllowedInStage(TraderSideAction action, int stage)
{
    namespace st = state::stage;
    switch (action) {
    case TraderSideAction::SellerDemands: return state::IsSaleDemandStage(stage);
    case TraderSideAction::SellerBlocks: return stage == st::Trading || stage == st::SellerPeriod;
    case TraderSideAction::BuyerBlocks: return stage == st::Trading || stage == st::BuyerPeriod;
    case TraderSideAction::BuyerBlockLines: return stage == st::BuyerPeriod;
    case TraderSideAction::BuyerPurchase: return stage == st::Trading || stage == st::Deals;
    }
    return false;
}

}  // namespace

// Checks run in a fixed order: role, then side in the session, then stopped state, then stage. The
// first one that fails decides the refusal message. IdState 4 is the value StopSession writes for
// a finished session, so a finished session and a paused one get different messages.
void Engine::Impl::RequireSideAction(const TraderRow& trader, const SessionRow& session, TraderSideAction action)
{
    const bool selling = action == TraderSideAction::SellerDemands || action == TraderSideAction::SellerBlocks;
    if (!state::IsFirmTrader(trader.Role))
        throw Refusal(action == TraderSideAction::SellerDemands ? "Роль трейдера не позволяет подавать заявки"
                                                                 : "Роль трейдера не позволяет оформлять блоки");
    const state::TraderSide side = selling ? state::TraderSide::Seller : state::TraderSide::Buyer;
    if (BuyerState(trader.Id, session.Id) != static_cast<int>(side))
        throw Refusal(selling ? "Трейдер не является продавцом в торговой сессии"
                              : "Трейдер не является покупателем в торговой сессии");
    if (session.Stop > 0)
        throw Refusal(session.IdState == 4 ? "Торги завершены" : "Торги остановлены");
    if (!AllowedInStage(action, StageOf(session).Stage))
        throw Refusal(action == TraderSideAction::BuyerBlockLines
                          ? "Состав блока на покупку изменяется только в период покупателя"
                          : "Действие недоступно в текущем периоде торговой сессии");
}

void Engine::Impl::ReleaseEditMarks(int traderId, std::string_view sessionKey)
{
    // ?2 is the session key. An empty key matches every terminal of the trader, and a non-empty
    // key matches only the marks made under that key. Numbered parameters let the one binding
    // serve both uses.
    constexpr const char* OfTerminal = " AND (?2 = '' OR session_key = ?2)";
    Statement sessions = Db.Query(
        std::string("SELECT DISTINCT d.session_id FROM edit_mark m JOIN sale_demand d ON d.id = m.demand_id"
                    " WHERE m.trader_id = ?1") + OfTerminal,
        traderId, sessionKey);
    // The affected sessions are collected before the delete, because the join finds nothing once
    // the marks are gone.
    std::vector<int> touched;
    while (sessions.Step())
        touched.push_back(static_cast<int>(sessions.Int(0)));
    Db.Run(std::string("DELETE FROM edit_mark WHERE trader_id = ?1") + OfTerminal, traderId, sessionKey);
    // Each touched session gets a new revision, so answers remembered at the old revision no
    // longer match in WasAnswered.
    for (int sessionId : touched)
        BumpRevision(sessionId);
}

namespace {

// Keys stand for a login, so they come from a cryptographic source: a key must
// not be guessable from the keys seen before it.
std::string RandomKey()
{
    // 16 random bytes become 32 uppercase hexadecimal characters, with the high nibble first. If
    // RAND_bytes fails, no key is made and StoreError is thrown.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw StoreError("Не удалось получить случайные числа для ключа");
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string key;
    for (const unsigned char byte : bytes) {
        key += Digits[byte >> 4];
        key += Digits[byte & 0x0F];
    }
    return key;
}


// Engine::IsSupported and Impl::Call both use this list, so an operation rejected here never opens
// a transaction. GetMetalSaleDemands is listed although Impl::Call has no case for it, because
// Engine::Call serves it before reaching Impl::Call. Anything not listed is supported only if
// IsMessagingOperation accepts it.
bool IsSupportedOperation(TradingOperation operation)
{
    switch (operation) {
    case TradingOperation::GetTimeAsDouble:
    case TradingOperation::ResetInterface:
    case TradingOperation::GetSessions:
    case TradingOperation::SetSessionForTrader:
    case TradingOperation::GetSalerBuyerState:
    case TradingOperation::GetNewSessionTime:
    case TradingOperation::GetLabels:
    case TradingOperation::GetCurrenciesList:
    case TradingOperation::GetFinanceSources:
    case TradingOperation::GetConditionValues:
    case TradingOperation::GetDomain:
    case TradingOperation::GetClientsList:
    case TradingOperation::GetBranchesList:
    case TradingOperation::GetExchangeCourse:
    case TradingOperation::GetFirmDepositInfo:
    case TradingOperation::GetMetalSaleDemands:
    case TradingOperation::GetGoodByDemand:
    case TradingOperation::DelDemandById:
    case TradingOperation::GetMetalAllGoods:
    case TradingOperation::GetGoodInfo:
    case TradingOperation::GetMetalCrossDemand:
    case TradingOperation::AddMetalDemand:
    case TradingOperation::GetMetalSaleDemands4Edit:
    case TradingOperation::SetEditStatus:
    case TradingOperation::FinishEditDemand:
    case TradingOperation::GetSessionParams:
    case TradingOperation::GetWarehouseCount:
    case TradingOperation::GetCostBlockByWarehouse:
    case TradingOperation::AddBuyBlock:
    case TradingOperation::GetBuyBlocks:
    case TradingOperation::GetSaleBlocks:
    case TradingOperation::GetListDemandsByBlock:
    case TradingOperation::GetBlockInfo:
    case TradingOperation::UpdateBuyBlockInfo:
    case TradingOperation::UpdateSaleBlockInfo:
    case TradingOperation::UpdateSaleBlockInfoToBuy:
    case TradingOperation::AddBuyBlockInTenders:
    case TradingOperation::AddSaleBlockInTenders:
    case TradingOperation::DelBlockById:
    case TradingOperation::UpdateBuyDemandInBlockById:
    case TradingOperation::UpdateSaleDemandInBlockById:
    case TradingOperation::AddSaleBlock:
    case TradingOperation::AddSaleDemandToBlock:
    case TradingOperation::BuySaleBlock:
        return true;
    case TradingOperation::GetDealsPages:
    case TradingOperation::GetFirmsParamsByDeal:
    case TradingOperation::GetTradersParamsByDeal:
    case TradingOperation::GetDealParamsByID:
    case TradingOperation::GetGoodByDeal:
        return true;
    default:
        return Engine::Impl::IsMessagingOperation(operation);
    }
}

}  // namespace

AuthorizedUser Engine::Impl::IssueSessionKey(const TraderRow& trader)
{
    // A trader without a firm gets firm 0.
    AuthorizedUser user{RandomKey(), trader.Id, trader.FirmId.value_or(0), trader.Role};
    const std::int64_t now = NowMs();
    // issued_at and last_used_at both start at now, so the idle lifetime in ResolveSessionKey
    // counts from the login.
    Db.Run("INSERT INTO session_key(key, trader_id, issued_at, last_used_at) VALUES (?, ?, ?, ?)", user.SessionKey,
           trader.Id, now, now);
    return user;
}

Reply Engine::Impl::Call(TradingOperation operation, const CallContext& context, std::string_view request)
{
    // Unsupported operations get an ErrRefused reply without touching the database.
    if (!IsSupportedOperation(operation)) {
        Reply reply;
        reply.ErrMsg = "Операция не поддерживается учебной биржей";
        reply.ErrCode = ErrRefused;
        return reply;
    }
    return AsReply([&] {
        // Each operation runs in one transaction, with AsReply turning its outcome into a Reply.
        // The fields are parsed and the calling trader is loaded before the switch, so an
        // unregistered trader is refused for every operation.
        return Db.Transaction([&]() -> Reply {
            const RequestFields fields(request);
            const TraderRow trader = Trader(context.TraderId);
            switch (operation) {
            case TradingOperation::GetTimeAsDouble: return GetTimeAsDouble();
            case TradingOperation::ResetInterface: return ResetInterface(context);
            case TradingOperation::GetSessions: return GetSessions(fields);
            case TradingOperation::SetSessionForTrader: return SetSessionForTrader(context, trader, fields);
            case TradingOperation::GetSalerBuyerState: return GetSalerBuyerState(trader, fields);
            case TradingOperation::GetNewSessionTime: return GetNewSessionTime(fields);
            case TradingOperation::GetLabels: return GetLabels(fields);
            case TradingOperation::GetCurrenciesList: return GetCurrenciesList();
            case TradingOperation::GetFinanceSources: return GetFinanceSources();
            case TradingOperation::GetConditionValues: return GetConditionValues();
            case TradingOperation::GetDomain: return GetDomain(fields);
            case TradingOperation::GetClientsList: return GetClientsList(trader, fields);
            case TradingOperation::GetBranchesList: return GetBranchesList(trader, fields);
            case TradingOperation::GetExchangeCourse: return GetExchangeCourse(fields);
            case TradingOperation::GetFirmDepositInfo: return GetFirmDepositInfo(trader, fields);
            case TradingOperation::GetGoodByDemand: return GetGoodByDemand(trader, fields);
            case TradingOperation::DelDemandById:
                // A missing or invalid ID_DEMAND counts as 0 and goes to DelDemandById. Only ids
                // above BlockDemandIdBase go to the block variant.
                return fields.OptionalInt("ID_DEMAND").value_or(0) > BlockDemandIdBase ? DelDemandInBlock(trader, fields)
                                                                                        : DelDemandById(trader, fields);
            case TradingOperation::GetMetalAllGoods: return GetMetalAllGoods(trader, fields);
            case TradingOperation::GetGoodInfo: return GetGoodInfo(trader, fields);
            case TradingOperation::GetMetalCrossDemand: return GetMetalCrossDemand(trader, fields);
            case TradingOperation::AddMetalDemand: return AddMetalDemand(trader, fields);
            case TradingOperation::GetMetalSaleDemands4Edit: return GetMetalSaleDemands4Edit(trader, fields);
            case TradingOperation::SetEditStatus: return SetEditStatus(context, trader, fields);
            case TradingOperation::FinishEditDemand: return FinishEditDemand(context, trader, fields);
            case TradingOperation::GetDealsPages: return GetDealsPages(trader, fields);
            case TradingOperation::GetFirmsParamsByDeal: return GetFirmsParamsByDeal(fields);
            case TradingOperation::GetTradersParamsByDeal: return GetTradersParamsByDeal(fields);
            case TradingOperation::GetDealParamsByID: return GetDealParamsByID(fields);
            case TradingOperation::GetGoodByDeal: return GetGoodByDeal(fields);
            case TradingOperation::GetSessionParams: return GetSessionParams(fields);
            case TradingOperation::GetWarehouseCount: return GetWarehouseCount(fields);
            case TradingOperation::GetCostBlockByWarehouse: return GetCostBlockByWarehouse(fields);
            case TradingOperation::AddBuyBlock: return AddBuyBlock(trader, fields);
            case TradingOperation::GetBuyBlocks: return GetBuyBlocks(trader, fields);
            case TradingOperation::GetSaleBlocks: return GetSaleBlocks(trader, fields);
            case TradingOperation::GetListDemandsByBlock: return GetListDemandsByBlock(trader, fields);
            case TradingOperation::GetBlockInfo: return GetBlockInfo(trader, fields);
            // The paired cases pass 1 for the buy variant and 2 for the sale variant of the same
            // handler.
            case TradingOperation::UpdateBuyBlockInfo: return UpdateBlockInfo(trader, fields, 1);
            case TradingOperation::UpdateSaleBlockInfo: return UpdateBlockInfo(trader, fields, 2);
            case TradingOperation::UpdateSaleBlockInfoToBuy: return UpdateSaleBlockInfoToBuy(trader, fields);
            case TradingOperation::AddBuyBlockInTenders: return AddBlockInTenders(trader, fields, 1);
            case TradingOperation::AddSaleBlockInTenders: return AddBlockInTenders(trader, fields, 2);
            case TradingOperation::DelBlockById: return DelBlockById(trader, fields);
            case TradingOperation::UpdateBuyDemandInBlockById: return UpdateDemandInBlock(trader, fields, 1);
            case TradingOperation::UpdateSaleDemandInBlockById: return UpdateDemandInBlock(trader, fields, 2);
            case TradingOperation::AddSaleBlock: return AddSaleBlock(trader, fields);
            case TradingOperation::AddSaleDemandToBlock: return AddSaleDemandToBlock(trader, fields);
            case TradingOperation::BuySaleBlock: return BuySaleBlock(trader, fields);
            // Reached for messaging operations, or for a supported operation without a case, which
            // is then refused.
            default:
                if (IsMessagingOperation(operation))
                    return Messaging(operation, trader, fields);
                throw Refusal("Операция не поддерживается учебной биржей");
            }
        });
    });
}

// ---- public face ----

Engine::Engine(const std::filesystem::path& dbFile, EngineOptions options)
    : m_impl(std::make_unique<Impl>(dbFile, std::move(options)))
{
}

Engine::~Engine() = default;

// A database counts as empty until a 'scenario' setting row exists.
bool Engine::IsEmpty()
{
    std::lock_guard lock(m_impl->Mutex);
    return !m_impl->Db.ScalarText("SELECT value FROM setting WHERE key = 'scenario'");
}

void Engine::Seed(std::string_view scenario)
{
    std::lock_guard lock(m_impl->Mutex);
    m_impl->Seed(scenario);
}

// A fixed list that does not read the database, so it needs no lock.
std::vector<std::string_view> Engine::ScenarioNames()
{
    return {"demo", "several-sessions", "empty", "large"};
}

// GetMetalSaleDemands runs without Mutex, so it can overlap other calls. Every other operation is
// serialized under Mutex.
Reply Engine::Call(TradingOperation operation, const CallContext& context, std::string_view request)
{
    // The terminals' most frequent call reads beside the others.
    if (operation == TradingOperation::GetMetalSaleDemands)
        return AsReply([&] { return m_impl->GetMetalSaleDemands(context, RequestFields(request)); });
    std::lock_guard lock(m_impl->Mutex);
    return m_impl->Call(operation, context, request);
}

bool Engine::IsSupported(TradingOperation operation)
{
    return IsSupportedOperation(operation);
}

LoginResult Engine::LoginByPassword(std::string_view login, std::string_view passwordDigest)
{
    std::lock_guard lock(m_impl->Mutex);
    Impl& impl = *m_impl;
    const std::string_view name = core::Trim(login);
    const std::int64_t now = impl.NowMs();
    // Throttling is checked before any database work. The remaining pause is rounded up to whole
    // seconds: 1001 ms gives "2 s" and 1000 ms gives "1 s".
    if (const std::int64_t pauseMs = impl.FailedLogins.PauseLeft(name, now); pauseMs > 0)
        return {false, {}, "Слишком много неудачных попыток входа. Повторите через " +
                               std::to_string((pauseMs + 999) / 1000) + " с"};
    return impl.Db.Transaction([&]() -> LoginResult {
        const auto stored = impl.Db.ScalarText("SELECT password_digest FROM trader WHERE login = ?", name);
        // Digests are compared ignoring case after trimming. An unknown login and a wrong password
        // get the same message, and both count as a failure for that name.
        if (!stored || !core::EqualsIgnoreCase(*stored, core::Trim(passwordDigest))) {
            impl.FailedLogins.Failed(name, now);
            return {false, {}, "Неверное имя пользователя или пароль"};
        }
        impl.FailedLogins.Succeeded(name);
        // TraderByLogin trims the login the same way, so it finds the row whose digest was just
        // matched within this transaction.
        return {true, impl.IssueSessionKey(*impl.TraderByLogin(login)), {}};
    });
}

// Expired keys are purged and the new one is stored in one transaction. issued_at is measured on
// the engine's clock, the same one LoginBySignature checks against.
std::string Engine::IssueTempKey()
{
    std::lock_guard lock(m_impl->Mutex);
    Impl& impl = *m_impl;
    const std::string key = RandomKey();
    const std::int64_t now = impl.NowMs();
    const auto lifetime = std::chrono::duration_cast<std::chrono::milliseconds>(impl.Options.tempKeyLifetime);
    impl.Db.Transaction([&] {
        // Keys fetched for attempts that never came back are of no use to anyone.
        impl.Db.Run("DELETE FROM temp_key WHERE issued_at < ?", now - lifetime.count());
        impl.Db.Run("INSERT INTO temp_key(key, issued_at) VALUES (?, ?)", key, now);
    });
    return key;
}

LoginResult Engine::LoginBySignature(std::string_view tempKey, std::string_view certificateSubject)
{
    std::lock_guard lock(m_impl->Mutex);
    Impl& impl = *m_impl;
    return impl.Db.Transaction([&]() -> LoginResult {
        const auto issuedAt = impl.Db.ScalarInt("SELECT issued_at FROM temp_key WHERE key = ?", tempKey);
        // The key is deleted before any check, so each temporary key works for at most one
        // attempt, whether that attempt succeeds or not.
        impl.Db.Run("DELETE FROM temp_key WHERE key = ?", tempKey);
        if (!issuedAt)
            return {false, {}, "Временный ключ недействителен"};
        const auto lifetime = std::chrono::duration_cast<std::chrono::milliseconds>(impl.Options.tempKeyLifetime);
        // A key exactly lifetime old is still accepted; only an age greater than lifetime is
        // refused.
        if (impl.NowMs() - *issuedAt > lifetime.count())
            return {false, {}, "Срок действия временного ключа истек"};
        const auto traderId =
            impl.Db.ScalarInt("SELECT id FROM trader WHERE certificate_subject = ?", core::Trim(certificateSubject));
        if (!traderId)
            return {false, {}, "Сертификат не зарегистрирован на бирже"};
        return {true, impl.IssueSessionKey(impl.Trader(static_cast<int>(*traderId))), {}};
    });
}

// The key is read through a pooled read-only connection without taking Mutex. Only a valid key can
// cause a write, and that write takes the lock.
KeyCheck Engine::ResolveSessionKey(std::string_view sessionKey)
{
    Impl& impl = *m_impl;
    std::int64_t lastUsedAt = 0;
    const std::int64_t now = impl.NowMs();
    const KeyCheck check = [&]() -> KeyCheck {
        const ReaderPool::Lease reader = impl.Readers.Take();
        Statement row = (*reader).Query(
            "SELECT trader_id AS trader, last_used_at AS last_used, expired FROM session_key WHERE key = ?",
            sessionKey);
        if (!row.Step())
            return {KeyCheck::Status::Unknown, 0, "Трейдер не зарегистрирован в системе"};
        const int traderId = static_cast<int>(row.Int("trader"));
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(impl.Options.sessionKeyIdleLifetime);
        lastUsedAt = row.Int("last_used");
        // An expired flag, or an idle time strictly over the lifetime, makes the key Expired. The
        // trader id is still returned so the caller knows whose key it was.
        if (row.Int("expired") != 0 || now - lastUsedAt > idle.count())
            return {KeyCheck::Status::Expired, traderId, "Срок регистрации истек, трейдер не зарегистрирован"};
        return {KeyCheck::Status::Valid, traderId, {}};
    }();
    // The last use to the second is exact enough for a lifetime of hours, and
    // spares the calls of one second a write each.
    constexpr std::int64_t UseResolutionMs = 1000;
    // For example, last use 10 000 and now 10 600 writes nothing, while now 11 000 writes. max()
    // keeps a newer time in case another call wrote one after the read above.
    if (check.State == KeyCheck::Status::Valid && now - lastUsedAt >= UseResolutionMs) {
        std::lock_guard lock(impl.Mutex);
        impl.Db.Run("UPDATE session_key SET last_used_at = max(last_used_at, ?) WHERE key = ?", now, sessionKey);
    }
    return check;
}

ExchangeTime Engine::Now()
{
    // Goes through Impl::Now under Mutex, like other engine reads.
    std::lock_guard lock(m_impl->Mutex);
    return m_impl->Now();
}

std::vector<std::string> Engine::Notices()
{
    std::lock_guard lock(m_impl->Mutex);
    std::vector<std::string> notices;
    // Sorted by posting time, with id breaking ties between notices posted in the same
    // millisecond.
    Statement rows = m_impl->Db.Query("SELECT text FROM notice ORDER BY posted_at, id");
    while (rows.Step())
        notices.push_back(rows.Text(0));
    return notices;
}

namespace {

// The four components of a file version; missing or malformed ones count as 0.
std::array<long, 4> VersionParts(std::string_view version)
{
    std::array<long, 4> parts{};
    std::size_t index = 0;
    // Reads at most four parts; anything after the fourth dot is ignored. from_chars reads a
    // leading number and leaves 0 when there is none, so "1.2.x.4" gives {1,2,0,4} and "3abc"
    // gives 3.
    while (index < parts.size() && !version.empty()) {
        const std::size_t dot = version.find('.');
        const std::string_view part = version.substr(0, dot);
        std::from_chars(part.data(), part.data() + part.size(), parts[index++]);
        version = dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
    }
    return parts;
}

}  // namespace

// Returns code 1 for an empty version and code 2, with the published version, when the given one
// is older. Otherwise it returns 0.
VersionCheck Engine::CheckVersion(std::string_view version)
{
    const CurrentVersion current = GetCurrentVersion();
    version = core::Trim(version);
    if (version.empty())
        return {1, "Не задана версия программы"};
    // A newer build than the published one (a developer's) counts as current.
    if (VersionParts(version) < VersionParts(current.Version))
        return {2, current.Version};
    return {0, {}};
}

CurrentVersion Engine::GetCurrentVersion()
{
    std::lock_guard lock(m_impl->Mutex);
    // A missing setting becomes an empty string.
    return {m_impl->Db.ScalarText("SELECT value FROM setting WHERE key = 'version'").value_or(""),
            m_impl->Db.ScalarText("SELECT value FROM setting WHERE key = 'download_url'").value_or("")};
}

std::vector<DirectoryEntry> Engine::Directory()
{
    std::lock_guard lock(m_impl->Mutex);
    std::vector<DirectoryEntry> entries;
    Statement rows = m_impl->Db.Query("SELECT caption, paths FROM directory_entry ORDER BY seq");
    while (rows.Step()) {
        DirectoryEntry entry{rows.Text(0), {}};
        // Paths are stored joined by tabs and split here on every tab. An empty string gives one
        // empty path, and two tabs in a row give an empty path between them.
        const std::string all = rows.Text(1);
        std::size_t start = 0;
        while (true) {
            const std::size_t tab = all.find('\t', start);
            entry.Paths.push_back(all.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void Engine::AddDirectoryEntry(const DirectoryEntry& entry)
{
    // Joined before taking the lock. An empty Paths list is stored as "" and read back by
    // Directory as a single empty path; a path containing a tab comes back split.
    std::string paths;
    for (std::size_t i = 0; i < entry.Paths.size(); ++i)
        paths += (i == 0 ? "" : "\t") + entry.Paths[i];
    std::lock_guard lock(m_impl->Mutex);
    m_impl->Db.Run("INSERT INTO directory_entry(caption, paths) VALUES (?, ?)", entry.Caption, paths);
}

// ---- admin ----

std::vector<SessionInfo> Engine::Sessions()
{
    std::lock_guard lock(m_impl->Mutex);
    std::vector<SessionInfo> sessions;
    // Each session is reloaded in full so that StageOf can work out its current stage. The
    // override flag reports whether an admin has fixed the stage.
    for (int id : m_impl->SessionIds()) {
        const SessionRow row = m_impl->Session(id);
        sessions.push_back({row.Id, row.Name, row.Type, m_impl->StageOf(row).Stage, row.Plan.Override.has_value(),
                            row.Stop, row.IdState, row.Admission, row.Plan.Start});
    }
    return sessions;
}

namespace {

// Admin calls use this to fail with AdminError instead of silently updating no row.
void RequireSession(Engine::Impl& impl, int sessionId)
{
    if (!impl.Db.ScalarInt("SELECT id FROM trading_session WHERE id = ?", sessionId))
        throw AdminError("Сессия " + std::to_string(sessionId) + " не найдена");
}

}  // namespace

void Engine::SetStage(int sessionId, std::optional<int> stage)
{
    std::lock_guard lock(m_impl->Mutex);
    RequireSession(*m_impl, sessionId);
    // Only positive stage numbers are accepted. An empty stage writes no value, which clears the
    // override, and Session then reads the plan back without one.
    if (stage && *stage <= 0)
        throw AdminError("Неверный номер периода: " + std::to_string(*stage));
    m_impl->Db.Run("UPDATE trading_session SET stage_override = ? WHERE id = ?", stage, sessionId);
}

void Engine::StopSession(int sessionId, bool finished)
{
    // Stopping sets stop = 1, and id_state becomes 4 when the session is finished or 2 otherwise.
    std::lock_guard lock(m_impl->Mutex);
    RequireSession(*m_impl, sessionId);
    // A second stop only changes the state; the clock stays where it first stopped.
    m_impl->Db.Run("UPDATE trading_session SET stop = 1, id_state = ?, stopped_at = COALESCE(stopped_at, ?) WHERE id = ?",
                   finished ? 4 : 2, m_impl->NowMs(), sessionId);
}

void Engine::ResumeSession(int sessionId)
{
    std::lock_guard lock(m_impl->Mutex);
    RequireSession(*m_impl, sessionId);
    Impl& impl = *m_impl;
    // Does nothing if the session was never stopped. Otherwise the pause is its stopped time
    // measured up to now.
    impl.Db.Transaction([&] {
        const SessionRow session = impl.Session(sessionId);
        if (!session.Plan.StoppedAt)
            return;
        const std::int64_t stoppedAt = ToMs(*session.Plan.StoppedAt);
        const std::int64_t pause = impl.NowMs() - stoppedAt;
        // Only steps whose absolute time (start + offset) falls after the stop are shifted, by the
        // pause. For example, with start 0, a stop at 5000, a step at 8000 and a resume at 7000,
        // the pause is 2000 and the step moves to 10 000, still 3000 after play restarts. Steps
        // already passed stay put.
        impl.Db.Run("UPDATE session_stage SET offset_ms = offset_ms + ? WHERE session_id = ? AND ? + offset_ms > ?",
                    pause, sessionId, ToMs(session.Plan.Start), stoppedAt);
        // Exposure is counted in the session's time: what was left of it is left still.
        impl.Db.Run("UPDATE block SET exposure_end = exposure_end + ? WHERE session_id = ? AND exposure_end > ?",
                    pause, sessionId, stoppedAt);
        // The session returns to running with state 0, and the stop moment is cleared so that a
        // later stop records a new one.
        impl.Db.Run("UPDATE trading_session SET stop = 0, id_state = 0, stopped_at = NULL WHERE id = ?", sessionId);
    });
}

void Engine::SetStartTime(int sessionId, ExchangeTime start)
{
    std::lock_guard lock(m_impl->Mutex);
    RequireSession(*m_impl, sessionId);
    // Stored in milliseconds, the same form Session converts back with FromMs. Stage offsets are
    // relative to this value, so they move with it.
    m_impl->Db.Run("UPDATE trading_session SET start_time = ? WHERE id = ?", ToMs(start), sessionId);
}

void Engine::SetAdmission(int sessionId, int admission)
{
    std::lock_guard lock(m_impl->Mutex);
    RequireSession(*m_impl, sessionId);
    m_impl->Db.Run("UPDATE trading_session SET admission = ? WHERE id = ?", admission, sessionId);
}

int Engine::AddDemands(int sessionId, int count)
{
    // The count is checked before taking the lock or looking up the session.
    if (count <= 0)
        throw AdminError("Число заявок должно быть больше нуля");
    std::lock_guard lock(m_impl->Mutex);
    RequireSession(*m_impl, sessionId);
    return m_impl->AddDemands(sessionId, count);
}

bool Engine::ExpireSessionKey(std::string_view sessionKey)
{
    std::lock_guard lock(m_impl->Mutex);
    // Changes counts matched rows, so an already expired key still returns true and only an
    // unknown key returns false.
    m_impl->Db.Run("UPDATE session_key SET expired = 1 WHERE key = ?", sessionKey);
    return m_impl->Db.Changes() > 0;
}

void Engine::PostNotice(std::string_view text)
{
    // The text is trimmed and made one line before the emptiness check, so blank-only or
    // break-only text is refused. All of this happens before taking the lock.
    const std::string line = core::ReplaceLineBreaks(core::Trim(text));
    if (line.empty())
        throw AdminError("Пустое объявление");
    std::lock_guard lock(m_impl->Mutex);
    m_impl->Db.Run("INSERT INTO notice(posted_at, text) VALUES (?, ?)", m_impl->NowMs(), line);
}

void Engine::SetCurrentVersion(std::string_view version, std::string_view downloadUrl)
{
    if (core::Trim(version).empty())
        throw AdminError("Не задана версия программы");
    std::lock_guard lock(m_impl->Mutex);
    Impl& impl = *m_impl;
    // Both settings are written in one transaction, so GetCurrentVersion, which holds the same
    // lock, never sees a new version paired with an old URL. The download URL may be empty.
    impl.Db.Transaction([&] {
        impl.Db.Run("INSERT OR REPLACE INTO setting(key, value) VALUES ('version', ?)", core::Trim(version));
        impl.Db.Run("INSERT OR REPLACE INTO setting(key, value) VALUES ('download_url', ?)", core::Trim(downloadUrl));
    });
}

void Engine::SetCertificateSubject(std::string_view login, std::string_view subject)
{
    std::lock_guard lock(m_impl->Mutex);
    // Both values are trimmed. If no row changes, the login is reported in its untrimmed form.
    m_impl->Db.Run("UPDATE trader SET certificate_subject = ? WHERE login = ?", core::Trim(subject), core::Trim(login));
    if (m_impl->Db.Changes() == 0)
        throw AdminError("Трейдер " + std::string(login) + " не найден");
}

}  // namespace ardvion::sandbox
