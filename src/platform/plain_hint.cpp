/*
 * Escapes hint texts that Qt would take for rich text and wraps them in a paragraph that keeps
 * their spaces and lines, then shows them through QToolTip.
 */
#include "platform/plain_hint.h"

#include <QTextDocument>
#include <QToolTip>

namespace ardvion::platform {

QString PlainHintText(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void ShowPlainHint(const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& rect)
{
    QToolTip::showText(globalPos, PlainHintText(text), widget, rect);
}

}  // namespace ardvion::platform
