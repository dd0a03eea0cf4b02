/*
 * The painter of the 16 by 16 pixel state marks.
 */
#pragma once

#include "platform/mark_pictures.h"

#include <QPixmap>

namespace ardvion::ui {

using platform::StateImage;

QPixmap StatePicture(StateImage image);

}  // namespace ardvion::ui
