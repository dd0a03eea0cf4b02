#pragma once

#include <QPixmap>

namespace ardvion::login {

// A card reader with a card in its slot, in colour or greyed.
QPixmap CardReaderPicture(bool active, int size = 56);

}  // namespace ardvion::login
