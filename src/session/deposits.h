#pragma once

#include "core/reference_data.h"
#include "service/call_patterns.h"
#include "state/session_values.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::session {

// Columns of the deposit grid.
enum DepositColumn {
    DepositNumber = 0,
    DepositFirm,
    DepositClient,
    DepositCurrency,
    DepositFree,
    DepositLocked,
    DepositCurrent,
    DepositControl,
    DepositColumnCount,
};

// One row of the deposit grid: the cell texts as kept (amounts in fixed
// notation with the currency's decimals) and the three identifiers kept beside them.
struct DepositRow {
    std::string Number;
    std::string NameFirm;
    std::string NameClient;
    std::string Currency;
    std::string Free;
    std::string Locked;
    std::string Current;  // free less locked
    int IdFirm = 0;
    int IdClient = 0;
    int IsExcludedFromDepositCtrl = 0;

    // The control mark is shown for a row under deposit control.
    bool UnderControl() const { return IsExcludedFromDepositCtrl == 0; }
};

// The firm's and its clients' deposits as GetFirmDepositInfo reports them.
class FirmDeposits {
public:
    FirmDeposits(service::CallPatterns& calls, const state::SessionValues& session,
                 const core::ReferenceData& data);

    // Whether the deposit tab is to be shown: true when the service reports at
    // least one record, false when it refuses or reports none; nothing when the
    // call failed (its text is on the status line and the tab stays as it is).
    std::optional<bool> HasDeposits();

    // The grid's rows; an empty list empties the grid (nothing found, ErrCode 6);
    // nothing when a refusal or fault keeps the grid (the text is on the status line).
    std::optional<std::vector<DepositRow>> Reload();

private:
    std::string Request() const;

    service::CallPatterns& m_calls;
    const state::SessionValues& m_session;
    const core::ReferenceData& m_data;
};

// What a cell shows: the kept text trimmed, amounts with their integer digits
// grouped by threes.
std::string DepositCellDisplay(int column, std::string_view text);

}  // namespace ardvion::session
