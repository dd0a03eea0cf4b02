/*
 * Builds the goods information dialog as a fixed-size grid of caption and value rows, then fills
 * it from an InfoGoodTexts. The constructor lays everything out through FormCreate. SetTexts then
 * finds each value label by the object name FormCreate gave it, so a name changed in one place and
 * not the other leaves that value blank with no error. Only the read-only memo is reached through
 * a member. The one button closes the dialog with accept.
 */
#include "entry/info_good.h"

#include "entry/form_parts.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ardvion::entry {

namespace {

// The fixed width of each single value and of each pair line. Only labels that addRow gave
// setFixedWidth(ValueWidth) have this maximum width. The pair halves sit inside a fixed-width
// widget but keep their own unlimited maximum, so SetText leaves them at their natural height.
constexpr int ValueWidth = 405;

void SetText(QWidget* dialog, const char* name, const std::string& text)
{
    auto* label = dialog->findChild<QLabel*>(name);
    // A name that matches no label is skipped silently.
    if (!label)
        return;
    label->setText(Text(text));
    // A long value takes as many lines as it needs at its fixed width; a label
    // with nothing to measure (-1) keeps no minimum rather than a negative one.
    if (label->maximumWidth() == ValueWidth)
        label->setMinimumHeight(std::max(0, label->heightForWidth(ValueWidth)));
}

}  // namespace

TFInfoGood::TFInfoGood(const core::ReferenceData& data, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("TFInfoGood");
    setWindowTitle(QStringLiteral("Информация о товаре"));
    // FormCreate runs here, so SetTexts can be called as soon as the dialog exists.
    FormCreate(data);
}

void TFInfoGood::FormCreate(const core::ReferenceData& data)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    int row = 0;
    // Value labels use an 11-point copy of the dialog font; the captions keep the dialog font as
    // it is.
    QFont valueFont = font();
    valueFont.setPointSize(11);

    const auto value = [&](const char* name) {
        QLabel* label = ValueLabel(name, this, /*underlined=*/true);
        label->setFont(valueFont);
        label->setWordWrap(true);
        // The Minimum vertical policy lets a label grow past its size hint once SetText raises its
        // minimum height to fit the wrapped text.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        return label;
    };
    const auto addRow = [&](const QString& caption, const char* name) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        QLabel* label = value(name);
        // SetText checks for this fixed width before it grows the label to its wrapped height.
        label->setFixedWidth(ValueWidth);
        grid->addWidget(label, row, 1);
        ++row;
    };
    // Two values on one line, as wide as one: the amount and, beside it, the VAT figure.
    const auto addPair = [&](const QString& caption, const char* name, const QString& secondCaption,
                             const char* secondName) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        auto* pair = new QWidget(this);
        pair->setFixedWidth(ValueWidth);
        auto* line = new QHBoxLayout(pair);
        line->setContentsMargins(0, 0, 0, 0);
        // Both values take stretch 1, so they split evenly whatever the pair's fixed width leaves
        // after the second caption.
        line->addWidget(value(name), 1);
        line->addWidget(new QLabel(secondCaption, this));
        line->addWidget(value(secondName), 1);
        grid->addWidget(pair, row, 1);
        ++row;
    };

    addRow(GoodsCaption(data, GoodsAttribute::NameGood), "lbNameGood");
    addRow(QStringLiteral("Код ТНВЭД"), "lbCodeTNVED");
    addRow(GoodsCaption(data, GoodsAttribute::Standart), "lbStandart");
    addRow(QStringLiteral("Страна происхождения"), "lbOKSMT_Made");
    addRow(QStringLiteral("Фирма производитель"), "lbNameFirm");
    addRow(GoodsCaption(data, GoodsAttribute::Marka), "lbMarka");
    addRow(GoodsCaption(data, GoodsAttribute::SizeGood), "lbSizeGood");
    addRow(QStringLiteral("Количество"), "lbGoodValue");
    addRow(QStringLiteral("Цена без НДС "), "lbStartPriceGood");
    addPair(QStringLiteral("Стоимость (без НДС)"), "lbStartPriceGoodWithoutACT", QStringLiteral("Ставка НДС"),
            "lbACT");
    addPair(QStringLiteral("Стоимость\n(с учетом НДС)"), "lbStartPriceGoodWithACT",
            QStringLiteral("Сумма НДС"), "lbSumACT");
    addRow(QStringLiteral("Валюта"), "lbValuta");
    addRow(QStringLiteral("Местонахождение"), "lbLocation");
    addRow(QStringLiteral("Условия поставки"), "lbDeliveryCondition");
    addRow(QStringLiteral("Срок поставки"), "lbDeliveryPeriod");
    addRow(QStringLiteral("Условия оплаты"), "lbUslOpl");
    addRow(QStringLiteral("Источник\nфинансирования"), "lbFinancingSource");

    // The memo caption is top-aligned so that it stays beside the first line of a tall memo.
    grid->addWidget(new QLabel(QStringLiteral("Доп.информация"), this), row, 0, Qt::AlignTop);
    m_lbInformation = new QPlainTextEdit(this);
    m_lbInformation->setObjectName("lbInformation");
    m_lbInformation->setReadOnly(true);
    m_lbInformation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lbInformation->setFixedWidth(ValueWidth);
    m_lbInformation->setMinimumHeight(36);
    grid->addWidget(m_lbInformation, row, 1);
    // Row stretch 1 gives any height the grid has left over to the memo row, not to the value
    // rows.
    grid->setRowStretch(row, 1);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName("btnClose");
    // Default, so Enter closes the dialog; the stretches on both sides centre the button.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(separator);
    layout->addLayout(buttons);
    // The fixed size, together with the fixed-size window hint given in the constructor, keeps the
    // dialog from being resized.
    setFixedSize(600, 629);
}

void TFInfoGood::SetTexts(const InfoGoodTexts& texts)
{
    // Each text is set by object name, and each name must match the one given in FormCreate.
    SetText(this, "lbNameGood", texts.NameGood);
    SetText(this, "lbCodeTNVED", texts.CodeTNVED);
    SetText(this, "lbStandart", texts.Standart);
    SetText(this, "lbOKSMT_Made", texts.OKSMT_Made);
    SetText(this, "lbNameFirm", texts.NameFirm);
    SetText(this, "lbMarka", texts.Marka);
    SetText(this, "lbSizeGood", texts.SizeGood);
    SetText(this, "lbGoodValue", texts.GoodValue);
    SetText(this, "lbStartPriceGood", texts.StartPriceGood);
    SetText(this, "lbStartPriceGoodWithoutACT", texts.StartPriceGoodWithoutACT);
    SetText(this, "lbACT", texts.ACT);
    SetText(this, "lbStartPriceGoodWithACT", texts.StartPriceGoodWithACT);
    SetText(this, "lbSumACT", texts.SumACT);
    SetText(this, "lbValuta", texts.Valuta);
    SetText(this, "lbLocation", texts.Location);
    SetText(this, "lbDeliveryCondition", texts.DeliveryCondition);
    SetText(this, "lbDeliveryPeriod", texts.DeliveryPeriod);
    SetText(this, "lbUslOpl", texts.UslOpl);
    SetText(this, "lbFinancingSource", texts.FinancingSource);
    // The memo is a member, so it is set directly as plain text.
    m_lbInformation->setPlainText(Text(texts.Information));
}

}  // namespace ardvion::entry
