#include "entry/form_parts.h"

#include "platform/colors.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>

namespace ardvion::entry {

namespace {

constexpr std::uint32_t ValueBackground = 0xE3E3E3;

} // namespace

QString GoodsCaption(const core::ReferenceData& data, GoodsAttribute attribute, const char* designed)
{
    const std::string& label = data.GoodsLabels[static_cast<std::size_t>(attribute)];
    return label.empty() ? QString::fromUtf8(designed) : FromUtf8(label);
}

QLabel* ValueLabel(const char* objectName, QWidget* parent, bool underlined)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAutoFillBackground(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(QStringLiteral("QLabel#%1 { background-color: %2; color: black; %3 padding: 1px 3px; }")
                             .arg(QString::fromLatin1(objectName),
                                  platform::FromTColor(ValueBackground).name(),
                                  underlined ? QStringLiteral("border: none; border-bottom: 1px solid black;")
                                             : QStringLiteral("border: 1px solid black;")));
    return label;
}

GoodsDescription::GoodsDescription(const core::ReferenceData& data, QWidget* parent) : QWidget(parent)
{
    setObjectName("GoodsDescription");
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const auto row = [&](const QString& caption, const char* name) {
        QLabel* value = ValueLabel(name, this);
        form->addRow(caption, value);
        return value;
    };
    m_lbNameGood = row(GoodsCaption(data, GoodsAttribute::NameGood, "Наименование"), "lbNameGood");
    m_lbCodeTNVED = row(QStringLiteral("Код ТНВЭД"), "lbCodeTNVED");
    m_lbMarka = row(GoodsCaption(data, GoodsAttribute::Marka, "Марка"), "lbMarka");
    m_lbStandart = row(GoodsCaption(data, GoodsAttribute::Standart, "Стандарт"), "lbStandart");
    m_lbSizeGood = row(GoodsCaption(data, GoodsAttribute::SizeGood, "Типоразмер"), "lbSizeGood");
    m_lbOKSMT_Made = row(QStringLiteral("Страна происхождения"), "lbOKSMT_Made");
    m_lbNameFirm = row(QStringLiteral("Фирма производитель"), "lbNameFirm");
    m_lbLocation = row(QStringLiteral("Местонахождение"), "lbLocation");
    m_lbNameGood->setWordWrap(true);
    m_lbLocation->setWordWrap(true);
}

void GoodsDescription::Show(const GoodsDescriptionTexts& texts)
{
    m_lbNameGood->setText(FromUtf8(texts.NameGood));
    m_lbCodeTNVED->setText(FromUtf8(texts.CodeTnved));
    m_lbMarka->setText(FromUtf8(texts.Marka));
    m_lbStandart->setText(FromUtf8(texts.Standart));
    m_lbSizeGood->setText(FromUtf8(texts.SizeGood));
    m_lbOKSMT_Made->setText(FromUtf8(texts.OksmtMade));
    m_lbNameFirm->setText(FromUtf8(texts.FirmMade));
    m_lbLocation->setText(FromUtf8(texts.Location));
}

ReadOnlyComboBox::ReadOnlyComboBox(const char* objectName, QWidget* parent) : QComboBox(parent)
{
    setObjectName(objectName);
    setFocusPolicy(Qt::NoFocus);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    colours.setColor(QPalette::Button, QToolTip::palette().color(QPalette::ToolTipBase));
    setPalette(colours);
}

void ReadOnlyComboBox::SetTextMode(bool textMode)
{
    if (isEditable() == textMode)
        return;
    setEditable(textMode);
    if (textMode)
        lineEdit()->setReadOnly(true);
}

void ReadOnlyComboBox::mousePressEvent(QMouseEvent* event)
{
    event->ignore();
}

void ReadOnlyComboBox::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

void ReadOnlyComboBox::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

} // namespace ardvion::entry
