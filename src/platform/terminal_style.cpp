/*
 * A proxy style that turns on Alt-key menu bar navigation and, before a header section is drawn,
 * swaps the section's palette for an equal one kept in m_palettes. Assigning from the stored
 * palette lets every paint of a section hand the underlying style that stored palette's data
 * instead of a fresh one. Shared keeps at most SharedPaletteLimit palettes and starts over once
 * that count is reached.
 */
#include "platform/terminal_style.h"

#include <QStyleOptionHeader>

#include <algorithm>

namespace ardvion::platform {

namespace {

// More than this many different palettes means they are not coming back.
constexpr std::size_t SharedPaletteLimit = 32;

} // namespace

int TerminalStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const
{
    if (hint == QStyle::SH_MenuBar_AltKeyNavigation)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void TerminalStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    if (element == CE_HeaderSection) {
        // The V2 cast is tried first because a V2 option also passes the plain header cast, and
        // copying it as the plain type would drop its V2 fields.
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeaderV2*>(option)) {
            QStyleOptionHeaderV2 shared(*header);
            shared.palette = Shared(header->palette);
            QProxyStyle::drawControl(element, &shared, painter, widget);
            return;
        }
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
            QStyleOptionHeader shared(*header);
            shared.palette = Shared(header->palette);
            QProxyStyle::drawControl(element, &shared, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

const QPalette& TerminalStyle::Shared(const QPalette& palette) const
{
    const auto known = std::find(m_palettes.begin(), m_palettes.end(), palette);
    if (known != m_palettes.end())
        return *known;
    // Reaching the limit empties the whole list instead of dropping one entry: the 33rd distinct
    // palette clears all 32 and becomes the only entry.
    if (m_palettes.size() == SharedPaletteLimit)
        m_palettes.clear();
    return m_palettes.emplace_back(palette);
}

} // namespace ardvion::platform
