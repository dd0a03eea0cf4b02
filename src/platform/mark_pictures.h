#pragma once

namespace ardvion::platform {

// The row mark pictures of the grids, by their place in the one picture list the
// main window draws (16 × 16 each): the grids of every tab mark rows by these.
enum class StateImage {
    OwnCounterMark = 0,
    OtherCounterMark = 1,  // also the deposit grid's control mark
    NewRow = 2,
    InEditing = 3,
    SellerConditionsOffer = 4,
    BlockStatus9 = 5,
    OwnType3Offer = 6,
    OtherType3Offer = 7,
};

}  // namespace ardvion::platform
