#pragma once

// The trading engine of the training exchange: every trading operation the terminal
// calls, the login, notice, update and server-directory data, and the admin commands
// that tests and demos use to drive a session. State lives in one SQLite file.
//
// All public members are safe to call from several threads at once: changing calls
// are serialised by one internal lock, each one transaction that is rolled back on
// any error; the sale list and the session-key check read on connections of their
// own, beside the writer and each other.

#include "service/trading_operations.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::sandbox {

// The exchange's wall-clock time: local time of the machine the exchange runs on.
using ExchangeTime = std::chrono::local_time<std::chrono::milliseconds>;
// Injected so that tests can move time without waiting.
using Clock = std::function<ExchangeTime()>;
// The machine's local time, now. (core::DateTime::FromLocalTime gives the wire form.)
ExchangeTime SystemExchangeClock();

// ErrCode values of trading replies.
inline constexpr int ErrRefused = 1;      // the request was refused; ErrMsg says why
inline constexpr int ErrNotFound = 6;     // a list query found nothing
inline constexpr int ErrNotChanged = 101; // GetMetalSaleDemands: nothing changed, keep the list

// Who makes a trading call: the trader the session key belongs to, and the key itself
// (the state behind ErrCode 101 is kept per key, so two logins of one trader do not
// disturb each other).
struct CallContext {
    int TraderId = 0;
    std::string SessionKey;
};

// The out-parameters of a trading operation, named as on the wire.
struct Reply {
    bool Ok = false;           // the operation's Boolean result
    std::string Response;
    std::string Response1;
    int AllCount = 0;
    int FindCount = 0;
    std::string ErrMsg;
    int ErrCode = 0;
    double Time = 0;           // GetTimeAsDouble only: the exchange's date-time as days
};

struct AuthorizedUser {
    std::string SessionKey;
    int TraderId = 0;
    int FirmId = 0;
    int Role = 0;
};

// A login answer: the user on success, otherwise the Russian reason (sent as a fault).
struct LoginResult {
    bool Ok = false;
    AuthorizedUser User;
    std::string Error;
};

// What a session key stands for when a trading call arrives.
struct KeyCheck {
    enum class Status { Valid, Unknown, Expired };
    Status State = Status::Unknown;
    int TraderId = 0;
    std::string Message;   // Russian reason when not valid; it contains "регистр", so the
                           // terminal counts it as a lost registration
};

// The update service's answer to a version check.
struct VersionCheck {
    int ErrCode = 0;       // 0 current, 1 error (ErrMsg says which), 2 outdated
    std::string ErrMsg;    // for 2: the current version
};

struct CurrentVersion {
    std::string Version;       // four-component file version, "1.0.0.1"
    std::string DownloadUrl;   // may hold "{BASE}"
};

// One connection choice of the server directory, its paths by startup::service_path.
// "{BASE}" in a caption-free path stands for the sandbox's own base
// address (scheme, host and port), which only the server knows.
struct DirectoryEntry {
    std::string Caption;
    std::vector<std::string> Paths;
};

// A session as the admin sees it.
struct SessionInfo {
    int Id = 0;
    std::string Name;
    int Type = 0;
    int Stage = 0;               // current stage (schedule or override)
    bool StageOverridden = false;
    int Stop = 0;                // 0 running, 1 stopped or finished
    int IdState = 0;             // 2 stopped, 4 finished (with Stop 1)
    int Admission = 1;
    ExchangeTime StartTime{};
};

// Raised by admin commands and Seed for a bad argument (unknown session, scenario,
// key); the text is Russian and meant to be shown.
class AdminError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A block as the admin sees it.
struct BlockInfo {
    int Id = 0;
    bool Buy = true;
    std::string Firm;
    std::string WarehouseNum;
    int Answers = 0;   // sale blocks: the buy block answered
    int IdType = 0;    // sale blocks: the kind of counter offer
    int Status = 0;    // ID_STATUS as listed
    std::string ExposureLeft;  // "hh:mm:ss"; empty while in editing
};

struct EngineOptions {
    Clock clock;   // empty: SystemExchangeClock
    // A session key lapses after this long without a call.
    std::chrono::minutes sessionKeyIdleLifetime{12 * 60};
    // A temporary key for a signature login is valid this long and only once.
    std::chrono::minutes tempKeyLifetime{5};
};

class Engine {
public:
    // Opens (creating when missing) the store in dbFile. A new store is empty until
    // Seed. Throws std::runtime_error when the file cannot be opened or was written
    // by a newer schema.
    explicit Engine(const std::filesystem::path& dbFile, EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // True until a scenario has been seeded.
    bool IsEmpty();
    // Fills a new store with a scenario: "demo", "several-sessions", "empty", "large".
    // Deterministic apart from times, which are laid out around the clock's now.
    // Throws AdminError for an unknown name or a store that is not empty.
    void Seed(std::string_view scenario);
    static std::vector<std::string_view> ScenarioNames();

    // ---- trading service ----
    // Every operation of the trading interface. Operations the training exchange does
    // not carry are refused with "Операция не поддерживается учебной биржей". A
    // refusal is Ok false with ErrMsg and ErrCode (ErrRefused unless said otherwise);
    // a command's success is Ok true, ErrCode 0 and a report in ErrMsg.
    //
    // The sale list (GetMetalSaleDemands):
    // - Own: a demand is own (SELF_DEMAND=1, WAREHOUSE_SELF filled) for every trader
    //   of the firm that placed it; goods lots belong to firms. Only own demands may
    //   be corrected or withdrawn, by a seller, in stages 15, 24 and 27 of a running
    //   session.
    // - New: a demand placed or changed by another firm is new (NEW=1) for a trader
    //   until a listing page has shown it to him in that form; a later change makes it
    //   new again. Own demands are never new. NEW_DEMAND=1 lists only new demands.
    // - Edit: EDIT=1 while a trader holds an edit mark on the demand (SetEditStatus);
    //   a mark lapses after 30 minutes without renewal.
    // - ErrCode 101: every change to a session's demands or edit marks raises the
    //   session's revision. A listing without UPDATE=1 whose request (UPDATE aside)
    //   was answered in full for the same session key at the current revision is
    //   answered Ok false, ErrCode 101, and the terminal keeps its rows (and their
    //   marks). UPDATE=1 always gives the full answer.
    // - ErrCode 6: nothing matches (AllCount 0); it counts as a full answer for 101.
    // - Filters: texts match as contained, letter case ignored (Cyrillic included);
    //   LOT_VALUE asks for at least that quantity, PRICE for at most that price,
    //   NAME_ED_IZM, WAREHOUSE_NUM and WAREHOUSE_SELF (own demands) match whole.
    // - ORDER_BY: the signed grid column (2 name, 3 standard, 4 size, 5 grade,
    //   6 quantity, 7 unit, 8 price, 9 warehouse, 10 VAT rate, 11 time of the demand,
    //   12 cost, 13 currency; negative descending); ties and any other value go by
    //   ID_DEMAND.
    //
    // Messages (SendMessage, ReceiveMessage, GetCountNewMsg) belong to a session. A
    // trader sees the messages to everybody (-1), those to him and those he wrote;
    // the broker's role also sees those to the broker (-2), and the broker's own are
    // from -2. Only the broker writes to a trader or to all; every other role that
    // may write (3, 5, 6) writes to the broker. ReceiveMessage lists what is newer
    // than ID_MSG in the order of arrival, GetCountNewMsg counts it without the
    // trader's own, so a terminal's count is what it has not received yet.
    //
    // Blocks (the rules in full are in the README): purchase lines match sale demands
    // as the sale filter does; a warehouse qualifies when it supplies every line's
    // quantity; a line is priced at the average of the cheapest demands covering it.
    // A block is own for its firm's traders, seen by others once submitted; its
    // status is 6 in editing, 7 on exposure, 8 exposure over, 9 closed. Only its
    // firm changes it, on its side and in its stages; any change takes a submitted
    // block back into editing; a buyer buys a counter block at his terms once its
    // exposure, counted in the session's time, is over, which concludes one deal
    // per line and takes the quantities off the seller's demands.
    Reply Call(service::TradingOperation operation, const CallContext& context, std::string_view request);
    static bool IsSupported(service::TradingOperation operation);

    // ---- login service ----
    // passwordDigest: 32 upper-case hex digits, as the terminal computes it.
    LoginResult LoginByPassword(std::string_view login, std::string_view passwordDigest);
    // A fresh single-use key for a signature login.
    std::string IssueTempKey();
    // Consumes the temporary key (whatever the outcome) and logs in the trader whose
    // certificate subject is given; the server has checked the signature over the key.
    LoginResult LoginBySignature(std::string_view tempKey, std::string_view certificateSubject);
    // Resolves the key of a trading call and extends its life.
    KeyCheck ResolveSessionKey(std::string_view sessionKey);
    ExchangeTime Now();

    // ---- notice service ----
    // Current notices, oldest first, one line each.
    std::vector<std::string> Notices();

    // ---- update service ----
    VersionCheck CheckVersion(std::string_view version);
    CurrentVersion GetCurrentVersion();

    // ---- server directory ----
    std::vector<DirectoryEntry> Directory();
    // Adds a connection choice after the others.
    void AddDirectoryEntry(const DirectoryEntry& entry);

    // ---- admin ----
    std::vector<SessionInfo> Sessions();
    // Fixes the stage; nullopt lets the schedule decide again.
    void SetStage(int sessionId, std::optional<int> stage);
    // Stops trading (finished: ID_STATE 4, otherwise 2); the schedule's clock pauses.
    void StopSession(int sessionId, bool finished);
    // Resumes; the stages still to come move later by the time the session stood still.
    void ResumeSession(int sessionId);
    // Moves the start time and the whole schedule with it.
    void SetStartTime(int sessionId, ExchangeTime start);
    void SetAdmission(int sessionId, int admission);
    // Places `count` more sale demands in the session, from new goods lots of the
    // selling firms, so that the exchange can be measured at any size; returns how
    // many were placed. The deposits are not raised to cover them.
    int AddDemands(int sessionId, int count);
    // Returns false for an unknown key.
    bool ExpireSessionKey(std::string_view sessionKey);
    void PostNotice(std::string_view text);
    void SetCurrentVersion(std::string_view version, std::string_view downloadUrl);
    // Binds a certificate subject (as the server reads it from the signer's
    // certificate) to a trader, for signature logins. Throws AdminError for an
    // unknown login.
    void SetCertificateSubject(std::string_view login, std::string_view subject);
    // Posts a message from the broker in a session: to the trader with that login,
    // or to everybody when the login is empty. Returns the message's identifier.
    // Throws AdminError for an unknown session or login, or an empty or too long text.
    int PostBrokerMessage(int sessionId, std::string_view toLogin, std::string_view text);

    // ---- blocks (admin) ----
    std::vector<BlockInfo> Blocks(int sessionId);
    // Ends a block's editing and starts its exposure (0: the usual 15 minutes).
    void SubmitBlock(int blockId, std::chrono::minutes exposure = {});
    // Moves a block's times back, as if editing and exposure had begun that much earlier.
    void AgeBlock(int blockId, std::chrono::minutes by);
    // Closes a block for good (status 9).
    void CloseBlock(int blockId);
    // A seller's counter sale block (in editing) answering a buy block with what his
    // firm offers at its warehouse; idType 1, 2 or 3. Returns its identifier.
    int AddSaleBlock(int buyBlockId, std::string_view sellerLogin, int idType);
    // A buy block (in editing) of `lines` goods offered at the warehouse.
    int AddDemoBuyBlock(int sessionId, std::string_view buyerLogin, std::string_view warehouseNum, int lines);
    // The tonne limit of one purchase line (LIMIT_WEIGHT_GOOD).
    void SetWeightLimit(int sessionId, std::string_view limit);

    // The inside (sandbox/engine_impl.h), open to the engine's own source files.
    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ardvion::sandbox
