/*
 * Tests ReferenceLoaders against TableService, which replays scripted replies for each operation
 * and records every request, while StatusLine collects the texts shown to the user. Each test
 * scripts replies, calls a loader or LoadAll, and then checks three things: the requests in the
 * order they were sent, the status texts, and the core::ReferenceData that was filled. A reply is
 * a list of records ended or separated by '#', and each record is a list of NAME=value fields
 * joined by DEL.
 */
#include "state/reference_loaders.h"

#include "service/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace ardvion::state {
namespace {

using service::TradingOperation;
using service::TradingReply;
using ::testing::ElementsAre;

// Separates the fields of one record and, in GetConditionValues replies, also the values of one
// condition, while '#' separates records.
constexpr char DEL = '\x7F';

// Answers each operation from a table and records the requests it got.
class TableService : public service::ITARN_SERV_WH {
public:
    // Each operation has its own queue, and each call takes the front reply. A call that finds its
    // queue empty throws ServiceFault naming the operation, which is how a test makes the service
    // fail.
    std::map<TradingOperation, std::vector<TradingReply>> answers; // one per call, in turn
    std::vector<std::pair<TradingOperation, std::string>> requests;

    TradingReply CallText(TradingOperation op, const std::string& request) override
    {
        requests.emplace_back(op, request);
        // operator[] creates an empty queue for an operation that was never scripted, so such a
        // call reaches the throw below.
        auto& queue = answers[op];
        if (queue.empty())
            throw service::ServiceFault("нет ответа для " + std::string(service::OperationName(op)));
        TradingReply reply = queue.front();
        queue.erase(queue.begin());
        return reply;
    }
    // Commands share the queue and the request record with CallText, so the tests never tell the
    // two kinds of call apart.
    TradingReply CallCommand(TradingOperation op, const std::string& request) override
    {
        return CallText(op, request);
    }
    // These return defaults and record nothing, so they never appear in `requests`.
    service::SaleDemandsReply GetMetalSaleDemands(const std::string&) override { return {}; }
    service::DealsPagesReply GetDealsPages(const std::string&) override { return {}; }
    double GetTimeAsDouble() override { return 0; }
    TradingReply ResetInterface() override { return {}; }

    void Answer(TradingOperation op, std::string response)
    {
        // A reply that succeeds carries ErrCode 0. Refuse gives Result false with ErrCode 1, and
        // its ErrMsg is what the refusal test expects on the status line.
        answers[op].push_back({.Result = true, .Response = std::move(response), .ErrMsg = "", .ErrCode = 0});
    }
    void Refuse(TradingOperation op, std::string errMsg)
    {
        answers[op].push_back({.Result = false, .Response = "", .ErrMsg = std::move(errMsg), .ErrCode = 1});
    }
};

class StatusLine : public service::CallFeedback {
public:
    std::vector<std::string> texts;
    void ShowStatus(const std::string& text) override { texts.push_back(text); }
    // The "box: " prefix keeps error boxes apart from status texts, so the expectations below show
    // that no failure ended up in a box.
    void ShowErrorBox(const std::string& text) override { texts.push_back("box: " + text); }
};

SessionValues WithSession(int id)
{
    SessionValues values;
    values.SessionId = id;
    return values;
}

class ReferenceLoadersTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so service and status exist before calls binds to
    // them, and calls, session and data exist before loaders takes them.
    TableService service;
    StatusLine status;
    service::CallPatterns calls{service, status};
    // Session 17 shows up in the requests as "ID_SESSION=17#".
    SessionValues session = WithSession(17);
    core::ReferenceData data;
    ReferenceLoaders loaders{calls, session, data};

    // Joins the fields with DEL and adds no trailing separator, e.g. {"A=1", "B=2"} gives A=1,
    // DEL, B=2. Callers append "#" themselves where a record is closed.
    static std::string Fields(std::initializer_list<std::string> fields)
    {
        std::string text;
        for (const auto& field : fields)
            text += (text.empty() ? "" : std::string(1, DEL)) + field;
        return text;
    }
};

TEST_F(ReferenceLoadersTest, LoadAllSendsTheRequestsInStartUpOrderAndFillsEveryDictionary)
{
    service.Answer(TradingOperation::GetLabels,
                   Fields({"NAME_GOOD=Наименование", "STANDART=ГОСТ", "SIZE_GOOD=Размер", "MARKA=Марка"}) +
                       "#");
    // The last record has no closing '#', so a final record is read without it. The four records
    // cover the precision cases: 2, 0, missing, and "2.5". Both the missing one and the
    // non-integer one come back as 2.
    service.Answer(TradingOperation::GetCurrenciesList,
                   Fields({"CODE=933", "NAME=BYN", "PRECISION=2", "RATE=1"}) + "#" +
                       Fields({"CODE=974", "NAME=BYR", "PRECISION=0"}) + "#" +
                       Fields({"CODE=840", "NAME=USD"}) + "#" +
                       Fields({"CODE=978", "NAME=EUR", "PRECISION=2.5"}));
    service.Answer(TradingOperation::GetFinanceSources,
                   Fields({"ID_FINANCE=1", "NAME_FINANCE=Собственные"}) + "#");
    // REMAIN_DAYS has an empty value, which must give an empty list, not a list holding one empty
    // string.
    service.Answer(TradingOperation::GetConditionValues, "DELIVERY_DAYS=3" + std::string(1, DEL) + "5" + DEL +
                                                             "15#PREPAY_PERCENT=0" + DEL + "30" + DEL +
                                                             "100#PREPAY_DAYS=5#REMAIN_DAYS=#");
    // The two GetDomain replies are taken in the order the requests go out. The ID_DOMAIN=1 answer
    // fills DeliveryConditions, and the ID_DOMAIN=2 answer fills DeliveryPlaces.
    service.Answer(TradingOperation::GetDomain,
                   Fields({"ID_NAPRAV=1", "IS_RESIDENT=1", "ID=2", "NAME=Франко-склад", "NEED_PLACE=12",
                           "CAPTION=Пункт", "LIST=1"}) +
                       "#" + Fields({"ID=9", "NAME=Самовывоз"}) + "#");
    // USLPOST lists the condition ids between commas, so IsFitPlace("9") holds for this place.
    service.Answer(TradingOperation::GetDomain, Fields({"ID=4", "NAME=Минск", "USLPOST=,2,9,"}) + "#");
    service.Answer(TradingOperation::GetClientsList,
                   Fields({"CODE_CLIENT=C1", "NAME_CLIENT=ООО Металл", "REZIDENT=1"}));
    service.Answer(TradingOperation::GetBranchesList,
                   Fields({"CODE_CLIENT=C1", "ID_BRANCH=3", "NAME_BRANCH=Гомель"}));
    // The rate is COUNT_OUT / COUNT_IN. For USD that is 3.2 / 1 = 3.2, or FromScaled(32, 1). For
    // RUB it is 3.5 / 100 = 0.035, or FromScaled(35, 3).
    service.Answer(TradingOperation::GetExchangeCourse,
                   Fields({"VALUTA=USD", "COUNT_OUT=3.2", "COUNT_IN=1"}) + "#" +
                       Fields({"VALUTA=RUB", "COUNT_OUT=3.5", "COUNT_IN=100"}) + "#");

    loaders.LoadAll();

    // The currency, finance and condition requests carry nothing. The other requests carry the
    // session, and GetDomain puts its domain id and a DEL in front of it.
    const std::string session17 = "ID_SESSION=17#";
    EXPECT_THAT(
        service.requests,
        ElementsAre(std::pair{TradingOperation::GetLabels, session17},
                    std::pair{TradingOperation::GetCurrenciesList, std::string()},
                    std::pair{TradingOperation::GetFinanceSources, std::string()},
                    std::pair{TradingOperation::GetConditionValues, std::string()},
                    std::pair{TradingOperation::GetDomain, "ID_DOMAIN=1" + std::string(1, DEL) + session17},
                    std::pair{TradingOperation::GetDomain, "ID_DOMAIN=2" + std::string(1, DEL) + session17},
                    std::pair{TradingOperation::GetClientsList, session17},
                    std::pair{TradingOperation::GetBranchesList, session17},
                    std::pair{TradingOperation::GetExchangeCourse, session17}));
    // An empty list means that no call was refused or failed.
    EXPECT_THAT(status.texts, ::testing::IsEmpty());

    EXPECT_THAT(data.GoodsLabels, ElementsAre("Наименование", "ГОСТ", "Размер", "Марка"));
    ASSERT_EQ(data.Currencies.size(), 4u);
    EXPECT_EQ(data.Currencies[1].Precision, 0);
    EXPECT_EQ(data.Currencies[2].Precision, 2) << "missing precision";
    EXPECT_EQ(data.Currencies[3].Precision, 2) << "precision that is no integer";
    EXPECT_EQ(core::FinanceSourceName(data, "1"), "Собственные");
    EXPECT_THAT(data.ConditionValues.DeliveryDays, ElementsAre("3", "5", "15"));
    EXPECT_THAT(data.ConditionValues.PrepayPercent, ElementsAre("0", "30", "100"));
    EXPECT_THAT(data.ConditionValues.PrepayDays, ElementsAre("5"));
    EXPECT_THAT(data.ConditionValues.RemainDays, ::testing::IsEmpty());
    ASSERT_EQ(data.DeliveryConditions.size(), 2u);
    const core::TUslPostCondition& first = data.DeliveryConditions[0];
    EXPECT_EQ(first.IdNaprav, 1);
    EXPECT_EQ(first.NeedPlace, 12);
    EXPECT_TRUE(first.IsList);
    EXPECT_EQ(first.Caption, "Пункт");
    // A field that is absent leaves its default: IdNaprav becomes 0 and IsList becomes false.
    EXPECT_EQ(data.DeliveryConditions[1].IdNaprav, 0) << "missing integer gives its default";
    EXPECT_FALSE(data.DeliveryConditions[1].IsList);
    ASSERT_EQ(data.DeliveryPlaces.size(), 1u);
    EXPECT_TRUE(data.DeliveryPlaces[0].IsFitPlace("9"));
    EXPECT_EQ(core::ClientResident(data, "C1"), 1);
    ASSERT_EQ(data.Branches.size(), 1u);
    EXPECT_EQ(data.Branches[0].Name, "Гомель");
    // The lookup is by lower-case "usd" against the reply's "USD", so currency codes are matched
    // without regard to case.
    EXPECT_EQ(core::RateToBYN(data, "usd"), core::Decimal::FromScaled(32, 1));
    EXPECT_EQ(core::RateToBYN(data, "RUB"), core::Decimal::FromScaled(35, 3));
}

TEST_F(ReferenceLoadersTest, RefusalOrFaultKeepsTheDictionaryAndWritesTheStatusLine)
{
    service.Answer(TradingOperation::GetClientsList, Fields({"CODE_CLIENT=C1", "NAME_CLIENT=Первый"}) + "#");
    // The first call fills Clients. The refusal and the fault that follow must leave it as it is,
    // and each must add its own text to the status line in turn.
    loaders.GetClientsList();
    service.Refuse(TradingOperation::GetClientsList, "Сессия не выбрана");
    loaders.GetClientsList();
    loaders.GetClientsList(); // no answer scripted: the service faults

    ASSERT_EQ(data.Clients.size(), 1u);
    EXPECT_EQ(data.Clients[0].Name, "Первый");
    EXPECT_THAT(status.texts, ElementsAre("Сессия не выбрана", "нет ответа для GetClientsList"));
}

// The second rate reply replaces the whole table instead of merging into it. USD is therefore
// unknown afterwards, and RateToBYN gives -1 for it.
TEST_F(ReferenceLoadersTest, EmptyAnswerEmptiesAListAndRatesStartAnew)
{
    service.Answer(TradingOperation::GetExchangeCourse, Fields({"VALUTA=USD", "COUNT_OUT=3", "COUNT_IN=1"}));
    service.Answer(TradingOperation::GetExchangeCourse,
                   Fields({"VALUTA=EUR", "COUNT_OUT=3.5", "COUNT_IN=1"}));
    service.Answer(TradingOperation::GetFinanceSources, "");
    // A list set up beforehand, which the empty GetFinanceSources reply must clear.
    data.FinanceSources = {{"1", "Старый"}};

    loaders.GetExchangeCourse();
    loaders.GetExchangeCourse();
    loaders.GetFinanceSources();

    EXPECT_EQ(core::RateToBYN(data, "USD"), core::Decimal(-1));
    EXPECT_EQ(core::RateToBYN(data, "EUR"), core::Decimal::FromScaled(35, 1));
    EXPECT_TRUE(data.FinanceSources.empty());
}

} // namespace
} // namespace ardvion::state
