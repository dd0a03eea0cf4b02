// The deals tab's list without widgets, against a scripted trading service.

#include "deals/deal_documents.h"
#include "deals/deals_book.h"

#include "service/errors.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

namespace ardvion::deals {
namespace {

using service::TradingOperation;

// Serves `count` deals page by page (every third in USD, the others in BYN),
// recording every request; a refusal or fault when told.
class DealsService : public service::ITARN_SERV_WH {
public:
    // Drives DealsBook through a scripted DealsService that builds each page from the request's
    // CUR_DEALS and COUNT_DEALS and records every request. Paging, refusals, currency switching
    // and filters can then be checked from the requests sent. Feedback keeps status and error-box
    // texts so a test can read the last message. The last two tests drive DealDocuments with
    // services whose CallText answers are fixed. count is the number of deals served.
    int count = 120;
    // A non-zero errCode refuses every call with that code; a count of 0 is refused with code 6.
    int errCode = 0;
    // When set, the call throws ServiceFault after the request is recorded.
    bool fault = false;
    std::vector<std::string> requests;

    // The request is recorded first, so calls can be counted even when they are refused or fault.
    service::DealsPagesReply GetDealsPages(const std::string& request) override
    {
        requests.push_back(request);
        if (fault)
            throw service::ServiceFault("Сервер недоступен");
        service::DealsPagesReply reply;
        if (errCode != 0 || count == 0) {
            reply.ErrCode = count == 0 ? 6 : errCode;
            reply.ErrMsg = "Отказ биржи";
            return reply;
        }
        const core::DecodedResponse decoded = core::DecodeResponse(request);
        const core::Record fields = decoded.Joined();
        const int first = fields.Int("CUR_DEALS");
        // Serves at most COUNT_DEALS ids from CUR_DEALS, stopping at count; for example,
        // CUR_DEALS=101 with count 120 serves 101 to 120. Odd ids are own deals, every third deal
        // is in USD, and each sum is 100.5.
        for (int id = first; id < first + fields.Int("COUNT_DEALS") && id <= count; ++id)
            reply.Response += core::RequestBuilder()
                                  .AddInt("ID_DEAL", id)
                                  .AddInt("SELF_DEAL", id % 2)
                                  .AddText("LOT_VALUE", "1")
                                  .AddText("PRICE", "100")
                                  .AddText("SUM_DEAL", "100.5")
                                  .AddText("VALUTA", id % 3 == 0 ? "USD" : "BYN")
                                  .Build();
        reply.Result = true;
        // Totals go in the second response: the full count and a fixed sum, whatever the page.
        reply.Response1 = "TOTAL_DEALS=" + std::to_string(count) + "\x7FTOTAL_SUM=12345,6#";
        return reply;
    }
    service::TradingReply CallText(TradingOperation, const std::string&) override { return {}; }
    service::TradingReply CallCommand(TradingOperation, const std::string&) override { return {}; }
    service::SaleDemandsReply GetMetalSaleDemands(const std::string&) override { return {}; }
    double GetTimeAsDouble() override { return 0; }
    service::TradingReply ResetInterface() override { return {}; }
};

class Feedback : public service::CallFeedback {
public:
    std::vector<std::string> status;
    void ShowStatus(const std::string& text) override { status.push_back(text); }
    void ShowErrorBox(const std::string& text) override { status.push_back("box: " + text); }
};

class DealsBookTest : public ::testing::Test {
protected:
    // Session 4, the four filter column labels used in captions and messages, and rates for USD
    // and EUR only, so RUB has none.
    DealsBookTest()
    {
        session.SessionId = 4;
        data.GoodsLabels = {"Наименование", "Стандарт", "Типоразмер", "Марка"};
        data.ExchangeRates = {{"USD", "3.2456", "1"}, {"EUR", "3.5", "1"}};
    }
    DealsService service;
    Feedback feedback;
    service::CallPatterns calls{service, feedback};
    state::SessionValues session;
    core::ReferenceData data;
    // Declared last so that calls, session and data exist before the book is built from them.
    DealsBook book{calls, session, data};
};

TEST_F(DealsBookTest, PagesOfFiftyWithArrowsThatStopAtTheEnds)
{
    // Count and sum show the service's totals, with the sum spaced by thousands.
    book.Load();
    EXPECT_EQ(book.CountText(), "120");
    EXPECT_EQ(book.SumText(), "12 345.6");
    EXPECT_FALSE(book.PageLeft()) << "no page before the first";
    std::vector<int> firsts{book.First()};
    // PageRight returns false at the last page, so this loop collects each page's first row
    // number.
    while (book.PageRight())
        firsts.push_back(book.First());
    EXPECT_EQ(firsts, (std::vector<int>{1, 51, 101}));
    // The last page holds the remaining 20 of the 120 deals.
    EXPECT_EQ(book.Rows().size(), 20u);
    EXPECT_EQ(book.Rows().front().Cells[ColNumber], "101");
    const std::size_t asked = service.requests.size();
    EXPECT_FALSE(book.PageRight());
    EXPECT_EQ(service.requests.size(), asked) << "nothing is asked past the last page";
    EXPECT_TRUE(book.PageLeft());
    EXPECT_EQ(book.First(), 51);

    // Changing the scope reloads from the first page; own deals are asked for by leaving ALL_DEALS
    // out.
    book.SetSelfOnly(true);
    EXPECT_EQ(book.First(), 1);
    EXPECT_EQ(service.requests.back().find("ALL_DEALS"), std::string::npos);
    book.SetSelfOnly(false);
    EXPECT_NE(service.requests.back().find("ALL_DEALS=1"), std::string::npos);

    // With exactly 50 deals, the next start of 51 is past the count, so there is no next page.
    service.count = 50;
    book.Load();
    EXPECT_FALSE(book.PageRight()) << "exactly one page";
}

TEST_F(DealsBookTest, RefusalsEmptyOrKeepTheRowsAndZeroTheCounts)
{
    book.Load();
    // After a good load, a refusal keeps the 50 rows but zeroes both counts, shows the exchange's
    // message and stops paging.
    service.errCode = 1;
    book.Load();
    EXPECT_EQ(book.Rows().size(), 50u) << "a refusal keeps the rows";
    EXPECT_EQ(book.CountText(), "0");
    EXPECT_EQ(book.SumText(), "0");
    EXPECT_EQ(feedback.status.back(), "Отказ биржи");
    EXPECT_FALSE(book.PageRight());

    service.errCode = 0;
    // Code 6 from the service ends in the single blank row instead of kept rows.
    service.count = 0;
    book.Load();
    ASSERT_EQ(book.Rows().size(), 1u);
    EXPECT_EQ(book.Rows()[0].Id, -1) << "nothing found: the blank row";

    // The thrown fault does not escape Load; its message reaches the feedback.
    service.fault = true;
    book.Load();
    EXPECT_EQ(feedback.status.back(), "Сервер недоступен");
}

TEST_F(DealsBookTest, CurrencyBoxRecomputesTheTotalFromThePage)
{
    service.count = 6;  // four in BYN, two in USD, each 100.5
    book.Load();
    // 4 × 100.5 + 2 × 100.5 × 3.2456 = 1054.3656 BYN
    const std::pair<const char*, const char*> cases[] = {
        {"USD", "324.86"}, {"BYN", "1 054.37"}, {"EUR", "301.25"}, {"RUB", "0"}};
    // SetCurrency converts the loaded page's sum: 1054.3656 / 3.2456 = 324.86 USD and / 3.5 =
    // 301.25 EUR. RUB has no rate here, so it shows 0 and the missing-rate message.
    for (const auto& [currency, text] : cases) {
        book.SetCurrency(currency);
        EXPECT_EQ(book.SumText(), text) << currency;
    }
    EXPECT_EQ(feedback.status.back(), "Отсутствует значение валюты / курса валюты (RUB)");
    const std::size_t asked = service.requests.size();
    // A currency change sends nothing; the next Load sends the code and replaces the computed sum
    // with the service's total.
    book.SetCurrency("USD");
    EXPECT_EQ(service.requests.size(), asked) << "the page is not reloaded";
    book.Load();
    EXPECT_NE(service.requests.back().find("CURRENCY=840"), std::string::npos);
    EXPECT_EQ(book.SumText(), "12 345.6") << "the next load shows the service's total";
}

TEST_F(DealsBookTest, FiltersAreSentWhenAppliedAndSavedOnceAsFavourites)
{
    // A typed cell is not sent until ApplyFilter.
    book.SetFilterCell(0, "Лист");
    book.Load();
    EXPECT_EQ(service.requests.back().find("NAME_GOOD"), std::string::npos) << "typed, not applied";
    book.SetFilterCell(3, "Ст3");
    book.ApplyFilter();
    EXPECT_NE(service.requests.back().find("NAME_GOOD=Лист\x7FMARKA=Ст3"), std::string::npos);

    // A favourite keeps the query text and a caption built from the column labels; the same filter
    // is not added twice.
    EXPECT_TRUE(book.AddFavourite());
    EXPECT_FALSE(book.AddFavourite()) << "the same filter is kept once";
    ASSERT_EQ(book.Favourites().size(), 1u);
    EXPECT_EQ(book.Favourites()[0].Query, "NAME_GOOD=Лист\x7FMARKA=Ст3\x7F");
    EXPECT_EQ(book.Favourites()[0].Caption, "Наименование=Лист; Марка=Ст3; ");
    // Favourites take the cells as typed, so this one includes the unapplied standard cell.
    book.SetFilterCell(1, "ГОСТ");
    EXPECT_TRUE(book.AddFavourite());

    // Clearing empties the cells but keeps the favourites.
    book.ClearFilter();
    EXPECT_EQ(book.FilterCells(), (std::array<std::string, 4>{}));
    EXPECT_EQ(book.Favourites().size(), 2u);
    EXPECT_FALSE(book.AddFavourite()) << "an empty filter is not saved";

    // Applying a favourite refills the cells from its query and loads with it; removing one sends
    // nothing.
    book.ApplyFavourite(0);
    EXPECT_EQ(book.FilterCells(), (std::array<std::string, 4>{"Лист", "", "", "Ст3"}));
    EXPECT_NE(service.requests.back().find("NAME_GOOD=Лист\x7FMARKA=Ст3"), std::string::npos);
    const std::size_t asked = service.requests.size();
    book.RemoveFavourite(0);
    EXPECT_EQ(service.requests.size(), asked) << "deleting applies nothing";
    ASSERT_EQ(book.Favourites().size(), 1u);
    EXPECT_EQ(book.Favourites()[0].Caption, "Наименование=Лист; Стандарт=ГОСТ; Марка=Ст3; ");
}

TEST_F(DealsBookTest, AFilterTheExchangeCannotCarryIsRefusedAndTheAppliedOneStays)
{
    // A cell holding # or the code 127 character, which end records and separate fields in
    // requests, is refused before anything is sent. The earlier applied filter stays in force, and
    // the refused cells cannot be saved.
    book.SetFilterCell(0, "Лист");
    ASSERT_TRUE(book.ApplyFilter());
    // The literal is split so that the 5 is not read as part of the hex escape.
    for (const char* refused : {"Труба #5", "Труба \x7F" "5"}) {
        book.SetFilterCell(2, refused);
        const std::size_t asked = service.requests.size();
        EXPECT_FALSE(book.ApplyFilter()) << refused;
        EXPECT_EQ(service.requests.size(), asked) << "nothing is sent";
        EXPECT_EQ(feedback.status.back(),
                  "В фильтре (Типоразмер) есть символ, который нельзя передать бирже: \"#\" или символ с кодом 127.");
        EXPECT_FALSE(book.AddFavourite()) << "nor saved, to be split differently when chosen";
        EXPECT_TRUE(book.Favourites().empty());
        book.Load();
        EXPECT_NE(service.requests.back().find("NAME_GOOD=Лист"), std::string::npos) << "the applied filter stays";
        EXPECT_EQ(service.requests.back().find("SIZE_GOOD"), std::string::npos);
    }
}

// An exchange that answers for a deal without its particulars gets no blank
// confirmation passed off as one.
TEST(DealDocumentsTest, AnAnswerWithoutTheDealWritesNoDocument)
{
    // Answers every text call as a success with an empty response, so the deal has no fields.
    class Blank : public DealsService {
    public:
        service::TradingReply CallText(TradingOperation, const std::string&) override
        {
            return {.Result = true, .Response = "", .ErrMsg = "", .ErrCode = 0};
        }
    } service;
    test_support::TempDir dir;
    const core::ReferenceData data;
    std::vector<std::filesystem::path> opened;
    DealDocuments documents(service, {1, 7, &data, dir.Path(), [] { return core::DateTime::Now(); },
                                      [&](const std::filesystem::path& file) { opened.push_back(file); }});
    // A successful but empty answer is refused with its own message; nothing is opened and the
    // folder stays empty.
    const DealDocumentsOutcome outcome = documents.WriteOne(5);
    EXPECT_TRUE(outcome.Refused);
    EXPECT_EQ(outcome.ErrMsg, "Биржа не прислала данных сделки");
    EXPECT_TRUE(outcome.Files.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// Numbers that clean up to one file name ("/" cannot stand in one) each keep
// their own confirmation in one run; a later run replaces them as before.
TEST(DealDocumentsTest, DealsWhoseNumbersMakeOneFileNameKeepTheirOwnDocuments)
{
    // Deal 1's number holds a slash and deal 2's already has the underscore the slash becomes, so
    // both clean to the same file name.
    class TwoDeals : public DealsService {
    public:
        service::TradingReply CallText(TradingOperation op, const std::string& request) override
        {
            std::string response;
            if (op == TradingOperation::GetDealParamsByID) {
                const int id = core::DecodeResponse(request).Joined().Int("ID_DEAL");
                // Only the deal-parameters call gets a record, holding just NUM_DEAL; other calls
                // get empty answers.
                response = core::RequestBuilder().AddText("NUM_DEAL", id == 1 ? "10003/Б" : "10003_Б").Build();
            }
            return {.Result = true, .Response = response, .ErrMsg = "", .ErrCode = 0};
        }
    } service;
    test_support::TempDir dir;
    const core::ReferenceData data;
    DealDocuments documents(service, {1, 7, &data, dir.Path(), [] { return core::DateTime::Now(); }, {}});
    const std::vector<std::pair<int, bool>> rows = {{1, true}, {2, true}};
    const DealDocumentsOutcome first = documents.WriteOwn(rows);
    ASSERT_FALSE(first.Refused) << first.ErrMsg;
    // The second file with the same cleaned name gets a " (2)" suffix instead of overwriting the
    // first.
    EXPECT_EQ(first.Files,
              (std::vector<std::filesystem::path>{dir.Path() / "10003_Б.xls", dir.Path() / "10003_Б (2).xls"}));
    for (const auto& file : first.Files)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    // A second run reuses both names and replaces the files instead of numbering further copies.
    EXPECT_EQ(documents.WriteOwn(rows).Files, first.Files) << "a second run replaces the same files";
}

}  // namespace
}  // namespace ardvion::deals
