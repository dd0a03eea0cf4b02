#pragma once

#include <QPalette>
#include <QProxyStyle>

#include <vector>

namespace ardvion::platform {

// The terminal's look: the desktop's style, with two changes. Alt pressed and
// released alone takes the keyboard to the menu bar, which many desktop styles
// leave out. And header sections find the
// pictures the style cached for them. A header hands the style a palette of
// its own for each section whose caption the model colours, a new one at every
// paint; a style that caches section pictures by palette (Fusion does) would
// then cache a new picture at every paint, and the memory of a window that
// refreshes its grids would only grow. Equal palettes are made one here.
class TerminalStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    const QPalette& Shared(const QPalette& palette) const;

    // The few palettes the headers use.
    mutable std::vector<QPalette> m_palettes;
};

} // namespace ardvion::platform
