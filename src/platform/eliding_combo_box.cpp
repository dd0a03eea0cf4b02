/*
 * Paints a non-editable combo box's chosen text cut to its edit field, with "…" at the end, and
 * shows the whole text as a hint when it is cut. TextWidth, read from the style, feeds both
 * ShownText and CutHint, so the paint and the hint judge the fit by the same width.
 */
#include "platform/eliding_combo_box.h"

#include "platform/grid_columns.h"
#include "platform/plain_hint.h"

#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

namespace ardvion::platform {

int ElidingComboBox::TextWidth() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the text one pixel in from either side of the field.
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
}

QString ElidingComboBox::ShownText() const
{
    return ElidedCellText(currentText(), fontMetrics(), TextWidth());
}

QString ElidingComboBox::CutHint() const
{
    return isEditable() ? QString() : CutTextHint(currentText(), fontMetrics(), TextWidth());
}

void ElidingComboBox::paintEvent(QPaintEvent* event)
{
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    // As QComboBox paints itself, with the label's text elided.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The frame and arrow are drawn first with the full text in the option; only the label drawn
    // next gets the elided text.
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool ElidingComboBox::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString hint = CutHint();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            ShowPlainHint(static_cast<QHelpEvent*>(event)->globalPos(), hint, this);
        // The event counts as handled even with no hint, so a hint left from before is hidden.
        return true;
    }
    return QComboBox::event(event);
}

}  // namespace ardvion::platform
