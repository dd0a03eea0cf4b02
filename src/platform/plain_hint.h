#pragma once

#include <QRect>
#include <QString>

class QPoint;
class QWidget;

namespace ardvion::platform {

// A hint's text made to show exactly as it stands. Qt takes a hint that looks
// like markup for markup, which would hide the words in angle brackets of a
// goods name or of a message from the exchange; such a text is escaped and
// keeps its lines. Any other text is returned as it is.
QString PlainHintText(const QString& text);

// QToolTip::showText with PlainHintText.
void ShowPlainHint(const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& rect = {});

}  // namespace ardvion::platform
