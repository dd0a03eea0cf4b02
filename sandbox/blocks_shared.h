#pragma once

// What the block files share: how a block's status follows from its state and
// the session's clock, and how a line of a buy block is matched by a sale demand.

#include "sandbox/store.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ardvion::sandbox {

// How long a submitted block stays on exposure.
inline constexpr std::chrono::minutes DefaultExposure{15};

inline constexpr int StatusInEditing = 6;
inline constexpr int StatusExposed = 7;
inline constexpr int StatusExposureOver = 8;
inline constexpr int StatusClosed = 9;

inline int BlockStatus(bool closed, bool inEdit, std::optional<std::int64_t> exposureEnd, std::int64_t now)
{
    if (closed)
        return StatusClosed;
    if (inEdit)
        return StatusInEditing;
    return exposureEnd && *exposureEnd > now ? StatusExposed : StatusExposureOver;
}

// True when the sale demand offers the goods of the block line as a purchase
// line asks for them (the sale filter's rule: texts contained, letter case
// ignored; unit and currency whole).
bool DemandMatchesLine(Database& db, int saleDemandId, std::int64_t blockLineId);

// True for a unit of tonnes, whatever its letter case.
bool IsTonnes(std::string_view unit);

// Refuses a buy line of more tonnes (thousandths in `quantity`) than the session
// allows in one purchase, in the words the terminal uses for the same limit;
// lines in other units are not limited.
void RequireWithinWeightLimit(Database& db, int sessionId, std::int64_t quantity, std::string_view unit);

}  // namespace ardvion::sandbox
