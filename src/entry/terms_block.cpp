/*
 * Builds the terms widget from combo boxes and labels in a grid and keeps it a view of a
 * TermsRules held by reference. Each box's change signal runs a handler that hands the new index
 * or text to the rules and then calls Paint. Paint writes the rules' whole state back into the
 * controls with the boxes' signals blocked, so repainting never re-enters a handler. The sale
 * demand side gets read-only boxes and one-line rows; the block pages get pick lists that may
 * shrink, and two-line rows. Wording labels grow to fit their text once the block is shown and
 * laid out.
 */
#include "entry/terms_block.h"

#include "entry/form_parts.h"
#include "platform/eliding_combo_box.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace ardvion::entry {

namespace {

// A non-editable list carrying its design name, filled with the given texts in order; the block
// pages start the condition and place lists empty, and Paint fills them from the rules.
QComboBox* PickList(const char* name, const std::vector<std::string>& items, QWidget* parent)
{
    auto* box = new platform::ElidingComboBox(parent);
    box->setObjectName(name);
    box->setEditable(false);
    for (const std::string& item : items)
        box->addItem(Text(item));
    return box;
}

// Only labels that Paint or the layout must find get a name; fixed captions inside rows, such as
// "дней", are passed without one.
QLabel* Caption(const char* text, QWidget* parent, const char* name = nullptr)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    if (name)
        label->setObjectName(name);
    return label;
}

// The floor for a wording label's height, which FitWordings keeps even when the text needs fewer
// lines.
constexpr int WordingMinimumHeight = 34;

// Sentences wrap within their column and start at the top-left, so a longer sentence grows
// downward beside its top-aligned caption.
QLabel* Wording(const char* name, QWidget* parent)
{
    QLabel* label = ValueLabel(name, parent);
    label->setWordWrap(true);
    label->setMinimumHeight(WordingMinimumHeight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Painting again what a box already holds leaves it alone, so an open list or
// the caret in a typed place survives a repaint.
void SetItems(QComboBox* box, const std::vector<std::string>& items)
{
    // The box counts as unchanged only when it has as many items as the list and each text matches
    // in order. Any difference rebuilds it whole, which also clears the current item, so callers
    // must set the selection afterwards.
    bool same = box->count() == static_cast<int>(items.size());
    for (int item = 0; same && item < box->count(); ++item)
        same = box->itemText(item) == Text(items[static_cast<std::size_t>(item)]);
    if (same)
        return;
    box->clear();
    for (const std::string& item : items)
        box->addItem(Text(item));
}

}  // namespace

// The rules must outlive the block, since only a reference is kept and every handler and Paint go
// through it.
TermsBlock::TermsBlock(TermsRules& rules, QWidget* parent) : QWidget(parent), m_rules(rules)
{
    setObjectName("TermsBlock");
    // On the sale demand form the condition and place are shown only, so they are
    // ReadOnlyComboBox; SetPlaceTextMode relies on this when it casts the place box back.
    if (rules.Side() == TermsSide::SaleDemand) {
        m_cbDeliveryCondition = new ReadOnlyComboBox("cbDeliveryCondition", this);
        m_cbDeliveryPlace = new ReadOnlyComboBox("cbDeliveryPlace", this);
    } else {
        // Created empty; Paint fills them from ConditionItems and PlaceItems.
        m_cbDeliveryCondition = PickList("cbDeliveryCondition", {}, this);
        m_cbDeliveryPlace = PickList("cbDeliveryPlace", {}, this);
    }
    // Placeholder text; Paint replaces it with the chosen condition's caption whenever the place
    // is shown.
    m_lbDeliveryPlace = Caption("--место--", this, "lbDeliveryPlace");
    if (rules.Side() != TermsSide::SaleDemand) {
        // A block page shares its half with the lists: long names shrink their box, not the page.
        for (QComboBox* box : {m_cbDeliveryCondition, m_cbDeliveryPlace}) {
            box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            box->setMinimumContentsLength(12);
        }
    }
    m_lbDeliveryCondition = Wording("lbDeliveryCondition", this);
    // The delivery-day, prepayment and remainder lists come from the rules' choices for this side;
    // the day-from list is the fixed DeliveryDayFromItems.
    m_cbDeliveryDays = PickList("cbDeliveryDays", rules.DeliveryDaysItems(), this);
    m_cbDeliveryDayFrom =
        PickList("cbDeliveryDayFrom", {DeliveryDayFromItems.begin(), DeliveryDayFromItems.end()}, this);
    if (rules.Side() != TermsSide::SaleDemand) {
        m_cbDeliveryDayFrom->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_cbDeliveryDayFrom->setMinimumContentsLength(12);
    }
    m_lbDeliveryPeriod = Wording("lbDeliveryPeriod", this);
    m_cbPrepayPercent = PickList("cbPrepayPercent", rules.PrepayPercentItems(), this);
    m_cbPrepayDays = PickList("cbPrepayDays", rules.PrepayDaysItems(), this);
    m_lbPrepayDaysText = Caption("дней", this, "lbPrepayDaysText");
    m_lbRemainPercentText = Caption("отсрочка, %", this, "lbRemainPercentText");
    m_lbRemainPercent = ValueLabel("lbRemainPercent", this);
    m_lbRemainPercent->setMinimumWidth(36);
    m_cbRemainDays = PickList("cbRemainDays", rules.RemainDaysItems(), this);
    m_lbRemainDaysText = Caption("дней", this, "lbRemainDaysText");
    m_lbUslOpl = Wording("lbUslOpl", this);
    // The payment row keeps the room of its boxes while they are hidden, so
    // the form does not shift when the prepayment days appear.
    for (QWidget* part : std::initializer_list<QWidget*>{m_cbPrepayDays, m_lbPrepayDaysText, m_lbRemainPercentText,
                                                         m_lbRemainPercent, m_cbRemainDays, m_lbRemainDaysText}) {
        QSizePolicy policy = part->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        part->setSizePolicy(policy);
    }

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // Column 0 holds the captions at their natural width; column 1 takes all spare width for the
    // boxes and the wrapping sentences.
    grid->setColumnStretch(1, 1);
    int row = 0;
    grid->addWidget(Caption("Базис поставки", this), row, 0);
    grid->addWidget(m_cbDeliveryCondition, row++, 1);
    grid->addWidget(m_lbDeliveryPlace, row, 0);
    grid->addWidget(m_cbDeliveryPlace, row++, 1);
    // Aligned to the top so the caption stays beside the first line of a sentence that wraps.
    grid->addWidget(Caption("Условия поставки", this), row, 0, Qt::AlignTop);
    grid->addWidget(m_lbDeliveryCondition, row++, 1);

    // A block page shares its half with the lists, so there the period and the
    // payment take two lines each; the demand form has them on one.
    const bool narrow = rules.Side() != TermsSide::SaleDemand;
    auto* days = new QHBoxLayout;
    days->addWidget(m_cbDeliveryDays);
    days->addWidget(Caption("дней", this));
    days->addWidget(Caption("начиная с момента", this));
    QLayout* period = days;
    if (narrow) {
        days->addStretch(1);
        auto* lines = new QVBoxLayout;
        lines->addLayout(days);
        lines->addWidget(m_cbDeliveryDayFrom);
        period = lines;
    } else {
        days->addWidget(m_cbDeliveryDayFrom, 1);
    }
    // Beside its first line when it takes two.
    const Qt::Alignment twoLines = narrow ? Qt::AlignTop : Qt::Alignment();
    grid->addWidget(Caption("Срок поставки", this), row, 0, twoLines);
    grid->addLayout(period, row++, 1);
    grid->addWidget(m_lbDeliveryPeriod, row++, 1);

    QLayout* payment = nullptr;
    QLabel* prepayCaption = Caption("Предоплата, %", this);
    if (narrow) {
        // The prepayment above the remainder, their boxes in columns.
        auto* lines = new QGridLayout;
        lines->addWidget(prepayCaption, 0, 0);
        lines->addWidget(m_cbPrepayPercent, 0, 1);
        lines->addWidget(m_cbPrepayDays, 0, 2);
        lines->addWidget(m_lbPrepayDaysText, 0, 3);
        lines->addWidget(m_lbRemainPercentText, 1, 0);
        lines->addWidget(m_lbRemainPercent, 1, 1);
        lines->addWidget(m_cbRemainDays, 1, 2);
        lines->addWidget(m_lbRemainDaysText, 1, 3);
        lines->setColumnStretch(4, 1);
        payment = lines;
    } else {
        auto* line = new QHBoxLayout;
        line->addWidget(prepayCaption);
        line->addWidget(m_cbPrepayPercent);
        line->addWidget(m_cbPrepayDays);
        line->addWidget(m_lbPrepayDaysText);
        line->addSpacing(8);
        line->addWidget(m_lbRemainPercentText);
        line->addWidget(m_lbRemainPercent);
        line->addWidget(m_cbRemainDays);
        line->addWidget(m_lbRemainDaysText);
        line->addStretch(1);
        payment = line;
    }
    grid->addWidget(Caption("Условия оплаты", this), row, 0, twoLines);
    grid->addLayout(payment, row++, 1);
    grid->addWidget(m_lbUslOpl, row++, 1);

    // Because Paint blocks these signals, only the trader's own changes reach the handlers.
    connect(m_cbDeliveryCondition, &QComboBox::currentIndexChanged, this,
            [this] { cbDeliveryConditionChange(); });
    // The place listens to its text rather than its index, because in text mode typing changes the
    // text without moving the index. The handler then picks index or text by the rules' place
    // kind.
    connect(m_cbDeliveryPlace, &QComboBox::currentTextChanged, this, [this] { cbDeliveryPlaceChange(); });
    connect(m_cbDeliveryDays, &QComboBox::currentIndexChanged, this, [this] { DeliveryPeriodChange(); });
    connect(m_cbDeliveryDayFrom, &QComboBox::currentIndexChanged, this, [this] { DeliveryPeriodChange(); });
    connect(m_cbPrepayPercent, &QComboBox::currentIndexChanged, this, [this] { cbPrepayPercentChange(); });
    connect(m_cbPrepayDays, &QComboBox::currentIndexChanged, this, [this] { UslOplChange(); });
    connect(m_cbRemainDays, &QComboBox::currentIndexChanged, this, [this] { UslOplChange(); });
    Paint();
}

void TermsBlock::Paint()
{
    // Exactly the seven boxes whose signals start handlers; the labels emit none of these signals.
    const QList<QWidget*> boxes = {m_cbDeliveryCondition, m_cbDeliveryPlace, m_cbDeliveryDays,
                                   m_cbDeliveryDayFrom,   m_cbPrepayPercent, m_cbPrepayDays,
                                   m_cbRemainDays};
    // One blocker per box, reserved up front so none is moved while the vector grows. Each
    // restores its box's former blocked state when the vector is destroyed at the end of Paint.
    std::vector<QSignalBlocker> quiet;
    quiet.reserve(static_cast<std::size_t>(boxes.size()));
    for (QWidget* box : boxes)
        quiet.emplace_back(box);

    // The condition goes first because the place's visibility, caption, kind and items all follow
    // from it.
    SetItems(m_cbDeliveryCondition, m_rules.ConditionItems());
    m_cbDeliveryCondition->setCurrentIndex(m_rules.ConditionItem());

    m_lbDeliveryPlace->setVisible(m_rules.PlaceShown());
    m_cbDeliveryPlace->setVisible(m_rules.PlaceShown());
    if (m_rules.PlaceShown()) {
        m_lbDeliveryPlace->setText(Text(m_rules.PlaceCaption()));
        const bool textMode = m_rules.PlaceInputKind() == PlaceKind::Text;
        // The edit mode is set before the items are filled and the text is written. In text mode
        // the edit text is written only when it differs, which keeps the caret where the trader
        // types.
        SetPlaceTextMode(textMode);
        SetItems(m_cbDeliveryPlace, m_rules.PlaceItems());
        if (!textMode)
            m_cbDeliveryPlace->setCurrentIndex(m_rules.PlaceItem());
        else if (m_cbDeliveryPlace->currentText() != Text(m_rules.PlaceText()))
            m_cbDeliveryPlace->setEditText(Text(m_rules.PlaceText()));
    }
    m_lbDeliveryCondition->setText(Text(m_rules.ConditionWording()));

    // The rules hold -1 for no choice, which leaves the box with no selected item.
    m_cbDeliveryDays->setCurrentIndex(m_rules.DeliveryDaysItem());
    m_cbDeliveryDayFrom->setCurrentIndex(m_rules.DayFromItem());
    m_lbDeliveryPeriod->setText(Text(m_rules.PeriodWording()));

    const PaymentView& payment = m_rules.Payment();
    m_cbPrepayPercent->setCurrentIndex(m_rules.PrepayPercentItem());
    m_cbPrepayDays->setCurrentIndex(m_rules.PrepayDaysItem());
    m_cbRemainDays->setCurrentIndex(m_rules.RemainDaysItem());
    // These parts retain their size when hidden (set in the constructor), so toggling them after a
    // prepayment change does not shift the row.
    m_cbPrepayDays->setVisible(payment.PrepayDaysShown);
    m_lbPrepayDaysText->setVisible(payment.PrepayDaysShown);
    m_lbRemainPercent->setText(Text(payment.RemainPercent));
    for (QWidget* remainder :
         {static_cast<QWidget*>(m_lbRemainPercentText), static_cast<QWidget*>(m_lbRemainPercent),
          static_cast<QWidget*>(m_cbRemainDays), static_cast<QWidget*>(m_lbRemainDaysText)})
        remainder->setVisible(payment.RemainShown);
    m_lbUslOpl->setText(Text(payment.Wording));
    // New texts may take a different number of lines, so the wording heights are fitted again.
    FitWordings();
}

// The same seven boxes that Paint blocks, in the order they are read on the form; SetChangeable
// switches this list.
std::vector<QWidget*> TermsBlock::TabControls() const
{
    return {m_cbDeliveryCondition, m_cbDeliveryPlace, m_cbDeliveryDays, m_cbDeliveryDayFrom,
            m_cbPrepayPercent,     m_cbPrepayDays,    m_cbRemainDays};
}

void TermsBlock::SetPlaceTextMode(bool textMode)
{
    // Only the sale demand side built a ReadOnlyComboBox here, so the cast holds for that side
    // alone.
    if (m_rules.Side() == TermsSide::SaleDemand) {
        static_cast<ReadOnlyComboBox*>(m_cbDeliveryPlace)->SetTextMode(textMode);
        return;
    }
    m_cbDeliveryPlace->setEditable(textMode);
    // A combo box has a line edit only while editable, so read-only is applied just in text mode,
    // when the rules forbid changing the place.
    if (textMode)
        m_cbDeliveryPlace->lineEdit()->setReadOnly(!m_rules.PlaceChangeable());
}

void TermsBlock::SetChangeable(bool changeable)
{
    // Only the boxes are switched; the sentences and captions stay as painted.
    for (QWidget* box : TabControls())
        box->setEnabled(changeable);
}

// A wording is sent as the trader saw it, so its label grows to every line of it.
// Only at the width the layout gave it: a label not laid out yet is narrow, and
// the heights it would ask for there stretch the window beyond the screen.
void TermsBlock::FitWordings()
{
    // While hidden, the label has no final width, so nothing is fitted until showEvent.
    if (!isVisible())
        return;
    // heightForWidth gives the height the wrapped text needs at the current width. For example, a
    // sentence needing 51 pixels raises the minimum from 34 to 51, while a one-line sentence keeps
    // 34.
    for (QLabel* wording : {m_lbDeliveryCondition, m_lbDeliveryPeriod, m_lbUslOpl})
        wording->setMinimumHeight(std::max(WordingMinimumHeight, wording->heightForWidth(wording->width())));
}

void TermsBlock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A narrower block wraps the sentences into more lines, so their heights are fitted again at
    // each new width.
    FitWordings();
}

// The first resize comes before the block shows, when its widths are not yet final.
void TermsBlock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FitWordings();
}

void TermsBlock::cbDeliveryConditionChange()
{
    // The index is the list position. The rules translate it to a condition and rebuild the place,
    // and Paint then repaints the place box as well.
    m_rules.SelectCondition(m_cbDeliveryCondition->currentIndex());
    Paint();
}

void TermsBlock::cbDeliveryPlaceChange()
{
    // A list place passes its index so the rules find the text; a text place passes what was
    // typed, which becomes the stored place as it stands.
    if (m_rules.PlaceInputKind() == PlaceKind::List)
        m_rules.SelectPlace(m_cbDeliveryPlace->currentIndex());
    else
        m_rules.SetPlaceText(ToUtf8(m_cbDeliveryPlace->currentText()));
    Paint();
}

void TermsBlock::DeliveryPeriodChange()
{
    // Both boxes are read whichever one changed, since the period sentence needs the pair.
    m_rules.SelectDeliveryDays(m_cbDeliveryDays->currentIndex());
    m_rules.SelectDayFrom(m_cbDeliveryDayFrom->currentIndex());
    Paint();
}

void TermsBlock::cbPrepayPercentChange()
{
    m_rules.SelectPrepayPercent(m_cbPrepayPercent->currentIndex());
    Paint();
}

void TermsBlock::UslOplChange()
{
    // The two day boxes likewise feed one payment sentence; the percent has its own handler
    // because it also decides which boxes show.
    m_rules.SelectPrepayDays(m_cbPrepayDays->currentIndex());
    m_rules.SelectRemainDays(m_cbRemainDays->currentIndex());
    Paint();
}

}  // namespace ardvion::entry
