#pragma once

#include <QProxyStyle>

class QApplication;

namespace ardvion::platform {

// The application's style, but for one thing: Alt pressed and released alone
// takes the keyboard to the menu bar, which many desktop styles leave out.
class MenuKeyboardStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};

// Puts MenuKeyboardStyle over the application's current style.
void InstallMenuKeyboard(QApplication& application);

}  // namespace ardvion::platform
