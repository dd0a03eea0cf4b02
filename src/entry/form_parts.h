#pragma once

#include "core/reference_data.h"
#include "entry/field_captions.h"
#include "entry/sale_demand.h"
#include "entry/terms_rules.h"
#include "platform/eliding_combo_box.h"
#include "platform/qt_text.h"
#include "service/trading_service.h"

#include <QColor>
#include <QComboBox>
#include <QModelIndex>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

class QGridLayout;
class QHBoxLayout;
class QLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// Pieces the entry windows share: the goods captions, the value labels, the
// description of a lot or demand, and a combo box that shows but cannot change.
namespace ardvion::entry {

// A value label: black text on 0xE3E3E3 (BGR) with a black frame or, with
// `underlined`, a black bottom line only.
QLabel* ValueLabel(const char* objectName, QWidget* parent, bool underlined = false);

using platform::Text;

inline std::string ToUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

inline QString GoodsCaption(const core::ReferenceData& data, GoodsAttribute attribute)
{
    return Text(GoodsLabel(data, attribute));
}

// "Наименование", "Код ТНВЭД", "Марка", "Стандарт", "Типоразмер", "Страна
// происхождения", "Фирма производитель", "Местонахождение" with their values.
class GoodsDescription : public QWidget {
public:
    GoodsDescription(const core::ReferenceData& data, QWidget* parent);
    void Show(const GoodsFields& goods);

private:
    QLabel* m_lbNameGood;
    QLabel* m_lbCodeTNVED;
    QLabel* m_lbMarka;
    QLabel* m_lbStandart;
    QLabel* m_lbSizeGood;
    QLabel* m_lbOKSMT_Made;
    QLabel* m_lbNameFirm;
    QLabel* m_lbLocation;
};

// A data call of an entry window: the Response on success; a refusal's ErrMsg
// is shown in an error box and nothing is returned. Faults and failed
// exchanges pass to the caller.
std::optional<std::string> AskService(service::ITARN_SERV_WH& service, service::TradingOperation op,
                                      const std::string& request, QWidget* window);

// A grid as the exchange's grids look: a header row, whole-row selection,
// gray background; data cells (columns above 0) in white text at the left edge
// unless `textColour` says otherwise for a cell, column 0 as a fixed column.
// The room a data grid's cell leaves beside its text, on each side.
inline constexpr int GridTextMargin = 2;
QTableWidget* DataGrid(const char* objectName, const QStringList& headers, QWidget* parent,
                       std::function<QColor(const QModelIndex&)> textColour = {});

// The inputs and buttons both sale demand forms have: "Количество" with the
// quantity field and the unit, "Цена без НДС" with the price field and the
// currency, the hidden warehouse labels, the "Доп.информация" memo, and
// "Сохранить" (the default button) with "Закрыть". The form lays them out.
struct DemandControls {
    QLineEdit* edDemandValue = nullptr;
    QLabel* lbEdIzm = nullptr;
    QLineEdit* edPrice = nullptr;
    QLabel* lbValuta = nullptr;
    QLabel* lbWarehouseReal = nullptr;
    QLabel* lbWarehouseSys = nullptr;
    QPlainTextEdit* mmAddInformation = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QGridLayout* values = nullptr;   // the quantity and price rows
    QHBoxLayout* buttons = nullptr;  // the two buttons, right-aligned
};
DemandControls CreateDemandControls(QWidget* form);
// Shows a lot or demand in the description and the controls.
void ShowDemandGoods(const DemandGoods& goods, GoodsDescription& description, const DemandControls& controls);
// The checks before a demand is saved, in their order: quantity and price
// against the available quantity, then the terms. The first failure is shown
// in a plain message box and nothing is returned.
std::optional<QuantityAndPrice> CheckedForSave(QWidget* form, const DemandControls& controls,
                                               const core::Decimal& available, const TermsRules& terms);
// The free text of the memo as it is sent.
std::string AddInformationOf(const DemandControls& controls);
// True when every request can be sent; otherwise the first field holding a
// character the exchange cannot take is named in a message box.
bool Sendable(QWidget* form, const core::ReferenceData& data,
              std::initializer_list<const core::RequestBuilder*> requests);
// Asks the exchange for a matching counter demand and tells the trader of one.
void TellCounterDemand(QWidget* form, service::ITARN_SERV_WH& service, const std::string& request);

// A label the form keeps a value in without showing it.
QLabel* HiddenLabel(const char* objectName, QWidget* parent);

// Tab visits the controls in this order: the reading order, where the order
// they were made in differs from it.
void TabInOrder(const std::vector<QWidget*>& controls);

// Makes the first column of each layout (the captions) as wide as the widest
// caption of them all, so that the values of stacked layouts start at one left
// edge. Takes grid and form layouts.
void AlignCaptionColumns(std::initializer_list<QLayout*> layouts);

// A combo box shown for reading: neither mouse, keys nor wheel change it, and
// its text cannot be edited. The program still sets it.
class ReadOnlyComboBox : public platform::ElidingComboBox {
public:
    ReadOnlyComboBox(const char* objectName, QWidget* parent);
    // Pick list or single-line text.
    void SetTextMode(bool textMode);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace ardvion::entry
