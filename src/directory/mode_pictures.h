#pragma once

#include "directory/connection_logic.h"

#include <QIcon>
#include <QPixmap>

namespace ardvion::directory {

// The picture of the connection dialog's status panel for a mode: a globe while
// connecting, a pause sign once aborted, a cross after an error.
QPixmap ModePicture(ConnectionMode mode, int size = 48);

// A small round badge with a letter, standing for a browser in the proxy menu.
QIcon BrowserBadge(QChar letter);

} // namespace ardvion::directory
