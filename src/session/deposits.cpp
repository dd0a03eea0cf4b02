/*
 * Loads the firm's deposit table through GetFirmDepositInfo, with a request built from the
 * session's section and session ids, and turns each record into a DepositRow of display-ready
 * text. HasDeposits sends the call directly and only tests for records, putting any exception's
 * text on the status line. Reload goes through ListQuery, which sorts the answer into records,
 * nothing found, unchanged or failed; only records are decoded. Each amount is rounded for its
 * currency and written with that currency's precision from the reference data.
 */
#include "session/deposits.h"

#include "core/codec.h"
#include "core/money.h"
#include "core/trim.h"

#include <exception>

namespace ardvion::session {

using service::TradingOperation;

FirmDeposits::FirmDeposits(service::CallPatterns& calls, const state::SessionValues& session,
                           const core::ReferenceData& data)
    : m_calls(calls), m_session(session), m_data(data)
{
}

std::string FirmDeposits::Request() const
{
    return core::RequestBuilder()
        .AddInt("ID_SECTION", m_session.SectionId)
        .AddInt("ID_SESSION", m_session.SessionId)
        .Build();
}

std::optional<bool> FirmDeposits::HasDeposits()
{
    try {
        service::TradingReply reply =
            m_calls.Service().CallText(TradingOperation::GetFirmDepositInfo, Request());
        // A false Result counts as no deposits, and the response is decoded only when Result is
        // true.
        return reply.Result && !core::DecodeResponse(std::move(reply.Response)).Empty();
    } catch (const std::exception& error) {
        m_calls.Feedback().ShowStatus(error.what());
        return std::nullopt;
    }
}

std::optional<std::vector<DepositRow>> FirmDeposits::Reload()
{
    std::string response;
    switch (m_calls.ListQuery(TradingOperation::GetFirmDepositInfo, Request(), response)) {
    case service::ListAnswer::Records:
        break;
    case service::ListAnswer::NothingFound:
        return std::vector<DepositRow>{};
    // An unchanged answer is treated like a failure, so the caller keeps its current grid.
    case service::ListAnswer::Unchanged:
    case service::ListAnswer::Failed:
        return std::nullopt;
    }
    const core::DecodedResponse records = core::DecodeResponse(std::move(response));
    std::vector<DepositRow> rows;
    rows.reserve(records.RecordCount());
    for (const core::Record record : records) {
        const std::string currency(record.Value("NAME_CODE_VAL"));
        const core::Decimal free =
            core::ReadServiceDecimal(record.Value("FREE_DEPOSIT"), /*commaAsPoint=*/true);
        const core::Decimal locked =
            core::ReadServiceDecimal(record.Value("LOCK_DEPOSIT"), /*commaAsPoint=*/true);
        const int precision = core::CurrencyPrecision(m_data, currency);
        // Free 100.5 and locked 20 in a two-decimal currency give "100.50", "20.00" and a current
        // amount of "80.50", after RoundAmount's rounding for that currency.
        const auto amount = [&](const core::Decimal& value) {
            return core::RoundAmount(currency, value).ToFixed(precision);
        };
        // Numbers rows from 1 in the order the records arrive.
        rows.push_back({.Number = std::to_string(rows.size() + 1),
                        .NameFirm = std::string(record.Value("NAME_FIRM")),
                        .NameClient = std::string(record.Value("NAME_CLIENT")),
                        .Currency = currency,
                        .Free = amount(free),
                        .Locked = amount(locked),
                        .Current = amount(free - locked),
                        .IdFirm = record.Int("ID_FIRM"),
                        .IdClient = record.Int("ID_CLIENT"),
                        .IsExcludedFromDepositCtrl = record.Int("IS_EXCLUDED_FROM_DEPOSIT_CTRL")});
    }
    return rows;
}

std::string DepositCellDisplay(int column, std::string_view text)
{
    text = core::Trim(text);
    // The range test relies on the free, locked and current columns being consecutive in
    // DepositColumn; only these get grouped digits.
    if (column >= DepositFree && column <= DepositCurrent)
        return core::GroupDigits(text);
    return std::string(text);
}

}  // namespace ardvion::session
