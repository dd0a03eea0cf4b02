#pragma once

namespace ardvion::state {

// Session periods (SessionStage) known by number; other numbers pass through.
namespace stage {
inline constexpr int Opening = 15;
inline constexpr int Closed = 20;
inline constexpr int Trading = 24;
inline constexpr int Completed = 25;
inline constexpr int BuyerPeriod = 26;
inline constexpr int SellerPeriod = 27;
inline constexpr int Deals = 28;
inline constexpr int Admission = 30;
} // namespace stage

// Stages in which a seller may place, correct and withdraw sale demands.
inline constexpr bool IsSaleDemandStage(int sessionStage)
{
    return sessionStage == stage::Opening || sessionStage == stage::Trading || sessionStage == stage::SellerPeriod;
}

} // namespace ardvion::state
