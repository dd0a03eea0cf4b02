#pragma once

// The inside of the engine, shared by its source files: the store, the clock,
// request reading, reply writing and the rows that most operations need.

#include "core/codec.h"
#include "core/decimal.h"
#include "sandbox/engine.h"
#include "sandbox/login_throttle.h"
#include "sandbox/session_schedule.h"
#include "sandbox/store.h"

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::sandbox {

// A trading request the exchange refuses: thrown inside the call's transaction,
// which is rolled back, and answered as Ok false with this text and code.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const std::string& message, int code = ErrRefused) : std::runtime_error(message), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

// The fields of a trading request (one record; keys in any letter case).
class RequestFields {
public:
    explicit RequestFields(std::string_view text);

    bool Has(std::string_view key) const { return m_fields.Has(key); }
    // The value trimmed, with line breaks turned into blanks so that it can be
    // stored and sent back.
    std::string Text(std::string_view key) const;
    // Refuses "Не задан параметр KEY" when missing, "Неверное значение параметра
    // KEY" when not an integer.
    int RequiredInt(std::string_view key) const;
    std::optional<int> OptionalInt(std::string_view key) const;
    // The request without the named field, as a stable text to compare requests.
    std::string Without(std::string_view key) const;

private:
    core::DecodedResponse m_decoded;
    core::Record m_fields;
};

// Builds a response of several records.
class ResponseWriter {
public:
    core::RequestBuilder& Record()
    {
        Flush();
        m_open = true;
        return m_current;
    }
    std::string Text()
    {
        Flush();
        return m_text;
    }
    int Count() const { return m_count + (m_open ? 1 : 0); }

private:
    void Flush()
    {
        if (m_open) {
            m_text += m_current.Build();
            ++m_count;
            m_current = core::RequestBuilder();
            m_open = false;
        }
    }
    core::RequestBuilder m_current;
    bool m_open = false;
    std::string m_text;
    int m_count = 0;
};

struct TraderRow {
    int Id = 0;
    std::string Login;
    std::string Name;
    int Role = 0;
    std::optional<int> FirmId;
};

struct SessionRow {
    int Id = 0;
    std::string Name;
    int Type = 0;
    int SectionId = 1;
    int Stop = 0;
    int IdState = 0;
    int Admission = 1;
    int DepositPercent = 0;
    std::int64_t Revision = 0;
    Schedule Plan;
};

// Fills the message templates that the broker's terminal offers.
void SeedMessageTemplates(Database& db);

// What a trader of one side does in a running session, each allowed in its own
// stages: a seller changes his sale demands (15, 24, 27) or his counter sale
// blocks (24, 27); a buyer makes and changes buy blocks (24, 26), changes what a
// buy block holds, its lines and their quantities (26 only), and buys a
// counter block (24, 28).
enum class TraderSideAction { SellerDemands, SellerBlocks, BuyerBlocks, BuyerBlockLines, BuyerPurchase };

// Lines of blocks are numbered from here on, apart from the sale demands.
inline constexpr std::int64_t BlockDemandIdBase = 1'000'000'000;
// The identifier of the next line of a block, as an SQL expression.
inline constexpr std::string_view NextBlockDemandIdSql =
    "(SELECT COALESCE(MAX(id), 1000000000) + 1 FROM block_demand)";

// How long an edit mark keeps a demand from other traders when its terminal
// has gone quiet (closed without releasing, crashed).
inline constexpr std::chrono::minutes EditMarkLifetime{30};

inline std::int64_t ToMs(ExchangeTime time)
{
    return time.time_since_epoch().count();
}
inline ExchangeTime FromMs(std::int64_t ms)
{
    return ExchangeTime{std::chrono::milliseconds{ms}};
}

// Read-only connections to the store, one per reading thread at a time: in WAL
// mode they read beside each other and beside the writer without waiting.
class ReaderPool {
public:
    explicit ReaderPool(std::filesystem::path file) : m_file(std::move(file)) {}

    class Lease {
    public:
        Lease(ReaderPool& pool, std::unique_ptr<Database> db) : m_pool(pool), m_db(std::move(db)) {}
        ~Lease() { m_pool.Return(std::move(m_db)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Database& operator*() const { return *m_db; }

    private:
        ReaderPool& m_pool;
        std::unique_ptr<Database> m_db;
    };
    Lease Take();

private:
    void Return(std::unique_ptr<Database> db);

    std::filesystem::path m_file;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Database>> m_idle;
};

// The sale-list requests answered in full, per session key, at the session's
// revision they showed: the same request at the same revision is answered 101.
// Held in memory: after a restart a terminal merely gets one full answer more.
class AnsweredListings {
public:
    bool WasAnswered(const std::string& sessionKey, const std::string& request, std::int64_t revision);
    void Remember(const std::string& sessionKey, const std::string& request, std::int64_t revision);

private:
    std::mutex m_mutex;
    std::map<std::string, std::map<std::string, std::int64_t>, std::less<>> m_byKey;
};

// The ordered demand identifiers of recent sale-list selections, each valid at
// the session's listing revision it was read at: any page of a selection is then
// a slice, whatever its position, and its length is the count. Under a megabyte
// each at a hundred thousand demands; the least recently used go first.
class ListingOrders {
public:
    using Ids = std::shared_ptr<const std::vector<std::int64_t>>;
    Ids Find(const std::string& selection);
    void Keep(const std::string& selection, Ids ids);

private:
    static constexpr std::size_t Capacity = 64;
    std::mutex m_mutex;
    std::list<std::pair<std::string, Ids>> m_recent;  // most recent first
};

class Engine::Impl {
public:
    Impl(const std::filesystem::path& file, EngineOptions options);

    // Held by every call that writes, around its transaction on Db.
    std::mutex Mutex;
    Database Db;
    EngineOptions Options;
    LoginThrottle FailedLogins;
    ReaderPool Readers;
    AnsweredListings AnsweredRequests;
    ListingOrders Orders;

    ExchangeTime Now() const { return Options.clock(); }
    std::int64_t NowMs() const { return ToMs(Now()); }

    Reply Call(service::TradingOperation operation, const CallContext& context, std::string_view request);
    void Seed(std::string_view scenario);

    // These read through `db` when given (a reader's snapshot), else through Db.
    TraderRow Trader(Database& db, int traderId);
    TraderRow Trader(int traderId) { return Trader(Db, traderId); }
    std::optional<TraderRow> TraderByLogin(std::string_view login);
    SessionRow Session(Database& db, int sessionId);  // refuses an unknown session
    SessionRow Session(int sessionId) { return Session(Db, sessionId); }
    std::vector<int> SessionIds();
    StageNow StageOf(const SessionRow& session) { return CurrentStage(session.Plan, Now()); }
    // The session's own time: it stands still while trading is stopped, so that
    // exposure times do not run out meanwhile.
    std::int64_t SessionNowMs(const SessionRow& session) const
    {
        return session.Plan.StoppedAt ? ToMs(*session.Plan.StoppedAt) : NowMs();
    }
    // ID_SECTION (when sent) must be the metal section; ID_SESSION must name a session.
    SessionRow RequestedSession(Database& db, const RequestFields& request);
    SessionRow RequestedSession(const RequestFields& request) { return RequestedSession(Db, request); }
    // Raises the session's change counter and returns its new value.
    std::int64_t BumpRevision(int sessionId);
    std::optional<int> BuyerState(int traderId, int sessionId);
    // Refuses unless the trader may act so now: a trading role, the action's side
    // in the session, a running session in a stage that allows it.
    void RequireSideAction(const TraderRow& trader, const SessionRow& session, TraderSideAction action);
    AuthorizedUser IssueSessionKey(const TraderRow& trader);

    // Trading operations. Each runs inside the call's transaction.
    Reply GetTimeAsDouble();
    Reply ResetInterface(const CallContext& context);
    Reply GetSessions(const RequestFields& request);
    Reply SetSessionForTrader(const CallContext& context, const TraderRow& trader, const RequestFields& request);
    Reply GetSalerBuyerState(const TraderRow& trader, const RequestFields& request);
    Reply GetNewSessionTime(const RequestFields& request);
    Reply GetLabels(const RequestFields& request);
    Reply GetCurrenciesList();
    Reply GetFinanceSources();
    Reply GetConditionValues();
    Reply GetDomain(const RequestFields& request);
    Reply GetClientsList(const TraderRow& trader, const RequestFields& request);
    Reply GetBranchesList(const TraderRow& trader, const RequestFields& request);
    Reply GetExchangeCourse(const RequestFields& request);
    Reply GetFirmDepositInfo(const TraderRow& trader, const RequestFields& request);

    // Reads on a reader connection without the write lock; only the seen marks of
    // the demands it showed are written, after the read, under the lock.
    Reply GetMetalSaleDemands(const CallContext& context, const RequestFields& request);
    Reply GetGoodByDemand(const TraderRow& trader, const RequestFields& request);
    Reply DelDemandById(const TraderRow& trader, const RequestFields& request);
    Reply GetMetalAllGoods(const TraderRow& trader, const RequestFields& request);
    Reply GetGoodInfo(const TraderRow& trader, const RequestFields& request);
    Reply GetMetalCrossDemand(const TraderRow& trader, const RequestFields& request);
    Reply AddMetalDemand(const TraderRow& trader, const RequestFields& request);
    Reply GetMetalSaleDemands4Edit(const TraderRow& trader, const RequestFields& request);
    Reply SetEditStatus(const CallContext& context, const TraderRow& trader, const RequestFields& request);
    Reply FinishEditDemand(const CallContext& context, const TraderRow& trader, const RequestFields& request);

    // Concluded deals (sandbox/deals.cpp).
    Reply GetDealsPages(const TraderRow& trader, const RequestFields& request);
    Reply GetFirmsParamsByDeal(const RequestFields& request);
    Reply GetTradersParamsByDeal(const RequestFields& request);
    Reply GetDealParamsByID(const RequestFields& request);
    Reply GetGoodByDeal(const RequestFields& request);
    // ID_DEAL of a deal of the session; refuses an unknown one with ErrCode 6.
    int RequestedDeal(const SessionRow& session, const RequestFields& request);

    // Messages between traders and the broker (sandbox/messaging.cpp).
    static bool IsMessagingOperation(service::TradingOperation operation);
    Reply Messaging(service::TradingOperation operation, const TraderRow& trader, const RequestFields& request);
    // Stores a message and returns its identifier; refuses an empty or too long text.
    int StoreMessage(int sessionId, const TraderRow& sender, int toId, const std::string& text);

    Reply GetSessionParams(const RequestFields& request);
    Reply GetWarehouseCount(const RequestFields& request);
    Reply GetCostBlockByWarehouse(const RequestFields& request);
    Reply AddBuyBlock(const TraderRow& trader, const RequestFields& request);
    Reply GetBuyBlocks(const TraderRow& trader, const RequestFields& request);
    Reply GetSaleBlocks(const TraderRow& trader, const RequestFields& request);
    Reply GetListDemandsByBlock(const TraderRow& trader, const RequestFields& request);
    // A block's life after its creation (sandbox/block_trading.cpp).
    Reply GetBlockInfo(const TraderRow& trader, const RequestFields& request);
    Reply UpdateBlockInfo(const TraderRow& trader, const RequestFields& request, int side);
    Reply UpdateSaleBlockInfoToBuy(const TraderRow& trader, const RequestFields& request);
    Reply AddBlockInTenders(const TraderRow& trader, const RequestFields& request, int side);
    Reply DelBlockById(const TraderRow& trader, const RequestFields& request);
    // DelDemandById for an identifier of a block's line.
    Reply DelDemandInBlock(const TraderRow& trader, const RequestFields& request);
    Reply UpdateDemandInBlock(const TraderRow& trader, const RequestFields& request, int side);
    Reply AddSaleBlock(const TraderRow& trader, const RequestFields& request);
    Reply AddSaleDemandToBlock(const TraderRow& trader, const RequestFields& request);
    Reply BuySaleBlock(const TraderRow& trader, const RequestFields& request);
    // The buyer's purchase of a counter block once its rules are met: one deal per
    // line, the quantities taken off the seller's demands, both blocks closed as
    // bought. Returns the number of deals.
    int ConcludePurchase(const SessionRow& session, int saleBlockId, int buyBlockId, const TraderRow& buyer);
    // Blocks made for demos and tests (Engine::AddSaleBlock, Engine::AddDemoBuyBlock).
    int AddCounterBlock(int buyBlockId, std::string_view sellerLogin, int idType);
    int AddBuyBlockAt(int sessionId, std::string_view buyerLogin, std::string_view warehouseNum, int lines);
    // The demo's blocks in every state the block lists tell apart, one pair of
    // them bought into DemoPurchaseLines deals.
    void SeedDemoBlocks(int sessionId);

    // Releases the edit marks of one of the trader's terminals (session key), or
    // of all of them when sessionKey is empty.
    void ReleaseEditMarks(int traderId, std::string_view sessionKey = "");

    // The part of a deposit that the active sale demands of the firm (for its own
    // goods: no client) or of one client lock, in the deposit's currency.
    core::Decimal LockedDeposit(int firmId, std::optional<int> clientId, std::string_view currencyCode);
    // Refuses when the active demands lock more than a controlled deposit holds.
    void RequireDepositCover(int firmId, std::optional<int> clientId);

    // Adds sale demands to a session from new goods lots of the selling firms, as
    // the scenarios make them; returns how many were placed.
    int AddDemands(int sessionId, int count);
};

// The demo's deals: `count` deals concluded on the session's first sale demands
// (which stay offered), own and foreign for every demo firm, with and without
// clients, one in kilograms at a price per tonne, one without VAT.
void SeedDemoDeals(Database& db, int sessionId, ExchangeTime now, int count);
// The lines of the demo's bought block, each one deal.
inline constexpr int DemoPurchaseLines = 2;

// The number of a deal (which names its confirmation) and its registration
// number "15/<the day's digits>-nnn", both from its identifier.
std::string DealNumber(std::int64_t dealId);
std::string DealRegNumber(ExchangeTime day, std::int64_t dealId);

// Runs a trading operation and turns a refusal or any other error into the reply.
template <typename Operation>
Reply AsReply(Operation&& operation)
{
    try {
        return operation();
    } catch (const Refusal& refusal) {
        Reply reply;
        reply.ErrMsg = refusal.what();
        reply.ErrCode = refusal.Code();
        return reply;
    } catch (const std::exception& error) {
        Reply reply;
        reply.ErrMsg = std::string("Внутренняя ошибка учебной биржи: ") + error.what();
        reply.ErrCode = ErrRefused;
        return reply;
    }
}

// A firm that sells its own goods is registered like a client: its registration
// number (derived from its identifier) is listed among the clients, resident,
// and is the REG_NUMBER_CLIENT of goods that have no client.
inline std::string FirmRegNumberSql(std::string_view firmIdColumn)
{
    return "printf('%09d', 100000000 + " + std::string(firmIdColumn) + ")";
}

inline Reply Answer(std::string response)
{
    Reply reply;
    reply.Ok = true;
    reply.Response = std::move(response);
    return reply;
}

// A command's success: the text goes to the terminal's status line.
inline Reply Done(std::string message)
{
    Reply reply;
    reply.Ok = true;
    reply.ErrMsg = std::move(message);
    return reply;
}

}  // namespace ardvion::sandbox
