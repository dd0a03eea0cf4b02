// The training exchange's engine against a real SQLite file: what a trader sees
// when he lists, places, corrects and withdraws sale demands, how the session's
// stages follow the clock, and the keys of the login service.

#include "core/codec.h"
#include "core/date_time.h"
#include "core/decimal.h"
#include "core/money.h"
#include "core/values.h"
#include "sandbox/engine.h"
#include "sandbox/store.h"
#include "sandbox/text_fold.h"
#include "service/password_digest.h"
#include "state/trader_role.h"

#include "../support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <tuple>

namespace ardvion::sandbox {
namespace {

using namespace std::chrono_literals;
using service::TradingOperation;

// Builds an exchange time from calendar fields, with zero seconds and milliseconds; the fixture's
// clock and every moment below are made with it.
ExchangeTime At(int year, int month, int day, int hour, int minute)
{
    return core::DateTime::FromFields({year, month, day, hour, minute, 0, 0})->ToLocalTime();
}

// One record of a reply as its fields by key. A missing key reads as an empty string, so checks
// can compare fields without testing that they exist first.
struct Row {
    std::map<std::string, std::string> fields;
    const std::string& operator[](const std::string& key) const
    {
        // A reference has to point to storage that outlives the call, hence the function-local
        // static.
        static const std::string none;
        const auto found = fields.find(key);
        return found == fields.end() ? none : found->second;
    }
    // The field must hold a number the parser accepts; the result is dereferenced unchecked.
    core::Decimal Number(const std::string& key) const { return *core::Decimal::Parse((*this)[key]); }
};

std::vector<Row> Rows(const std::string& response)
{
    std::vector<Row> rows;
    for (const core::Record record : core::DecodeResponse(response)) {
        Row row;
        for (std::size_t i = 0; i < record.FieldCount(); ++i) {
            const core::Field field = record.FieldAt(i);
            // emplace keeps the first value when a record repeats a key.
            row.fields.emplace(std::string(field.key), std::string(field.value));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

class EngineTest : public ::testing::Test {
protected:
    // m_dir is declared after engine and so is destroyed first. Resetting the engine here closes
    // the store before its folder is removed.
    void TearDown() override { engine.reset(); }

    std::filesystem::path DbFile() const { return m_dir.Path() / "exchange.db"; }

    // Drops any open engine before making a new one on the same file. The clock reads the
    // fixture's now, so a test moves time by assigning now. Without a scenario the existing store
    // is reopened as it is, which is how the restart tests work.
    void Open(std::string_view scenario = {})
    {
        engine.reset();
        EngineOptions options;
        options.clock = [this] { return now; };
        engine = std::make_unique<Engine>(DbFile(), options);
        if (!scenario.empty())
            engine->Seed(scenario);
    }

    CallContext Login(const std::string& login)
    {
        // The scenarios' traders use their login as their password, hence the digest of the login
        // itself.
        const LoginResult result = engine->LoginByPassword(login, service::PasswordDigest(login));
        EXPECT_TRUE(result.Ok) << result.Error;
        return {result.User.TraderId, result.User.SessionKey};
    }

    Reply Call(TradingOperation operation, const CallContext& who, const core::RequestBuilder& request)
    {
        return engine->Call(operation, who, request.Build());
    }

    // Section 1 and the given session, which is what most calls carry.
    static core::RequestBuilder InSession(int session = 1)
    {
        core::RequestBuilder request;
        request.AddInt("ID_SECTION", 1).AddInt("ID_SESSION", session);
        return request;
    }

    // A BYN lot of the seller's firm in tonnes with at least 20 t free, as GetGoodInfo describes it.
    Row RoomyLot(const CallContext& seller)
    {
        // The loop keeps overwriting lotId, so the last lot that qualifies is used.
        const Reply goods = Call(TradingOperation::GetMetalAllGoods, seller, InSession());
        EXPECT_TRUE(goods.Ok) << goods.ErrMsg;
        std::string lotId;
        for (const Row& row : Rows(goods.Response))
            if (row["LOT_ED_IZM"] == "т" && row["VALUTA"] == "BYN" && row.Number("LOT_VALUE") >= 20)
                lotId = row["ID_GOOD"];
        const Reply info =
            Call(TradingOperation::GetGoodInfo, seller, core::RequestBuilder(InSession()).AddText("ID_GOOD", lotId));
        // If no lot qualified, lotId stays empty, GetGoodInfo fails, and an empty Row is returned.
        EXPECT_TRUE(info.Ok) << "no roomy lot: " << info.ErrMsg;
        const std::vector<Row> rows = Rows(info.Response);
        return rows.empty() ? Row{} : rows.front();
    }

    // One page of the sale list; extra fields go before the paging fields.
    Reply List(const CallContext& who, std::function<void(core::RequestBuilder&)> extra = {}, int first = 1,
               int count = 1000, bool update = true)
    {
        core::RequestBuilder request = InSession();
        if (extra)
            extra(request);
        // UPDATE asks for a full answer even when nothing changed. The mark tests send it as false
        // to get the not-changed reply.
        request.AddFlag("UPDATE", update).AddInt("CUR_DEMAND", first).AddInt("COUNT_DEMANDS", count);
        return Call(TradingOperation::GetMetalSaleDemands, who, request);
    }

    // A second trader of `login`'s firm, on the same side of every session, who
    // logs in with his own login as password.
    void AddColleague(const std::string& login, const std::string& colleague)
    {
        // The engine is closed while the store is written to directly, then reopened by Open
        // without a scenario.
        engine.reset();
        {
            Database db(DbFile());
            const auto of = [&](const std::string& column) {
                // Reads one column of the row of the trader whose login is given.
                return *db.ScalarInt("SELECT " + column + " FROM trader WHERE login = ?", login);
            };
            db.Run("INSERT INTO trader(login, password_digest, name, role, firm_id) VALUES (?, ?, ?, ?, ?)",
                   colleague, service::PasswordDigest(colleague), colleague, of("role"), of("firm_id"));
            // Copies every session's side of the original trader to the new one.
            db.Run("INSERT INTO trader_side(trader_id, session_id, buyer_state)"
                   " SELECT ?, session_id, buyer_state FROM trader_side WHERE trader_id = ?",
                   db.LastInsertId(), of("id"));
        }
        Open();
    }

    // The exchange clock starts at 10:00 on 5 March 2024. Tests move it by changing this value.
    ExchangeTime now = At(2024, 3, 5, 10, 0);
    std::unique_ptr<Engine> engine;

private:
    ardvion::test_support::TempDir m_dir;
};

// ---- the sale list ----

TEST_F(EngineTest, SaleListPagesThroughFortyDemandsAndReportsNothingFoundWithCode6)
{
    Open("several-sessions");
    const CallContext buyer = Login("buyer1");

    // The scenario's 40 demands in two pages of 20. AllCount is the total that matches, and
    // FindCount is the number of rows on the page.
    const Reply first = List(buyer, {}, 1, 20);
    const Reply second = List(buyer, {}, 21, 20);
    ASSERT_TRUE(first.Ok) << first.ErrMsg;
    ASSERT_TRUE(second.Ok) << second.ErrMsg;
    EXPECT_EQ(first.AllCount, 40);
    EXPECT_EQ(second.AllCount, 40);
    EXPECT_EQ(first.FindCount, 20);
    EXPECT_EQ(second.FindCount, 20);
    std::set<std::string> ids;
    for (const Reply* page : {&first, &second})
        for (const Row& row : Rows(page->Response))
            ids.insert(row["ID_DEMAND"]);
    EXPECT_EQ(ids.size(), 40u) << "the two pages overlap";

    // A name no demand has.
    const Reply nothing = List(buyer, [](auto& r) { r.AddText("NAME_GOOD", "Рельсы трамвайные"); });
    EXPECT_FALSE(nothing.Ok);
    EXPECT_EQ(nothing.ErrCode, ErrNotFound);
    EXPECT_EQ(nothing.AllCount, 0);
}

TEST_F(EngineTest, SaleListFiltersOnTheServiceIgnoringLetterCase)
{
    Open("demo");
    const CallContext seller = Login("seller1");
    // One page of 1000 covers the whole demo list. Row 7 supplies a size that surely exists.
    const std::vector<Row> all = Rows(List(seller).Response);
    ASSERT_GT(all.size(), 250u);
    const Row& sample = all[7];

    struct Case {
        const char* key;
        std::string value;
        std::function<bool(const Row&)> matches;
    };
    // Both sides are case-folded, and a match is any substring.
    const auto contains = [](const std::string& field, std::string part) {
        return [field, part = FoldCase(part)](const Row& row) {
            return FoldCase(row[field]).find(part) != std::string::npos;
        };
    };
    const std::vector<Case> cases = {
        {"NAME_GOOD", "арматура", contains("NAME_GOOD", "арматура")},
        {"STANDART", "гост 8240", contains("STANDART", "гост 8240")},
        {"SIZE_GOOD", sample["SIZE_GOOD"], contains("SIZE_GOOD", sample["SIZE_GOOD"])},
        {"MARKA", "ст3", contains("MARKA", "ст3")},
        {"LOT_VALUE", "20,5", [](const Row& row) { return row.Number("LOT_VALUE") >= *core::Decimal::Parse("20.5"); }},
        {"NAME_ED_IZM", "М2", [](const Row& row) { return row["LOT_ED_IZM"] == "м2"; }},
        {"PRICE", "1000", [](const Row& row) { return row.Number("PRICE") <= 1000; }},
        {"WAREHOUSE_NUM", "1004", [](const Row& row) { return row["WAREHOUSE_NUM"] == "1004"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto expected = std::count_if(all.begin(), all.end(), c.matches);
        // Each filter must keep some rows and drop others, or the comparison below proves nothing.
        ASSERT_GT(expected, 0);
        ASSERT_LT(static_cast<std::size_t>(expected), all.size());
        const Reply reply = List(seller, [&](auto& r) { r.AddText(c.key, c.value); });
        ASSERT_TRUE(reply.Ok) << reply.ErrMsg;
        // The engine's total for the filter equals the count found in the full list.
        EXPECT_EQ(reply.AllCount, expected);
        for (const Row& row : Rows(reply.Response))
            EXPECT_TRUE(c.matches(row)) << row["ID_DEMAND"];
    }

    // Own demands at one of the firm's warehouses, given in a different case from the stored name.
    const Reply own = List(seller, [](auto& r) { r.AddFlag("SELF_DEMAND", true).AddText("WAREHOUSE_SELF", "склад №2"); });
    ASSERT_TRUE(own.Ok) << own.ErrMsg;
    for (const Row& row : Rows(own.Response)) {
        EXPECT_EQ(row["SELF_DEMAND"], "1");
        EXPECT_EQ(row["WAREHOUSE_SELF"], "Склад №2");
    }

    // A word, a number beyond range and a negative price are all refused with the same message
    // naming the price filter.
    for (const char* price : {"дёшево", "1e30", "-5"}) {
        const Reply malformed = List(seller, [&](auto& r) { r.AddText("PRICE", price); });
        EXPECT_FALSE(malformed.Ok);
        EXPECT_EQ(malformed.ErrMsg, "Неверное значение фильтра: цена") << price;
    }
}

TEST_F(EngineTest, SaleListSortsByEachColumnBothWays)
{
    Open("demo");
    const CallContext buyer = Login("buyer1");
    using Key = std::function<std::string(const Row&)>;
    // Text keys are case-folded, so the order checked is case-insensitive.
    const auto text = [](const char* field) -> Key { return [field](const Row& row) { return FoldCase(row[field]); }; };
    // Numbers compared through Decimal, so a key is kept as a Decimal per row.
    const auto number = [](const char* field) { return [field](const Row& row) { return row.Number(field); }; };
    // The demand time as a day count, so rows compare in time order.
    const auto time = [](const Row& row) { return core::ReadServiceDateTime(row["TIME_DEMAND"]).Days(); };

    ASSERT_GT(List(buyer).AllCount, 250);
    const std::vector<std::pair<int, Key>> textColumns = {
        {2, text("NAME_GOOD")}, {3, text("STANDART")}, {4, text("SIZE_GOOD")},
        {5, text("MARKA")},     {7, text("LOT_ED_IZM")}, {9, text("WAREHOUSE_NUM")}};
    // ORDER_BY is a column number whose sign gives the direction; a negative value means
    // descending.
    for (int direction : {1, -1}) {
        for (const auto& [column, key] : textColumns) {
            SCOPED_TRACE(column * direction);
            // Each adjacent pair of rows must be in order for the column.
            const auto rows = Rows(List(buyer, [&](auto& r) { r.AddInt("ORDER_BY", column * direction); }).Response);
            for (std::size_t i = 1; i < rows.size(); ++i)
                EXPECT_TRUE(direction > 0 ? key(rows[i - 1]) <= key(rows[i]) : key(rows[i - 1]) >= key(rows[i]));
        }
        // Columns 6 and 8 hold quantity and price and are compared as numbers.
        for (const auto& [column, field] : {std::pair{6, "LOT_VALUE"}, std::pair{8, "PRICE"}}) {
            SCOPED_TRACE(column * direction);
            const auto rows = Rows(List(buyer, [&](auto& r) { r.AddInt("ORDER_BY", column * direction); }).Response);
            for (std::size_t i = 1; i < rows.size(); ++i)
                EXPECT_TRUE(direction > 0 ? number(field)(rows[i - 1]) <= number(field)(rows[i])
                                          : number(field)(rows[i - 1]) >= number(field)(rows[i]));
        }
        SCOPED_TRACE(11 * direction);
        // Column 11 is the demand's time.
        const auto rows = Rows(List(buyer, [&](auto& r) { r.AddInt("ORDER_BY", 11 * direction); }).Response);
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_TRUE(direction > 0 ? time(rows[i - 1]) <= time(rows[i]) : time(rows[i - 1]) >= time(rows[i]));
    }

    // Unknown columns, the extremes of int among them, keep the order of the demands' numbers.
    const std::string unsorted = List(buyer).Response;
    for (const int column : {99, -99, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(column);
        // The responses must match byte for byte, including at both ends of int's range.
        EXPECT_EQ(List(buyer, [&](auto& r) { r.AddInt("ORDER_BY", column); }).Response, unsorted);
    }
}

TEST_F(EngineTest, MarksShowOwnNewAndEditedDemandsPerTraderAnd101KeepsAnUnchangedList)
{
    Open("several-sessions");
    const CallContext seller1 = Login("seller1");
    const CallContext seller2 = Login("seller2");

    // seller1 sees his firm's demands as own, the other firm's as new.
    std::vector<Row> rows = Rows(List(seller1).Response);
    ASSERT_EQ(rows.size(), 40u);
    std::string othersDemand;
    for (const Row& row : rows) {
        const bool own = row["SELF_DEMAND"] == "1";
        // The first list shows each demand of another firm as new.
        EXPECT_EQ(row["NEW"], own ? "0" : "1");
        EXPECT_EQ(row["EDIT"], "0");
        // The own-warehouse field is filled only for the firm's own demands.
        EXPECT_EQ(row["WAREHOUSE_SELF"].empty(), !own);
        if (!own)
            othersDemand = row["ID_DEMAND"];
    }
    ASSERT_FALSE(othersDemand.empty());

    // Shown once, no longer new; nothing changed, so without UPDATE the answer is 101.
    for (const Row& row : Rows(List(seller1).Response))
        EXPECT_EQ(row["NEW"], "0");
    // The same page, asked again without UPDATE while nothing changed, is answered with
    // not-changed instead of rows.
    const Reply unchanged = List(seller1, {}, 1, 1000, false);
    EXPECT_FALSE(unchanged.Ok);
    EXPECT_EQ(unchanged.ErrCode, ErrNotChanged);
    // A different request is answered in full even without UPDATE; both are remembered.
    EXPECT_TRUE(List(seller1, {}, 1, 20, false).Ok);
    // The earlier request of 1000 is still remembered next to the page of 20.
    EXPECT_EQ(List(seller1, {}, 1, 1000, false).ErrCode, ErrNotChanged);

    // seller2 starts correcting a demand: seller1 sees the edit mark at once, without UPDATE.
    core::RequestBuilder mark;
    // STATUS 1 takes the edit mark and 0 lets it go.
    mark.AddInt("ID_SESSION", 1).AddText("ID_DEMAND", othersDemand).AddInt("STATUS", 1);
    const Reply marked = Call(TradingOperation::SetEditStatus, seller2, mark);
    ASSERT_TRUE(marked.Ok) << marked.ErrMsg;
    EXPECT_EQ(marked.ErrCode, 0);
    // Taking the mark counts as a change, so the request without UPDATE is answered in full.
    const Reply changed = List(seller1, {}, 1, 1000, false);
    ASSERT_TRUE(changed.Ok) << changed.ErrMsg;
    for (const Row& row : Rows(changed.Response))
        EXPECT_EQ(row["EDIT"], row["ID_DEMAND"] == othersDemand ? "1" : "0");

    // Only the mark's holder may take it; releasing everything clears it for all.
    const CallContext colleague = Login("seller2");
    // A buyer of another firm is refused the mark.
    EXPECT_EQ(Call(TradingOperation::SetEditStatus, Login("buyer1"), mark).ErrCode, ErrRefused);
    core::RequestBuilder release;
    // ID_DEMAND 0 with STATUS 0 lets go of all of the trader's marks at once.
    release.AddInt("ID_SESSION", 1).AddInt("ID_DEMAND", 0).AddInt("STATUS", 0);
    EXPECT_TRUE(Call(TradingOperation::SetEditStatus, colleague, mark).Ok) << "same trader, second key";
    EXPECT_TRUE(Call(TradingOperation::SetEditStatus, seller2, release).Ok);
    for (const Row& row : Rows(List(seller1).Response))
        EXPECT_EQ(row["EDIT"], "0");

    // "Новые" lists what this trader has not seen: nothing now.
    const Reply fresh = List(seller1, [](auto& r) { r.AddFlag("NEW_DEMAND", true).AddInt("ORDER_BY", -11); });
    EXPECT_EQ(fresh.ErrCode, ErrNotFound);
}

TEST_F(EngineTest, ManyDemandsPageAsOneWholeListInEveryOrderAndFollowAWithdrawal)
{
    Open("empty");
    const CallContext buyer = Login("buyer1");
    const CallContext seller = Login("seller1");
    // Asked before the demands exist, so an answer kept from then would show.
    EXPECT_EQ(List(buyer).ErrCode, ErrNotFound);
    // AddDemands returns how many demands it added, 300 here, in session 1.
    ASSERT_EQ(engine->AddDemands(1, 300), 300);

    const auto ids = [](const Reply& reply) {
        std::vector<std::string> found;
        for (const Row& row : Rows(reply.Response))
            found.push_back(row["ID_DEMAND"]);
        return found;
    };
    // 0 sends no ORDER_BY, and the others cover several columns in both directions.
    for (const int order : {0, 2, -3, 5, 6, -8, 10, -11, 12, -13}) {
        SCOPED_TRACE(order);
        const auto sorted = [&](core::RequestBuilder& r) {
            if (order != 0)
                r.AddInt("ORDER_BY", order);
        };
        const Reply whole = List(buyer, sorted);
        ASSERT_EQ(whole.AllCount, 300);
        std::vector<std::string> paged;
        // Pages of 36 start at 1, 37, … 289, and the last page holds 301 − 289 = 12 rows.
        for (int first = 1; first <= 300; first += 36) {
            const Reply page = List(buyer, sorted, first, 36);
            EXPECT_EQ(page.FindCount, std::min(36, 301 - first));
            for (const std::string& id : ids(page))
                paged.push_back(id);
        }
        // Together the pages must give exactly the whole list, so the order cannot shift from one
        // page to the next.
        EXPECT_EQ(paged, ids(whole));
    }

    // The seller's own demands by ascending price.
    const auto ownByPrice = [](core::RequestBuilder& r) { r.AddFlag("SELF_DEMAND", true).AddInt("ORDER_BY", 8); };
    const std::vector<std::string> own = ids(List(seller, ownByPrice));
    ASSERT_GT(own.size(), 10u);
    // The middle demand is withdrawn, so demands remain on both sides of it.
    const std::string withdrawn = own[own.size() / 2];
    core::RequestBuilder withdraw = InSession();
    withdraw.AddText("ID_DEMAND", withdrawn);
    ASSERT_TRUE(Call(TradingOperation::DelDemandById, seller, withdraw).Ok);
    std::vector<std::string> left = own;
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(own.size() / 2));
    // Withdrawing removes only that demand and keeps the others in their order.
    EXPECT_EQ(ids(List(seller, ownByPrice)), left);
    EXPECT_EQ(List(buyer).AllCount, 299);
}

TEST_F(EngineTest, AStoreOfTheFirstSchemaIsBroughtUpToDateAndListsAsANewOne)
{
    Open("demo");
    const CallContext buyer = Login("buyer1");
    const std::vector<std::function<void(core::RequestBuilder&)>> requests = {
        {},
        [](auto& r) { r.AddInt("ORDER_BY", -8); },
        [](auto& r) { r.AddText("NAME_GOOD", "арматура").AddInt("ORDER_BY", 5); },
        [](auto& r) { r.AddText("WAREHOUSE_NUM", "1004").AddText("MARKA", "ст3"); },
    };
    // This first listing marks every demand as shown, so the expected responses below carry stable
    // marks.
    List(buyer);  // the demands shown, so that the lists below no longer change their marks
    std::vector<std::string> expected;
    for (const auto& request : requests)
        expected.push_back(List(buyer, request).Response);
    // The store is closed before its tables are copied.
    engine.reset();

    // The same rows in a store as the first schema keeps them.
    const std::filesystem::path old = DbFile().parent_path() / "old.db";
    {
        Database db(old);
        // Creates the tables as the first schema defines them.
        PrepareSchema(db, 1);
        // Foreign keys are off so the tables can be copied in any order.
        db.Exec("PRAGMA foreign_keys = OFF");
        db.Run("ATTACH DATABASE ? AS current", DbFile().string());
        std::vector<std::string> tables;
        // Only tables present in both stores are copied.
        for (Statement rows = db.Query("SELECT name FROM main.sqlite_master WHERE type = 'table'"
                                            " AND name IN (SELECT name FROM current.sqlite_master)");
             rows.Step();)
            tables.push_back(rows.Text(0));
        for (const std::string& table : tables) {
            // The table's columns, named on both sides of the copy, so that only those columns are
            // carried over.
            const std::string columns =
                *db.ScalarText("SELECT group_concat(name, ', ') FROM pragma_table_info(?)", table);
            db.Exec("INSERT INTO main." + table + "(" + columns + ") SELECT " + columns + " FROM current." + table);
        }
        db.Exec("DETACH DATABASE current");
    }
    std::filesystem::rename(old, DbFile());
    // Left-over write-ahead log and shared-memory files would be applied to the swapped-in file,
    // so they are deleted.
    std::filesystem::remove(DbFile().string() + "-wal");
    std::filesystem::remove(DbFile().string() + "-shm");

    // Opening the first-schema file brings it up to date, and each request must then answer
    // exactly as before.
    Open();
    for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(List(buyer, requests[i]).Response, expected[i]) << i;
}

TEST_F(EngineTest, TheSaleListAndKeyChecksReadWhileAWriterHoldsTheStore)
{
    Open("demo");
    const CallContext seller = Login("seller1");
    ASSERT_TRUE(List(seller).Ok);

    Database writer(DbFile());
    // BEGIN IMMEDIATE takes the write lock and holds it until the rollback.
    writer.Exec("BEGIN IMMEDIATE");
    writer.Run("INSERT INTO notice(posted_at, text) VALUES (0, 'не сохранится')");
    // The key check must read the store while the lock is held.
    EXPECT_EQ(engine->ResolveSessionKey(seller.SessionKey).State, KeyCheck::Status::Valid);
    // A page from the middle of the list, by column 12 descending, read during the held write.
    const Reply page = List(seller, [](auto& r) { r.AddInt("ORDER_BY", -12); }, 37, 36);
    EXPECT_TRUE(page.Ok) << page.ErrMsg;
    EXPECT_EQ(page.FindCount, 36);
    // Rolling back drops the inserted notice.
    writer.Exec("ROLLBACK");
}

TEST_F(EngineTest, ListingsOfSeveralThreadsAreWholeWhileDemandsArePlaced)
{
    Open("empty");
    ASSERT_EQ(engine->AddDemands(1, 100), 100);
    std::vector<CallContext> buyers;
    for (int i = 0; i < 4; ++i)
        buyers.push_back(Login(i % 2 == 0 ? "buyer1" : "buyer2"));

    std::vector<std::string> faults(buyers.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < buyers.size(); ++t)
        threads.emplace_back([&, t] {
            // Each thread writes only its own slot in faults and stops at the first fault it
            // finds.
            for (int i = 0; i < 40 && faults[t].empty(); ++i) {
                const int order = i % 13 + 1;
                // Each page starts one row later than the one before, with the column and
                // direction varying.
                const Reply page = List(buyers[t], [&](auto& r) { r.AddInt("ORDER_BY", i % 2 ? order : -order); }, 1 + i,
                                        36);
                std::set<std::string> ids;
                for (const Row& row : Rows(page.Response))
                    ids.insert(row["ID_DEMAND"]);
                // Demands arrive in batches of 20 on top of 100, so a whole listing sees a
                // multiple of 20. A page from row i + 1 holds min(36, AllCount − i) rows with no
                // repeated id.
                if (!page.Ok || page.AllCount % 20 != 0 || page.FindCount != std::min(36, page.AllCount - i)
                    || ids.size() != static_cast<std::size_t>(page.FindCount))
                    faults[t] = "page " + std::to_string(i) + ": " + page.ErrMsg + " all " +
                                std::to_string(page.AllCount) + " found " + std::to_string(page.FindCount);
            }
        });
    // Five batches of 20 are added while the threads list.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(engine->AddDemands(1, 20), 20);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& fault : faults)
        EXPECT_EQ(fault, "");
    // 100 to start plus 5 × 20 added.
    EXPECT_EQ(List(buyers[0]).AllCount, 200);
}

// ---- placing, correcting, withdrawing ----

// A demand request as the sale form sends it, with the terms stored with the lot;
// `changed` replaces fields by key.
core::RequestBuilder DemandRequest(const Row& good, const std::string& quantity, const std::string& price,
                                   const std::map<std::string, std::string>& changed = {})
{
    // Field order follows the sale form. The delivery and payment terms are those stored with the
    // lot, so the demand is accepted unless a test changes one of them.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"ID_GOOD", good["ID_GOOD"]},
        {"ID_SECTION", "1"},
        {"ID_SESSION", "1"},
        {"NAME_GOOD", good["NAME_GOOD"]},
        {"LOT_VALUE", quantity},
        {"PRICE", price},
        {"ID_NAPRAV", "2"},
        {"DELIVERY_CONDITION", "по условиям лота"},
        {"DELIVERY_PERIOD", "В течение " + good["DELIVERY_DAYS"] + " календарных дней"},
        {"USL_OPL", "Оплата по договору"},
        {"ID_USL_POST", good["ID_USL_POST"]},
        {"ADD_USL_POST", good["ADD_USL_POST"]},
        {"DELIVERY_DAYS", good["DELIVERY_DAYS"]},
        {"DELIVERY_DAY_FROM", good["DELIVERY_DAY_FROM"]},
        {"PREPAY_PERCENT", good["PREPAY_PERCENT"]},
        {"PREPAY_DAYS", good["PREPAY_DAYS"]},
        {"REMAIN_DAYS", good["REMAIN_DAYS"]},
        {"ADD_INFORMATION", "Учебная заявка"},
    };
    core::RequestBuilder request;
    // Only the listed keys are sent. A key in changed that is not among them is ignored.
    for (const auto& [key, value] : fields) {
        const auto replaced = changed.find(key);
        request.AddText(key, replaced == changed.end() ? value : replaced->second);
    }
    return request;
}

TEST_F(EngineTest, DemandIsPlacedCorrectedByJoiningLotsWithdrawnAndKeptAcrossRestart)
{
    Open("empty");
    const CallContext seller = Login("seller1");
    const CallContext other = Login("seller2");

    // A BYN lot in tonnes with room for 10 + 5 + 2.5 t.
    const Row good = RoomyLot(seller);
    const core::Decimal free = good.Number("LOT_VALUE");

    const auto deposit = [&] {
        const Reply reply = Call(TradingOperation::GetFirmDepositInfo, seller, InSession());
        EXPECT_TRUE(reply.Ok) << reply.ErrMsg;
        return Rows(reply.Response).at(0).Number("LOCK_DEPOSIT");
    };
    // With no demands, no deposit is locked.
    EXPECT_EQ(deposit(), 0);

    // Refusals leave nothing behind.
    struct Refused {
        const char* what;
        core::RequestBuilder request;
    };
    const std::vector<Refused> refusals = {
        {"more than the lot holds", DemandRequest(good, (free + core::Decimal::FromScaled(1, 3)).ToShortestString(), "100")},
        {"zero quantity", DemandRequest(good, "0", "100")},
        {"a quantity beyond any lot", DemandRequest(good, "1e30", "100")},
        {"zero price", DemandRequest(good, "1", "0,004")},
        {"no delivery condition", DemandRequest(good, "1", "100", {{"ID_USL_POST", "99"}})},
        {"a percent not offered", DemandRequest(good, "1", "100", {{"PREPAY_PERCENT", "55"}})},
        {"no delivery period", DemandRequest(good, "1", "100", {{"DELIVERY_DAY_FROM", "0"}})},
    };
    for (const Refused& r : refusals) {
        const Reply reply = Call(TradingOperation::AddMetalDemand, seller, r.request);
        EXPECT_FALSE(reply.Ok) << r.what;
        EXPECT_EQ(reply.ErrCode, ErrRefused) << r.what;
    }
    // seller2 belongs to another firm than the lot.
    EXPECT_FALSE(Call(TradingOperation::AddMetalDemand, other, DemandRequest(good, "1", "100")).Ok)
        << "another firm's lot";
    // Not one refused request left a demand behind.
    EXPECT_EQ(List(seller).ErrCode, ErrNotFound);

    std::vector<std::string> ids;
    for (const char* quantity : {"10", "5", "2,5"}) {
        // 1500.004 is stored as 1500.00.
        const Reply added = Call(TradingOperation::AddMetalDemand, seller, DemandRequest(good, quantity, "1500.004"));
        ASSERT_TRUE(added.Ok) << added.ErrMsg;
        ids.push_back(Rows(added.Response).at(0)["ID_DEMAND"]);
    }
    // 3 % of 17.5 t at 1500.00 BYN.
    EXPECT_EQ(deposit(), *core::Decimal::Parse("787.5"));
    // Reads a demand through another trader, so it checks what others see.
    const auto demand = [&](const std::string& id) {
        return Rows(Call(TradingOperation::GetGoodByDemand, other,
                         core::RequestBuilder(InSession()).AddText("ID_DEMAND", id))
                        .Response);
    };
    EXPECT_EQ(demand(ids[0]).at(0)["PRICE"], "1500.00");

    // Correcting the 10 t demand: the other two are offered for joining and ticked.
    const auto editStatus = [&](const std::string& id, int status) {
        core::RequestBuilder request;
        request.AddInt("ID_SESSION", 1).AddText("ID_DEMAND", id).AddInt("STATUS", status);
        return Call(TradingOperation::SetEditStatus, seller, request);
    };
    ASSERT_TRUE(editStatus(ids[0], 1).Ok);
    // Asks which demands can be joined into the one being corrected: the others on the same lot,
    // with their quantities.
    const Reply joinable = Call(TradingOperation::GetMetalSaleDemands4Edit, seller,
                                core::RequestBuilder().AddInt("ID_SESSION", 1).AddText("ID_DEMAND", ids[0]));
    ASSERT_TRUE(joinable.Ok) << joinable.ErrMsg;
    std::vector<std::string> offered;
    for (const Row& row : Rows(joinable.Response))
        offered.push_back(row["ID_DEMAND"] + "=" + row["LOT_VALUE"]);
    EXPECT_EQ(offered, (std::vector<std::string>{ids[1] + "=5", ids[2] + "=2.5"}));
    ASSERT_TRUE(editStatus(ids[1], 1).Ok);
    ASSERT_TRUE(editStatus(ids[2], 1).Ok);

    // 17.501 is more than the 10 + 5 + 2.5 t that the marked demands hold together.
    EXPECT_FALSE(Call(TradingOperation::FinishEditDemand, seller,
                      DemandRequest(good, "17.501", "1450").AddText("ID_DEMAND", ids[0]))
                     .Ok);
    core::RequestBuilder finish = DemandRequest(good, "17.5", "1450");
    finish.AddText("ID_DEMAND", ids[0]);
    // 17.5 t joins all three into the corrected demand at the new price.
    const Reply finished = Call(TradingOperation::FinishEditDemand, seller, finish);
    ASSERT_TRUE(finished.Ok) << finished.ErrMsg;

    const auto listed = [&] {
        std::vector<std::string> rows;
        for (const Row& row : Rows(List(seller).Response))
            rows.push_back(row["ID_DEMAND"] + "=" + row["LOT_VALUE"] + "@" + row["PRICE"] + ":" + row["EDIT"]);
        return rows;
    };
    // Only the corrected demand is left; its edit mark is cleared and the price is shown to two
    // decimals.
    EXPECT_EQ(listed(), (std::vector<std::string>{ids[0] + "=17.5@1450.00:0"}));
    // The deposit follows the new price: 3 % of 17.5 t × 1450.00 = 761.25.
    EXPECT_EQ(deposit(), *core::Decimal::Parse("761.25"));

    // Withdrawing: not another firm's, not outside the seller's stages.
    core::RequestBuilder withdraw = InSession();
    withdraw.AddText("ID_DEMAND", ids[0]);
    EXPECT_EQ(Call(TradingOperation::DelDemandById, other, withdraw).ErrCode, ErrRefused);
    // Stage 26 is outside the seller's stages. The override is removed again right after.
    engine->SetStage(1, 26);
    EXPECT_EQ(Call(TradingOperation::DelDemandById, seller, withdraw).ErrCode, ErrRefused);
    engine->SetStage(1, std::nullopt);

    // Everything above survives closing and reopening the store.
    Open();
    EXPECT_EQ(listed(), (std::vector<std::string>{ids[0] + "=17.5@1450.00:0"}));
    const Reply withdrawn = Call(TradingOperation::DelDemandById, seller, withdraw);
    EXPECT_TRUE(withdrawn.Ok);
    EXPECT_EQ(withdrawn.ErrCode, 0);
    // Even a successful withdrawal carries a message.
    EXPECT_FALSE(withdrawn.ErrMsg.empty()) << "the status line gets the service's report";
    EXPECT_EQ(List(seller).ErrCode, ErrNotFound);
    // Withdrawing the last demand releases its deposit.
    EXPECT_EQ(deposit(), 0);
    Open();
    EXPECT_EQ(List(seller).ErrCode, ErrNotFound);
}

// Two terminals of one trader correct at once: each correction joins only the
// demands its own terminal marked, so neither swallows the other's demands.
TEST_F(EngineTest, EditMarksBelongToTheTerminalThatSetThem)
{
    Open("empty");
    const CallContext first = Login("seller1");
    // A second login of the same trader, acting as a second terminal with its own key.
    const CallContext second = Login("seller1");
    const Row good = RoomyLot(first);
    ASSERT_FALSE(good.fields.empty());
    std::vector<std::string> ids;  // 1, 2 and 3 t
    for (const char* quantity : {"1", "2", "3"}) {
        const Reply added = Call(TradingOperation::AddMetalDemand, first, DemandRequest(good, quantity, "100"));
        ASSERT_TRUE(added.Ok) << added.ErrMsg;
        ids.push_back(Rows(added.Response).at(0)["ID_DEMAND"]);
    }
    const auto mark = [&](const CallContext& terminal, const std::string& id) {
        core::RequestBuilder request;
        request.AddInt("ID_SESSION", 1).AddText("ID_DEMAND", id).AddInt("STATUS", 1);
        return Call(TradingOperation::SetEditStatus, terminal, request).Ok;
    };
    const auto finish = [&](const CallContext& terminal, const std::string& id, const char* quantity) {
        core::RequestBuilder request = DemandRequest(good, quantity, "100");
        request.AddText("ID_DEMAND", id);
        return Call(TradingOperation::FinishEditDemand, terminal, request);
    };
    const auto listed = [&] {
        std::vector<std::string> rows;
        for (const Row& row : Rows(List(first).Response))
            rows.push_back(row["ID_DEMAND"] + "=" + row["LOT_VALUE"]);
        return rows;
    };

    // The first corrects demand 1 alone; the second corrects demand 2, joining 3.
    ASSERT_TRUE(mark(first, ids[0]));
    ASSERT_TRUE(mark(second, ids[1]));
    ASSERT_TRUE(mark(second, ids[2]));
    // Six tonnes would need demands 2 and 3, which the second terminal marked.
    EXPECT_FALSE(finish(first, ids[0], "6").Ok) << "the other terminal's demands are not the first's to join";
    // Demand 2 is marked by the second terminal, so the first cannot correct it.
    EXPECT_FALSE(finish(first, ids[1], "2").Ok) << "nor is the demand it corrects";
    // Correcting demand 1 with its own quantity joins nothing.
    const Reply firstDone = finish(first, ids[0], "1");
    ASSERT_TRUE(firstDone.Ok) << firstDone.ErrMsg;
    EXPECT_EQ(listed(), (std::vector<std::string>{ids[0] + "=1", ids[1] + "=2", ids[2] + "=3"}));
    // 2 + 3 = 5 t joins demand 3 into demand 2.
    const Reply secondDone = finish(second, ids[1], "5");
    ASSERT_TRUE(secondDone.Ok) << secondDone.ErrMsg;
    EXPECT_EQ(listed(), (std::vector<std::string>{ids[0] + "=1", ids[1] + "=5"}));

    // A mark taken over by the trader's other terminal is that terminal's alone.
    ASSERT_TRUE(mark(first, ids[1]));
    // The second terminal takes over the mark the first had just set.
    ASSERT_TRUE(mark(second, ids[1]));
    EXPECT_FALSE(finish(first, ids[1], "5").Ok);
    EXPECT_TRUE(finish(second, ids[1], "5").Ok);
}

// A demand is its firm's: a trader of another firm may neither mark, read for
// correction, correct nor withdraw it; within the firm, the trader holding the
// edit mark keeps it until he lets it go. Each refusal tells the trader why.
TEST_F(EngineTest, OnlyTheFirmMayTouchItsDemandAndOnlyTheMarksHolderWhileItIsHeld)
{
    Open("several-sessions");
    // A colleague in seller1's firm, to check what a second trader of the same firm may do.
    AddColleague("seller1", "seller1-colleague");
    const CallContext seller = Login("seller1");
    const CallContext colleague = Login("seller1-colleague");
    const CallContext otherFirm = Login("seller2");

    std::string id;
    // The last of seller1's own demands in the list.
    for (const Row& row : Rows(List(seller).Response))
        if (row["SELF_DEMAND"] == "1")
            id = row["ID_DEMAND"];
    ASSERT_FALSE(id.empty());
    const auto mark = [&](int status) {
        return core::RequestBuilder()
            .AddInt("ID_SESSION", 1)
            .AddText("ID_DEMAND", id)
            .AddInt("STATUS", status);
    };
    const core::RequestBuilder demand = core::RequestBuilder(InSession()).AddText("ID_DEMAND", id);
    const auto refusal = [&](const CallContext& who, TradingOperation operation,
                             const core::RequestBuilder& request) {
        const Reply reply = Call(operation, who, request);
        EXPECT_FALSE(reply.Ok) << service::OperationName(operation);
        EXPECT_EQ(reply.ErrCode, ErrRefused) << service::OperationName(operation);
        return reply.ErrMsg;
    };

    const std::string notOwn = "Заявка № " + id + " подана другим участником";
    // SetEditStatus gets the mark request and the other operations get the plain demand request.
    // All four are refused with the same not-own message.
    for (const auto operation : {TradingOperation::SetEditStatus, TradingOperation::GetMetalSaleDemands4Edit,
                                 TradingOperation::FinishEditDemand, TradingOperation::DelDemandById})
        EXPECT_EQ(
            refusal(otherFirm, operation, operation == TradingOperation::SetEditStatus ? mark(1) : demand),
            notOwn)
            << service::OperationName(operation);

    // seller now holds the mark, so the colleague is refused in what follows.
    ASSERT_TRUE(Call(TradingOperation::SetEditStatus, seller, mark(1)).Ok);
    const std::string held = "Заявка № " + id + " редактируется другим трейдером";
    EXPECT_EQ(refusal(colleague, TradingOperation::SetEditStatus, mark(1)), held);
    EXPECT_EQ(refusal(colleague, TradingOperation::DelDemandById, demand), held);
    // The mark is not the colleague's, so his correction is refused as not marked.
    EXPECT_EQ(refusal(colleague, TradingOperation::FinishEditDemand, demand),
              "Заявка № " + id + " не отмечена для редактирования. Повторите корректировку");
    EXPECT_TRUE(Call(TradingOperation::GetMetalSaleDemands4Edit, colleague, demand).Ok)
        << "reading is the firm's";
    // Releasing someone else's mark leaves it where it is.
    ASSERT_TRUE(Call(TradingOperation::SetEditStatus, colleague, mark(0)).Ok);
    EXPECT_EQ(refusal(colleague, TradingOperation::SetEditStatus, mark(1)), held);

    ASSERT_TRUE(Call(TradingOperation::SetEditStatus, seller, mark(0)).Ok);
    EXPECT_TRUE(Call(TradingOperation::SetEditStatus, colleague, mark(1)).Ok) << "free again for the firm";
    // After the colleague takes the mark, it is seller who is refused.
    EXPECT_EQ(refusal(seller, TradingOperation::DelDemandById, demand), held);
}

TEST_F(EngineTest, ADemandTheDepositCannotCoverIsRefusedAndRolledBack)
{
    Open("empty");
    {
        Database db(DbFile());
        // At the 3 % rate seen above, 1 t at 100 needs 3.00 BYN of deposit, more than the 1.00
        // left.
        db.Run("UPDATE deposit SET free_amount = 100 WHERE firm_id = 1");  // 1.00 BYN
    }
    const CallContext seller = Login("seller1");
    std::string lotId;
    // The last BYN lot of the firm.
    for (const Row& row : Rows(Call(TradingOperation::GetMetalAllGoods, seller, InSession()).Response))
        if (row["VALUTA"] == "BYN")
            lotId = row["ID_GOOD"];
    const Row good = Rows(Call(TradingOperation::GetGoodInfo, seller,
                               core::RequestBuilder(InSession()).AddText("ID_GOOD", lotId))
                              .Response)
                         .at(0);
    const Reply refused = Call(TradingOperation::AddMetalDemand, seller, DemandRequest(good, "1", "100"));
    EXPECT_FALSE(refused.Ok);
    EXPECT_NE(refused.ErrMsg.find("задатка"), std::string::npos) << refused.ErrMsg;
    // The refused demand was rolled back and is not listed.
    EXPECT_EQ(List(seller).ErrCode, ErrNotFound);
}

TEST_F(EngineTest, CounterDemandIsFoundForTheGoodsBuyersAskFor)
{
    Open("empty");
    const CallContext seller = Login("seller1");
    std::string lotId;
    for (const Row& row : Rows(Call(TradingOperation::GetMetalAllGoods, seller, InSession()).Response))
        if (row["VALUTA"] == "BYN")
            lotId = row["ID_GOOD"];
    ASSERT_FALSE(lotId.empty());
    // A buyer's wish for exactly these goods, as a buyer firm would have it.
    {
        Database db(DbFile());
        // Price 250000 in the store is 2500.00, so the buyer will pay up to 2500 for these goods.
        db.Run("INSERT INTO buy_demand(session_id, firm_id, name_good, size_good, marka, quantity, price,"
               " currency_code) SELECT session_id, 3, name_good, size_good, marka, 1000, 250000, currency_code"
               " FROM goods_lot WHERE id = ?",
               lotId);
    }
    const auto check = [&](const char* price) {
        core::RequestBuilder request = InSession();
        request.AddText("ID_GOOD", lotId).AddText("PRICE", price);
        return Call(TradingOperation::GetMetalCrossDemand, seller, request).Ok;
    };
    // A sale price at or below the buyer's finds the counter demand; one cent more does not.
    EXPECT_TRUE(check("2500"));
    EXPECT_FALSE(check("2500.01"));
}

// ---- the session ----

TEST_F(EngineTest, StagesFollowTheScheduleTheClockAndTheAdmin)
{
    Open("demo");  // trading began at 09:00, an hour before the clock's 10:00
    const CallContext buyer = Login("buyer1");
    const auto state = [&] {
        const Reply reply = Call(TradingOperation::GetNewSessionTime, buyer, InSession());
        EXPECT_TRUE(reply.Ok) << reply.ErrMsg;
        return Rows(reply.Response).at(0);
    };
    // Dates are day/month/year with seconds.
    EXPECT_EQ(state()["START_TIME"], "05/03/2024 09:00:00");
    EXPECT_EQ(state()["ID_SESSION_TYPE"], "5");

    struct Moment {
        ExchangeTime at;
        const char* stage;
        const char* timeLeft;
    };
    // TIME_OST is "days hh:mm:ss" until the next step. For example, 07:50 with 40 minutes left
    // points to a step at 08:30.
    const Moment moments[] = {
        {At(2024, 3, 5, 7, 50), "30", "0 00:40:00"},   // before the first step: its stage
        {At(2024, 3, 5, 8, 10), "30", "0 00:20:00"},
        {At(2024, 3, 5, 8, 45), "15", "0 00:15:00"},
        {At(2024, 3, 5, 9, 0), "24", "30 00:00:00"},
        {At(2024, 4, 4, 9, 30), "25", "0 00:30:00"},
        {At(2024, 4, 4, 10, 0), "20", "0 00:00:00"},
    };
    for (const Moment& moment : moments) {
        now = moment.at;
        const Row row = state();
        EXPECT_EQ(row["STAGE"], moment.stage);
        EXPECT_EQ(row["TIME_OST"], moment.timeLeft);
    }
    // At the last moment the session is over, and a closed session is not listed.
    EXPECT_EQ(Call(TradingOperation::GetSessions, buyer, core::RequestBuilder().AddInt("ID_SECTION", 1)).ErrCode,
              ErrNotFound)
        << "a closed session is not offered";

    // Stopped at 08:45 for ten minutes: the remaining time stands still, later stages move.
    now = At(2024, 3, 5, 8, 45);
    // Stopped at 08:45 with 15 minutes left before 09:00.
    engine->StopSession(1, false);
    now += 10min;
    Row stopped = state();
    EXPECT_EQ(stopped["STOP"], "1");
    EXPECT_EQ(stopped["ID_STATE"], "2");
    // The ten stopped minutes do not use up the remaining time.
    EXPECT_EQ(stopped["TIME_OST"], "0 00:15:00");
    engine->ResumeSession(1);
    EXPECT_EQ(state()["STOP"], "0");
    EXPECT_EQ(state()["TIME_OST"], "0 00:15:00");
    now = At(2024, 3, 5, 9, 5);
    // The stop moved the later steps by ten minutes, so 09:05 is still in the 08:45 stage and the
    // next step comes at 09:10.
    EXPECT_EQ(state()["STAGE"], "15");
    now = At(2024, 3, 5, 9, 10);
    EXPECT_EQ(state()["STAGE"], "24");

    // SetStage overrides the clock's stage until it is given nullopt.
    engine->SetStage(1, 27);
    EXPECT_EQ(state()["STAGE"], "27");
    engine->SetStage(1, std::nullopt);
    EXPECT_EQ(state()["STAGE"], "24");
    // Moving the start to 12:00 puts 09:10 before the first step again.
    engine->SetStartTime(1, At(2024, 3, 5, 12, 0));
    EXPECT_EQ(state()["STAGE"], "30");
    EXPECT_EQ(state()["START_TIME"], "05/03/2024 12:00:00");
    // Session 9 does not exist.
    EXPECT_THROW(engine->SetStage(9, 24), AdminError);
}

TEST_F(EngineTest, SessionsAreOfferedBoundAndSidedPerTrader)
{
    Open("several-sessions");
    const CallContext buyer = Login("buyer1");
    const CallContext seller = Login("seller2");
    const Reply sessions = Call(TradingOperation::GetSessions, buyer, core::RequestBuilder().AddInt("ID_SECTION", 1));
    ASSERT_TRUE(sessions.Ok) << sessions.ErrMsg;
    std::vector<std::string> types;
    for (const Row& row : Rows(sessions.Response))
        types.push_back(row["ID_SESSION_TYPE"]);
    // Session types in the order GetSessions lists them.
    EXPECT_EQ(types, (std::vector<std::string>{"5", "5", "5", "3", "4"}));

    const auto side = [&](const CallContext& who) {
        // BUYER_STATE tells the trader's side in session 2: 1 for the buyer, 2 for the seller
        // here.
        return Rows(Call(TradingOperation::GetSalerBuyerState, who, InSession(2)).Response).at(0)["BUYER_STATE"];
    };
    EXPECT_EQ(side(buyer), "1");
    EXPECT_EQ(side(seller), "2");
    EXPECT_TRUE(Call(TradingOperation::SetSessionForTrader, buyer, InSession(2)).Ok);
    // Binding to an unknown session is refused with a message.
    const Reply unknown = Call(TradingOperation::SetSessionForTrader, buyer, InSession(42));
    EXPECT_FALSE(unknown.Ok);
    EXPECT_FALSE(unknown.ErrMsg.empty());

    const Reply unsupported = Call(TradingOperation::UpdateNumberAkt, buyer, InSession());
    EXPECT_FALSE(unsupported.Ok);
    EXPECT_EQ(unsupported.ErrMsg, "Операция не поддерживается учебной биржей");
    const Reply missing = Call(TradingOperation::GetGoodByDemand, buyer, InSession());
    // A missing required field is named in the refusal.
    EXPECT_EQ(missing.ErrMsg, "Не задан параметр ID_DEMAND");
}

TEST_F(EngineTest, ReferenceDictionariesDecodeAsTheTerminalReadsThem)
{
    Open("demo");
    const CallContext seller = Login("seller2");
    const auto rows = [&](TradingOperation operation, core::RequestBuilder request) {
        const Reply reply = Call(operation, seller, request);
        EXPECT_TRUE(reply.Ok) << service::OperationName(operation) << ": " << reply.ErrMsg;
        return Rows(reply.Response);
    };
    const auto currencies = rows(TradingOperation::GetCurrenciesList, {});
    ASSERT_EQ(currencies.size(), 5u);
    // The fifth currency is BYR with zero decimals.
    EXPECT_EQ(currencies[4]["NAME"], "BYR");
    EXPECT_EQ(currencies[4]["PRECISION"], "0");
    EXPECT_EQ(rows(TradingOperation::GetLabels, InSession()).at(0)["SIZE_GOOD"], "Типоразмер");
    EXPECT_EQ(rows(TradingOperation::GetExchangeCourse, InSession()).size(), 4u);
    EXPECT_GT(rows(TradingOperation::GetDomain, core::RequestBuilder(InSession()).AddInt("ID_DOMAIN", 2)).size(), 0u);
    const auto clients = rows(TradingOperation::GetClientsList, InSession());
    ASSERT_EQ(clients.size(), 2u) << "the firm's own clients only";
    EXPECT_EQ(clients[0]["CODE_CLIENT"], "100000002") << "the firm itself first, as it sells its own goods";
    EXPECT_EQ(clients[0]["REZIDENT"], "1");

    const Reply lists = Call(TradingOperation::GetConditionValues, seller, {});
    // The condition lists come as four keyed lists. The joined record gives each list's items as
    // one value, which is then split.
    const core::DecodedResponse decoded = core::DecodeKeyedLists(lists.Response);
    ASSERT_EQ(decoded.RecordCount(), 4u);
    const auto percents = core::SplitListItems(decoded.Joined().Value("PREPAY_PERCENT"));
    EXPECT_EQ(std::vector<std::string>(percents.begin(), percents.end()),
              (std::vector<std::string>{"0", "10", "20", "30", "50", "70", "100"}));

    // A sale block takes its place from demands under the exchange's seller's-
    // warehouse conditions, 85 and 10: the demo's carry their warehouse's address.
    Database db(DbFile());
    // The demo has demands under conditions 85 and 10.
    EXPECT_GT(*db.ScalarInt("SELECT COUNT(*) FROM sale_demand WHERE id_usl_post IN ('85', '10')"), 0);
    // Each such demand's place equals its warehouse's location; IS NOT also counts a missing
    // place.
    EXPECT_EQ(*db.ScalarInt("SELECT COUNT(*) FROM sale_demand d JOIN goods_lot l ON l.id = d.lot_id"
                            " JOIN warehouse w ON w.id = l.warehouse_id"
                            " WHERE d.id_usl_post IN ('85', '10') AND d.add_usl_post IS NOT w.location"),
              0);
}

// ---- keys ----

TEST_F(EngineTest, SessionKeysLapseWhenIdleOrExpiredAndTempKeysServeOnce)
{
    Open("demo");
    EXPECT_FALSE(engine->LoginByPassword("seller1", service::PasswordDigest("buyer1")).Ok);
    // The login is trimmed and compared without regard to case.
    const LoginResult byName = engine->LoginByPassword(" SELLER1 ", service::PasswordDigest("seller1"));
    ASSERT_TRUE(byName.Ok) << byName.Error;
    const CallContext seller{byName.User.TraderId, byName.User.SessionKey};
    EXPECT_EQ(engine->ResolveSessionKey(seller.SessionKey).TraderId, seller.TraderId);

    // Two gaps of 11 h keep the key, since each use starts the idle time again.
    now += 11h;
    EXPECT_EQ(engine->ResolveSessionKey(seller.SessionKey).State, KeyCheck::Status::Valid);
    now += 11h;  // 11 h after the last use
    EXPECT_EQ(engine->ResolveSessionKey(seller.SessionKey).State, KeyCheck::Status::Valid);
    // A gap of 12 h 1 s after the last use makes the key lapse.
    now += 12h + 1s;
    const KeyCheck lapsed = engine->ResolveSessionKey(seller.SessionKey);
    EXPECT_EQ(lapsed.State, KeyCheck::Status::Expired);
    EXPECT_NE(lapsed.Message.find("регистр"), std::string::npos);
    // A key never issued is reported as unknown, not as expired.
    EXPECT_EQ(engine->ResolveSessionKey("0123").State, KeyCheck::Status::Unknown);

    const CallContext again = Login("seller1");
    // ExpireSessionKey returns true when it ended a key.
    EXPECT_TRUE(engine->ExpireSessionKey(again.SessionKey));
    EXPECT_EQ(engine->ResolveSessionKey(again.SessionKey).State, KeyCheck::Status::Expired);

    const std::string key = engine->IssueTempKey();
    EXPECT_FALSE(engine->LoginBySignature(key, "CN=nobody").Ok);
    // A temporary key is used up by any attempt, even a refused one.
    EXPECT_FALSE(engine->LoginBySignature(key, "CN=seller1").Ok) << "the refused attempt used the key up";
    const std::string fresh = engine->IssueTempKey();
    const LoginResult signedIn = engine->LoginBySignature(fresh, "CN=seller1");
    EXPECT_TRUE(signedIn.Ok) << signedIn.Error;
    EXPECT_EQ(signedIn.User.Role, static_cast<int>(state::TraderRole::Trader));
    EXPECT_FALSE(engine->LoginBySignature(fresh, "CN=seller1").Ok);
    const std::string late = engine->IssueTempKey();
    // Six minutes after it was issued, a temporary key is refused.
    now += 6min;
    EXPECT_FALSE(engine->LoginBySignature(late, "CN=seller1").Ok);
}

TEST_F(EngineTest, FailedPasswordsCloseTheLoginForAGrowingPause)
{
    Open("demo");
    const std::string right = service::PasswordDigest("seller1");
    const std::string wrong = service::PasswordDigest("guess");
    const auto attempt = [&](const char* login, const std::string& digest) {
        return engine->LoginByPassword(login, digest);
    };
    const auto closedFor = [&](const char* seconds) {
        const LoginResult refused = attempt("seller1", right);
        EXPECT_FALSE(refused.Ok);
        EXPECT_NE(refused.Error.find("Повторите через " + std::string(seconds) + " с"), std::string::npos)
            << refused.Error;
    };

    // Four failures in a row close the login.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(attempt("seller1", wrong).Error, "Неверное имя пользователя или пароль");
    closedFor("1");  // even the right password waits out the pause
    // The pause applies only to the login that failed.
    EXPECT_TRUE(attempt("seller2", service::PasswordDigest("seller2")).Ok) << "other logins go on";
    now += 1s;
    // A failure right after the pause doubles it to 2 s.
    EXPECT_FALSE(attempt(" seller1 ", wrong).Ok);  // the same login, however it is padded
    closedFor("2");
    now += 2s;
    EXPECT_TRUE(attempt("seller1", right).Ok);
    // a success forgets the failures
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(attempt("seller1", wrong).Ok);
    EXPECT_TRUE(attempt("seller1", right).Ok);
}

// Who sees which message: (from, to, text) of every message a trader receives.
using Seen = std::vector<std::tuple<std::string, std::string, std::string>>;

TEST_F(EngineTest, MessagesReachExactlyThoseMeantForThemAndSurviveARestart)
{
    Open("demo");
    const CallContext seller1 = Login("seller1"), buyer1 = Login("buyer1"), broker = Login("broker"),
                      controller = Login("controller");
    // ID_TO −1 addresses everyone and −2 the broker, whose messages arrive with ID_FROM −2.
    auto send = [&](const CallContext& who, int to, const std::string& text) {
        return Call(TradingOperation::SendMessage, who, InSession().AddInt("ID_TO", to).AddText("MSG_TEXT", text));
    };
    auto received = [&](const CallContext& who, int after = 0) {
        const Reply reply = Call(TradingOperation::ReceiveMessage, who, InSession().AddInt("ID_MSG", after));
        EXPECT_TRUE(reply.Ok) << reply.ErrMsg;
        return Rows(reply.Response);
    };
    auto seen = [&](const CallContext& who) {
        Seen all;
        for (const Row& row : received(who))
            all.emplace_back(row["ID_FROM"], row["ID_TO"], row["MSG_TEXT"]);
        return all;
    };
    auto unread = [&](const CallContext& who, int after = 0) {
        const Reply reply = Call(TradingOperation::GetCountNewMsg, who, InSession().AddInt("ID_MSG", after));
        EXPECT_TRUE(reply.Ok) << reply.ErrMsg;
        return Rows(reply.Response).at(0)["COUNT_NEW_MSG"];
    };
    const std::string s1 = std::to_string(seller1.TraderId);

    // Another client may send a line break the terminal's own builder would not.
    ASSERT_TRUE(engine->Call(TradingOperation::SendMessage, seller1,
                             "ID_SECTION=1\x7FID_SESSION=1\x7FID_TO=-2\x7FMSG_TEXT=  Прошу продлить\r\nприём заявок  \x7F#")
                    .Ok);
    EXPECT_EQ(unread(broker), "1");
    EXPECT_EQ(unread(seller1), "0") << "his own message is nothing new to him";
    EXPECT_EQ(unread(buyer1), "0");
    const std::vector<Row> atBroker = received(broker);
    ASSERT_EQ(atBroker.size(), 1u);
    EXPECT_EQ(atBroker[0]["MSG_TIME"], "10:00:00");
    EXPECT_EQ(atBroker[0]["MSG_TEXT"], "Прошу продлить приём заявок");
    // Counting only messages after the one received leaves none unread.
    EXPECT_EQ(unread(broker, std::stoi(atBroker[0]["ID_MSG"])), "0");

    now += 1min;
    ASSERT_TRUE(send(broker, seller1.TraderId, "Продлим на 10 минут").Ok);
    ASSERT_TRUE(send(broker, -1, "Приём заявок продлён").Ok);
    ASSERT_TRUE(send(controller, -2, "Проверьте заявку 12").Ok);
    // A broker message addressed to buyer1 alone.
    engine->PostBrokerMessage(1, "buyer1", "Лично покупателю");
    // After the first message seller1 gets the broker's direct message and the message to
    // everyone, which makes 2.
    EXPECT_EQ(unread(seller1, std::stoi(atBroker[0]["ID_MSG"])), "2");

    Open();  // the exchange restarted
    EXPECT_EQ(seen(seller1), (Seen{{s1, "-2", "Прошу продлить приём заявок"},
                                   {"-2", s1, "Продлим на 10 минут"},
                                   {"-2", "-1", "Приём заявок продлён"}}));
    EXPECT_EQ(seen(buyer1), (Seen{{"-2", "-1", "Приём заявок продлён"},
                                  {"-2", std::to_string(buyer1.TraderId), "Лично покупателю"}}));
    EXPECT_EQ(seen(controller), (Seen{{"-2", "-1", "Приём заявок продлён"},
                                      {std::to_string(controller.TraderId), "-2", "Проверьте заявку 12"}}));
    // The broker sees all five messages.
    EXPECT_EQ(seen(broker).size(), 5u);
    // Only messages newer than the second one seller1 received.
    const std::vector<Row> later = received(seller1, std::stoi(received(seller1).at(1)["ID_MSG"]));
    ASSERT_EQ(later.size(), 1u) << "only what is newer than the last one received";
    EXPECT_EQ(later[0]["MSG_TIME"], "10:01:00");

    // Who may write to whom, and what.
    const struct {
        const CallContext* who;
        int to;
        std::string text;
    } refused[] = {
        {&seller1, -1, "всем"},
        {&seller1, buyer1.TraderId, "напрямую"},
        {&controller, seller1.TraderId, "напрямую"},
        {&broker, -2, "себе"},
        {&broker, broker.TraderId, "себе"},
        {&broker, 999, "никому"},
        {&seller1, -2, "   "},
        {&seller1, -2, std::string(401, 'x')},
    };
    for (const auto& attempt : refused) {
        const Reply reply = send(*attempt.who, attempt.to, attempt.text);
        EXPECT_FALSE(reply.Ok) << attempt.to << " " << attempt.text;
        EXPECT_FALSE(reply.ErrMsg.empty());
    }
    std::string longest;
    for (int i = 0; i < 400; ++i)
        longest += "я";
    // 400 letters of two bytes each are accepted, so the limit counts letters, not bytes.
    EXPECT_TRUE(send(seller1, -2, longest).Ok) << "400 letters of two bytes each";
    EXPECT_THROW(engine->PostBrokerMessage(1, "nobody", "текст"), AdminError);
    // Session 7 does not exist.
    EXPECT_THROW(engine->PostBrokerMessage(7, "", "текст"), AdminError);
    // Stored, a "#" would break every answer that carries the message.
    EXPECT_THROW(engine->PostBrokerMessage(1, "", "Лот #5 снят"), AdminError);
    EXPECT_TRUE(send(seller1, -2, "после отказа").Ok);
    // A raw receive still decodes after the refused messages.
    const Reply answer =
        engine->Call(TradingOperation::ReceiveMessage, seller1, "ID_SECTION=1\x7FID_SESSION=1\x7FID_MSG=0#");
    EXPECT_TRUE(answer.Ok) << answer.ErrMsg;
}

TEST_F(EngineTest, BrokerGetsTheSessionsTradersWithTheirFirmsAndTheTemplates)
{
    Open("demo");
    const CallContext broker = Login("broker");
    const Reply traders = Call(TradingOperation::GetAllTraders, broker, InSession());
    ASSERT_TRUE(traders.Ok) << traders.ErrMsg;
    std::map<std::string, std::string> firmOf;
    for (const Row& row : Rows(traders.Response))
        firmOf[row["FIO_TRADER"]] = row["NAME_FIRM"];
    // Four traders with their firms are listed.
    EXPECT_EQ(firmOf.size(), 4u) << "the exchange's own staff are not listed";
    EXPECT_EQ(firmOf["Петров Андрей Викторович"], "ОАО «Белметаллсервис»");

    const Reply templates =
        Call(TradingOperation::GetMessageTempl, broker, core::RequestBuilder().AddText("SOFT_GUID", "{X}"));
    ASSERT_TRUE(templates.Ok);
    const core::DecodedResponse lines = core::DecodeResponse(templates.Response);
    ASSERT_GE(lines.RecordCount(), 2u);
    // The template's first field has no key.
    EXPECT_FALSE(lines[0].FieldAt(0).hasKey) << "a template is a whole record's text";
}

TEST_F(EngineTest, StoreRefusesAFileOfANewerSchemaAndSeedsOnlyOnce)
{
    Open("empty");
    // Even the empty scenario leaves the store seeded, so Seed cannot run again.
    EXPECT_FALSE(engine->IsEmpty());
    EXPECT_THROW(engine->Seed("demo"), AdminError);
    engine.reset();
    {
        Database db(DbFile());
        // A schema version newer than the engine knows.
        db.Exec("PRAGMA user_version = 99");
    }
    // A store of a newer schema is refused.
    EXPECT_THROW(Engine{DbFile()}, StoreError);
}

TEST_F(EngineTest, AStoreThatCannotBeOpenedIsNamed)
{
    // A folder, a file of garbage and a path in a missing folder. Each must fail with the path
    // named in the error.
    std::filesystem::create_directory(DbFile().parent_path() / "folder.db");
    std::ofstream(DbFile().parent_path() / "text.db") << std::string(200, 'x');
    for (const char* name : {"folder.db", "text.db", "missing/exchange.db"}) {
        const std::filesystem::path file = DbFile().parent_path() / name;
        try {
            Engine{file};
            ADD_FAILURE() << name << " opened";
        } catch (const StoreError& error) {
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        }
    }
}

// ---- deals ----

// The deal list of the demo: three pages, own and foreign deals, totals that are
// the rows' values converted through the dictionary's rates.
TEST_F(EngineTest, DealListPagesOwnAndAllDealsWithTotalsInTheAskedCurrency)
{
    Open("demo");
    const CallContext buyer = Login("buyer1");
    // Currency 933 is BYN, as the code list below shows.
    const auto page = [&](int first, bool all, std::string_view currency = "933",
                          std::function<void(core::RequestBuilder&)> extra = {}) {
        core::RequestBuilder request = InSession();
        if (extra)
            extra(request);
        if (all)
            request.AddInt("ALL_DEALS", 1);
        request.AddText("CURRENCY", currency).AddInt("CUR_DEALS", first).AddInt("COUNT_DEALS", 50);
        return Call(TradingOperation::GetDealsPages, buyer, request);
    };
    std::vector<Row> all;
    // 120 deals in pages of 50: 50, 50, 20, and nothing past the end.
    for (const auto& [first, size] : {std::pair{1, 50u}, {51, 50u}, {101, 20u}, {151, 0u}}) {
        const Reply reply = page(first, true);
        ASSERT_TRUE(reply.Ok) << reply.ErrMsg;
        const auto rows = Rows(reply.Response);
        EXPECT_EQ(rows.size(), size) << "page from " << first;
        EXPECT_EQ(Rows(reply.Response1).at(0)["TOTAL_DEALS"], "120");
        all.insert(all.end(), rows.begin(), rows.end());
    }
    std::set<std::string> currencies, ids;
    int own = 0;
    for (const Row& row : all) {
        currencies.insert(row["VALUTA"]);
        ids.insert(row["ID_DEAL"]);
        own += row["SELF_DEAL"] == "1";
        // TIME_DEAL has a fixed 19-character form.
        EXPECT_EQ(row["TIME_DEAL"].size(), 19u) << row["TIME_DEAL"];
    }
    EXPECT_EQ(ids.size(), 120u) << "pages neither overlap nor skip";
    EXPECT_GE(currencies.size(), 3u);
    EXPECT_GT(own, 0);
    EXPECT_LT(own, 120);

    const Reply ownOnly = page(1, false);
    ASSERT_TRUE(ownOnly.Ok) << ownOnly.ErrMsg;
    // Without ALL_DEALS only the buyer's own deals are counted.
    EXPECT_EQ(Rows(ownOnly.Response1).at(0)["TOTAL_DEALS"], std::to_string(own));
    for (const Row& row : Rows(ownOnly.Response))
        EXPECT_EQ(row["SELF_DEAL"], "1");

    // COUNT_OUT BYN buy COUNT_IN units of the currency.
    std::map<std::string, std::pair<core::Decimal, core::Decimal>> rates{{"BYN", {1, 1}}};
    for (const Row& rate : Rows(Call(TradingOperation::GetExchangeCourse, buyer, InSession()).Response))
        rates[rate["VALUTA"]] = {rate.Number("COUNT_OUT"), rate.Number("COUNT_IN")};
    const auto inByn = [&](const core::Decimal& amount, const std::string& currency) {
        const auto& [out, in] = rates.at(currency);
        // A BYN amount is amount × COUNT_OUT ÷ COUNT_IN, kept to 18 decimals so that rounding
        // comes only at the end.
        return core::Divide(amount * out, in, 18);
    };
    core::Decimal byn;
    for (const Row& row : all)
        byn += inByn(row.Number("SUM_DEAL"), row["VALUTA"]);
    for (const auto& [code, name] : {std::pair{"933", "BYN"}, {"643", "RUB"}, {"978", "EUR"}, {"840", "USD"}}) {
        // The BYN total divided by what one unit of the asked currency is worth in BYN, rounded to
        // two decimals.
        const core::Decimal expected = core::Divide(byn, inByn(1, name), 2);
        std::string total = Rows(page(1, true, code).Response1).at(0)["TOTAL_SUM"];
        // The total may come with a comma as the decimal mark.
        std::replace(total.begin(), total.end(), ',', '.');
        EXPECT_EQ(total, expected.ToFixed(2)) << name;
    }

    const Reply filtered = page(1, true, "933", [](core::RequestBuilder& r) { r.AddText("NAME_GOOD", "арматура"); });
    ASSERT_TRUE(filtered.Ok) << filtered.ErrMsg;
    for (const Row& row : Rows(filtered.Response))
        EXPECT_NE(FoldCase(row["NAME_GOOD"]).find(FoldCase("арматура")), std::string::npos) << row["NAME_GOOD"];
    const Reply none = page(1, true, "933", [](core::RequestBuilder& r) { r.AddText("MARKA", "нет такой"); });
    // A filter that matches nothing is reported as not found.
    EXPECT_FALSE(none.Ok);
    EXPECT_EQ(none.ErrCode, ErrNotFound);
}

// What a confirmation quotes: the parties with their clients, the traders and the
// deal's terms, for the demo's particular deals.
TEST_F(EngineTest, DealParticularsNameBothSidesClientsAndTerms)
{
    Open("demo");
    const CallContext seller = Login("seller2");
    const auto ask = [&](TradingOperation operation, int deal) {
        const Reply reply = Call(operation, seller, core::RequestBuilder(InSession()).AddInt("ID_DEAL", deal));
        EXPECT_TRUE(reply.Ok) << service::OperationName(operation) << " " << deal << ": " << reply.ErrMsg;
        return Rows(reply.Response);
    };
    core::RequestBuilder listing = InSession();
    listing.AddInt("ALL_DEALS", 1).AddText("CURRENCY", "933").AddInt("CUR_DEALS", 1).AddInt("COUNT_DEALS", 200);
    const auto deals = Rows(Call(TradingOperation::GetDealsPages, seller, listing).Response);
    ASSERT_EQ(deals.size(), 120u);

    int withoutClients = 0, selfClient = 0, buyerClient = 0, kilograms = 0, withoutVat = 0;
    for (const Row& listed : deals) {
        const int id = std::stoi(listed["ID_DEAL"]);
        const auto firms = ask(TradingOperation::GetFirmsParamsByDeal, id);
        ASSERT_GE(firms.size(), 2u);
        // The seller is listed first as type 1 and the buyer second as type 2; any clients follow.
        EXPECT_EQ(firms[0]["ID_FIRM_TYPE"], "1");
        EXPECT_EQ(firms[1]["ID_FIRM_TYPE"], "2");
        withoutClients += firms.size() == 2;
        for (std::size_t i = 2; i < firms.size(); ++i) {
            // A type-4 party with the seller's registration number is the seller's own firm acting
            // as client, under a different branch.
            if (firms[i]["ID_FIRM_TYPE"] == "4" && firms[i]["REG_NUMBER"] == firms[0]["REG_NUMBER"]) {
                ++selfClient;
                EXPECT_EQ(firms[i]["FIRM_INFO"], firms[0]["FIRM_INFO"]);
                EXPECT_NE(firms[i]["NAME_BRANCH"], firms[0]["NAME_BRANCH"]);
            }
            buyerClient += firms[i]["ID_FIRM_TYPE"] == "3";
        }
        const auto traders = ask(TradingOperation::GetTradersParamsByDeal, id);
        ASSERT_EQ(traders.size(), 2u);
        EXPECT_FALSE(traders[1]["FIO"].empty());

        const auto deal = ask(TradingOperation::GetDealParamsByID, id).at(0);
        EXPECT_EQ(deal["REG_NUMBER"], listed["REG_NUMBER"]);
        EXPECT_EQ(deal["SUM_DEAL"], listed["SUM_DEAL"]);
        const core::Decimal units = deal.Number("LOT_VALUE");
        core::Decimal value = units * deal.Number("PRICE");
        // A deal in kilograms priced per tonne is divided by 1000.
        if (deal["ED_IZM"] != deal["PRICE_ED_IZM"]) {
            ++kilograms;
            EXPECT_EQ(deal["ED_IZM"], "кг");
            value = core::Divide(value, 1000, 2);
        }
        // Without ACT the deal has no VAT, and the list shows no rate.
        if (deal["ACT"] != "1") {
            EXPECT_EQ(deal.Number("SUM_ACT"), 0);
            EXPECT_TRUE(listed["ACT%"].empty()) << "the list names no rate where VAT does not apply";
            withoutVat += !deal["ACT%"].empty();
        }
        // BYR deals have no decimals and are left out of the sum check.
        if (deal["VALUTA"] != "BYR") {
            // The sum is the value rounded to two decimals plus the VAT.
            EXPECT_EQ(deal.Number("SUM_DEAL"), core::Divide(value, 1, 2) + deal.Number("SUM_ACT")) << id;
        }

        const auto good = ask(TradingOperation::GetGoodByDeal, id).at(0);
        EXPECT_EQ(good["NAME_GOOD"], listed["NAME_GOOD"]);
        EXPECT_EQ(good["DELIVERY_CONDITION"], deal["DELIVERY_CONDITION"]);
    }
    EXPECT_GT(withoutClients, 0);
    EXPECT_GT(selfClient, 0);
    EXPECT_GT(buyerClient, 0);
    EXPECT_EQ(kilograms, 1);
    // One deal names a VAT rate even though VAT does not apply to it.
    EXPECT_EQ(withoutVat, 1) << "one deal names a rate that does not apply";

    const Reply unknown =
        Call(TradingOperation::GetDealParamsByID, seller, core::RequestBuilder(InSession()).AddInt("ID_DEAL", 999));
    EXPECT_FALSE(unknown.Ok);
    EXPECT_EQ(unknown.ErrCode, ErrNotFound);
}

// ---- blocks ----

struct PurchaseLine {
    std::string name, size, marka, quantity, unit;
};

// Lines are numbered from 1 in the field keys, all priced in currency 933.
core::RequestBuilder& AddLines(core::RequestBuilder& request, const std::vector<PurchaseLine>& lines)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        request.AddText("NAME_GOOD" + n, lines[i].name).AddText("SIZE_GOOD" + n, lines[i].size);
        request.AddText("MARKA" + n, lines[i].marka).AddText("LOT_VALUE" + n, lines[i].quantity);
        request.AddText("NAME_ED_IZM" + n, lines[i].unit).AddText("CODE_VAL" + n, "933");
    }
    return request;
}

class BlockTest : public EngineTest {
protected:
    // Two different BYN goods offered at one warehouse, taken from the sale list,
    // and the cheapest price of each there.
    void PickTwoGoods()
    {
        // Goes through the BYN rows in list order. For each one it gathers up to two lines with
        // different names at that row's warehouse, and stops at the first warehouse that gives
        // two.
        Open("several-sessions");
        buyer = Login("buyer1");
        const auto rows = Rows(List(buyer).Response);
        for (const Row& first : rows) {
            if (first["VALUTA"] != "BYN")
                continue;
            lines.clear();
            warehouse = first["WAREHOUSE_NUM"];
            for (const Row& row : rows)
                if (row["WAREHOUSE_NUM"] == warehouse && row["VALUTA"] == "BYN" && lines.size() < 2 &&
                    (lines.empty() || lines[0].name != row["NAME_GOOD"]))
                    lines.push_back({row["NAME_GOOD"], row["SIZE_GOOD"], row["MARKA"], "1", row["LOT_ED_IZM"]});
            if (lines.size() == 2)
                break;
        }
        ASSERT_EQ(lines.size(), 2u);
        for (const PurchaseLine& line : lines) {
            std::optional<core::Decimal> cheapest;
            // The substring checks let a picked line match rows whose names or sizes contain it,
            // and the cheapest of those is kept.
            for (const Row& row : rows)
                if (row["WAREHOUSE_NUM"] == warehouse && row["VALUTA"] == "BYN" &&
                    row["NAME_GOOD"].find(line.name) != std::string::npos &&
                    row["SIZE_GOOD"].find(line.size) != std::string::npos &&
                    row["MARKA"].find(line.marka) != std::string::npos && row["LOT_ED_IZM"] == line.unit)
                    cheapest = cheapest ? std::min(*cheapest, row.Number("PRICE")) : row.Number("PRICE");
            // The line came from one of these rows, so a price was found.
            prices.push_back(*cheapest);
        }
    }

    Reply Count(const std::vector<PurchaseLine>& list)
    {
        core::RequestBuilder request;
        request.AddInt("ID_SECTION", 1);
        // Section first, then the lines, then the session.
        AddLines(request, list).AddInt("ID_SESSION", 1);
        return Call(TradingOperation::GetWarehouseCount, buyer, request);
    }

    Reply AddBlock(const CallContext& who, const std::string& sum, const std::string& client = "100000003")
    {
        core::RequestBuilder request;
        request.AddInt("ID_SECTION", 1);
        // The sum carries its currency's code after the number.
        AddLines(request, lines).AddInt("ID_SESSION", 1).AddText("SUM_BLOCK", sum).AddText("WAREHOUSE_NUM", warehouse);
        // 100000003 is the buyer firm's client, as the deal parties show.
        request.AddText("ADD_USL_POST", "г. Минск").AddText("REG_NUMBER_CLIENT", client).AddText("ID_BRANCH", "");
        request.AddText("ID_FINANCE", "1");
        return Call(TradingOperation::AddBuyBlock, who, request);
    }

    using Extra = std::function<void(core::RequestBuilder&)>;
    std::vector<Row> Listed(TradingOperation operation, const CallContext& who, const Extra& extra)
    {
        core::RequestBuilder request = InSession();
        if (extra)
            extra(request);
        const Reply reply = Call(operation, who, request);
        EXPECT_TRUE(reply.Ok) << reply.ErrMsg;
        return Rows(reply.Response);
    }
    std::vector<Row> BuyBlocks(const CallContext& who, const Extra& extra = {})
    {
        return Listed(TradingOperation::GetBuyBlocks, who, extra);
    }
    std::vector<Row> SaleBlocks(const CallContext& who, const Extra& extra = {})
    {
        return Listed(TradingOperation::GetSaleBlocks, who, extra);
    }

    std::vector<Row> DemandsOf(const CallContext& who, const std::string& block)
    {
        core::RequestBuilder request = InSession();
        request.AddText("ID_BLOCK", block);
        const Reply reply = Call(TradingOperation::GetListDemandsByBlock, who, request);
        EXPECT_TRUE(reply.Ok) << reply.ErrMsg;
        return Rows(reply.Response);
    }

    CallContext buyer;
    std::string warehouse;
    std::vector<PurchaseLine> lines;
    std::vector<core::Decimal> prices;
};

TEST_F(BlockTest, PurchaseListFindsItsWarehousesIsPricedThereAndBecomesABuyBlock)
{
    PickTwoGoods();
    const Reply count = Count(lines);
    ASSERT_TRUE(count.Ok) << count.ErrMsg;
    const auto warehouses = Rows(count.Response);
    ASSERT_FALSE(warehouses.empty());
    // Warehouse records first, the count in a last record of its own.
    EXPECT_EQ(warehouses.back()["WAREHOUSE_NUM_COUNT"], std::to_string(warehouses.size() - 1));
    EXPECT_TRUE(std::any_of(warehouses.begin(), warehouses.end() - 1,
                            [&](const Row& row) { return row["WAREHOUSE_NUM"] == warehouse && !row["LOCATION"].empty(); }));
    // More than anyone offers: no warehouse qualifies.
    std::vector<PurchaseLine> tooMuch = lines;
    // A quantity larger than anyone offers leaves no warehouse, and only the count record comes
    // back.
    tooMuch[1].quantity = "999999";
    const auto none = Rows(Count(tooMuch).Response);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0]["WAREHOUSE_NUM_COUNT"], "0");

    core::RequestBuilder priceRequest;
    priceRequest.AddInt("ID_SECTION", 1).AddText("WAREHOUSE_NUM", warehouse);
    AddLines(priceRequest, lines).AddInt("ID_SESSION", 1);
    const Reply priced = Call(TradingOperation::GetCostBlockByWarehouse, buyer, priceRequest);
    ASSERT_TRUE(priced.Ok) << priced.ErrMsg;
    const auto records = Rows(priced.Response);
    ASSERT_EQ(records.size(), 2u);
    core::Decimal total;
    for (std::size_t i = 0; i < 2; ++i) {
        // Each priced line's name carries its line number.
        EXPECT_EQ(records[i]["NAME_GOOD"], lines[i].name + " " + std::to_string(i + 1));
        EXPECT_EQ(records[i].Number("PRICE"), prices[i]) << "one unit is priced at the cheapest offer";
        total += prices[i];
    }

    // The block is made only at the value the buyer saw.
    const Reply stale = AddBlock(buyer, (total + 1).ToShortestString() + "BYN");
    EXPECT_FALSE(stale.Ok);
    EXPECT_NE(stale.ErrMsg.find("Обновите"), std::string::npos) << stale.ErrMsg;
    const Reply made = AddBlock(buyer, total.ToShortestString() + "BYN");
    ASSERT_TRUE(made.Ok) << made.ErrMsg;

    auto own = BuyBlocks(buyer);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]["SELF_BLOCK"], "1");
    // A new block is in editing with status 6 and no exposure yet.
    EXPECT_EQ(own[0]["IN_EDIT"], "1");
    EXPECT_EQ(own[0]["ID_STATUS"], "6");
    EXPECT_EQ(own[0]["EXPOSURE_TIME"], "");
    EXPECT_EQ(own[0]["ID_CLIENT"], "100000003");
    EXPECT_EQ(own[0].Number("SUM_BLOCK"), total);
    EXPECT_EQ(own[0]["VALUTA"], "BYN");
    const std::string id = own[0]["ID_BLOCK"];
    const auto demands = DemandsOf(buyer, id);
    ASSERT_EQ(demands.size(), 2u);
    EXPECT_EQ(demands[1]["NAME_GOOD"], lines[1].name);
    EXPECT_EQ(demands[1].Number("PRICE"), prices[1]);
    // "-" means the line names no VAT rate.
    EXPECT_EQ(demands[1]["ACT%"], "-");

    // Others see a block once it is submitted; the firm holding its warehouse
    // may answer it.
    const CallContext seller1 = Login("seller1");
    const CallContext seller2 = Login("seller2");
    now += 7min;
    // DELTA_ON counts the time since the block was made.
    EXPECT_EQ(BuyBlocks(buyer)[0]["DELTA_ON"], "00:07:00");
    // Another firm does not see a block before it is submitted.
    EXPECT_TRUE(BuyBlocks(seller1).empty());
    engine->SubmitBlock(std::stoi(id));
    const auto cross = [](core::RequestBuilder& r) { r.AddInt("CROSS_BLOCK", 1); };
    // Only the firm holding the block's warehouse sees it under CROSS_BLOCK.
    const CallContext& answering = BuyBlocks(seller1, cross).empty() ? seller2 : seller1;
    const CallContext& other = &answering == &seller1 ? seller2 : seller1;
    auto seen = BuyBlocks(answering, cross);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["SELF_BLOCK"], "0");
    EXPECT_EQ(seen[0]["CROSS_BLOCK"], "1");
    EXPECT_EQ(seen[0]["ID_CLIENT"], "") << "another firm's client stays hidden";
    // A submitted block has 15 minutes of exposure and status 7.
    EXPECT_EQ(seen[0]["EXPOSURE_TIME"], "00:15:00");
    EXPECT_EQ(seen[0]["ID_STATUS"], "7");
    EXPECT_TRUE(BuyBlocks(other, cross).empty());
    // The other seller sees the block in the plain list but may not answer it.
    EXPECT_EQ(BuyBlocks(other).size(), 1u);
    now += 16min;
    EXPECT_EQ(BuyBlocks(buyer)[0]["EXPOSURE_TIME"], "00:00:00");
    // After 16 minutes the exposure is over, and the status becomes 8.
    EXPECT_EQ(BuyBlocks(buyer)[0]["ID_STATUS"], "8");
}

TEST_F(BlockTest, CounterBlocksAnswerABuyBlockInEveryKindAndSortByValue)
{
    PickTwoGoods();
    // A demo buy block of 2 lines at the picked warehouse.
    const int buyBlock = engine->AddDemoBuyBlock(1, "buyer1", warehouse, 2);
    engine->SubmitBlock(buyBlock);
    // The answering seller is the one who sees the block under CROSS_BLOCK.
    const std::string seller = BuyBlocks(Login("seller1"), [](auto& r) { r.AddInt("CROSS_BLOCK", 1); }).empty()
                                   ? "seller2"
                                   : "seller1";
    const CallContext sellerKey = Login(seller);
    // The last argument of AddSaleBlock is the counter block's kind, which ID_TYPE reports.
    const int first = engine->AddSaleBlock(buyBlock, seller, 2);
    EXPECT_TRUE(SaleBlocks(buyer).empty()) << "a counter block in editing is its seller's alone";
    EXPECT_EQ(SaleBlocks(sellerKey)[0]["DELTA_ON"], "00:00:00");
    EXPECT_EQ(BuyBlocks(buyer)[0]["CROSS_BLOCK"], "0");
    engine->SubmitBlock(first);
    EXPECT_EQ(BuyBlocks(buyer)[0]["CROSS_BLOCK"], "2") << "the owner sees the kind of the newest counter block";
    const int second = engine->AddSaleBlock(buyBlock, seller, 3);
    // Submitted with a one-minute offset.
    engine->SubmitBlock(second, 1min);
    // A third counter block, made and then closed at once.
    engine->CloseBlock(engine->AddSaleBlock(buyBlock, seller, 1));

    const auto answers = SaleBlocks(buyer, [&](auto& r) {
        r.AddInt("CROSS_BLOCK", 1).AddInt("ID_BLOCK_BUY", buyBlock);
    });
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0]["ID_TYPE"], "2");
    EXPECT_EQ(answers[1]["ID_TYPE"], "3");
    // The closed counter block has status 9.
    EXPECT_EQ(answers[2]["ID_STATUS"], "9");
    EXPECT_EQ(BuyBlocks(buyer)[0]["BLOCK_HAVE_BUYER"], "1");
    for (const Row& row : answers) {
        EXPECT_EQ(row["SELF_BLOCK"], "0");
        EXPECT_EQ(row["ID_BLOCK_BUY"], std::to_string(buyBlock));
        // Value and VAT are the sums of the block's lines by the money rule.
        core::Decimal value, vat;
        for (const Row& demand : DemandsOf(buyer, row["ID_BLOCK"])) {
            EXPECT_EQ(demand["CROSS_MARK"], "1");
            EXPECT_EQ(demand["SELF_DEMAND"], "0");
            EXPECT_EQ(demand["WAREHOUSE_NUM"], warehouse);
            // Each line's value is rounded by the BYN rule before summing, and each line's VAT is
            // rounded on its own too.
            const core::Decimal amount = core::RoundAmount("BYN", demand.Number("LOT_VALUE") * demand.Number("PRICE"));
            value += amount;
            if (demand["ACT%"] != "-")
                vat += core::RoundAmount("BYN", core::Divide(amount * demand.Number("ACT%"), 100, 6));
        }
        EXPECT_EQ(row.Number("SUM_BLOCK"), value);
        EXPECT_EQ(row.Number("SUM_ACT"), vat);
    }
    const auto demands = DemandsOf(buyer, std::to_string(buyBlock));
    EXPECT_EQ(demands[0]["CROSS_MARK"], "1") << "a line a submitted counter block offers is marked";

    const auto sorted = [&](int order) {
        std::vector<core::Decimal> values;
        for (const Row& row : SaleBlocks(buyer, [&](auto& r) { r.AddInt("ORDER_BY", order); }))
            values.push_back(row.Number("SUM_BLOCK"));
        return values;
    };
    const auto ascending = sorted(3);
    // ORDER_BY 3 sorts counter blocks by value; −3 must give the same list reversed.
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
    auto descending = sorted(-3);
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(descending, ascending);
}

TEST_F(BlockTest, BlockCreationIsRefusedOutsideABuyersReach)
{
    PickTwoGoods();
    core::Decimal total = prices[0] + prices[1];
    const std::string sum = total.ToShortestString() + "BYN";
    EXPECT_FALSE(AddBlock(Login("seller1"), sum).Ok) << "sellers do not buy";
    EXPECT_FALSE(AddBlock(buyer, sum, "").Ok) << "no client";
    // A client registration number that is not the buyer firm's.
    EXPECT_FALSE(AddBlock(buyer, sum, "RU7701234567").Ok) << "another firm's client";
    // A sum without its currency code is refused.
    EXPECT_FALSE(AddBlock(buyer, total.ToShortestString()).Ok) << "the sum names its currency";
    engine->SetStage(1, 27);
    EXPECT_FALSE(AddBlock(buyer, sum).Ok) << "the seller's period";
    engine->SetStage(1, std::nullopt);
    engine->SetWeightLimit(1, "0.5");
    // A one-unit line is over a 0.5 t limit.
    EXPECT_EQ(AddBlock(buyer, sum).ErrMsg, "Превышен максимальный объем покупки - 0.5 т!") << "a line over the limit";
    engine->SetWeightLimit(1, "60");
    lines.pop_back();
    // A block with a single line is refused.
    EXPECT_FALSE(AddBlock(buyer, prices[0].ToShortestString() + "BYN").Ok) << "a single line";
    EXPECT_TRUE(BuyBlocks(buyer).empty());

    const Reply params = Call(TradingOperation::GetSessionParams, buyer, InSession());
    ASSERT_TRUE(params.Ok);
    // The limit is reported as it was set.
    EXPECT_EQ(Rows(params.Response)[0]["LIMIT_WEIGHT_GOOD"], "60");
    engine->SetWeightLimit(1, "12.5");
    EXPECT_EQ(Rows(Call(TradingOperation::GetSessionParams, buyer, InSession()).Response)[0]["LIMIT_WEIGHT_GOOD"],
              "12.5");
}

TEST_F(EngineTest, DemoBlocksShowEveryStateTheBlockListsTellApart)
{
    Open("demo");
    const CallContext buyer = Login("buyer1");
    std::set<std::string> buyStates, saleStates;
    const Reply buy = Call(TradingOperation::GetBuyBlocks, buyer, InSession());
    for (const Row& row : Rows(buy.Response))
        buyStates.insert(row["ID_STATUS"] + "/" + row["IN_EDIT"] + "/" + (row["DELTA_ON"] > "00:05:00" ? "long" : ""));
    const Reply sale = Call(TradingOperation::GetSaleBlocks, buyer, InSession());
    for (const Row& row : Rows(sale.Response))
        saleStates.insert(row["ID_STATUS"] + "/" + row["ID_TYPE"]);
    EXPECT_EQ(buyStates, (std::set<std::string>{"6/1/", "6/1/long", "7/0/", "8/0/", "9/0/"}));
    EXPECT_EQ(saleStates, (std::set<std::string>{"7/1", "7/2", "8/1", "8/3", "9/3"}));
    const CallContext seller = Login("seller2");
    const Reply own = Call(TradingOperation::GetSaleBlocks, seller, InSession());
    // The seller sees his own counter block in editing.
    EXPECT_NE(own.Response.find("IN_EDIT=1"), std::string::npos) << "the seller's own counter block in editing";

    // The closed counter block was bought: its lines are the newest deals, and it
    // stands behind them, so its owner cannot delete it.
    std::string sold;
    for (const Row& row : Rows(own.Response))
        if (row["ID_STATUS"] == "9")
            sold = row["ID_BLOCK"];
    ASSERT_FALSE(sold.empty());
    core::RequestBuilder ofBlock = InSession();
    ofBlock.AddText("ID_BLOCK", sold);
    const auto lines = Rows(Call(TradingOperation::GetListDemandsByBlock, seller, ofBlock).Response);
    core::RequestBuilder allDeals = InSession();
    allDeals.AddInt("CUR_DEALS", 1).AddInt("COUNT_DEALS", 200);
    const auto deals = Rows(Call(TradingOperation::GetDealsPages, seller, allDeals).Response);
    ASSERT_FALSE(lines.empty());
    ASSERT_GE(deals.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The block's lines are the newest deals, in the same order.
        const Row& deal = deals[deals.size() - lines.size() + i];
        EXPECT_EQ(deal["NAME_GOOD"], lines[i]["NAME_GOOD"]);
        EXPECT_EQ(deal.Number("LOT_VALUE"), lines[i].Number("LOT_VALUE"));
        EXPECT_EQ(deal.Number("PRICE"), lines[i].Number("PRICE"));
    }
    const Reply deleted = Call(TradingOperation::DelBlockById, seller, ofBlock);
    EXPECT_FALSE(deleted.Ok);
    // A bought block cannot be deleted.
    EXPECT_NE(deleted.ErrMsg.find("куплен"), std::string::npos) << deleted.ErrMsg;
}

// ---- a block's life: terms, counter blocks, purchase ----

// Delivery and payment terms as a block page sends them.
struct BlockTermsSent {
    std::string condition, idUslPost, place, days, from, percent, prepayDays, remainDays;
};

const BlockTermsSent BuyersTerms{"Доставка автотранспортом до г. Минск", "2", "г. Минск", "3", "1", "30",
                                 "5", "10"};
// 100 % prepayment, so no remaining-payment days are given.
const BlockTermsSent SellersTerms{"Доставка железнодорожным транспортом до станции ст. Гомель", "3", "ст. Гомель",
                                  "5", "2", "100", "3", ""};

class BlockLifeTest : public BlockTest {
protected:
    Reply Act(TradingOperation operation, const CallContext& who, const Extra& fields)
    {
        core::RequestBuilder request = InSession();
        fields(request);
        return Call(operation, who, request);
    }
    Reply OnBlock(TradingOperation operation, const CallContext& who, int block)
    {
        return Act(operation, who, [&](auto& r) { r.AddInt("ID_BLOCK", block); });
    }
    // Done means Ok with a zero error code.
    void ExpectDone(const Reply& reply) const { EXPECT_TRUE(reply.Ok && reply.ErrCode == 0) << reply.ErrMsg; }

    Reply SetTerms(TradingOperation operation, const CallContext& who, int block, const BlockTermsSent& terms)
    {
        return Act(operation, who, [&](auto& r) {
            r.AddInt("ID_BLOCK", block).AddText("DELIVERY_CONDITION", terms.condition);
            r.AddText("DELIVERY_PERIOD", "в течение " + terms.days + " дней").AddText("USL_OPL", "по договору");
            r.AddText("ID_USL_POST", terms.idUslPost).AddText("ADD_USL_POST", terms.place);
            r.AddText("DELIVERY_DAYS", terms.days).AddText("DELIVERY_DAY_FROM", terms.from);
            r.AddText("PREPAY_PERCENT", terms.percent).AddText("PREPAY_DAYS", terms.prepayDays);
            r.AddText("REMAIN_DAYS", terms.remainDays);
        });
    }

    // The buyer's block of the two picked goods, with his terms, submitted; and
    // the seller of the firm whose warehouse it stands at.
    void SubmitBuyBlock()
    {
        // The buy block is made from the picked lines at their total, given the buyer's terms, and
        // submitted.
        PickTwoGoods();
        ExpectDone(AddBlock(buyer, (prices[0] + prices[1]).ToShortestString() + "BYN"));
        buyBlock = std::stoi(BuyBlocks(buyer)[0]["ID_BLOCK"]);
        ExpectDone(SetTerms(TradingOperation::UpdateBuyBlockInfo, buyer, buyBlock, BuyersTerms));
        ExpectDone(OnBlock(TradingOperation::AddBuyBlockInTenders, buyer, buyBlock));
        // The seller who can answer is the one who sees the block under CROSS_BLOCK; the other
        // seller serves as the foreign firm.
        const bool first = !BuyBlocks(Login("seller1"), [](auto& r) { r.AddInt("CROSS_BLOCK", 1); }).empty();
        seller = Login(first ? "seller1" : "seller2");
        otherSeller = Login(first ? "seller2" : "seller1");
    }

    int NewCounterBlock()
    {
        const Reply made = Act(TradingOperation::AddSaleBlock, seller, [&](auto& r) { r.AddInt("BUY_BLOCK", buyBlock); });
        EXPECT_TRUE(made.Ok) << made.ErrMsg;
        return std::stoi(Rows(made.Response).at(0)["ID_BLOCK"]);
    }

    // The seller's own BYN demand at the block's warehouse for a buy line, as his
    // own-warehouse page finds it.
    Row OwnDemandFor(const Row& line)
    {
        // Asks for the line's goods and quantity among the seller's own demands.
        const Reply found = Act(TradingOperation::GetMetalSaleDemands, seller, [&](auto& r) {
            r.AddText("NAME_GOOD", line["NAME_GOOD"]).AddText("SIZE_GOOD", line["SIZE_GOOD"]);
            r.AddText("MARKA", line["MARKA"]).AddText("LOT_VALUE", line["LOT_VALUE"]);
            r.AddText("NAME_ED_IZM", line["LOT_ED_IZM"]).AddInt("SELF_DEMAND", 1).AddInt("UPDATE", 1);
            r.AddInt("CUR_DEMAND", 1).AddInt("COUNT_DEMANDS", 20);
        });
        EXPECT_TRUE(found.Ok) << found.ErrMsg;
        for (const Row& row : Rows(found.Response)) {
            EXPECT_EQ(row["SELF_DEMAND"], "1") << "the own warehouse lists the firm's demands only";
            if (row["WAREHOUSE_NUM"] == warehouse && row["VALUTA"] == "BYN")
                return row;
        }
        // Fails the test and returns an empty row when no own BYN demand at the warehouse fits.
        ADD_FAILURE() << "no own demand for " << line["NAME_GOOD"];
        return {};
    }

    Reply AddToBlock(const CallContext& who, int block, const std::string& demand, const std::string& quantity)
    {
        return Act(TradingOperation::AddSaleDemandToBlock, who, [&](auto& r) {
            r.AddInt("ID_BLOCK", block).AddText("ID_DEMAND", demand).AddText("LOT_VALUE", quantity);
        });
    }

    // A counter block answering every buy line from the seller's own demands;
    // remembers the demands and their quantities.
    int FilledCounterBlock()
    {
        // Each buy line is answered with the seller's own demand at the line's quantity, and the
        // demand's quantity before is remembered.
        const int block = NewCounterBlock();
        for (const Row& line : DemandsOf(buyer, std::to_string(buyBlock))) {
            const Row demand = OwnDemandFor(line);
            demands.push_back({demand["ID_DEMAND"], demand.Number("LOT_VALUE")});
            ExpectDone(AddToBlock(seller, block, demand["ID_DEMAND"], line["LOT_VALUE"]));
        }
        return block;
    }

    Reply Buy(const CallContext& who, int sale, int buy)
    {
        return Act(TradingOperation::BuySaleBlock, who,
                   [&](auto& r) { r.AddInt("ID_BLOCK_SALE", sale).AddInt("ID_BLOCK_BUY", buy); });
    }

    Row SaleBlockRow(const CallContext& who, int block)
    {
        for (const Row& row : SaleBlocks(who))
            if (row["ID_BLOCK"] == std::to_string(block))
                return row;
        // An empty Row means the block is not in this trader's list.
        return {};
    }

    std::vector<Row> Deals(const CallContext& who)
    {
        const Reply deals = Call(TradingOperation::GetDealsPages, who, InSession());
        // Without ALL_DEALS only the trader's own deals; a failed call counts as none.
        return deals.Ok ? Rows(deals.Response) : std::vector<Row>{};
    }

    core::Decimal DemandQuantity(const std::string& demand)
    {
        const Reply info = Act(TradingOperation::GetGoodByDemand, seller, [&](auto& r) { r.AddText("ID_DEMAND", demand); });
        // A failed lookup gives zero.
        return info.Ok ? Rows(info.Response).at(0).Number("LOT_VALUE") : core::Decimal();
    }

    CallContext seller, otherSeller;
    int buyBlock = 0;
    // The quantity is the one before the demand went into the counter block.
    std::vector<std::pair<std::string, core::Decimal>> demands;  // used, with their quantity before
};

TEST_F(BlockLifeTest, ACounterBlockAtTheBuyersTermsIsBoughtIntoDealsOfBothFirms)
{
    SubmitBuyBlock();
    const Reply info = OnBlock(TradingOperation::GetBlockInfo, buyer, buyBlock);
    ASSERT_TRUE(info.Ok) << info.ErrMsg;
    const Row stored = Rows(info.Response).at(0);
    EXPECT_EQ(stored["ID_USL_POST"], "2");
    EXPECT_EQ(stored["ID_CLIENT"], "100000003");
    EXPECT_EQ(stored["DELIVERY_CONDITION"], BuyersTerms.condition);
    EXPECT_EQ(stored["PREPAY_PERCENT"] + "/" + stored["PREPAY_DAYS"] + "/" + stored["REMAIN_DAYS"], "30/5/10");

    const int sale = FilledCounterBlock();
    // The seller sees the buy block without the buyer's client.
    EXPECT_EQ(Rows(OnBlock(TradingOperation::GetBlockInfo, seller, buyBlock).Response).at(0)["ID_CLIENT"], "")
        << "another firm's client stays hidden";
    // Takes the buy block's terms for the counter block.
    ExpectDone(OnBlock(TradingOperation::UpdateSaleBlockInfoToBuy, seller, sale));
    ExpectDone(OnBlock(TradingOperation::AddSaleBlockInTenders, seller, sale));
    Row offered = SaleBlockRow(buyer, sale);
    // ID_TYPE 1 means every line in full at the buyer's terms.
    EXPECT_EQ(offered["ID_TYPE"], "1") << "every line in full, at the buyer's terms";
    EXPECT_EQ(offered["ID_STATUS"], "7");
    EXPECT_EQ(offered["EXPOSURE_TIME"], "00:15:00");
    EXPECT_EQ(offered["ADD_USL_POST"], "г. Минск");
    const Reply early = Buy(buyer, sale, buyBlock);
    EXPECT_FALSE(early.Ok);
    // Buying while the exposure runs is refused.
    EXPECT_NE(early.ErrMsg.find("не истекло"), std::string::npos) << early.ErrMsg;

    now += 16min;
    EXPECT_EQ(SaleBlockRow(buyer, sale)["ID_STATUS"], "8");
    ExpectDone(Buy(buyer, sale, buyBlock));

    // One deal per line, the same for both firms, at the seller's price and the agreed terms.
    const auto bought = Deals(buyer);
    ASSERT_EQ(bought.size(), 2u);
    const auto sold = Deals(seller);
    ASSERT_EQ(sold.size(), 2u);
    EXPECT_TRUE(Deals(otherSeller).empty());
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(bought[i]["ID_DEAL"], sold[i]["ID_DEAL"]);
        EXPECT_EQ(bought[i]["SELF_DEAL"], "1");
        EXPECT_EQ(bought[i]["NAME_GOOD"], lines[i].name);
        // One unit per line.
        EXPECT_EQ(bought[i].Number("LOT_VALUE"), 1);
        const Reply params = Act(TradingOperation::GetDealParamsByID, buyer,
                                 [&](auto& r) { r.AddText("ID_DEAL", bought[i]["ID_DEAL"]); });
        const Row deal = Rows(params.Response).at(0);
        EXPECT_EQ(deal["DELIVERY_CONDITION"], BuyersTerms.condition);
        EXPECT_EQ(deal["USL_OPL"], "по договору");
        // With a quantity of 1 the value is the rounded price.
        const core::Decimal value = core::RoundAmount("BYN", deal.Number("PRICE"));
        const core::Decimal vat = core::RoundAmount("BYN", core::Divide(value * deal.Number("ACT%"), 100, 6));
        EXPECT_EQ(deal.Number("SUM_ACT"), vat);
        EXPECT_EQ(deal.Number("SUM_DEAL"), value + vat);
    }
    const Reply firms = Act(TradingOperation::GetFirmsParamsByDeal, seller,
                            [&](auto& r) { r.AddText("ID_DEAL", sold[0]["ID_DEAL"]); });
    const auto parties = Rows(firms.Response);
    ASSERT_GE(parties.size(), 2u);
    EXPECT_EQ(parties[0]["ID_FIRM_TYPE"] + "/" + parties[1]["ID_FIRM_TYPE"], "1/2");
    // The first party is the answering seller's firm.
    EXPECT_EQ(parties[0]["REG_NUMBER"], seller.TraderId == Login("seller1").TraderId ? "100000001" : "100000002");
    EXPECT_EQ(parties[1]["REG_NUMBER"], "100000003") << "the buyer's firm";
    // The sold quantities left the seller's demands.
    for (const auto& [demand, before] : demands)
        EXPECT_EQ(DemandQuantity(demand), before - 1) << demand;

    for (const int block : {buyBlock, sale}) {
        const auto listed = block == sale ? SaleBlockRow(buyer, sale) : BuyBlocks(buyer)[0];
        // Both blocks are closed with status 9.
        EXPECT_EQ(listed["ID_STATUS"], "9") << block;
    }
    EXPECT_EQ(BuyBlocks(buyer)[0]["BLOCK_HAVE_BUYER"], "1");
    const Reply twice = Buy(buyer, sale, buyBlock);
    EXPECT_FALSE(twice.Ok);
    // Buying a block twice is refused and makes no new deals.
    EXPECT_NE(twice.ErrMsg.find("уже куплен"), std::string::npos) << twice.ErrMsg;
    EXPECT_EQ(Deals(buyer).size(), 2u);
}

TEST_F(BlockLifeTest, TheSellersConditionsAreAcceptedByTheBuyerAndTheOfferIsThenBought)
{
    SubmitBuyBlock();
    const int sale = FilledCounterBlock();
    ExpectDone(SetTerms(TradingOperation::UpdateSaleBlockInfo, seller, sale, SellersTerms));
    ExpectDone(OnBlock(TradingOperation::AddSaleBlockInTenders, seller, sale));
    // ID_TYPE 2 means the offer is at the seller's terms.
    EXPECT_EQ(SaleBlockRow(buyer, sale)["ID_TYPE"], "2");
    now += 16min;
    const Reply refused = Buy(buyer, sale, buyBlock);
    EXPECT_FALSE(refused.Ok);
    // A buyer cannot buy an offer made at the seller's terms.
    EXPECT_NE(refused.ErrMsg.find("условиях продавца"), std::string::npos) << refused.ErrMsg;

    // The buyer takes the seller's terms for his block (which goes back into
    // editing) and submits it again: the offer is now one at his terms.
    const Row offered = Rows(OnBlock(TradingOperation::GetBlockInfo, buyer, sale).Response).at(0);
    EXPECT_EQ(offered["ID_USL_POST"], "3");
    EXPECT_EQ(offered["DELIVERY_DAY_FROM"], "2");
    ExpectDone(SetTerms(TradingOperation::UpdateBuyBlockInfo, buyer, buyBlock, SellersTerms));
    EXPECT_EQ(BuyBlocks(buyer)[0]["IN_EDIT"], "1");
    ExpectDone(OnBlock(TradingOperation::AddBuyBlockInTenders, buyer, buyBlock));
    // With the buy block at the seller's terms, the same offer now counts as type 1.
    EXPECT_EQ(SaleBlockRow(buyer, sale)["ID_TYPE"], "1");
    // The counter block's own exposure is already over, so it can be bought at once.
    ExpectDone(Buy(buyer, sale, buyBlock));
    // The buy block was bought while on its new exposure: closed, it has nothing left to count down.
    EXPECT_EQ(BuyBlocks(buyer)[0]["ID_STATUS"], "9");
    EXPECT_EQ(BuyBlocks(buyer)[0]["EXPOSURE_TIME"], "00:00:00");
    const auto deals = Deals(buyer);
    ASSERT_EQ(deals.size(), 2u);
    const Reply params =
        Act(TradingOperation::GetDealParamsByID, buyer, [&](auto& r) { r.AddText("ID_DEAL", deals[0]["ID_DEAL"]); });
    EXPECT_EQ(Rows(params.Response).at(0)["DELIVERY_CONDITION"], SellersTerms.condition);
}

// Saving asks for a place exactly where the terminal does: always for a sale
// block, for a buy block when its condition delivers to the buyer, whatever the
// condition's need-place bits; submitting asks for none.
TEST_F(BlockLifeTest, SavedTermsNeedAPlaceExactlyWhereTheTerminalAsksForOne)
{
    SubmitBuyBlock();
    const int sale = NewCounterBlock();
    {
        Database db(DbFile());
        // Condition 8 delivers to the buyer's warehouse and sets no need-place bits.
        db.Run("INSERT INTO delivery_condition(id, id_naprav, is_resident, name, need_place, caption, is_list)"
               " VALUES ('8', 1, 1, 'Доставка на склад покупателя', 0, '', 0)");
    }
    const auto at = [](BlockTermsSent terms, const std::string& condition, const std::string& place) {
        terms.idUslPost = condition;
        terms.place = place;
        return terms;
    };
    struct Case {
        const char* what;
        TradingOperation operation;
        int block;
        BlockTermsSent terms;
        // The message a refusal must contain.
        std::string refusal;  // empty: saved and then submitted
    };
    const std::vector<Case> cases = {
        {"a buy condition whose bits show the place", TradingOperation::UpdateBuyBlockInfo, buyBlock,
         at(BuyersTerms, "2", ""), ""},
        {"a list condition left open by the buyer", TradingOperation::UpdateBuyBlockInfo, buyBlock,
         at(BuyersTerms, "3", ""), ""},
        {"a place off the condition's list", TradingOperation::UpdateBuyBlockInfo, buyBlock,
         at(BuyersTerms, "3", "г. Минск"), "не подходит к условиям поставки"},
        {"delivery to the buyer's warehouse", TradingOperation::UpdateBuyBlockInfo, buyBlock,
         at(BuyersTerms, "8", ""), "Не указано место поставки товара! Повторите подачу блока!"},
        {"a sale condition whose bits ask for no place", TradingOperation::UpdateSaleBlockInfo, sale,
         at(SellersTerms, "85", ""), "Не указано место поставки/отгрузки товара! Повторите подачу блока!"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const CallContext& who = item.operation == TradingOperation::UpdateBuyBlockInfo ? buyer : seller;
        const Reply saved = SetTerms(item.operation, who, item.block, item.terms);
        if (item.refusal.empty()) {
            ExpectDone(saved);
            // Only buy-block cases are saved, so the block submitted here is always the buy block.
            ExpectDone(OnBlock(TradingOperation::AddBuyBlockInTenders, buyer, item.block));
        } else {
            EXPECT_FALSE(saved.Ok);
            EXPECT_NE(saved.ErrMsg.find(item.refusal), std::string::npos) << saved.ErrMsg;
        }
    }
}

// The exchange's store as text, to see that a refused call changed nothing.
std::string StoreState(const std::filesystem::path& file)
{
    // Opened read-only, so taking the state cannot change the store.
    Database db(file, Database::Access::ReadOnly);
    std::string state;
    for (const char* table : {"block", "block_demand", "sale_demand", "goods_lot", "deal"}) {
        // Builds one expression that quotes each column and joins them with "|", so a row reads as
        // one line of text.
        const std::string columns =
            *db.ScalarText("SELECT group_concat('quote(' || name || ')', \" || '|' || \") FROM pragma_table_info(?)",
                           std::string(table));
        // Ordered by the first column, so two snapshots of the same store compare equal.
        Statement rows = db.Query("SELECT " + columns + " FROM " + table + " ORDER BY 1");
        while (rows.Step())
            state += std::string(table) + ": " + rows.Text(0) + "\n";
    }
    return state;
}

TEST_F(BlockLifeTest, TheExchangeRefusesWhatARealOneWouldAndChangesNothing)
{
    SubmitBuyBlock();
    // A buyer of the selling firm, to try buying his own firm's block.
    AddColleague(seller.TraderId == Login("seller1").TraderId ? "seller1" : "seller2", "sellerbuyer");
    {
        Database db(DbFile());
        db.Run("UPDATE trader_side SET buyer_state = 1 WHERE trader_id = (SELECT id FROM trader WHERE login = ?)",
               std::string("sellerbuyer"));
    }
    const CallContext sellerBuyer = Login("sellerbuyer");
    const int offer = FilledCounterBlock();
    ExpectDone(OnBlock(TradingOperation::UpdateSaleBlockInfoToBuy, seller, offer));
    ExpectDone(OnBlock(TradingOperation::AddSaleBlockInTenders, seller, offer));
    // A counter block with no demands.
    const int empty = NewCounterBlock();
    ExpectDone(AddBlock(buyer, (prices[0] + prices[1]).ToShortestString() + "BYN"));
    // A second buy block that was never given terms.
    const int termless = std::stoi(BuyBlocks(buyer).back()["ID_BLOCK"]);
    const Row line = DemandsOf(buyer, std::to_string(buyBlock))[0];
    const std::string ownDemand = OwnDemandFor(line)["ID_DEMAND"];
    std::string foreignDemand;
    // The last of the other seller's own demands.
    for (const Row& row : Rows(List(otherSeller, [](auto& r) { r.AddInt("SELF_DEMAND", 1); }).Response))
        foreignDemand = row["ID_DEMAND"];
    BlockTermsSent contradictory = BuyersTerms;
    // No prepayment but a starting day for it.
    contradictory.percent = "0";
    contradictory.from = "2";

    // Stage 26 is the buyer's period. Each case's stage is cleared after it.
    const auto buyersPeriod = [&] { engine->SetStage(1, 26); };
    const auto requantify = [&](const std::string& quantity) {
        return Act(TradingOperation::UpdateBuyDemandInBlockById, buyer, [&](auto& r) {
            r.AddInt("ID_BLOCK", buyBlock).AddText("ID_DEMAND", line["ID_DEMAND"]).AddText("LOT_VALUE", quantity);
            r.AddText("PRICE", line["PRICE"]).AddText("ADD_INFORMATION", "");
        });
    };
    const auto removeLine = [&](int block, std::size_t index) {
        const std::string id = DemandsOf(buyer, std::to_string(block)).at(index)["ID_DEMAND"];
        return Act(TradingOperation::DelDemandById, buyer, [&](auto& r) { r.AddText("ID_DEMAND", id); });
    };
    struct Case {
        const char* what;
        std::function<Reply()> call;
        std::string reason;                // a part of ErrMsg
        // Allowed calls that set the case up before the snapshot.
        std::function<void()> before = {};  // what is allowed and done first
    };
    // Cases run in order, and the last two change the store in their before step.
    const std::vector<Case> cases = {
        {"another firm's block", [&] { return SetTerms(TradingOperation::UpdateSaleBlockInfo, otherSeller, offer, SellersTerms); },
         "принадлежит другому участнику"},
        {"another firm's buy block deleted", [&] { return OnBlock(TradingOperation::DelBlockById, seller, buyBlock); },
         "принадлежит другому участнику"},
        {"another firm's line removed",
         [&] { return Act(TradingOperation::DelDemandById, seller, [&](auto& r) { r.AddText("ID_DEMAND", line["ID_DEMAND"]); }); },
         "принадлежит другому участнику"},
        {"another firm's demand", [&] { return AddToBlock(seller, empty, foreignDemand, line["LOT_VALUE"]); },
         "подана другим участником"},
        {"a block at another firm's warehouse",
         [&] { return Act(TradingOperation::AddSaleBlock, otherSeller, [&](auto& r) { r.AddInt("BUY_BLOCK", buyBlock); }); },
         "склад другого участника"},
        {"a quantity the buy line does not ask", [&] { return AddToBlock(seller, empty, ownDemand, "2"); },
         "не соответствует объему покупки"},
        {"a seller in the buyer's period", [&] { return AddToBlock(seller, empty, ownDemand, line["LOT_VALUE"]); },
         "недоступно в текущем периоде", buyersPeriod},
        {"a buy line's quantity outside the buyer's period", [&] { return requantify("2"); },
         "только в период покупателя"},
        {"one's own firm's block bought", [&] { return Buy(sellerBuyer, offer, buyBlock); }, "собственный блок"},
        {"bought before its exposure is over", [&] { return Buy(buyer, offer, buyBlock); }, "не истекло"},
        {"a block submitted without terms", [&] { return OnBlock(TradingOperation::AddBuyBlockInTenders, buyer, termless); },
         "Не заданы условия поставки"},
        {"a counter block submitted empty", [&] { return OnBlock(TradingOperation::AddSaleBlockInTenders, seller, empty); },
         "нет заявок"},
        {"prepayment never made but counted from",
         [&] { return SetTerms(TradingOperation::UpdateBuyBlockInfo, buyer, termless, contradictory); }, "противоречат"},
        {"the last line of a buy block removed", [&] { return removeLine(termless, 0); }, "Последняя заявка",
         [&] {
             buyersPeriod();
             // Removing the second line leaves only the first, which may then not be removed.
             ExpectDone(removeLine(termless, 1));
         }},
        // Last: a new quantity takes the block back into editing.
        {"a buy line's new quantity over the tonne limit", [&] { return requantify("1.6"); },
         "Превышен максимальный объем покупки - 1.5 т!",
         [&] {
             buyersPeriod();
             engine->SetWeightLimit(1, "1.5");
             // 1.5 t is accepted at a 1.5 t limit, then 1.6 t is refused.
             ExpectDone(requantify("1.5"));
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        if (item.before)
            item.before();
        // Taken after the setup, so only the refused call is judged.
        const std::string before = StoreState(DbFile());
        const Reply reply = item.call();
        EXPECT_EQ(StoreState(DbFile()), before);
        EXPECT_FALSE(reply.Ok);
        EXPECT_NE(reply.ErrCode, 0);
        EXPECT_NE(reply.ErrMsg.find(item.reason), std::string::npos) << reply.ErrMsg;
        engine->SetStage(1, std::nullopt);
    }
}

TEST_F(BlockLifeTest, AChangedBlockIsExposedAgainOnlyWhenSubmittedAndExposureRunsInSessionTime)
{
    SubmitBuyBlock();
    const int sale = NewCounterBlock();
    // Exposure stands still while trading is stopped.
    now += 5min;
    engine->StopSession(1, false);
    now += 30min;
    // 5 of 15 minutes ran before the stop; 10 remain however long trading stands.
    EXPECT_EQ(BuyBlocks(buyer)[0]["EXPOSURE_TIME"], "00:10:00");
    engine->ResumeSession(1);
    now += 4min;
    // Four more minutes after resuming leave 6.
    EXPECT_EQ(BuyBlocks(buyer)[0]["EXPOSURE_TIME"], "00:06:00");
    EXPECT_EQ(BuyBlocks(buyer)[0]["ID_STATUS"], "7");

    // A new price takes the block back into editing; it goes on exposure again
    // when submitted again.
    const auto lines = DemandsOf(buyer, std::to_string(buyBlock));
    ExpectDone(Act(TradingOperation::UpdateBuyDemandInBlockById, buyer, [&](auto& r) {
        r.AddInt("ID_BLOCK", buyBlock).AddText("ID_DEMAND", lines[0]["ID_DEMAND"]).AddText("LOT_VALUE", lines[0]["LOT_VALUE"]);
        r.AddText("PRICE", "123.45").AddText("ADD_INFORMATION", " срочно ");
    }));
    Row changed = BuyBlocks(buyer)[0];
    // A changed price puts the block back in editing with status 6 and no exposure.
    EXPECT_EQ(changed["IN_EDIT"] + "/" + changed["ID_STATUS"] + "/" + changed["EXPOSURE_TIME"], "1/6/");
    // The added information is stored trimmed.
    EXPECT_EQ(DemandsOf(buyer, std::to_string(buyBlock))[0]["ADD_INFORMATION"], "срочно");
    ExpectDone(OnBlock(TradingOperation::AddBuyBlockInTenders, buyer, buyBlock));
    // Submitted again, the block gets the full 15 minutes.
    EXPECT_EQ(BuyBlocks(buyer)[0]["EXPOSURE_TIME"], "00:15:00");

    // In his own period the buyer changes what the block holds; a line of a block
    // is told from a sale demand by its number.
    engine->SetStage(1, 26);
    // DelDemandById with a block line's number removes that line from the block.
    ExpectDone(Act(TradingOperation::DelDemandById, buyer, [&](auto& r) { r.AddText("ID_DEMAND", lines[1]["ID_DEMAND"]); }));
    EXPECT_EQ(DemandsOf(buyer, std::to_string(buyBlock)).size(), 1u);
    // Deleting the buy block takes the counter blocks answering it along.
    engine->SetStage(1, 24);
    ExpectDone(OnBlock(TradingOperation::DelBlockById, buyer, buyBlock));
    EXPECT_TRUE(BuyBlocks(buyer).empty());
    // The counter block went with the deleted buy block.
    EXPECT_TRUE(SaleBlockRow(seller, sale).fields.empty());
}

}  // namespace
}  // namespace ardvion::sandbox
