#pragma once

namespace ardvion::state {

// A trader's role as the login service gives it (TraderRole). Other numbers may
// come and are kept; they only get none of the behaviour below.
enum class TraderRole : int {
    Observer = 2,     // reads, neither places nor writes
    Staff = 3,        // exchange staff: sees every firm's traders, writes to the broker
    Broker = 4,       // the exchange's broker: writes to one trader or to all
    Trader = 5,       // trader of a member firm
    ClientTrader = 6, // trader of a brokerage firm acting for clients
};

inline constexpr bool IsRole(int role, TraderRole named) { return role == static_cast<int>(named); }

// Traders of the firms: they place demands, see the notices at start-up and get
// their clients and branches reloaded when admission opens.
inline constexpr bool IsFirmTrader(int role)
{
    return IsRole(role, TraderRole::Trader) || IsRole(role, TraderRole::ClientTrader);
}

// The exchange's own people: they see every firm's traders and deposits and
// the message templates.
inline constexpr bool IsExchangeStaff(int role)
{
    return IsRole(role, TraderRole::Staff) || IsRole(role, TraderRole::Broker);
}

inline constexpr bool SeesNotices(int role) { return IsFirmTrader(role); }

// Writing to one chosen trader or to everybody; every other writer reaches the broker only.
inline constexpr bool WritesToEverybody(int role) { return IsRole(role, TraderRole::Broker); }

inline constexpr bool MayWriteMessages(int role)
{
    return IsFirmTrader(role) || IsExchangeStaff(role);
}

} // namespace ardvion::state
