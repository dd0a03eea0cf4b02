#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

namespace ardvion::platform {

// The screen's pixels per window pixel (2 under QT_SCALE_FACTOR=2).
inline qreal PictureDensity()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// A transparent picture width × height window pixels large, held at the
// screen's pixel density so that it stays sharp at any scale factor. Paint on
// it in window pixels.
inline QPixmap SharpPicture(int width, int height)
{
    const qreal density = PictureDensity();
    QPixmap picture(QSize(width, height) * density);
    picture.setDevicePixelRatio(density);
    picture.fill(Qt::transparent);
    return picture;
}

// The same as an image, for pictures whose pixels are changed afterwards.
inline QImage SharpImage(int width, int height)
{
    const qreal density = PictureDensity();
    QImage picture(QSize(width, height) * density, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(density);
    picture.fill(Qt::transparent);
    return picture;
}

}  // namespace ardvion::platform
