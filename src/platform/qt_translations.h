#pragma once

class QCoreApplication;

namespace ardvion::platform {

// Puts Qt's own texts (Yes and No, the standard dialogs, the edit fields'
// context menus) into Russian, from the translations installed with Qt.
// False when they are not installed: Qt's texts then stay English.
bool InstallRussianQtTexts(QCoreApplication& application);

}  // namespace ardvion::platform
