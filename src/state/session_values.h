#pragma once

#include "core/date_time.h"

#include <chrono>
#include <string>

namespace ardvion::state {

// Who is trading and where: one instance for the whole run, filled by start-up,
// the session dialog and the session monitor.
struct SessionValues {
    std::string SessionKey; // Account of every TAuthHeader
    int TraderRole = 0;     // a state::TraderRole number, or another the login gave
    std::chrono::system_clock::time_point LoginTime; // TimeStamp of every TAuthHeader
    std::string ProgramVersion;
    int TraderID = 0;
    int FirmID = 0;
    int SectionId = 1;  // negative: no section
    int SessionId = -1; // negative: no session
    std::string SessionName;
    int BuyerState = 2; // 1 buyer, 2 seller
    int SaleDemandsPageSize = 36;

    // The session's period and flags, kept by the session monitor.
    int SessionStage = 0;
    int SessionStopped = 0;
    int SessionType = 0;
    core::DateTime SessionStartTime;
    int AdmissionState = 1;

    bool HasSession() const { return SessionId >= 0; }
};

} // namespace ardvion::state
