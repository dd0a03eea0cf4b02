/*
 * Paints each state mark as a 16 by 16 pixel picture with antialiasing. Counter marks are two
 * opposed arrows and the Type3 offer marks a filled triangle, green for own items and the
 * platform's yellow for others'. The remaining states get a circle, a slanted stroke, a rounded
 * square or a plain square, each in a colour of its own.
 */
#include "ui/state_images.h"

#include "platform/colors.h"
#include "platform/pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace ardvion::ui {

namespace {

constexpr int Size = 16;

// Two opposite arrows: a demand or block that answers another.
void CounterArrows(QPainter& painter, const QColor& colour)
{
    // The upper line has its head at the right end and the lower line at the left end, both 2
    // pixels wide, so the two point opposite ways.
    painter.setPen(QPen(colour, 2));
    painter.drawLine(2, 5, 13, 5);
    painter.drawLine(10, 2, 13, 5);
    painter.drawLine(2, 11, 13, 11);
    painter.drawLine(2, 11, 5, 14);
}

void Triangle(QPainter& painter, const QColor& colour)
{
    QPainterPath path;
    // Apex at the top centre, base along row 13 from column 2 to column 14.
    path.moveTo(8, 2);
    path.lineTo(14, 13);
    path.lineTo(2, 13);
    path.closeSubpath();
    painter.fillPath(path, colour);
}

}  // namespace

QPixmap StatePicture(StateImage image)
{
    QPixmap picture = platform::SharpPicture(Size, Size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    case StateImage::OwnCounterMark:
        CounterArrows(painter, QColor(0, 160, 0));
        break;
    case StateImage::OtherCounterMark:
        CounterArrows(painter, platform::FromTColor(platform::tcolor::Yellow));
        break;
    case StateImage::NewRow:
        painter.setBrush(QColor(255, 215, 0));
        painter.setPen(QPen(QColor(160, 110, 0), 1));
        // A 10-pixel circle set 3 pixels in from each edge of the 16-pixel square.
        painter.drawEllipse(3, 3, 10, 10);
        break;
    case StateImage::InEditing:
        painter.setPen(QPen(QColor(230, 120, 0), 3));
        painter.drawLine(3, 13, 13, 3);
        break;
    case StateImage::SellerConditionsOffer:
        painter.setBrush(QColor(150, 60, 200));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(3, 3, 10, 10, 3, 3);
        break;
    case StateImage::BlockStatus9:
        painter.fillRect(3, 3, 10, 10, QColor(210, 30, 30));
        break;
    case StateImage::OwnType3Offer:
        Triangle(painter, QColor(0, 160, 0));
        break;
    case StateImage::OtherType3Offer:
        Triangle(painter, platform::FromTColor(platform::tcolor::Yellow));
        break;
    }
    return picture;
}

}  // namespace ardvion::ui
