// ardvion-load: many terminals at once against the training exchange, through the
// terminal's own SOAP clients over real HTTP. Every answer is checked, every
// acknowledged change (a demand placed, a demand withdrawn) is written down, and
// at the end the exchange must hold exactly those changes. With --kill-every the
// exchange is killed with SIGKILL and restarted on its file during the load, and
// once more before the check, so the check shows that nothing acknowledged was
// lost with the process.

#include "core/codec.h"
#include "core/values.h"
#include "core/version.h"
#include "service/call_patterns.h"
#include "service/errors.h"
#include "service/login_service.h"
#include "service/password_digest.h"
#include "service/soap_value.h"
#include "service/trading_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ardvion;
using service::TradingOperation;
using Clock = std::chrono::steady_clock;

// Printed for help and for any bad command line; main then exits with status 2 on a bad command
// line.
constexpr const char* Usage =
    "usage: ardvion-load --sandbox PROGRAM --db FILE [--clients N] [--seconds S] [--kill-every S]\n"
    "  starts PROGRAM (ardvion-sandbox) on FILE with the demo scenario, drives it with N\n"
    "  terminals (default 100) for S seconds (default 600), then checks that the exchange\n"
    "  holds every acknowledged change; --kill-every kills and restarts it every S seconds.\n"
    "  Exit status 0 when every answer was right and no acknowledged change was lost.\n";

// Cap on demands one seller terminal keeps standing at a time; Run stops choosing placements at
// this count and only withdraws, lists or asks the time.
constexpr int DemandsHeldPerClient = 3;
constexpr const char* DemandQuantity = "0.1";

// Filled pairwise from the command line; killEvery 0 means the exchange is never killed during the
// load.
struct Options {
    std::string sandbox;
    fs::path db;
    int clients = 100;
    int seconds = 600;
    int killEvery = 0;
};

// The exchange under load: started, killed and started again on the same port.
class Exchange {
public:
    Exchange(std::string program, fs::path db) : m_program(std::move(program)), m_db(std::move(db)) {}
    // Stops a still-running exchange with SIGTERM and reaps it; after Kill, m_pid is -1, so
    // nothing is signalled.
    ~Exchange()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // Forks and execs the program with its stdout on a pipe, then blocks until it prints its
    // greeting line and takes the port from it. The port last read is passed as --port, so every
    // restart reuses the base URL the terminals already hold.
    void Start()
    {
        int out[2];
        // With O_CLOEXEC both pipe ends close at exec; only the dup2 copy on the child's stdout
        // survives, since dup2 does not carry the flag.
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        const std::string port = std::to_string(m_port);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(m_program.c_str(), m_program.c_str(), "--port", port.c_str(), "--db", m_db.c_str(), "--scenario",
                    "demo", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed the write end, so a child that dies before greeting makes read
        // return 0 and Start throw.
        std::string output;
        constexpr std::string_view Greeting = "listening on 127.0.0.1:";
        char buffer[256];
        // If the greeting is absent, find returns npos, find('\n', npos) is npos too, and reading
        // goes on; it stops only once a newline follows the greeting.
        while (output.find('\n', output.find(Greeting)) == std::string::npos) {
            pollfd waiting{out[0], POLLIN, 0};
            // Waits at most 30 s for data; a timeout, a read error or end of file all give got <=
            // 0.
            const ssize_t got = ::poll(&waiting, 1, 30000) == 1 ? ::read(out[0], buffer, sizeof buffer) : 0;
            if (got <= 0)
                throw std::runtime_error("the exchange did not start: " + output);
            output.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(out[0]);  // it writes nothing more that matters
        m_port = std::atoi(output.c_str() + output.find(Greeting) + Greeting.size());
    }

    void Kill()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        // Marks the process gone so the destructor signals nothing until Start runs again.
        m_pid = -1;
    }

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    std::string m_program;
    fs::path m_db;
    pid_t m_pid = -1;
    int m_port = 0;
};

// What the clients were told, and what went wrong.
struct Ledger {
    // Guards placed, withdrawn and latenciesMs, which every terminal thread writes; the counters
    // below are atomics and need no lock.
    std::mutex mutex;
    std::set<std::string> placed;     // acknowledged and not withdrawn
    std::set<std::string> withdrawn;  // acknowledged withdrawals
    std::vector<double> latenciesMs;

    // Counts every attempt, answered or not, while latenciesMs gets one entry per successful call,
    // so its size is the answered count.
    std::atomic<long> calls = 0;
    std::atomic<long> wrongAnswers = 0;
    std::atomic<long> unavailable = 0;  // no answer while the exchange was down
    std::atomic<long> refusals = 0;     // a placement the exchange declined (lot or deposit used up)
    std::atomic<long> logins = 0;

    // Bumped when the exchange is killed and when it is back; odd while it is down.
    std::atomic<int> generation = 0;
};

void Report(Ledger& ledger, const std::string& what)
{
    // One lock for all threads keeps reports from interleaving on stderr.
    static std::mutex printing;
    std::lock_guard lock(printing);
    std::cerr << "wrong answer: " << what << '\n';
    ++ledger.wrongAnswers;
}

// Turns a decoded response into one key-to-value map per record; emplace keeps the first value
// when a record repeats a key.
std::vector<std::map<std::string, std::string>> Rows(const std::string& response)
{
    std::vector<std::map<std::string, std::string>> rows;
    for (const core::Record record : core::DecodeResponse(response)) {
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < record.FieldCount(); ++i)
            row.emplace(std::string(record.FieldAt(i).key), std::string(record.FieldAt(i).value));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Common start of session requests: section 1, session 1. Returned by value so each caller adds
// its own fields.
core::RequestBuilder InSession()
{
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", 1).AddInt("ID_SESSION", 1);
    return request;
}

// One terminal: logs in, then lists, places and withdraws until the time is up.
class Terminal {
public:
    // m_baseUrl is kept by reference, so the string passed in must outlive the terminal; Drive's
    // baseUrl does.
    Terminal(Ledger& ledger, const std::string& baseUrl, std::string login, unsigned seed)
        : m_ledger(ledger), m_baseUrl(baseUrl), m_login(std::move(login)), m_random(seed)
    {
        m_trading.SetBasePath(m_baseUrl);
    }

    void Run(Clock::time_point end)
    {
        // A failed Attempt returns false after a short sleep, so login and lot lookup are retried
        // until the time runs out.
        while (Clock::now() < end) {
            if (!m_loggedIn && !Attempt([this] { LogIn(); }))
                continue;
            if (m_good.empty() && IsSeller() && !Attempt([this] { FindGood(); }))
                continue;
            // dice is 0..99. A seller places below 30 while holding fewer than three, withdraws
            // below 50 if it holds any (so 25 with three held withdraws), then lists below 90,
            // else asks the time. A buyer lists 90% of the time.
            const int dice = static_cast<int>(m_random() % 100);
            if (IsSeller() && dice < 30 && m_held.size() < DemandsHeldPerClient)
                Attempt([this] { Place(); }, "place");
            else if (IsSeller() && dice < 50 && !m_held.empty())
                Attempt([this] { Withdraw(); }, "withdraw");
            else if (dice < 90)
                Attempt([this] { List(); });
            else
                Attempt([this] { m_trading.GetTimeAsDouble(); });
        }
    }

private:
    // Prefix test: rfind at position 0 matches only if the login starts with "seller".
    bool IsSeller() const { return m_login.rfind("seller", 0) == 0; }

    // Runs one call and sorts its outcome; a placement or withdrawal that got no
    // answer leaves its demand in an unknown state, so it is not checked later.
    template <typename Call>
    bool Attempt(Call call, std::string_view change = {})
    {
        // Snapshot taken before the call; comparing it afterwards shows whether a kill began or
        // ended while the call was running.
        const int generation = m_ledger.generation;
        const auto started = Clock::now();
        ++m_ledger.calls;
        try {
            call();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            std::lock_guard lock(m_ledger.mutex);
            m_ledger.latenciesMs.push_back(ms);
            return true;
        } catch (const service::TransportError& error) {
            // Only a transport failure while the generation stayed the same and even (exchange up
            // throughout) is a wrong answer. Captured 2 with the current value 3 counts as
            // unavailable.
            if (generation == m_ledger.generation && generation % 2 == 0)
                Report(m_ledger, m_login + ": " + error.what());
            else
                ++m_ledger.unavailable;
        } catch (const service::ServiceFault& fault) {
            // A session of a killed exchange may be gone; the terminal logs in again.
            if (generation != m_ledger.generation || m_ledger.generation % 2 == 1)
                ++m_ledger.unavailable;
            else
                Report(m_ledger, m_login + ": fault " + fault.what());
            // Both fault outcomes force a fresh login on the next loop.
            m_loggedIn = false;
        } catch (const std::exception& error) {
            // Also catches runtime_error thrown by the checks in FindGood, Place, Withdraw and
            // List, and out_of_range from a missing field.
            Report(m_ledger, m_login + ": " + error.what());
        }
        // A withdrawal that threw leaves its demand in neither ledger set (Withdraw already erased
        // it from placed), so it is dropped from m_held too.
        if (change == "withdraw")
            m_held.pop_back();
        // Every failure waits 50 ms, so terminals do not spin while the exchange restarts.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let a restart finish
        return false;
    }

    void LogIn()
    {
        service::LoginClient login;
        login.SetLoginURL(m_baseUrl);
        // The password digest is made from the login name itself.
        const service::TAuthorizedUserData user =
            login.LoginByPassword({m_login, service::PasswordDigest(m_login), "{ardvion-load}", "1.0.0.1"});
        const auto now = std::chrono::system_clock::now();
        m_trading.SetCredentials({user.SessionKey, now, service::LocalUtcOffsetMinutes(now)});
        m_loggedIn = true;
        ++m_ledger.logins;
    }

    // A lot of this seller's firm, in tonnes, with room for demands.
    void FindGood()
    {
        // Lots are kept only if LOT_ED_IZM is "т"; Result is checked after the scan, and an empty
        // result or a failed call throws.
        const service::TradingReply goods = m_trading.CallText(TradingOperation::GetMetalAllGoods, InSession().Build());
        std::vector<std::string> lots;
        for (const auto& row : Rows(goods.Response))
            if (row.at("LOT_ED_IZM") == "т")
                lots.push_back(row.at("ID_GOOD"));
        if (!goods.Result || lots.empty())
            throw std::runtime_error("no lot to offer: " + goods.ErrMsg);
        // A random tonne lot, so seller terminals spread over the firm's lots.
        const std::string lot = lots[m_random() % lots.size()];
        const service::TradingReply info = m_trading.CallText(
            TradingOperation::GetGoodInfo, core::RequestBuilder(InSession()).AddText("ID_GOOD", lot).Build());
        const auto rows = Rows(info.Response);
        if (!info.Result || rows.empty())
            throw std::runtime_error("lot " + lot + " not described: " + info.ErrMsg);
        // The first described row becomes the template whose fields Place copies.
        m_good = rows.front();
    }

    void Place()
    {
        // Every field taken from the lot must be present in m_good; a missing one throws
        // out_of_range from at().
        const std::map<std::string, std::string>& good = m_good;
        core::RequestBuilder request;
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"ID_GOOD", good.at("ID_GOOD")},
                 {"ID_SECTION", "1"},
                 {"ID_SESSION", "1"},
                 {"NAME_GOOD", good.at("NAME_GOOD")},
                 {"LOT_VALUE", DemandQuantity},
                 {"PRICE", "100"},
                 {"ID_NAPRAV", "2"},
                 {"DELIVERY_CONDITION", "по условиям лота"},
                 {"DELIVERY_PERIOD", "В течение " + good.at("DELIVERY_DAYS") + " календарных дней"},
                 {"USL_OPL", "Оплата по договору"},
                 {"ID_USL_POST", good.at("ID_USL_POST")},
                 {"ADD_USL_POST", good.at("ADD_USL_POST")},
                 {"DELIVERY_DAYS", good.at("DELIVERY_DAYS")},
                 {"DELIVERY_DAY_FROM", good.at("DELIVERY_DAY_FROM")},
                 {"PREPAY_PERCENT", good.at("PREPAY_PERCENT")},
                 {"PREPAY_DAYS", good.at("PREPAY_DAYS")},
                 {"REMAIN_DAYS", good.at("REMAIN_DAYS")},
                 {"ADD_INFORMATION", "Нагрузка"}})
            request.AddText(key, value);
        const service::TradingReply added = m_trading.CallText(TradingOperation::AddMetalDemand, request.Build());
        const auto rows = Rows(added.Response);
        // A declined placement is counted, not reported; clearing m_good makes Run look for a lot
        // again before the next action.
        if (!added.Result) {
            ++m_ledger.refusals;
            m_good.clear();  // perhaps the lot is used up: another one next time
            return;
        }
        if (rows.empty() || rows.front().count("ID_DEMAND") == 0)
            throw std::runtime_error("placed without a demand number: " + added.Response);
        const std::string id = rows.front().at("ID_DEMAND");
        // Recorded only after a demand number came back, so placed holds acknowledged demands
        // only.
        m_held.push_back(id);
        std::lock_guard lock(m_ledger.mutex);
        m_ledger.placed.insert(id);
    }

    void Withdraw()
    {
        // Withdraws the most recently placed demand; Run calls this only when m_held is not empty.
        const std::string id = m_held.back();
        {
            // Unknown until answered: neither placed nor withdrawn for the check.
            std::lock_guard lock(m_ledger.mutex);
            // Erased before the call, so a withdrawal that gets no answer is checked neither way.
            m_ledger.placed.erase(id);
        }
        const service::TradingReply withdrawn = m_trading.CallCommand(
            TradingOperation::DelDemandById, core::RequestBuilder(InSession()).AddText("ID_DEMAND", id).Build());
        // A refusal throws, and Attempt then drops the demand from m_held.
        if (!withdrawn.Result)
            throw std::runtime_error("demand " + id + " not withdrawn: " + withdrawn.ErrMsg);
        // Popped only after success; on failure Attempt pops instead.
        m_held.pop_back();
        std::lock_guard lock(m_ledger.mutex);
        m_ledger.withdrawn.insert(id);
    }

    void List()
    {
        core::RequestBuilder request = InSession();
        // First page: 20 demands from position 1.
        request.AddFlag("UPDATE", true).AddInt("CUR_DEMAND", 1).AddInt("COUNT_DEMANDS", 20);
        const service::SaleDemandsReply list = m_trading.GetMetalSaleDemands(request.Build());
        // "Nothing found" is an acceptable empty list; a success with no rows is a wrong answer.
        if (!list.Result && list.ErrCode != service::ErrCodeNothingFound)
            throw std::runtime_error("list refused: " + std::to_string(list.ErrCode) + " " + list.ErrMsg);
        if (list.Result && Rows(list.Response).empty())
            throw std::runtime_error("list without rows");
    }

    Ledger& m_ledger;
    // Held by reference; see the constructor.
    const std::string& m_baseUrl;
    std::string m_login;
    // Seeded per terminal, so each terminal's sequence of dice is repeatable.
    std::mt19937 m_random;
    service::TradingClient m_trading;
    bool m_loggedIn = false;
    std::map<std::string, std::string> m_good;
    std::vector<std::string> m_held;  // placed by this terminal, still standing
};

// Every active demand the exchange lists, through every page.
std::set<std::string> ListedDemands(const std::string& baseUrl)
{
    service::LoginClient login;
    login.SetLoginURL(baseUrl);
    // A fresh login as buyer1, since sessions from before the last restart may be gone.
    const auto user = login.LoginByPassword({"buyer1", service::PasswordDigest("buyer1"), "{ardvion-load}", "1.0.0.1"});
    service::TradingClient trading;
    trading.SetBasePath(baseUrl);
    const auto now = std::chrono::system_clock::now();
    trading.SetCredentials({user.SessionKey, now, service::LocalUtcOffsetMinutes(now)});
    std::set<std::string> ids;
    constexpr int Page = 500;
    // Pages of 500 from positions 1, 501, 1001…; 1200 demands give pages of 500, 500 and 200, and
    // the short third page ends the loop. A failed page also ends it.
    for (int first = 1;; first += Page) {
        core::RequestBuilder request = InSession();
        request.AddFlag("UPDATE", true).AddInt("CUR_DEMAND", first).AddInt("COUNT_DEMANDS", Page);
        const service::SaleDemandsReply page = trading.GetMetalSaleDemands(request.Build());
        const auto rows = Rows(page.Response);
        for (const auto& row : rows)
            ids.insert(row.at("ID_DEMAND"));
        if (!page.Result || static_cast<int>(rows.size()) < Page)
            return ids;
    }
}

// Nearest-rank pick without interpolation: the index is share × (n − 1), truncated. With 201
// values, 0.99 gives index 198 and 1.0 gives the largest. nth_element reorders values in place.
double Percentile(std::vector<double>& values, double share)
{
    if (values.empty())
        return 0;
    const auto at = values.begin() + static_cast<long>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

int Drive(const Options& options)
{
    Exchange exchange(options.sandbox, options.db);
    exchange.Start();
    std::string baseUrl = exchange.BaseUrl();
    std::cout << "exchange at " << baseUrl << ", " << options.clients << " terminals for " << options.seconds
              << " s" << (options.killEvery > 0 ? ", killed every " + std::to_string(options.killEvery) + " s" : "")
              << std::endl;

    Ledger ledger;
    const auto started = Clock::now();
    const auto end = started + std::chrono::seconds(options.seconds);
    std::vector<std::thread> terminals;
    // Terminal i gets logins[i % 5], so four of every five are sellers, and seed 1000 + i.
    const char* logins[] = {"seller1", "seller2", "seller1", "seller2", "buyer1"};
    for (int i = 0; i < options.clients; ++i)
        terminals.emplace_back([&, i] {
            Terminal(ledger, baseUrl, logins[i % 5], 1000u + static_cast<unsigned>(i)).Run(end);
        });

    int kills = 0;
    // The generation goes odd before the kill and even after the restart, so any call overlapping
    // either step sees a change.
    const auto killAndRestart = [&] {
        ++ledger.generation;
        exchange.Kill();
        exchange.Start();
        ++ledger.generation;
        ++kills;
    };
    if (options.killEvery > 0) {
        // Kills fall at started + k, 2k, … strictly before end: 600 s with --kill-every 100 gives
        // five here, plus one after the join.
        for (auto next = started + std::chrono::seconds(options.killEvery); next < end;
             next += std::chrono::seconds(options.killEvery)) {
            std::this_thread::sleep_until(next);
            killAndRestart();
        }
    }
    for (auto& terminal : terminals)
        terminal.join();
    // Measured before the final restart, so the rate covers only the load.
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (options.killEvery > 0)
        killAndRestart();  // the last changes, too, must have been kept

    // Demands placed but missing are lost; demands withdrawn but still listed are revived.
    const std::set<std::string> listed = ListedDemands(baseUrl);
    long lost = 0, revived = 0;
    for (const auto& id : ledger.placed)
        lost += listed.count(id) == 0 ? 1 : 0;
    for (const auto& id : ledger.withdrawn)
        revived += listed.count(id);

    std::vector<double>& latencies = ledger.latenciesMs;
    const long answered = static_cast<long>(latencies.size());
    std::printf("calls %ld, answered %ld (%.0f per second), wrong answers %ld, without answer while killed %ld\n",
                ledger.calls.load(), answered, static_cast<double>(answered) / seconds, ledger.wrongAnswers.load(),
                ledger.unavailable.load());
    std::printf("latency ms: median %.1f, 99th percentile %.1f, max %.1f\n", Percentile(latencies, 0.5),
                Percentile(latencies, 0.99), Percentile(latencies, 1.0));
    std::printf("logins %ld, kills %d, placements declined %ld\n", ledger.logins.load(), kills,
                ledger.refusals.load());
    std::printf("acknowledged: %zu demands standing, %zu withdrawn; lost %ld, withdrawn but listed %ld\n",
                ledger.placed.size(), ledger.withdrawn.size(), lost, revived);
    // Exit 1 on any wrong answer, lost or revived demand.
    return ledger.wrongAnswers == 0 && lost == 0 && revived == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // When AnswerVersionOrHelp returns true, the program stops with status 0.
    if (ardvion::core::AnswerVersionOrHelp(argc, argv, "ardvion-load", Usage))
        return 0;
    Options options;
    // Reads options as pairs; an unknown option clears sandbox, so the check below prints usage.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--sandbox")
            options.sandbox = value;
        else if (option == "--db")
            options.db = value;
        else if (option == "--clients")
            options.clients = std::atoi(value);
        else if (option == "--seconds")
            options.seconds = std::atoi(value);
        else if (option == "--kill-every")
            options.killEvery = std::atoi(value);
        else
            options.sandbox.clear();
    }
    // An even argc means an option without a value. atoi gives 0 for non-numbers, which clients
    // and seconds reject.
    if (argc % 2 == 0 || options.sandbox.empty() || options.db.empty() || options.clients <= 0 ||
        options.seconds <= 0 || options.killEvery < 0) {
        std::cerr << Usage;
        return 2;
    }
    try {
        // Exceptions from Drive, such as an exchange that never greets or a failed final listing,
        // exit with 2 rather than 1.
        return Drive(options);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 2;
    }
}
