// The block pages against the training exchange: a buyer sets his block's
// terms and submits it, a seller answers with a counter block filled from his
// own warehouse at the buyer's terms, and once its exposure is over the buyer
// buys it; a second purchase is refused.

#include "blocks/block_pages.h"

#include "blocks_test_support.h"
#include "sandbox_test_support.h"

#include "core/version.h"
#include "service/login_service.h"
#include "service/password_digest.h"
#include "service/trading_client.h"
#include "state/reference_loaders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace ardvion::blocks {
namespace {

using namespace test_support;
using sandbox::test_support::RunSandboxProgram;
using sandbox::test_support::SandboxProcess;
using sandbox::test_support::TempDir;

// A trader's terminal without its windows: the block lists and pages over a
// real trading client, questions answered Yes.
struct Terminal : BlockListsView, BlockPagesView {
    // Logs in with a digest of the login as the password, then gives the trading client the
    // session key, the current time and the local UTC offset. It takes the first session listed
    // for section 1 and joins it, sets the side and stage 24, and loads the reference data.
    // ResetButtons runs last, after BuyerState has been set.
    Terminal(const std::string& baseUrl, const std::string& login, int side)
    {
        service::LoginClient client;
        client.SetLoginURL(baseUrl);
        const service::TAuthorizedUserData user = client.LoginByPassword(
            {login, service::PasswordDigest(login), "{ardvion}", std::string(core::FileVersion())});
        const auto now = std::chrono::system_clock::now();
        trading.SetBasePath(baseUrl);
        trading.SetCredentials({user.SessionKey, now, service::LocalUtcOffsetMinutes(now)});
        session.SessionKey = user.SessionKey;
        session.SectionId = 1;
        const service::TradingReply sessions = trading.CallText(TradingOperation::GetSessions, "ID_SECTION=1#");
        // -1 when the field is missing, which the test's SessionId > 0 assertion catches.
        session.SessionId = core::DecodeResponse(sessions.Response)[0].Int("ID_SESSION", -1);
        trading.CallText(TradingOperation::SetSessionForTrader, InSession());
        session.BuyerState = side;
        session.SessionStage = 24;
        state::ReferenceLoaders(calls, session, data).LoadAll();
        lists.ResetButtons();
    }

    // The section-and-session request used to join the session and to read the deals pages.
    std::string InSession() const
    {
        core::RequestBuilder request;
        return request.AddInt("ID_SECTION", session.SectionId).AddInt("ID_SESSION", session.SessionId).Build();
    }

    void Warn(const std::string&) override {}
    // Passes each selection in the lists on to the pages, so an open page follows the selected
    // block.
    void BlockSelected(bool saleSide) override { pages.BlockSelected(saleSide ? BlockSide::Sale : BlockSide::Buy); }
    // Every question is answered yes, so each action reaches the exchange.
    bool Confirm(const std::string&) override { return true; }
    void Inform(const std::string& text) override { informed.push_back(text); }
    void SetUpdateNewInfo() override {}

    // Selects the listed block with that identifier.
    template <class Rows> static std::size_t RowOf(const Rows& rows, int id)
    {
        // A linear search by Id, because the exchange's row order is not fixed. A missing block
        // records a non-fatal failure and falls back to row 0 so the test can go on.
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (rows[row].Id == id)
                return row;
        ADD_FAILURE() << "block " << id << " is not listed";
        return 0;
    }

    // Chooses each term by its visible item text. The item lambda returns the list's size when the
    // text is absent, which is then passed on as the selection.
    void ChooseTerms(BlockSide side, const std::string& condition)
    {
        entry::TermsRules& rules = pages.Terms(side).Rules;
        const auto item = [](const std::vector<std::string>& items, const std::string& text) {
            return static_cast<int>(std::find(items.begin(), items.end(), text) - items.begin());
        };
        rules.SelectCondition(item(rules.ConditionItems(), condition));
        rules.SelectDeliveryDays(item(rules.DeliveryDaysItems(), "3"));
        rules.SelectDayFrom(0);
        rules.SelectPrepayPercent(item(rules.PrepayPercentItems(), "30"));
        rules.SelectPrepayDays(item(rules.PrepayDaysItems(), "5"));
        rules.SelectRemainDays(item(rules.RemainDaysItems(), "10"));
    }

    service::TradingClient trading;
    RecordedFeedback feedback;
    service::CallPatterns calls{trading, feedback};
    state::SessionValues session;
    core::ReferenceData data;
    std::vector<std::string> informed;
    // Declared after trading, calls, session and data because the lists and pages bind to them.
    // The pages also bind to the lists and to this terminal as their view.
    BlockLists lists{trading, session, data, *this};
    BlockPages pages{calls, session, data, lists, *this};
};

class BlockPagesExchangeTest : public ::testing::Test {
protected:
    TempDir folder;
    // Members are built in declaration order, so folder exists before the exchange opens its
    // database inside it.
    SandboxProcess exchange{folder.Path() / "exchange.db", "demo"};

    // Prefixes the admin subcommand and the database path, expects exit code 0 and returns the
    // output so callers can parse ids from it.
    std::string Admin(std::vector<std::string> command)
    {
        command.insert(command.begin(), {"admin", "--db", (folder.Path() / "exchange.db").string()});
        const auto run = RunSandboxProgram(command);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    }
};

TEST_F(BlockPagesExchangeTest, ABuyerSubmitsHisTermsASellerAnswersFromHisWarehouseAndTheBuyerBuys)
{
    Terminal buyer(exchange.BaseUrl(), "buyer1", 1);
    ASSERT_GT(buyer.session.SessionId, 0);
    std::smatch made;
    // Makes a buy block for the buyer in his session through the admin tool. Its id is the number
    // that the output puts before "оформлен".
    const std::string output = Admin({"buy-block", std::to_string(buyer.session.SessionId), "buyer1", "1005", "2"});
    ASSERT_TRUE(std::regex_search(output, made, std::regex("([0-9]+) оформлен"))) << output;
    const int buyBlock = std::stoi(made[1]);

    // The buyer's terms from his page, saved, then the block submitted.
    buyer.lists.Reload();
    buyer.lists.SelectBuyBlock(Terminal::RowOf(buyer.lists.BuyBlocks(), buyBlock));
    // Opened for editing; the assertion below confirms that the controls accept changes.
    buyer.pages.OpenBlockPage(BlockSide::Buy, true);
    ASSERT_TRUE(buyer.pages.Terms(BlockSide::Buy).Editable);
    buyer.ChooseTerms(BlockSide::Buy, "Самовывоз со склада продавца");
    buyer.pages.SaveTerms(BlockSide::Buy);
    ASSERT_EQ(buyer.feedback.errorBoxes, std::vector<std::string>{});
    ASSERT_EQ(buyer.informed, std::vector<std::string>{});
    EXPECT_EQ(buyer.pages.Shown(BlockSide::Buy), SidePage::None) << "saved";
    // Submitting after the save takes the block out of editing, which the InEdit check below
    // confirms after the reload.
    buyer.pages.Submit(BlockSide::Buy);
    ASSERT_EQ(buyer.feedback.errorBoxes, std::vector<std::string>{});
    ASSERT_EQ(buyer.informed, std::vector<std::string>{});
    EXPECT_FALSE(buyer.lists.BuyBlocks()[Terminal::RowOf(buyer.lists.BuyBlocks(), buyBlock)].InEdit);
    // Reopened view-only, so the terms read back below are the stored ones.
    buyer.pages.OpenBlockPage(BlockSide::Buy, false);
    const entry::TermsRules& stored = buyer.pages.Terms(BlockSide::Buy).Rules;
    ASSERT_NE(stored.ChosenCondition(), nullptr);
    EXPECT_EQ(stored.ChosenCondition()->Name, "Самовывоз со склада продавца");
    EXPECT_EQ(stored.PeriodWording(), "В течение 3 календарных дней с момента регистрации договора на бирже");
    EXPECT_EQ(stored.PrepayPercentText(), "30");
    EXPECT_FALSE(buyer.pages.Terms(BlockSide::Buy).Editable) << "opened to view";

    // The seller of the warehouse's firm answers it from his own warehouse.
    Terminal seller(exchange.BaseUrl(), "seller2", 2);
    // Under the Cross choice the seller's buy list includes the buyer's block. The choice reloads
    // the list before the selection below.
    seller.lists.SetBuyChoice(BlockChoice::Cross);
    seller.lists.SelectBuyBlock(Terminal::RowOf(seller.lists.BuyBlocks(), buyBlock));
    // The new counter block becomes the selected sale block, which the assertions read.
    seller.pages.CreateCounterBlock();
    ASSERT_EQ(seller.feedback.errorBoxes, std::vector<std::string>{});
    const SaleBlockRow* counter = seller.lists.SelectedSaleBlock();
    ASSERT_NE(counter, nullptr);
    ASSERT_EQ(counter->BuyBlockId, buyBlock);
    const int saleBlock = counter->Id;

    seller.pages.OpenOwnWarehouse(0);
    seller.pages.Warehouse().SetFilterCell(demands::FilterCell::Warehouse, "Площадка Брест");
    // For each buy demand line: the filter is built from that line, the first own BYN demand is
    // found (IdDemand > 0 skips a placeholder row), selected and added to the counter block.
    for (std::size_t line = 0; line < seller.lists.BuyDemands().size(); ++line) {
        seller.pages.TakeIntoFilter(line, 0);
        const auto& rows = seller.pages.Warehouse().Rows();
        const auto own = std::find_if(rows.begin(), rows.end(), [](const demands::SaleDemandRow& row) {
            return row.IdDemand > 0 && row.Cells[demands::column::Valuta] == "BYN";
        });
        ASSERT_NE(own, rows.end()) << "an own demand for line " << line;
        seller.pages.Warehouse().SelectRow(static_cast<int>(own - rows.begin()));
        seller.pages.AddOwnDemand(0);
        ASSERT_EQ(seller.feedback.errorBoxes, std::vector<std::string>{});
        ASSERT_EQ(seller.informed, std::vector<std::string>{});
    }
    // One sale demand per buy demand line.
    EXPECT_EQ(seller.lists.SaleDemands().size(), seller.lists.BuyDemands().size());

    // At the buyer's terms, submitted.
    seller.pages.OpenBlockPage(BlockSide::Sale, true);
    // The buyer's stored terms are copied onto the counter block before it is submitted.
    seller.pages.ApplyBuyerTerms();
    seller.pages.Submit(BlockSide::Sale);
    ASSERT_EQ(seller.feedback.errorBoxes, std::vector<std::string>{});
    ASSERT_EQ(seller.informed, std::vector<std::string>{});

    // After the exposure the buyer buys it, once.
    Admin({"age-block", std::to_string(saleBlock), "20"});
    buyer.lists.Reload();
    const SaleBlockRow& offer = buyer.lists.SaleBlocks()[Terminal::RowOf(buyer.lists.SaleBlocks(), saleBlock)];
    EXPECT_EQ(offer.Type, 1) << "every line at the buyer's terms";
    EXPECT_EQ(offer.Status, 8) << "exposure over";
    // Counts the buyer's deals from TOTAL_DEALS in the first response of the deals pages.
    const auto ownDeals = [&] {
        const service::DealsPagesReply deals = buyer.trading.GetDealsPages(buyer.InSession());
        const core::DecodedResponse totals = core::DecodeResponse(deals.Response1);
        return totals.Joined().Int("TOTAL_DEALS");
    };
    const int before = ownDeals();
    buyer.lists.SelectSaleBlock(Terminal::RowOf(buyer.lists.SaleBlocks(), saleBlock));
    buyer.pages.BuyBlock();
    ASSERT_EQ(buyer.feedback.errorBoxes, std::vector<std::string>{});
    EXPECT_EQ(ownDeals() - before, static_cast<int>(seller.lists.BuyDemands().size())) << "one deal per line";

    // A second purchase of the same block must fail with exactly one error box.
    buyer.lists.SelectSaleBlock(Terminal::RowOf(buyer.lists.SaleBlocks(), saleBlock));
    buyer.pages.BuyBlock();
    EXPECT_EQ(buyer.feedback.errorBoxes.size(), 1u) << "bought once only";
}

}  // namespace
}  // namespace ardvion::blocks
