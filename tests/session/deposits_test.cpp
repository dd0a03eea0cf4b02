/*
 * Tests FirmDeposits, which fetches a firm's deposit records through CallPatterns and turns them
 * into display rows. The fixture wires a ScriptedService and a RecordedFeedback into CallPatterns
 * and fixes session id 17. It also sets a currency table whose last field matches the decimals
 * shown: two for BYN and USD, none for BYR. Each test scripts an answer, refusal, fault or
 * unreachable service before calling Reload or HasDeposits. It then checks the rows, the request
 * text sent and the status messages recorded.
 */
#include "session/deposits.h"

#include "session_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ardvion::session {
namespace {

using namespace test_support;
using ::testing::IsEmpty;

std::string Deposit(const char* currency, const char* free, const char* locked,
                    const char* excluded = nullptr)
{
    // Amounts are passed as the service's text, with a comma as decimal separator, so parsing is
    // exercised along with formatting.
    std::string record = Record({{"NAME_FIRM", "ОАО Металл"},
                                 {"NAME_CLIENT", ""},
                                 {"NAME_CODE_VAL", currency},
                                 {"FREE_DEPOSIT", free},
                                 {"LOCK_DEPOSIT", locked},
                                 {"ID_FIRM", "3"},
                                 {"ID_CLIENT", "12"}});
    // Without an excluded flag the field is simply absent. When given, the field is inserted
    // before the record's final character so it stays inside the same record.
    if (excluded)
        record.insert(record.size() - 1,
                      std::string(1, core::FieldSeparator) + "IS_EXCLUDED_FROM_DEPOSIT_CTRL=" + excluded);
    return record;
}

class DepositsTest : public ::testing::Test {
protected:
    ScriptedService service;
    RecordedFeedback feedback;
    service::CallPatterns calls{service, feedback};
    // An immediately invoked lambda sets only SessionId and leaves the other session values at
    // their defaults.
    state::SessionValues session = [] {
        state::SessionValues values;
        values.SessionId = 17;
        return values;
    }();
    core::ReferenceData data = [] {
        core::ReferenceData reference;
        reference.Currencies = {{"933", "BYN", 2}, {"974", "BYR", 0}, {"840", "USD", 2}};
        return reference;
    }();
    // Declared after calls, session and data, so those members are already initialised when it is
    // built.
    FirmDeposits deposits{calls, session, data};

    // The texts a row shows, columns 0 to 6.
    static std::vector<std::string> Shown(const DepositRow& row)
    {
        // The loop indexes this array by column number up to DepositControl, so its order must
        // match the column numbering.
        const std::string* cells[] = {&row.Number, &row.NameFirm, &row.NameClient, &row.Currency,
                                      &row.Free,   &row.Locked,   &row.Current};
        std::vector<std::string> shown;
        for (int column = 0; column < DepositControl; ++column)
            shown.push_back(DepositCellDisplay(column, *cells[column]));
        return shown;
    }
};

TEST_F(DepositsTest, AmountsAreRoundedAndShownInTheirCurrency)
{
    service.Answer(TradingOperation::GetFirmDepositInfo, Deposit("BYN", "1500,5", "500") +
                                                             Deposit("BYR", "1500,5", "0,5", "1") +
                                                             Deposit("USD", "12345678,005", "garbage", "0"));
    // Reload returns an empty optional on failure, so the rows are checked for presence before
    // being dereferenced.
    const auto rows = deposits.Reload();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    // Current is Free minus Locked: 1500.5 - 500 = 1000.50. Thousands are split by spaces.
    EXPECT_EQ(Shown((*rows)[0]),
              (std::vector<std::string>{"1", "ОАО Металл", "", "BYN", "1 500.50", "500.00", "1 000.50"}));
    // Whole units, halves to the even neighbour.
    EXPECT_EQ(Shown((*rows)[1]),
              (std::vector<std::string>{"2", "ОАО Металл", "", "BYR", "1 500", "0", "1 500"}));
    // Exact cents however large; an unreadable amount counts as 0.
    EXPECT_EQ(Shown((*rows)[2]), (std::vector<std::string>{"3", "ОАО Металл", "", "USD", "12 345 678.01",
                                                           "0.00", "12 345 678.01"}));
    EXPECT_EQ((*rows)[0].IdFirm, 3);
    EXPECT_EQ((*rows)[0].IdClient, 12);
    // Only the flag value 1 takes a row out of control; an absent flag and 0 both leave it under
    // control.
    EXPECT_TRUE((*rows)[0].UnderControl());
    EXPECT_FALSE((*rows)[1].UnderControl());
    EXPECT_TRUE((*rows)[2].UnderControl());
    // The request text is built from section 1 and the session id set in the fixture.
    EXPECT_EQ(service.LastRequest(TradingOperation::GetFirmDepositInfo),
              std::string("ID_SECTION=1") + core::FieldSeparator + "ID_SESSION=17#");
}

TEST_F(DepositsTest, NothingFoundEmptiesTheGridAndOtherRefusalsKeepIt)
{
    // Refusal code 6 means nothing was found: the grid empties and no status message is shown,
    // just as for an empty answer.
    service.Refuse(TradingOperation::GetFirmDepositInfo, "Нет данных о задатке", 6);
    EXPECT_THAT(deposits.Reload().value(), IsEmpty());
    service.Answer(TradingOperation::GetFirmDepositInfo, "");
    EXPECT_THAT(deposits.Reload().value(), IsEmpty());
    EXPECT_THAT(feedback.statusHistory, IsEmpty());

    // Any other refusal code, or a fault, gives an empty optional so the grid keeps its rows, and
    // the message is reported.
    service.Refuse(TradingOperation::GetFirmDepositInfo, "Сервер занят", 3);
    EXPECT_FALSE(deposits.Reload());
    service.Fault(TradingOperation::GetFirmDepositInfo, "Access violation");
    EXPECT_FALSE(deposits.Reload());
    EXPECT_EQ(feedback.statusHistory, (std::vector<std::string>{"Сервер занят", "Access violation"}));
}

TEST_F(DepositsTest, TheTabIsShownOnlyWhenTheServiceReportsDeposits)
{
    // HasDeposits answers true, false or nullopt. Nothing found, whether as an empty answer or
    // refusal 6, is a plain false with no message.
    service.Answer(TradingOperation::GetFirmDepositInfo, Deposit("BYN", "1", "0"));
    EXPECT_EQ(deposits.HasDeposits(), true);
    service.Answer(TradingOperation::GetFirmDepositInfo, "");
    EXPECT_EQ(deposits.HasDeposits(), false);
    service.Refuse(TradingOperation::GetFirmDepositInfo, "Нет данных о задатке", 6);
    EXPECT_EQ(deposits.HasDeposits(), false);
    EXPECT_THAT(feedback.statusHistory, IsEmpty());

    // A failed call says so and leaves the tab as it is.
    service.Fault(TradingOperation::GetFirmDepositInfo, "Access violation");
    EXPECT_EQ(deposits.HasDeposits(), std::nullopt);
    // An unreachable service is reported with the client's own connection message rather than a
    // text from the service.
    service.Unreachable(TradingOperation::GetFirmDepositInfo);
    EXPECT_EQ(deposits.HasDeposits(), std::nullopt);
    EXPECT_EQ(feedback.statusHistory,
              (std::vector<std::string>{"Access violation", "Не удалось соединиться с сервером"}));
}

}  // namespace
}  // namespace ardvion::session
