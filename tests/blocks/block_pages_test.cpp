// The block pages and block actions against a scripted exchange: the request
// each action sends from the pages' state, the checks that stop it, the
// questions asked, and what follows a success or a refusal.

#include "blocks_test_support.h"

#include "blocks/block_pages.h"

#include <gtest/gtest.h>

#include <map>

namespace ardvion::blocks {
namespace {

using namespace test_support;
using demands::test_support::DemandFields;
using demands::test_support::DemandRecord;
using demands::test_support::DemandsService;
using service::TradingReply;

// The raw field separator, used where a request is compared exactly as sent rather than in the "|"
// form that Sent returns.
constexpr char FS = core::FieldSeparator;

// Conditions of both directions: the buyer's by residency, the seller's with
// one of the seller's kind (place from the demands) and one delivered to a
// station the seller names.
core::ReferenceData BlockData()
{
    core::ReferenceData data = TestReferenceData();
    // The first field separates the buyer's conditions (1) from the seller's (2). The second
    // decides residency: condition "23" is the only one with 0 and the only one offered to the
    // non-resident client.
    data.DeliveryConditions = {
        {1, 1, "21", "Доставка до склада покупателя", 0x08, "Склад покупателя", false},
        {1, 1, "22", "Франко-станция", 0x04, "Станция", true},
        {1, 0, "23", "FCA", 0, "", false},
        {2, 1, "31", "Самовывоз со склада продавца", 0x01, "Склад", false},
        {2, 1, "32", "Доставка ж/д транспортом до станции", 0x02, "Станция назначения", false},
    };
    // Both stations are linked to condition "22" alone, which is why they make up its place list.
    data.DeliveryPlaces = {{1, "ст. Минск", ",22,"}, {2, "ст. Гомель", ",22,"}};
    // Client numbers kept at six digits or more, against which BlockResidency's padding is
    // checked.
    data.Clients = {{"000123", "ОАО «Покупатель»", "1"}, {"190345", "ОАО «Металл»", "1"}, {"190345678", "ОАО «Гродно»", "1"}};
    return data;
}

// The block terms as the exchange stores them, by default complete: 3 days
// from registration, 30 % in 5 days, the rest in 10.
struct StoredTerms {
    std::string idUslPost = "21";
    std::string place = "г. Минск, ул. Складская 1";
    std::string days = "3";
    std::string from = "1";
    std::string percent = "30";
    std::string prepayDays = "5";
    std::string remainDays = "10";
    std::string idClient = "123";
};

// DELIVERY_CONDITION is always a fixed text. Saved requests carry the chosen condition's name
// instead, so this stored text never reaches the exchange.
std::string InfoRecord(const StoredTerms& t)
{
    return Record({{"ID_USL_POST", t.idUslPost},
                   {"ID_CLIENT", t.idClient},
                   {"DELIVERY_CONDITION", "как хранится"},
                   {"ADD_USL_POST", t.place},
                   {"DELIVERY_DAYS", t.days},
                   {"DELIVERY_DAY_FROM", t.from},
                   {"PREPAY_PERCENT", t.percent},
                   {"PREPAY_DAYS", t.prepayDays},
                   {"REMAIN_DAYS", t.remainDays}});
}

// Exposure over, status 7 and client "123"; the block is in edit by default.
std::string BuyBlock(int id, bool own, bool inEdit = true, int cross = 0)
{
    return Record({{"ID_BLOCK", std::to_string(id)},
                   {"SUM_BLOCK", "1000"},
                   {"VALUTA", "BYN"},
                   {"EXPOSURE_TIME", "00:00:00"},
                   {"SELF_BLOCK", own ? "1" : "0"},
                   {"CROSS_BLOCK", std::to_string(cross)},
                   {"IN_EDIT", inEdit ? "1" : "0"},
                   {"ID_STATUS", "7"},
                   {"ID_CLIENT", "123"}});
}

// Always in edit, with status 8 and exposure over; type 1 unless a test asks otherwise.
std::string SaleBlock(int id, int buyBlock, bool own, int type = 1)
{
    return Record({{"ID_BLOCK", std::to_string(id)},
                   {"ID_BLOCK_BUY", std::to_string(buyBlock)},
                   {"VALUTA", "BYN"},
                   {"SUM_BLOCK", "900"},
                   {"EXPOSURE_TIME", "00:00:00"},
                   {"SELF_BLOCK", own ? "1" : "0"},
                   {"IN_EDIT", "1"},
                   {"ID_STATUS", "8"},
                   {"ID_TYPE", std::to_string(type)}});
}

// ID_USL_POST is filled only when a place is given, so a demand without a place has no condition.
std::string BlockDemand(int id, const std::string& quantity, const std::string& currency = "BYN",
                        const std::string& place = "")
{
    return Record({{"ID_DEMAND", std::to_string(id)},
                   {"SELF_DEMAND", "1"},
                   {"NAME_GOOD", "Арматура"},
                   {"STANDART", "ГОСТ 5781"},
                   {"SIZE_GOOD", "12"},
                   {"MARKA", "А500С"},
                   {"LOT_VALUE", quantity},
                   {"LOT_ED_IZM", "т"},
                   {"PRICE", "100,5"},
                   {"VALUTA", currency},
                   {"ID_USL_POST", place.empty() ? "" : "85"},
                   {"ADD_USL_POST", place},
                   {"ADD_INFORMATION", " порезка "}});
}

// Finds "key=" and reads the integer after it; atoi stops at the next separator. "…|ID_BLOCK=11#"
// gives 11, and a missing key gives 0. "ID_BLOCK_BUY=" does not match "ID_BLOCK=".
int IdIn(const std::string& request, const std::string& key)
{
    const std::size_t at = request.find(key + "=");
    return at == std::string::npos ? 0 : std::atoi(request.c_str() + at + key.size() + 1);
}

class RecordedPagesView : public BlockListsView, public BlockPagesView {
public:
    // Set after construction by the fixture, because the pages are built from this view.
    BlockPages* pages = nullptr;
    std::vector<std::string> events;
    std::deque<bool> answers;  // Yes when none is left

    void Warn(const std::string& text) override { events.push_back("warn: " + text); }
    // Ignores selections while no pages are attached.
    void BlockSelected(bool saleSide) override
    {
        if (pages)
            pages->BlockSelected(saleSide ? BlockSide::Sale : BlockSide::Buy);
    }
    bool Confirm(const std::string& question) override
    {
        events.push_back("ask: " + question);
        // Yes when the queue is empty or its front is true. Only a non-empty queue is popped, so a
        // single false answers just the next question.
        const bool yes = answers.empty() || answers.front();
        if (!answers.empty())
            answers.pop_front();
        return yes;
    }
    void Inform(const std::string& text) override { events.push_back("inform: " + text); }
    void SetUpdateNewInfo() override { events.push_back("update new info"); }
};

class BlockPagesTest : public ::testing::Test {
protected:
    BlockPagesTest()
    {
        view.pages = &pages;
        // Stored terms are looked up by the request's ID_BLOCK. operator[] inserts an empty answer
        // for an unknown block.
        service.scripts[TradingOperation::GetBlockInfo] = [this](const std::string& request) {
            return TradingReply{true, info[IdIn(request, "ID_BLOCK")], "", 0};
        };
        // Demand lists come from blockDemands in the same way, so a test changes a block's demands
        // by changing the map.
        service.scripts[TradingOperation::GetListDemandsByBlock] = [this](const std::string& request) {
            return TradingReply{true, blockDemands[IdIn(request, "ID_BLOCK")], "", 0};
        };
        // Every changing operation answers with an empty success unless a test scripts it
        // otherwise.
        for (const auto op : {TradingOperation::UpdateBuyBlockInfo, TradingOperation::UpdateSaleBlockInfo,
                              TradingOperation::AddBuyBlockInTenders, TradingOperation::AddSaleBlockInTenders,
                              TradingOperation::UpdateSaleBlockInfoToBuy, TradingOperation::DelBlockById,
                              TradingOperation::DelDemandById, TradingOperation::UpdateBuyDemandInBlockById,
                              TradingOperation::UpdateSaleDemandInBlockById, TradingOperation::AddSaleDemandToBlock,
                              TradingOperation::BuySaleBlock})
            service.Answer(op, "");
        // A new counter block is answered as block 32.
        service.Answer(TradingOperation::AddSaleBlock, Record({{"ID_BLOCK", "32"}}));
    }

    // The lists with these blocks, their first rows selected.
    void List(const std::string& buyBlocks, const std::string& saleBlocks = "")
    {
        // Reloads both lists from these answers and selects row 0 of each. The calls are then
        // cleared so a test sees only the requests of its own action.
        service.Answer(TradingOperation::GetBuyBlocks, buyBlocks);
        service.Answer(TradingOperation::GetSaleBlocks, saleBlocks);
        lists.Reload();
        if (!lists.BuyBlocks().empty())
            lists.SelectBuyBlock(0);
        if (!lists.SaleBlocks().empty())
            lists.SelectSaleBlock(0);
        service.calls.clear();
    }

    std::vector<std::string> Sent(TradingOperation op) const { return Requests(service, op); }
    std::vector<TradingOperation> Operations() const
    {
        std::vector<TradingOperation> ops;
        for (const auto& call : service.calls)
            ops.push_back(call.first);
        return ops;
    }

    // The index of text among the items, or the item count when it is absent.
    static int Item(const std::vector<std::string>& items, const std::string& text)
    {
        return static_cast<int>(std::find(items.begin(), items.end(), text) - items.begin());
    }

    DemandsService service;
    RecordedFeedback feedback;
    service::CallPatterns calls{service, feedback};
    state::SessionValues session = BuyerInTrading();
    core::ReferenceData data = BlockData();
    // Block 11's stored terms are the complete defaults of StoredTerms.
    std::map<int, std::string> info{{11, InfoRecord({})}};
    // Block 11 has two demands: 101 with its unit in the cell and 102 without one.
    std::map<int, std::string> blockDemands{{11, BlockDemand(101, "12 т") + BlockDemand(102, "5")}};
    RecordedPagesView view;
    BlockLists lists{service, session, data, view};
    BlockPages pages{calls, session, data, lists, view};
};

TEST(BlockResidencyTest, ClientNumberIsPaddedToSixDigits)
{
    const core::ReferenceData data = BlockData();
    // "123" padded to six digits is "000123", which the dictionary lists.
    EXPECT_EQ(BlockResidency(data, "123"), 1);
    EXPECT_EQ(BlockResidency(data, "190345"), 1);
    EXPECT_EQ(BlockResidency(data, "190345678"), 1) << "a longer number is kept whole, not cut to its last six";
    EXPECT_EQ(BlockResidency(data, "9000123"), 0) << "nor cut into another client's";
    EXPECT_EQ(BlockResidency(data, "4567"), 0) << "a client missing from the dictionary";
}

TEST_F(BlockPagesTest, ConditionListAndEditingFollowTheBlocksOwnerSideAndResidency)
{
    const struct {
        BlockSide side;
        bool own;
        bool editMode;
        std::string idClient, idUslPost;
        std::vector<std::string> conditions;
        bool editable;
    } cases[] = {
        {BlockSide::Buy, false, true, "123", "22", {"Франко-станция"}, false},
        {BlockSide::Buy, true, false, "123", "21", {"Доставка до склада покупателя", "Франко-станция"}, false},
        {BlockSide::Buy, true, true, "123", "21", {"Доставка до склада покупателя", "Франко-станция"}, true},
        {BlockSide::Buy, true, true, "4567", "23", {"FCA"}, true},
        {BlockSide::Sale, true, true, "190345", "32",
         {"Самовывоз со склада продавца", "Доставка ж/д транспортом до станции"}, true},
    };
    // All cases run at stage 24.
    session.SessionStage = 24;
    // Another trader's block lists only its stored condition. An own block of the resident client
    // lists the buyer's conditions in either mode, and the unlisted client 4567 gets only the
    // non-resident one. The page is editable only for an own block opened in edit mode.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conditions.front());
        StoredTerms stored;
        stored.idClient = c.idClient;
        stored.idUslPost = c.idUslPost;
        info[11] = InfoRecord(stored);
        if (c.side == BlockSide::Buy)
            List(BuyBlock(11, c.own));
        else
            List("", SaleBlock(11, 5, c.own));
        // Closing first makes each OpenBlockPage fetch the block info again, so exactly one
        // GetBlockInfo is expected per case.
        pages.ClosePage(c.side);
        pages.OpenBlockPage(c.side, c.editMode);

        EXPECT_EQ(Sent(TradingOperation::GetBlockInfo), (std::vector<std::string>{"ID_SECTION=1|ID_SESSION=7|ID_BLOCK=11#"}));
        const TermsPage& page = pages.Terms(c.side);
        EXPECT_EQ(pages.Shown(c.side), SidePage::BlockInfo);
        EXPECT_EQ(page.Rules.ConditionItems(), c.conditions);
        ASSERT_NE(page.Rules.ChosenCondition(), nullptr);
        EXPECT_EQ(page.Rules.ChosenCondition()->Id, c.idUslPost);
        EXPECT_EQ(page.Editable, c.editable) << "the controls and \"Изменить\"";
    }
    // The buy title carries the block id and the sale title does not.
    EXPECT_EQ(pages.Terms(BlockSide::Buy).Title, "Информация о 11 блоке на покупку");
    EXPECT_EQ(pages.Terms(BlockSide::Sale).Title, "Информация о блоке на продажу");
}

// At 100 % the remainder clause is dropped and REMAIN_DAYS is sent empty. At 0 % there is no
// prepayment clause and PREPAY_DAYS is sent empty.
TEST_F(BlockPagesTest, SavedTermsAreSentWithTheConditionsNameAndThePercentRule)
{
    const struct {
        BlockSide side;
        std::string percent;
        std::string expected;
    } cases[] = {
        {BlockSide::Buy, "30",
         "ID_SECTION=1|ID_SESSION=7|ID_BLOCK=11|DELIVERY_CONDITION=Доставка до склада покупателя|"
         "DELIVERY_PERIOD=В течение 3 календарных дней с момента регистрации договора на бирже|"
         "USL_OPL=Предоплата 30% в течение 5 банковских дней с момента регистрации договора на бирже и 70% "
         "в течение 10 банковских дней по факту поставки|ID_USL_POST=21|ADD_USL_POST=г. Минск, ул. Складская 1|"
         "DELIVERY_DAYS=3|DELIVERY_DAY_FROM=1|PREPAY_PERCENT=30|PREPAY_DAYS=5|REMAIN_DAYS=10#"},
        {BlockSide::Buy, "100",
         "ID_SECTION=1|ID_SESSION=7|ID_BLOCK=11|DELIVERY_CONDITION=Доставка до склада покупателя|"
         "DELIVERY_PERIOD=В течение 3 календарных дней с момента регистрации договора на бирже|"
         "USL_OPL=Предоплата 100% в течение 5 банковских дней с момента регистрации договора на бирже|"
         "ID_USL_POST=21|ADD_USL_POST=г. Минск, ул. Складская 1|"
         "DELIVERY_DAYS=3|DELIVERY_DAY_FROM=1|PREPAY_PERCENT=100|PREPAY_DAYS=5|REMAIN_DAYS=#"},
        {BlockSide::Buy, "0",
         "ID_SECTION=1|ID_SESSION=7|ID_BLOCK=11|DELIVERY_CONDITION=Доставка до склада покупателя|"
         "DELIVERY_PERIOD=В течение 3 календарных дней с момента регистрации договора на бирже|"
         "USL_OPL=Оплата в течение 10 банковских дней по факту поставки|"
         "ID_USL_POST=21|ADD_USL_POST=г. Минск, ул. Складская 1|"
         "DELIVERY_DAYS=3|DELIVERY_DAY_FROM=1|PREPAY_PERCENT=0|PREPAY_DAYS=|REMAIN_DAYS=10#"},
        // The seller's own conditions take the place from the block's demands.
        {BlockSide::Sale, "30",
         "ID_SECTION=1|ID_SESSION=7|ID_BLOCK=11|DELIVERY_CONDITION=Самовывоз со склада продавца|"
         "DELIVERY_PERIOD=В течение 3 календарных дней с момента регистрации договора на бирже|"
         "USL_OPL=Предоплата 30% в течение 5 банковских дней с момента регистрации договора на бирже и 70% "
         "в течение 10 банковских дней по факту поставки|ID_USL_POST=31|ADD_USL_POST=Склад №7, Гомель|"
         "DELIVERY_DAYS=3|DELIVERY_DAY_FROM=1|PREPAY_PERCENT=30|PREPAY_DAYS=5|REMAIN_DAYS=10#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The demand carries a place. For the seller's condition "31" that place replaces the
        // stored one in ADD_USL_POST and cannot be changed on the page.
        blockDemands[11] = BlockDemand(101, "12", "BYN", "Склад №7, Гомель");
        StoredTerms stored;
        if (c.side == BlockSide::Sale)
            stored.idUslPost = "31";
        info[11] = InfoRecord(stored);
        if (c.side == BlockSide::Buy)
            List(BuyBlock(11, true));
        else
            List("", SaleBlock(11, 5, true));
        pages.ClosePage(c.side);
        pages.OpenBlockPage(c.side, true);
        entry::TermsRules& rules = pages.Terms(c.side).Rules;
        if (c.side == BlockSide::Sale) {
            EXPECT_FALSE(rules.PlaceChangeable());
            EXPECT_EQ(rules.ConditionWording(), "Самовывоз со склада продавца Склад №7, Гомель");
        }
        rules.SelectPrepayPercent(Item(rules.PrepayPercentItems(), c.percent));
        // Prepayment days are shown unless the percent is 0, and the remainder unless it is 100.
        EXPECT_EQ(rules.Payment().PrepayDaysShown, c.percent != "0");
        EXPECT_EQ(rules.Payment().RemainShown, c.percent != "100");
        pages.SaveTerms(c.side);

        const TradingOperation op =
            c.side == BlockSide::Buy ? TradingOperation::UpdateBuyBlockInfo : TradingOperation::UpdateSaleBlockInfo;
        EXPECT_EQ(Sent(op), (std::vector<std::string>{c.expected}));
        // A successful save hides the page and reloads only its own side's list, once.
        EXPECT_EQ(pages.Shown(c.side), SidePage::None) << "hidden after the save";
        EXPECT_EQ(service.Count(c.side == BlockSide::Buy ? TradingOperation::GetBuyBlocks
                                                         : TradingOperation::GetSaleBlocks),
                  1u);
    }
}

TEST_F(BlockPagesTest, IncompleteOrContradictoryTermsAreNeitherSavedNorSubmitted)
{
    // Copies the complete default terms and applies a single change, so each case breaks exactly
    // what it names.
    const auto withTerms = [](auto change) {
        StoredTerms terms;
        change(terms);
        return terms;
    };
    const struct {
        BlockSide side;
        StoredTerms stored;
        std::string onSave, onSubmit;
    } cases[] = {
        {BlockSide::Buy, withTerms([](StoredTerms& t) { t.idUslPost = "99"; }),
         "Не заданы условия поставки! Повторите подачу блока!", "Не заданы условия поставки! Измените блок!"},
        {BlockSide::Buy, withTerms([](StoredTerms& t) { t.place = " "; }),
         "Не указано место поставки товара! Повторите подачу блока!", ""},
        {BlockSide::Buy, withTerms([](StoredTerms& t) { t.days = ""; }),
         "Не задан срок поставки! Повторите подачу блока!", "Не задан срок поставки! Измените блок!"},
        {BlockSide::Buy, withTerms([](StoredTerms& t) { t.prepayDays = ""; }),
         "Не заданы условия оплаты! Повторите подачу блока!", "Не заданы условия оплаты! Измените блок!"},
        {BlockSide::Buy, withTerms([](StoredTerms& t) { t.percent = "0"; t.from = "2"; }),
         "Условия оплаты противоречат сроку поставки! Измените блок!",
         "Условия оплаты противоречат сроку поставки! Измените блок!"},
        // Both faults: the buyer hears of the contradiction first, the seller of the payment.
        {BlockSide::Buy, withTerms([](StoredTerms& t) { t.percent = "0"; t.from = "2"; t.remainDays = ""; }),
         "Не заданы условия оплаты! Повторите подачу блока!",
         "Условия оплаты противоречат сроку поставки! Измените блок!"},
        {BlockSide::Sale, withTerms([](StoredTerms& t) { t.idUslPost = "32"; t.percent = "0"; t.from = "2"; t.remainDays = ""; }),
         "Не заданы условия оплаты! Повторите подачу блока!", "Не заданы условия оплаты! Измените блок!"},
        {BlockSide::Sale, withTerms([](StoredTerms& t) { t.idUslPost = "32"; t.place = ""; }),
         "Не указано место поставки/отгрузки товара! Повторите подачу блока!", ""},
    };
    // Condition "99" is unknown, a blank place counts as missing, and 0 % with day-from 2
    // contradicts itself. An empty onSubmit means submission checks pass, so the question is asked
    // and the block is sent to the tenders.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onSave);
        info[11] = InfoRecord(c.stored);
        if (c.side == BlockSide::Buy)
            List(BuyBlock(11, true));
        else
            List("", SaleBlock(11, 5, true));
        // Events are cleared after List, so only the save's and the submission's messages are
        // compared.
        view.events.clear();
        pages.ClosePage(c.side);
        pages.OpenBlockPage(c.side, true);
        pages.SaveTerms(c.side);
        // The save and the submission both judge the same stored terms. No update request may be
        // sent in any case.
        pages.Submit(c.side);
        std::vector<std::string> expected{"inform: " + c.onSave};
        if (!c.onSubmit.empty())
            expected.push_back("inform: " + c.onSubmit);
        else
            expected.push_back("ask: Перенести блок в торги?");
        EXPECT_EQ(view.events, expected);
        for (const auto op : {TradingOperation::UpdateBuyBlockInfo, TradingOperation::UpdateSaleBlockInfo})
            EXPECT_EQ(service.Count(op), 0u);
        EXPECT_EQ(service.Count(TradingOperation::AddBuyBlockInTenders) +
                      service.Count(TradingOperation::AddSaleBlockInTenders),
                  c.onSubmit.empty() ? 1u : 0u);
    }
}

TEST_F(BlockPagesTest, SubmissionJudgesTheStoredTermsNotUnsavedEdits)
{
    List(BuyBlock(11, true));
    pages.OpenBlockPage(BlockSide::Buy, true);
    entry::TermsRules& rules = pages.Terms(BlockSide::Buy).Rules;
    // 0 % with the second day-from would contradict, but these edits are never saved.
    rules.SelectPrepayPercent(Item(rules.PrepayPercentItems(), "0"));
    rules.SelectDayFrom(1);  // unsaved and contradictory
    // The submission reloads the stored 30 %, finds no fault and asks its question.
    pages.Submit(BlockSide::Buy);

    EXPECT_EQ(view.events, (std::vector<std::string>{"ask: Перенести блок в торги?"}));
    EXPECT_EQ(rules.PrepayPercentText(), "30") << "the stored terms are loaded back";
    EXPECT_EQ(Operations(),
              (std::vector<TradingOperation>{TradingOperation::GetBlockInfo, TradingOperation::GetBlockInfo,
                                             TradingOperation::AddBuyBlockInTenders, TradingOperation::GetBuyBlocks,
                                             TradingOperation::GetListDemandsByBlock, TradingOperation::GetSaleBlocks}))
        << "the page's block info, the stored terms, then the buy list before the sale list";
    EXPECT_EQ(Sent(TradingOperation::AddBuyBlockInTenders),
              (std::vector<std::string>{"ID_SECTION=1|ID_SESSION=7|ID_BLOCK=11#"}));
    EXPECT_EQ(pages.Shown(BlockSide::Buy), SidePage::None);
}

TEST_F(BlockPagesTest, TermsLoadedForASubmissionAreSavedToTheirOwnBlock)
{
    // Block 12's stored terms contradict: 0 % with day-from 2.
    List(BuyBlock(11, true) + BuyBlock(12, true));
    info[12] = InfoRecord({.from = "2", .percent = "0"});
    pages.OpenBlockPage(BlockSide::Buy, true);  // block 11, being edited
    // Selecting block 12 leaves the page on block 11 because block 11 is being edited.
    lists.SelectBuyBlock(1);
    EXPECT_EQ(pages.Terms(BlockSide::Buy).Block.Id, 11) << "the edits stay";
    // The submission judges the selected block 12 and loads its terms onto the page, which then
    // shows block 12 even though the contradiction stops it.
    pages.Submit(BlockSide::Buy);  // block 12's stored terms contradict each other
    EXPECT_EQ(view.events.back(), "inform: Условия оплаты противоречат сроку поставки! Измените блок!");
    EXPECT_EQ(pages.Terms(BlockSide::Buy).Block.Id, 12);
    EXPECT_EQ(pages.Terms(BlockSide::Buy).Title, "Информация о 12 блоке на покупку");
}

TEST_F(BlockPagesTest, RefreshBySelectionLeavesTermsBeingEditedUntouched)
{
    List(BuyBlock(11, true) + BuyBlock(12, false));
    // Block 12 belongs to another trader and has condition "22" with a station as its place.
    info[12] = InfoRecord({.idUslPost = "22", .place = "ст. Минск"});
    pages.OpenBlockPage(BlockSide::Buy, true);
    entry::TermsRules& rules = pages.Terms(BlockSide::Buy).Rules;
    rules.SelectDeliveryDays(Item(rules.DeliveryDaysItems(), "5"));

    // The reload selects block 11 again without fetching its info, so the unsaved 5 delivery days
    // remain.
    lists.Reload();  // the refresh cycle selects the own block again
    EXPECT_EQ(service.Count(TradingOperation::GetBlockInfo), 1u);
    EXPECT_EQ(rules.DeliveryDaysItems()[static_cast<std::size_t>(rules.DeliveryDaysItem())], "5");

    lists.SelectBuyBlock(1);  // someone else's block is shown as stored
    EXPECT_EQ(pages.Terms(BlockSide::Buy).Block.Id, 12);
    EXPECT_EQ(rules.ConditionItems(), (std::vector<std::string>{"Франко-станция"}));
    EXPECT_FALSE(pages.Terms(BlockSide::Buy).Editable);
    // The place list starts with an empty item before the stations linked to condition "22".
    EXPECT_EQ(rules.PlaceItems(), (std::vector<std::string>{"", "ст. Минск", "ст. Гомель"}))
        << "the buyer may leave the station to the seller";
    EXPECT_EQ(rules.PlaceText(), "ст. Минск");
}

TEST_F(BlockPagesTest, APageWhoseTermsCannotBeHadClosesRatherThanShowAnotherBlock)
{
    List(BuyBlock(11, true) + BuyBlock(12, false));
    pages.OpenBlockPage(BlockSide::Buy, true);
    ASSERT_EQ(pages.Shown(BlockSide::Buy), SidePage::BlockInfo);
    // From now on block info is refused, so the page cannot load the next block's terms.
    service.Refuse(TradingOperation::GetBlockInfo, "нет");
    lists.SelectBuyBlock(1);
    EXPECT_EQ(pages.Shown(BlockSide::Buy), SidePage::None) << "block 11's terms are not shown for block 12";
}

// Every changing action: its question, its request from the pages' state, and
// its follow-up only when the exchange answers ErrCode 0; a refusal reaches the
// status line and a message box.
TEST_F(BlockPagesTest, ActionsSendTheirRequestsAndFollowUpOnlyOnSuccess)
{
    // question is empty for actions that ask nothing. followUp is the list expected to be reloaded
    // after success, and setsUpdateNewInfo whether success also signals new information.
    const struct {
        const char* name;
        std::function<void(BlockPages&)> act;
        std::string question;
        TradingOperation op;
        std::string request;
        TradingOperation followUp;
        bool setsUpdateNewInfo;
    } cases[] = {
        {"delete buy block", [](BlockPages& p) { p.DeleteBlock(BlockSide::Buy); }, "Удалить 11 блок на покупку?",
         TradingOperation::DelBlockById, "ID_SECTION=1|ID_SESSION=7|ID_BLOCK=11#", TradingOperation::GetBuyBlocks,
         true},
        {"delete sale block", [](BlockPages& p) { p.DeleteBlock(BlockSide::Sale); }, "Удалить блок на продажу?",
         TradingOperation::DelBlockById, "ID_SECTION=1|ID_SESSION=7|ID_BLOCK=21#", TradingOperation::GetSaleBlocks,
         true},
        {"remove a demand", [](BlockPages& p) { p.RemoveDemand(BlockSide::Buy, 1); }, "Снять покупку?",
         TradingOperation::DelDemandById, "ID_SECTION=1|ID_SESSION=7|ID_DEMAND=102#", TradingOperation::GetBuyBlocks,
         true},
        {"remove the last demand", [](BlockPages& p) { p.RemoveDemand(BlockSide::Sale, 0); },
         "Последняя заявка в блоке! Удалить блок на продажу?", TradingOperation::DelBlockById,
         "ID_SECTION=1|ID_SESSION=7|ID_BLOCK=21#", TradingOperation::GetSaleBlocks, true},
        {"change a bought demand",
         [](BlockPages& p) { p.SaveDemand(BlockSide::Buy, 0, {" 12,5 ", "101,25", " нарезка\r\nпо 6 м "}); }, "",
         TradingOperation::UpdateBuyDemandInBlockById,
         "ID_SECTION=1|ID_SESSION=7|ID_BLOCK=11|ID_DEMAND=101|LOT_VALUE=12.5|PRICE=101.25|"
         "ADD_INFORMATION=нарезка по 6 м#",
         TradingOperation::GetBuyBlocks, false},
        {"change a sold demand", [](BlockPages& p) { p.SaveDemand(BlockSide::Sale, 0, {"3", "99", ""}); }, "",
         TradingOperation::UpdateSaleDemandInBlockById,
         "ID_SECTION=1|ID_SESSION=7|ID_BLOCK=21|ID_DEMAND=201|LOT_VALUE=3|PRICE=99|ADD_INFORMATION=#",
         TradingOperation::GetSaleBlocks, false},
        {"sale block to the tenders", [](BlockPages& p) { p.Submit(BlockSide::Sale); }, "Перенести блок в торги?",
         TradingOperation::AddSaleBlockInTenders, "ID_SECTION=1|ID_SESSION=7|ID_BLOCK=21#",
         TradingOperation::GetSaleBlocks, false},
        {"counter block", [](BlockPages& p) { p.CreateCounterBlock(); },
         "Добавить встречный блок на продажу для 11 блока на покупку?", TradingOperation::AddSaleBlock,
         "ID_SECTION=1|ID_SESSION=7|BUY_BLOCK=11#", TradingOperation::GetSaleBlocks, true},
        {"buy the block", [](BlockPages& p) { p.BuyBlock(); }, "Желаете купить блок?", TradingOperation::BuySaleBlock,
         "ID_SECTION=1|ID_SESSION=7|ID_BLOCK_SALE=21|ID_BLOCK_BUY=11#", TradingOperation::GetSaleBlocks, false},
    };
    // Block 21 has stored terms and a single demand, so removing that demand deletes the whole
    // block.
    info[21] = InfoRecord({.idUslPost = "32", .place = "ст. Гомель", .idClient = "190345"});
    blockDemands[21] = BlockDemand(201, "3");
    // Each case runs twice: first scripted to succeed with ErrCode 0, then refused with code 3.
    for (const bool refused : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (refused ? ", refused" : ""));
            List(BuyBlock(11, true), SaleBlock(21, 11, true));
            view.events.clear();
            feedback.errorBoxes.clear();
            if (refused)
                service.Refuse(c.op, "Отказано", 3);
            else
                service.scripts[c.op] = [op = c.op](const std::string&) {
                    return TradingReply{false, op == TradingOperation::AddSaleBlock ? Record({{"ID_BLOCK", "21"}}) : "",
                                        "Выполнено", 0};
                };
            c.act(pages);

            EXPECT_EQ(Sent(c.op), (std::vector<std::string>{c.request}));
            std::vector<std::string> events;
            if (!c.question.empty())
                events.push_back("ask: " + c.question);
            if (!refused && c.setsUpdateNewInfo)
                events.push_back("update new info");
            EXPECT_EQ(view.events, events);
            // The reply text reaches the status line either way. Only a refusal also opens an
            // error box and skips the follow-up.
            EXPECT_EQ(feedback.status, refused ? "Отказано" : "Выполнено");
            EXPECT_EQ(feedback.errorBoxes, refused ? std::vector<std::string>{"Отказано"} : std::vector<std::string>{});
            EXPECT_EQ(service.Count(c.followUp), refused ? 0u : 1u);
        }
    }
}

// "Снять покупку" judges by the demand rows whether the block goes as a whole:
// rows left from the block selected before would delete the wrong thing.
TEST_F(BlockPagesTest, ADemandListThatCannotBeHadIsNotReplacedByAnotherBlocks)
{
    const std::function<void()> failures[] = {
        [&] { service.Refuse(TradingOperation::GetListDemandsByBlock, "нет"); },
        [&] { service.Unreachable(TradingOperation::GetListDemandsByBlock); },
    };
    for (const auto& fail : failures) {
        // The normal script is restored each round, because the failure in the previous round
        // replaced it.
        service.scripts[TradingOperation::GetListDemandsByBlock] = [this](const std::string& request) {
            return TradingReply{true, blockDemands[IdIn(request, "ID_BLOCK")], "", 0};
        };
        List(BuyBlock(11, true) + BuyBlock(12, true));
        ASSERT_EQ(lists.BuyDemands().size(), 2u);
        fail();
        // A failed demand reload for the same block keeps that block's two rows.
        lists.ReloadBuyList();
        EXPECT_EQ(lists.BuyDemands().size(), 2u) << "the same block's rows stay";
        // Selecting another block while demands cannot be loaded leaves an empty list rather than
        // block 11's rows.
        lists.SelectBuyBlock(1);
        EXPECT_TRUE(lists.BuyDemands().empty()) << "block 11's rows do not stand for block 12";
        service.calls.clear();
        view.events.clear();
        // With no demand rows, removal asks nothing and sends nothing.
        pages.RemoveDemand(BlockSide::Buy, 0);
        EXPECT_TRUE(view.events.empty());
        EXPECT_TRUE(service.calls.empty());
    }
}

TEST_F(BlockPagesTest, NoAnswerToAQuestionSendsNothing)
{
    List(BuyBlock(11, true), SaleBlock(21, 11, false, 2));
    for (const auto& act : std::vector<std::function<void()>>{
             [&] { pages.DeleteBlock(BlockSide::Buy); }, [&] { pages.RemoveDemand(BlockSide::Buy, 0); },
             [&] { pages.CreateCounterBlock(); }, [&] { pages.BuyBlock(); }, [&] { pages.AcceptSellerTerms(); },
             [&] { pages.Submit(BlockSide::Buy); }}) {
        // Exactly one No is queued for each action, so every action gets its own refusal.
        view.answers = {false};
        act();
    }
    EXPECT_EQ(view.events.size(), 6u);
    // The submission loads the stored terms before it asks, so GetBlockInfo is the only call
    // expected.
    for (const auto& [op, request] : service.calls)
        EXPECT_EQ(op, TradingOperation::GetBlockInfo) << "only the submission's look at the stored terms";
}

TEST_F(BlockPagesTest, CounterBlockIsSelectedOnceMade)
{
    List(BuyBlock(11, false, false, 1), SaleBlock(21, 11, true));
    // After the counter block is added, the sale list also contains block 32, the id that the
    // default AddSaleBlock answer returns.
    service.Answer(TradingOperation::GetSaleBlocks, SaleBlock(21, 11, true) + SaleBlock(32, 11, true));
    pages.CreateCounterBlock();
    ASSERT_NE(lists.SelectedSaleBlock(), nullptr);
    EXPECT_EQ(lists.SelectedSaleBlock()->Id, 32);
}

TEST(QuantitySplitTest, NumberWordsThenTheUnit)
{
    // The leading number may hold digits, a comma, a point and inner spaces, and the unit follows
    // it. A cell that starts with a letter or a minus gets no quantity, and its trimmed text
    // becomes the unit.
    const struct {
        const char *cell, *quantity, *unit;
    } cases[] = {
        {"12 т", "12", "т"},         {" 12,5  т ", "12,5", "т"}, {"12.5", "12.5", ""},
        {"1 500 кг", "1 500", "кг"}, {"т 12", "", "т 12"},      {"-3 т", "", "-3 т"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitQuantity(c.cell), std::make_pair(std::string(c.quantity), std::string(c.unit))) << c.cell;
}

class OwnWarehouseTest : public BlockPagesTest {
protected:
    OwnWarehouseTest()
    {
        // The seller's side is set and the buttons reset before the lists are filled.
        session.BuyerState = 2;
        lists.ResetButtons();
        std::vector<std::string> own;
        // Twenty-five own demands, 301 to 325, each of 12 in BYN.
        for (int id = 1; id <= 25; ++id)
            own.push_back(DemandRecord(DemandFields{.id = 300 + id, .lotValue = "12", .currency = "BYN", .self = 1}));
        service.SaleList(own, 25);
        // Block 21 starts without demands, so the first added demand sets the block's currency.
        blockDemands[21] = "";
        List(BuyBlock(11, false, false, 1), SaleBlock(21, 11, true));
        lists.SelectBuyBlock(0);
        // Demand 305 is the fifth listed, so row 4 is selected.
        pages.OpenOwnWarehouse(305);
    }
};

TEST_F(OwnWarehouseTest, ListsTheFirstTwentyOwnDemandsUnderTheFilterTakenFromTheBuyDemand)
{
    EXPECT_EQ(pages.Shown(BlockSide::Sale), SidePage::OwnWarehouse);
    EXPECT_TRUE(lists.Buttons().PickToFilter.Enabled);
    // Only the first 20 of the 25 demands are listed.
    EXPECT_EQ(pages.Warehouse().Rows().size(), 20u);
    EXPECT_EQ(pages.Warehouse().Rows().back().Cells[demands::column::Number], "20");
    EXPECT_EQ(pages.Warehouse().SelectedRow(), 4) << "the demand selected on \"Склады\"";

    pages.TakeIntoFilter(0, 0);
    EXPECT_EQ(service.SaleRequests().back(),
              "ID_SECTION=1|ID_SESSION=7|NAME_GOOD=Арматура|STANDART=ГОСТ 5781|SIZE_GOOD=12|MARKA=А500С|"
              "LOT_VALUE=12|NAME_ED_IZM=т|SELF_DEMAND=1|UPDATE=1|CUR_DEMAND=1|COUNT_DEMANDS=20#");
    EXPECT_EQ(pages.Warehouse().WantedQuantity(), "12");

    // A refusal with code 101 keeps the rows. Code 6 leaves a single placeholder row with
    // NoDemand.
    service.SaleListRefused("Нет изменений", 101);
    pages.Warehouse().Load(0);
    EXPECT_EQ(pages.Warehouse().Rows().size(), 20u) << "nothing changed keeps the rows";
    service.SaleListRefused("Ничего не найдено", 6);
    pages.Warehouse().Load(0);
    ASSERT_EQ(pages.Warehouse().Rows().size(), 1u);
    EXPECT_EQ(pages.Warehouse().Rows()[0].IdDemand, demands::NoDemand);

    const std::size_t listings = service.Count(TradingOperation::GetMetalSaleDemands);
    // A filter value with '#' is refused before sending, and the status line names the MARKA
    // field.
    pages.Warehouse().SetFilterCell(demands::FilterCell::Marka, "А500#");
    pages.Warehouse().Load(0);
    EXPECT_EQ(service.Count(TradingOperation::GetMetalSaleDemands), listings) << "nothing the exchange cannot read";
    EXPECT_EQ(feedback.status, demands::RefusedFilterText("MARKA"));

    pages.ClosePage(BlockSide::Sale);
    EXPECT_FALSE(lists.Buttons().PickToFilter.Enabled);
}

TEST_F(OwnWarehouseTest, AddingChecksQuantityAndCurrencyBeforeSending)
{
    // The filter now wants 12, and row 0 is demand 301.
    pages.TakeIntoFilter(0, 0);  // wants 12
    pages.Warehouse().SelectRow(0);
    const struct {
        std::string quantity;
        std::string blockDemands;
        std::string refusal;
    } cases[] = {
        {"0", "", "Неправильно задан объем продажи!"},
        {"двенадцать", "", "Неправильно задан объем продажи!"},
        {"12.0", "", "Объем продажи не соответствует объему покупки!"},
        {"12", BlockDemand(201, "3", "USD"), "Валюта блока на продажу должна быть одинаковой!"},
        {"12", "", ""},  // the first demand of an empty block
        {" 12 ", BlockDemand(201, "3", "BYN"), ""},
    };
    // "12.0" is refused although it equals 12 while " 12 " passes, so equal numbers written
    // differently do not match. A USD demand already in the block refuses a BYN one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quantity + " " + c.refusal);
        // The block's demands are set before the reselection, so the currency check sees them.
        blockDemands[21] = c.blockDemands;
        lists.SelectSaleBlock(0);
        service.calls.clear();
        view.events.clear();
        pages.Warehouse().SetFilterCell(demands::FilterCell::Quantity, c.quantity);
        pages.AddOwnDemand(0);
        if (!c.refusal.empty()) {
            EXPECT_EQ(view.events, (std::vector<std::string>{"inform: " + c.refusal}));
            EXPECT_TRUE(service.calls.empty());
            continue;
        }
        // Even " 12 " is sent as LOT_VALUE=12.
        EXPECT_EQ(service.LastRequest(TradingOperation::AddSaleDemandToBlock),
                  std::string("ID_SECTION=1") + FS + "ID_SESSION=7" + FS + "ID_BLOCK=21" + FS + "ID_DEMAND=301" + FS +
                      "LOT_VALUE=12" + FS + "#");
        // Success reloads the sale list and the own warehouse once each.
        EXPECT_EQ(service.Count(TradingOperation::GetSaleBlocks), 1u);
        EXPECT_EQ(service.Count(TradingOperation::GetMetalSaleDemands), 1u) << "the own warehouse again";
    }
}

class SellerTermsTest : public BlockPagesTest {
protected:
    SellerTermsTest()
    {
        // The sale block's stored terms: station condition "22" at Gomel, 5 days, the seller's
        // client.
        info[21] = InfoRecord({.idUslPost = "22", .place = "ст. Гомель", .days = "5", .idClient = "190345"});
        // The own buy block 11 is not in edit; sale block 21 belongs to another trader and has
        // type 2.
        List(BuyBlock(11, true, false), SaleBlock(21, 11, false, 2));
    }
    // The sale block's stored terms are sent as the update of buy block 11.
    const std::string update =
        "ID_SECTION=1|ID_SESSION=7|ID_BLOCK=11|DELIVERY_CONDITION=|"
        "DELIVERY_PERIOD=В течение 5 календарных дней с момента регистрации договора на бирже|"
        "USL_OPL=Предоплата 30% в течение 5 банковских дней с момента регистрации договора на бирже и 70% "
        "в течение 10 банковских дней по факту поставки|ID_USL_POST=22|ADD_USL_POST=ст. Гомель|"
        "DELIVERY_DAYS=5|DELIVERY_DAY_FROM=1|PREPAY_PERCENT=30|PREPAY_DAYS=5|REMAIN_DAYS=10#";
};

TEST_F(SellerTermsTest, SellersTermsBecomeTheBuyBlocksAndItIsSubmitted)
{
    pages.AcceptSellerTerms();
    EXPECT_EQ(view.events, (std::vector<std::string>{"ask: Принять условия продавца для 11 блока на покупку?"}));
    // The sale side's page now offers the buyer's condition list.
    EXPECT_EQ(pages.Terms(BlockSide::Sale).Rules.ConditionItems(),
              (std::vector<std::string>{"Доставка до склада покупателя", "Франко-станция"}))
        << "the buyer's conditions";
    EXPECT_EQ(Sent(TradingOperation::UpdateBuyBlockInfo), (std::vector<std::string>{update}))
        << "no seller's condition bears the name, so none is worded";
    EXPECT_EQ(Sent(TradingOperation::AddBuyBlockInTenders),
              (std::vector<std::string>{"ID_SECTION=1|ID_SESSION=7|ID_BLOCK=11#"}));
    EXPECT_EQ(service.Count(TradingOperation::GetBuyBlocks), 1u);
    EXPECT_EQ(service.Count(TradingOperation::GetSaleBlocks), 1u);
}

TEST_F(SellerTermsTest, RefusedTermsAreNotSubmittedAndAFailedSubmissionIsShown)
{
    // A refusal with code 2 stops before the submission and shows the refusal text in an error
    // box.
    service.Refuse(TradingOperation::UpdateBuyBlockInfo, "Блок не в редактировании", 2);
    pages.AcceptSellerTerms();
    EXPECT_EQ(service.Count(TradingOperation::AddBuyBlockInTenders), 0u);
    EXPECT_EQ(feedback.errorBoxes, (std::vector<std::string>{"Блок не в редактировании"}));

    // The terms changed but the block stayed out of the tenders: the buyer is
    // told so and sees both lists as they now are.
    service.Answer(TradingOperation::UpdateBuyBlockInfo, "");
    for (const auto& fail : std::vector<std::function<void()>>{
             [&] { service.Refuse(TradingOperation::AddBuyBlockInTenders, "Время экспозиции не истекло", 4); },
             [&] { service.Fault(TradingOperation::AddBuyBlockInTenders, "Ошибка сервера"); }}) {
        fail();
        service.calls.clear();
        feedback.errorBoxes.clear();
        pages.AcceptSellerTerms();
        ASSERT_EQ(feedback.errorBoxes.size(), 1u);
        // Both failures give one error box that starts with the same fixed text naming block 11,
        // followed by the cause.
        EXPECT_EQ(feedback.errorBoxes[0].rfind("Условия продавца приняты, но блок на покупку 11 не перенесён в торги: ", 0),
                  0u)
            << feedback.errorBoxes[0];
        EXPECT_EQ(service.Count(TradingOperation::GetBuyBlocks), 1u);
        EXPECT_EQ(service.Count(TradingOperation::GetSaleBlocks), 1u);
    }

    // The stored terms now lack the delivery days, so the buyer is told and no update is sent.
    info[21] = InfoRecord({.idUslPost = "22", .place = "ст. Гомель", .days = ""});
    service.calls.clear();
    view.events.clear();
    pages.AcceptSellerTerms();
    EXPECT_EQ(view.events.back(), "inform: Не задан срок поставки! Измените блок!");
    EXPECT_EQ(service.Count(TradingOperation::UpdateBuyBlockInfo), 0u);
}

}  // namespace
}  // namespace ardvion::blocks
