/*
 * Puts a proxy, built from the name of the application's current style, over it; the proxy answers
 * 1 for Alt-key menu bar navigation and passes every other hint on.
 */
#include "platform/menu_keyboard.h"

#include <QApplication>

namespace ardvion::platform {

int MenuKeyboardStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                 QStyleHintReturn* returnData) const
{
    if (hint == QStyle::SH_MenuBar_AltKeyNavigation)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void InstallMenuKeyboard(QApplication& application)
{
    application.setStyle(new MenuKeyboardStyle(application.style()->name()));
}

}  // namespace ardvion::platform
