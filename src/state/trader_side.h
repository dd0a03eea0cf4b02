#pragma once

namespace ardvion::state {

// The trader's side in the session (BuyerState).
enum class TraderSide { Buyer = 1, Seller = 2 };

} // namespace ardvion::state
