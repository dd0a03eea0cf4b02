/*
 * Supplies the pieces the sale demand forms share: service calls that report their own errors,
 * styled data grids with a painting delegate and cut-text tooltips, read-only value labels, the
 * goods description panel, the quantity, price and comment controls with Save and Close, the
 * checks run before a save, and layout helpers for tab order and caption widths. A form creates
 * its controls with CreateDemandControls and fills them through ShowDemandGoods. On save it calls
 * CheckedForSave, then Sendable on every request it built, then TellCounterDemand, and finally
 * AskService for the saving call.
 */
#include "entry/form_parts.h"

#include "platform/colors.h"
#include "platform/grid_columns.h"
#include "platform/message_boxes.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace ardvion::entry {

namespace {

// Background of the value labels, converted through FromTColor like the grid colours.
constexpr std::uint32_t ValueBackground = 0xE3E3E3;
// Used as both the minimum and the default row height, so rows never shrink below it.
constexpr int GridRowHeight = 18;

QRect TextArea(const QRect& cell)
{
    // Text is inset by GridTextMargin on both sides; the tooltip measures against the same width
    // to decide whether the text was cut.
    return cell.adjusted(GridTextMargin, 0, -GridTextMargin, 0);
}

class GridCellPainter : public QStyledItemDelegate {
public:
    GridCellPainter(QObject* parent, std::function<QColor(const QModelIndex&)> textColour)
        : QStyledItemDelegate(parent), m_textColour(std::move(textColour))
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Column 0 is drawn like a button face and ignores both selection and the colour callback.
        if (index.column() == 0) {
            painter->fillRect(option.rect, option.palette.button());
            painter->setPen(option.palette.buttonText().color());
            platform::DrawCellText(*painter, TextArea(option.rect), Qt::AlignLeft | Qt::AlignVCenter,
                                   index.data().toString());
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        // The other columns use the highlight when their row is selected and gray otherwise.
        painter->fillRect(option.rect, selected ? option.palette.highlight()
                                                : QBrush(platform::FromTColor(platform::tcolor::Gray)));
        // Without a callback the text is white; the edit form's callback turns refused rows
        // silver.
        const QColor colour =
            m_textColour ? m_textColour(index) : platform::FromTColor(platform::tcolor::White);
        painter->setPen(colour);
        platform::DrawCellText(*painter, TextArea(option.rect), Qt::AlignLeft | Qt::AlignVCenter,
                               index.data().toString());
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        // Only tooltips on valid cells get the cut-text hint; every other help event goes to the
        // base class.
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // The hint is built from the cell text, the font metrics and the inset text width, and
        // ShowCutTextHint decides whether to show it.
        return platform::ShowCutTextHint(
            *event, *view, option.rect,
            platform::CutTextHint(index.data().toString(), option.fontMetrics, TextArea(option.rect).width()));
    }

private:
    std::function<QColor(const QModelIndex&)> m_textColour;
};

}  // namespace

std::optional<std::string> AskService(service::ITARN_SERV_WH& service, service::TradingOperation op,
                                      const std::string& request, QWidget* window)
{
    service::TradingReply reply = service.CallText(op, request);
    // On failure the exchange's ErrMsg is shown over the window and nothing is returned, so
    // callers need not report it again.
    if (!reply.Result) {
        platform::Messages().Error(window, Text(reply.ErrMsg));
        return std::nullopt;
    }
    return std::move(reply.Response);
}

QTableWidget* DataGrid(const char* objectName, const QStringList& headers, QWidget* parent,
                       std::function<QColor(const QModelIndex&)> textColour)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(objectName);
    // One column per header label.
    grid->setColumnCount(static_cast<int>(headers.size()));
    grid->setHorizontalHeaderLabels(headers);
    // Whole rows are selected, one at a time, and cells cannot be edited.
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the next control; the arrows move within the grid.
    grid->setTabKeyNavigation(false);
    // The row header is hidden and rows keep an 18-pixel height.
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setMinimumSectionSize(GridRowHeight);
    grid->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    // A gray base makes the empty area below the last row match the cells.
    QPalette colours = grid->palette();
    colours.setColor(QPalette::Base, platform::FromTColor(platform::tcolor::Gray));
    grid->setPalette(colours);
    // The delegate is parented to the grid, which deletes it.
    grid->setItemDelegate(new GridCellPainter(grid, std::move(textColour)));
    return grid;
}

QLabel* ValueLabel(const char* objectName, QWidget* parent, bool underlined)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Values come from the exchange: shown as they stand, never read as markup.
    label->setTextFormat(Qt::PlainText);
    // Lets the stylesheet background fill the whole label.
    label->setAutoFillBackground(true);
    // Values can be selected with the mouse for copying but not edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The selector names this object, so the style reaches only this label. Example:
    // ValueLabel("lbMarka", ...) styles QLabel#lbMarka, with a full border, or only a bottom
    // border when underlined.
    label->setStyleSheet(
        QStringLiteral("QLabel#%1 { background-color: %2; color: black; %3 padding: 1px 3px; }")
            .arg(QString::fromLatin1(objectName), platform::FromTColor(ValueBackground).name(),
                 underlined ? QStringLiteral("border: none; border-bottom: 1px solid black;")
                            : QStringLiteral("border: 1px solid black;")));
    return label;
}

GoodsDescription::GoodsDescription(const core::ReferenceData& data, QWidget* parent) : QWidget(parent)
{
    setObjectName("GoodsDescription");
    auto* form = new QFormLayout(this);
    // No margins, so the panel lines up with the other layouts in the form's column.
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const auto row = [&](const QString& caption, const char* name) {
        QLabel* value = ValueLabel(name, this);
        form->addRow(caption, value);
        return value;
    };
    // The name, grade, standard and size rows take their caption from GoodsCaption with their
    // attribute; the other rows use fixed captions.
    m_lbNameGood = row(GoodsCaption(data, GoodsAttribute::NameGood), "lbNameGood");
    m_lbCodeTNVED = row(QStringLiteral("Код ТНВЭД"), "lbCodeTNVED");
    m_lbMarka = row(GoodsCaption(data, GoodsAttribute::Marka), "lbMarka");
    m_lbStandart = row(GoodsCaption(data, GoodsAttribute::Standart), "lbStandart");
    m_lbSizeGood = row(GoodsCaption(data, GoodsAttribute::SizeGood), "lbSizeGood");
    m_lbOKSMT_Made = row(QStringLiteral("Страна происхождения"), "lbOKSMT_Made");
    m_lbNameFirm = row(QStringLiteral("Фирма производитель"), "lbNameFirm");
    m_lbLocation = row(QStringLiteral("Местонахождение"), "lbLocation");
    // Long names and locations wrap instead of widening the form.
    m_lbNameGood->setWordWrap(true);
    m_lbLocation->setWordWrap(true);
}

void GoodsDescription::Show(const GoodsFields& texts)
{
    // Every label is set from the fields, so an empty field clears what a previous goods showed.
    m_lbNameGood->setText(Text(texts.NameGood));
    m_lbCodeTNVED->setText(Text(texts.CodeTnved));
    m_lbMarka->setText(Text(texts.Marka));
    m_lbStandart->setText(Text(texts.Standart));
    m_lbSizeGood->setText(Text(texts.SizeGood));
    m_lbOKSMT_Made->setText(Text(texts.OksmtMade));
    m_lbNameFirm->setText(Text(texts.FirmMade));
    m_lbLocation->setText(Text(texts.Location));
}

QLabel* HiddenLabel(const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Holds a value for a form without ever showing it.
    label->hide();
    return label;
}

DemandControls CreateDemandControls(QWidget* form)
{
    DemandControls controls;
    const auto field = [form](const char* name) {
        auto* edit = new QLineEdit(form);
        edit->setObjectName(name);
        // Numbers are right-aligned.
        edit->setAlignment(Qt::AlignRight);
        return edit;
    };
    const auto label = [form](const char* name) {
        auto* text = new QLabel(form);
        text->setObjectName(name);
        // Plain text, so a unit or currency from the exchange is never read as markup.
        text->setTextFormat(Qt::PlainText);
        return text;
    };
    controls.edDemandValue = field("edDemandValue");
    controls.lbEdIzm = label("lbEdIzm");
    controls.edPrice = field("edPrice");
    controls.lbValuta = label("lbValuta");
    controls.lbWarehouseReal = HiddenLabel("lbWarehouseReal", form);
    controls.lbWarehouseSys = HiddenLabel("lbWarehouseSys", form);
    controls.mmAddInformation = new QPlainTextEdit(form);
    controls.mmAddInformation->setObjectName("mmAddInformation");
    // A fixed-height memo that wraps at its width and never scrolls sideways.
    controls.mmAddInformation->setFixedHeight(60);
    controls.mmAddInformation->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    controls.mmAddInformation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A tab has no place in the wording sent to the exchange: Tab moves on.
    controls.mmAddInformation->setTabChangesFocus(true);

    controls.values = new QGridLayout;
    controls.values->addWidget(new QLabel(QStringLiteral("Количество"), form), 0, 0);
    controls.values->addWidget(controls.edDemandValue, 0, 1);
    controls.values->addWidget(controls.lbEdIzm, 0, 2);
    controls.values->addWidget(new QLabel(QStringLiteral("Цена без НДС"), form), 1, 0);
    controls.values->addWidget(controls.edPrice, 1, 1);
    controls.values->addWidget(controls.lbValuta, 1, 2);
    // The empty column 3 takes the spare width, so the fields keep their natural size.
    controls.values->setColumnStretch(3, 1);

    controls.btnSave = new QPushButton(QStringLiteral("Сохранить"), form);
    controls.btnSave->setObjectName("btnSave");
    // Save is the default button, so Enter in a line edit saves; Close is kept from becoming
    // default when it gets focus.
    controls.btnSave->setDefault(true);
    controls.btnCancel = new QPushButton(QStringLiteral("Закрыть"), form);
    controls.btnCancel->setObjectName("btnCancel");
    controls.btnCancel->setAutoDefault(false);
    controls.buttons = new QHBoxLayout;
    controls.buttons->addStretch(1);
    controls.buttons->addWidget(controls.btnSave);
    controls.buttons->addWidget(controls.btnCancel);
    return controls;
}

std::optional<QuantityAndPrice> CheckedForSave(QWidget* form, const DemandControls& controls,
                                               const core::Decimal& available, const TermsRules& terms)
{
    // Quantity and price are checked against the available amount first, and only numbers that
    // pass go on to the terms' SaveCheck. Whichever message refuses is shown and nothing is
    // returned.
    const CheckedNumbers checked = CheckQuantityAndPrice(ToUtf8(controls.edDemandValue->text()),
                                                         ToUtf8(controls.edPrice->text()), available);
    std::optional<std::string> refusal = checked.Numbers ? terms.SaveCheck() : checked.Message;
    if (refusal) {
        platform::Messages().Inform(form, Text(*refusal));
        return std::nullopt;
    }
    return checked.Numbers;
}

std::string AddInformationOf(const DemandControls& controls)
{
    // The memo text goes through AddInformationText before it is put into any request.
    return AddInformationText(ToUtf8(controls.mmAddInformation->toPlainText()));
}

bool Sendable(QWidget* form, const core::ReferenceData& data,
              std::initializer_list<const core::RequestBuilder*> requests)
{
    for (const core::RequestBuilder* request : requests) {
        // A non-empty RefusedKey means that builder refused a field; the first such request stops
        // the check and its field is named to the user.
        if (!request->RefusedKey().empty()) {
            platform::Messages().Inform(form, Text(RefusedFieldMessage(data, request->RefusedKey())));
            return false;
        }
    }
    return true;
}

void TellCounterDemand(QWidget* form, service::ITARN_SERV_WH& service, const std::string& request)
{
    // Only a successful GetMetalCrossDemand call produces the note; a failed call says nothing and
    // does not stop the caller.
    if (service.CallText(service::TradingOperation::GetMetalCrossDemand, request).Result)
        platform::Messages().Inform(form, QStringLiteral("Есть встречная заявка!"));
}

void ShowDemandGoods(const DemandGoods& goods, GoodsDescription& description, const DemandControls& controls)
{
    // Fills the goods panel, the unit and currency labels, the editable quantity, price and memo,
    // and the hidden warehouse labels from one demand.
    description.Show(goods.Goods);
    controls.lbValuta->setText(Text(goods.Valuta));
    controls.lbEdIzm->setText(Text(goods.LotEdIzm));
    controls.edDemandValue->setText(Text(goods.LotValue));
    controls.edPrice->setText(Text(goods.Price));
    controls.mmAddInformation->setPlainText(Text(goods.AddInformation));
    controls.lbWarehouseReal->setText(Text(goods.WarehouseReal));
    controls.lbWarehouseSys->setText(Text(goods.WarehouseSys));
}

ReadOnlyComboBox::ReadOnlyComboBox(const char* objectName, QWidget* parent) : platform::ElidingComboBox(parent)
{
    setObjectName(objectName);
    // Never takes focus, so Tab skips it.
    setFocusPolicy(Qt::NoFocus);
    QPalette colours = palette();
    // The tooltip background marks the box as display only.
    colours.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    colours.setColor(QPalette::Button, QToolTip::palette().color(QPalette::ToolTipBase));
    setPalette(colours);
}

void ReadOnlyComboBox::SetTextMode(bool textMode)
{
    // Nothing is done when the mode is unchanged, so an existing line edit is kept.
    if (isEditable() == textMode)
        return;
    setEditable(textMode);
    // The line edit exists only once the box is editable, so it is made read-only after
    // setEditable; text mode shows selectable but fixed text.
    if (textMode)
        lineEdit()->setReadOnly(true);
}

void ReadOnlyComboBox::mousePressEvent(QMouseEvent* event)
{
    // Ignored input passes to the parent, so the box neither opens nor changes its item by mouse,
    // key or wheel.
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

void TabInOrder(const std::vector<QWidget*>& controls)
{
    // Each control is chained after the one before it; a list of fewer than two changes nothing.
    for (std::size_t next = 1; next < controls.size(); ++next)
        QWidget::setTabOrder(controls[next - 1], controls[next]);
}

void AlignCaptionColumns(std::initializer_list<QLayout*> layouts)
{
    // The captions of a layout: the label column of a form, column 0 of a grid.
    const auto captions = [](QLayout* layout) {
        std::vector<QLayoutItem*> items;
        if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            for (int row = 0; row < form->rowCount(); ++row)
                if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole))
                    items.push_back(item);
        } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            for (int row = 0; row < grid->rowCount(); ++row)
                if (QLayoutItem* item = grid->itemAtPosition(row, 0))
                    items.push_back(item);
        }
        return items;
    };
    // Finds the widest caption across all the layouts together.
    int widest = 0;
    for (QLayout* layout : layouts)
        for (QLayoutItem* item : captions(layout))
            widest = std::max(widest, item->sizeHint().width());
    for (QLayout* layout : layouts) {
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            // A grid gets the width as its column minimum.
            grid->setColumnMinimumWidth(0, widest);
            continue;
        }
        // A form layout has no column width of its own; its labels get it.
        for (QLayoutItem* item : captions(layout))
            if (QWidget* label = item->widget())
                label->setMinimumWidth(widest);
    }
}

}  // namespace ardvion::entry
