/*
 * Paints the status pictures of the connection dialog and the letter badges of the proxy menu with
 * QPainter onto pixmaps from platform::SharpPicture. ModePicture draws on a 48-unit grid scaled to
 * the requested size: a disc inset by 2 units, then a mark chosen by the mode.
 */
#include "directory/mode_pictures.h"

#include "platform/pictures.h"

#include <QPainter>

namespace ardvion::directory {

namespace {

void DrawGlobe(QPainter& painter, const QRectF& disc)
{
    // The disc is filled first; the grid lines then go on top with no fill.
    painter.setBrush(QColor(0x2e, 0x7d, 0xd1));
    painter.setPen(QPen(QColor(0x1a, 0x4f, 0x8a), 1.5));
    painter.drawEllipse(disc);
    // Without clearing the brush the meridian ellipse would be filled over the globe.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xe3, 0xf0, 0xfc), 1.5));
    const QPointF c = disc.center();
    const qreal r = disc.width() / 2;
    // An ellipse 0.45 r wide and the full height across, with the vertical axis through it, stands
    // for the meridians.
    painter.drawEllipse(c, r * 0.45, r);               // meridian
    painter.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
    painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y())); // equator
    // The parallels sit at half the radius, where the circle is 0.87 r wide (about √3/2), so they
    // end on its edge.
    painter.drawLine(QPointF(c.x() - r * 0.87, c.y() - r * 0.5), QPointF(c.x() + r * 0.87, c.y() - r * 0.5));
    painter.drawLine(QPointF(c.x() - r * 0.87, c.y() + r * 0.5), QPointF(c.x() + r * 0.87, c.y() + r * 0.5));
}

void DrawSign(QPainter& painter, const QRectF& disc, const QColor& fill)
{
    painter.setBrush(fill);
    // The outline is the fill darkened to 140 per cent, so each sign takes one colour.
    painter.setPen(QPen(fill.darker(140), 1.5));
    painter.drawEllipse(disc);
}

} // namespace

QPixmap ModePicture(ConnectionMode mode, int size)
{
    QPixmap picture = platform::SharpPicture(size, size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 48 a unit is 1 px and the disc spans 2 to 46; at 24 it is 0.5 px and the disc is 22
    // px wide from 1.
    const qreal unit = size / 48.0;
    const QRectF disc(2 * unit, 2 * unit, 44 * unit, 44 * unit);
    const QPointF c = disc.center();
    switch (mode) {
    case ConnectionMode::Connecting:
        DrawGlobe(painter, disc);
        break;
    case ConnectionMode::Aborted: // two bars: the exchange has been paused by the user
        DrawSign(painter, disc, QColor(0xf0, 0xa0, 0x20));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // Each bar is 6 units wide and 22 tall, with 6 units between them, centred on the disc.
        painter.drawRect(QRectF(c.x() - 9 * unit, c.y() - 11 * unit, 6 * unit, 22 * unit));
        painter.drawRect(QRectF(c.x() + 3 * unit, c.y() - 11 * unit, 6 * unit, 22 * unit));
        break;
    case ConnectionMode::Error:
        DrawSign(painter, disc, QColor(0xd3, 0x2f, 0x2f));
        // The white strokes are 6 units wide with round caps, so the cross's ends come out rounded
        // at ±9 units from the centre.
        painter.setPen(QPen(Qt::white, 6 * unit, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(c.x() - 9 * unit, c.y() - 9 * unit), QPointF(c.x() + 9 * unit, c.y() + 9 * unit));
        painter.drawLine(QPointF(c.x() + 9 * unit, c.y() - 9 * unit), QPointF(c.x() - 9 * unit, c.y() + 9 * unit));
        break;
    }
    return picture;
}

QIcon BrowserBadge(QChar letter)
{
    constexpr int Size = 16;
    QPixmap badge = platform::SharpPicture(Size, Size);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x45, 0x6e, 0x9c));
    // The circle leaves half a pixel of margin on each side of the 16 px badge.
    painter.drawEllipse(QRectF(0.5, 0.5, Size - 1, Size - 1));
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The letter is drawn 10 px and bold, centred over the whole badge.
    painter.drawText(QRect(0, 0, Size, Size), Qt::AlignCenter, QString(letter));
    return QIcon(badge);
}

} // namespace ardvion::directory
