/*
 * Tests CallPatterns, which sends calls to an ITARN_SERV_WH service and reports results through a
 * CallFeedback. A scripted service returns a fixed reply or throws, and the feedback records every
 * status line and error box. Each test sets a reply with Refuse or an exception with Fault, calls
 * one pattern and checks both the value returned and what was shown. Once raise is set it stays
 * set for the rest of the test, so every later call in that test throws.
 */
#include "service/call_patterns.h"
#include "service/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ardvion::service {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Answers every call with the reply or the error it was given.
class ScriptedService : public ITARN_SERV_WH {
public:
    // Returned by every TradingReply method until a test changes it.
    TradingReply reply;
    SaleDemandsReply saleReply;
    std::function<void()> raise; // throws instead of answering when set

    TradingReply CallText(TradingOperation, const std::string&) override { return Answer(reply); }
    TradingReply CallCommand(TradingOperation, const std::string&) override { return Answer(reply); }
    SaleDemandsReply GetMetalSaleDemands(const std::string&) override { return Answer(saleReply); }
    // These two ignore raise and always return empty or zero values.
    DealsPagesReply GetDealsPages(const std::string&) override { return {}; }
    double GetTimeAsDouble() override { return 0; }
    TradingReply ResetInterface() override { return Answer(reply); }

private:
    template <typename T> T Answer(const T& answer)
    {
        if (raise)
            raise();
        return answer;
    }
};

class RecordedFeedback : public CallFeedback {
public:
    std::vector<std::string> status;
    std::vector<std::string> boxes;
    void ShowStatus(const std::string& text) override { status.push_back(text); }
    void ShowErrorBox(const std::string& text) override { boxes.push_back(text); }
};

class CallPatternsTest : public ::testing::Test {
protected:
    ScriptedService service;
    RecordedFeedback feedback;
    // Declared after service and feedback, so both are constructed before calls takes them.
    CallPatterns calls{service, feedback};

    void Refuse(std::string errMsg, int errCode)
    {
        // A refusal: Result false with the given message and code.
        service.reply = {.Result = false, .Response = "", .ErrMsg = std::move(errMsg), .ErrCode = errCode};
    }
    void Fault(const std::string& text)
    {
        // The text is captured by value, so the lambda does not depend on the argument's lifetime.
        service.raise = [text] { throw ServiceFault(text); };
    }
};

TEST_F(CallPatternsTest, QueryReturnsResponseOrReportsToStatusLine)
{
    service.reply = {.Result = true, .Response = "A=1#", .ErrMsg = "", .ErrCode = 0};
    EXPECT_EQ(calls.Query(TradingOperation::GetLabels, "ID_SESSION=1#"), "A=1#");
    EXPECT_THAT(feedback.status, IsEmpty());

    // Refused and faulted queries both return nullopt and put their message on the status line,
    // never in a box.
    Refuse("Нет доступа", 3);
    EXPECT_EQ(calls.Query(TradingOperation::GetLabels, ""), std::nullopt);
    Fault("Ошибка сервера");
    EXPECT_EQ(calls.Query(TradingOperation::GetLabels, ""), std::nullopt);
    EXPECT_THAT(feedback.status, ElementsAre("Нет доступа", "Ошибка сервера"));
    EXPECT_THAT(feedback.boxes, IsEmpty());
}

TEST_F(CallPatternsTest, ListQueryReadsNothingFoundAndUnchanged)
{
    const struct {
        bool result;
        int errCode;
        bool unchangedAllowed;
        ListAnswer expected;
        bool statusWritten;
    } cases[] = {
        {true, 0, false, ListAnswer::Records, false},  {false, 6, false, ListAnswer::NothingFound, false},
        {false, 101, true, ListAnswer::Unchanged, false}, {false, 101, false, ListAnswer::Failed, true},
        {false, 3, true, ListAnswer::Failed, true},
        // A successful answer keeps its records whatever its code.
        {true, 6, false, ListAnswer::Records, false},  {true, 101, true, ListAnswer::Records, false},
    };
    // A refusal with ErrCode 6 reads as NothingFound, and 101 reads as Unchanged only when that is
    // allowed; any other refusal fails and writes the status line, while Result true gives Records
    // whatever the code.
    for (const auto& c : cases) {
        feedback.status.clear();
        service.reply = {.Result = c.result, .Response = "X=1#", .ErrMsg = "отказ", .ErrCode = c.errCode};
        // The earlier text must survive every answer other than Records.
        std::string response = "прежнее";
        EXPECT_EQ(calls.ListQuery(TradingOperation::GetBuyBlocks, "", response, c.unchangedAllowed),
                  c.expected)
            << c.errCode;
        EXPECT_EQ(response, c.expected == ListAnswer::Records ? "X=1#" : "прежнее");
        EXPECT_EQ(!feedback.status.empty(), c.statusWritten) << c.errCode;
    }
}

TEST_F(CallPatternsTest, CommandShowsReportAlwaysAndBoxOnNonZeroCode)
{
    // A refusal with code 0 still counts as success: its message reaches the status line but opens
    // no box.
    service.reply = {.Result = false, .Response = "", .ErrMsg = "Заявка снята", .ErrCode = 0};
    EXPECT_TRUE(calls.Command(TradingOperation::DelDemandById, "ID_DEMAND=5#"));
    Refuse("Заявка не найдена", 4);
    EXPECT_FALSE(calls.Command(TradingOperation::DelDemandById, "ID_DEMAND=5#"));
    EXPECT_THAT(feedback.status, ElementsAre("Заявка снята", "Заявка не найдена"));
    EXPECT_THAT(feedback.boxes, ElementsAre("Заявка не найдена"));

    Fault("Сбой");
    EXPECT_FALSE(calls.Command(TradingOperation::DelDemandById, ""));
    // A fault goes to the status line and adds no box, so the count stays at the one box from the
    // refusal.
    EXPECT_EQ(feedback.status.back(), "Сбой");
    EXPECT_EQ(feedback.boxes.size(), 1u);
}

TEST_F(CallPatternsTest, FatalShowsMessageForRefusalFaultAndTransportFailure)
{
    // Fatal passes every error text through this function before the box shows it.
    const auto message = [](const std::string& text) { return "Причина: " + text; };
    service.reply = {.Result = true, .Response = "", .ErrMsg = "", .ErrCode = 0};
    EXPECT_TRUE(calls.Fatal(TradingOperation::SetSessionForTrader, "", message));

    Refuse("Сессия закрыта", 1);
    EXPECT_FALSE(calls.Fatal(TradingOperation::SetSessionForTrader, "", message));
    Fault("Сбой");
    EXPECT_FALSE(calls.Fatal(TradingOperation::SetSessionForTrader, "", message));
    // A TransportError carries a failure kind and an HTTP status, and its text is shown through
    // message too.
    service.raise = [] { throw TransportError("Сервис недоступен", TransportFailure::HttpStatus, 503); };
    EXPECT_FALSE(calls.Fatal(TradingOperation::SetSessionForTrader, "", message));
    EXPECT_THAT(feedback.boxes,
                ElementsAre("Причина: Сессия закрыта", "Причина: Сбой", "Причина: Сервис недоступен"));
}

TEST_F(CallPatternsTest, SilentSwallowsRefusalsAndFaultsButNotTransportFailures)
{
    Refuse("отказ", 1);
    EXPECT_EQ(calls.Silent(TradingOperation::SendMessage, ""), std::nullopt);
    Fault("Сбой");
    EXPECT_EQ(calls.Silent(TradingOperation::SendMessage, ""), std::nullopt);
    EXPECT_THAT(feedback.status, IsEmpty());

    // Silent returns nullopt for refusals and faults and writes no status line, but a transport
    // error escapes to the caller.
    service.raise = [] { throw TransportError("нет связи", TransportFailure::CouldNotConnect); };
    EXPECT_THROW(calls.Silent(TradingOperation::SendMessage, ""), TransportError);
}

} // namespace
} // namespace ardvion::service
