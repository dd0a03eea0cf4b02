#pragma once

#include <QPixmap>

namespace ardvion::ui {

// The row mark pictures of the main window's grids, 16 × 16 each.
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

QPixmap StatePicture(StateImage image);

}  // namespace ardvion::ui
