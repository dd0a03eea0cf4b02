/*
 * Draws the certificate combo box and its drop-down entries with word-wrapped, centred text, so
 * that long certificate names take more lines rather than more width. The delegate measures each
 * entry with CertificateEntryHeight at the combo box's current width and paints it with the same
 * flags. The box paints its closed field the same way, and showPopup pins the list to the box's
 * width so that the delegate's measured heights fit what is drawn.
 */
#include "login/certificate_combo.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace ardvion::login {

namespace {

// Used by the measure and by both painters, so a measured height always matches the lines drawn.
constexpr int WrappedCentred = Qt::AlignCenter | Qt::TextWordWrap;

}  // namespace

int CertificateEntryHeight(const QFontMetrics& metrics, const QString& text, int width)
{
    return metrics.boundingRect(QRect(0, 0, width, 0), WrappedCentred, text).height() + 5;
}

CertificateItemDelegate::CertificateItemDelegate(QComboBox* combo)
    : QStyledItemDelegate(combo), m_combo(combo)
{
}

void CertificateItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->save();
    // The delegate fills the rectangle itself, with the highlight for the selected entry and the
    // base colour otherwise, taken from the disabled group when the entry is disabled.
    painter->fillRect(option.rect,
                      option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(option.rect, WrappedCentred, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize CertificateItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The combo box's width rather than option.rect's, so entries are measured at the width
    // showPopup holds the list to.
    const int width = m_combo->width();
    return {width,
            CertificateEntryHeight(QFontMetrics(option.font), index.data(Qt::DisplayRole).toString(), width)};
}

CertificateComboBox::CertificateComboBox(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new CertificateItemDelegate(this));
}

void CertificateComboBox::showPopup()
{
    QComboBox::showPopup();
    // The base class has built and shown the popup; the view's top-level window is its container.
    QWidget* popup = view()->window();
    // The popup's layout may hold it at the width of its widest entry; the
    // entries wrap instead, so the list keeps exactly the box's width.
    if (popup != window())
        popup->setFixedWidth(width());
}

void CertificateComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString text = option.currentText;
    // Taken out before the style draws the frame and arrow, so the style's single-line text is not
    // drawn; the text is drawn afterwards, wrapped, inside the edit field's rectangle.
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::Text));
    painter.drawText(field, WrappedCentred, text);
}

}  // namespace ardvion::login
