/*
 * Draws coloured tab backgrounds for the main window's page control. ColouredTabBar keeps an
 * optional colour per tab position and paints it over the style's tab, and PageControl installs
 * that bar in place of QTabWidget's own.
 */
#include "ui/page_control.h"

#include <QStyleOptionTab>
#include <QStylePainter>

namespace ardvion::ui {

void ColouredTabBar::SetTabColour(int index, std::optional<QColor> colour)
{
    if (colour)
        m_colours[index] = *colour;
    else
        m_colours.erase(index);
    update();
}

std::optional<QColor> ColouredTabBar::TabColour(int index) const
{
    const auto found = m_colours.find(index);
    return found == m_colours.end() ? std::nullopt : std::optional<QColor>(found->second);
}

void ColouredTabBar::paintEvent(QPaintEvent* event)
{
    QTabBar::paintEvent(event);
    QStylePainter painter(this);
    for (const auto& [index, colour] : m_colours) {
        if (index >= count() || !isTabVisible(index))
            continue;
        QStyleOptionTab tab;
        initStyleOption(&tab, index);
        // Inset 2 pixels except at the bottom so the style's frame still shows; the label is drawn
        // again because the fill covers it.
        painter.fillRect(tabRect(index).adjusted(2, 2, -2, 0), colour);
        painter.drawControl(QStyle::CE_TabBarTabLabel, tab);
    }
}

PageControl::PageControl(QWidget* parent) : QTabWidget(parent), m_tabs(new ColouredTabBar(this))
{
    setTabBar(m_tabs);
}

}  // namespace ardvion::ui
