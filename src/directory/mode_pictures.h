#pragma once

#include "directory/connection_logic.h"

#include <QPixmap>

namespace ardvion::directory {

// The picture of the connection dialog's status panel for a mode: a globe while
// connecting, a pause sign once aborted, a cross after an error.
QPixmap ModePicture(ConnectionMode mode, int size = 48);

} // namespace ardvion::directory
