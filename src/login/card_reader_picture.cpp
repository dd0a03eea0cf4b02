#include "login/card_reader_picture.h"

#include "platform/pictures.h"

#include <QImage>
#include <QPainter>

namespace ardvion::login {

QPixmap CardReaderPicture(bool active, int size)
{
    QImage picture = platform::SharpImage(size, size);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 56.0, size / 56.0);
        // The card, half in the slot: a blue plastic with a gold chip.
        painter.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 1));
        painter.setBrush(QColor(0x3a, 0x7b, 0xd5));
        painter.drawRoundedRect(QRectF(14, 4, 28, 30), 3, 3);
        painter.setBrush(QColor(0xe8, 0xc1, 0x4a));
        painter.setPen(QPen(QColor(0x9c, 0x7a, 0x1c), 0.8));
        painter.drawRoundedRect(QRectF(19, 10, 9, 7), 1.5, 1.5);
        // The reader's body with its slot and a green light.
        painter.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
        painter.setBrush(QColor(0x5a, 0x5f, 0x66));
        painter.drawRoundedRect(QRectF(4, 26, 48, 26), 5, 5);
        painter.setBrush(QColor(0x1a, 0x1a, 0x1a));
        painter.drawRect(QRectF(11, 29, 34, 3));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x4c, 0xd9, 0x64));
        painter.drawEllipse(QPointF(44, 44), 2.5, 2.5);
    }
    if (!active) {
        // Grey, and paler, as a disabled picture is drawn.
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const int alpha = qAlpha(line[x]);
                const int grey = qMin(alpha, qGray(line[x]) / 2 + alpha / 2);
                line[x] = qRgba(grey, grey, grey, alpha);
            }
        }
    }
    return QPixmap::fromImage(picture);
}

}  // namespace ardvion::login
