// The "Торги" tab's widgets offscreen with a scripted exchange: the sort cycle
// on the value header with its arrow, the demand panel toggle, the terms hints,
// the buttons each side sees, and a plain click repeating the selection.

#include "blocks_test_support.h"

#include "blocks/block_grids.h"
#include "blocks/blocks_tab.h"
#include "demands/sale_demands_grid.h"
#include "recorded_messages.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace ardvion::blocks {
namespace {

using namespace test_support;

// Builds one sale-block record in which only the id and the value vary, so the fixture's two rows
// differ only where the sort looks. PREPAY_PERCENT 100, PREPAY_DAYS 5 and an empty REMAIN_DAYS
// produce the terms cell "(100+5)/()" that the first test checks.
std::string SaleBlockRecord(int id, const char* sum)
{
    return Record({{"ID_BLOCK", std::to_string(id)},
                   {"ID_BLOCK_BUY", "11"},
                   {"VALUTA", "BYN"},
                   {"SUM_BLOCK", sum},
                   {"SUM_ACT", "0"},
                   {"EXPOSURE_TIME", "00:05:00"},
                   {"DELIVERY_DAY_FROM", "1"},
                   {"DELIVERY_DAYS", "10"},
                   {"PREPAY_PERCENT", "100"},
                   {"PREPAY_DAYS", "5"},
                   {"REMAIN_DAYS", ""},
                   {"SELF_BLOCK", "0"},
                   {"IN_EDIT", "0"},
                   {"ID_STATUS", "7"},
                   {"ID_TYPE", "1"}});
}

// Every control a page shows lies across within the area its half gives the
// pages: nothing runs off its right edge or hides behind a sideways scroll bar.
void ExpectWithinItsHalf(QWidget& page)
{
    // The page must have a parent widget, because bounds are measured against that parent: the
    // area its half gives the pages.
    QWidget& area = *page.parentWidget();
    for (QWidget* control : page.findChildren<QWidget*>()) {
        // Only visible buttons, combo boxes, labels and line edits are measured. Containers and
        // hidden controls may reach past the edge without failing the check.
        if (!control->isVisibleTo(&page) ||
            !(qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
              qobject_cast<QLabel*>(control) || qobject_cast<QLineEdit*>(control)))
            continue;
        // mapTo places the control's top-left corner in the area's coordinates, so offsets from
        // nested layouts count. For example, a control 100 wide at x 1050 in an area 1100 wide has
        // a right edge of 1149, which is beyond 1099 and fails.
        const QRect shown(control->mapTo(&area, QPoint(0, 0)), control->size());
        EXPECT_GE(shown.left(), 0) << control->objectName().toStdString();
        // QRect::right() is left + width - 1, so the last allowed pixel is width - 1, not width.
        EXPECT_LE(shown.right(), area.width() - 1)
            << control->objectName().toStdString() << " " << control->metaObject()->className() << " of "
            << page.objectName().toStdString() << " at " << area.width();
    }
    // A sideways scroll bar on any scroll area inside the page also fails. This is the second half
    // of the rule in the comment above.
    for (const QScrollArea* scroll : page.findChildren<QScrollArea*>())
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << page.objectName().toStdString();
}

// The constructor scripts the service's default answers before any tab exists. A test that needs
// different data answers again before calling Open, because Open reloads at once. The tests set
// BuyerState to 2 to switch the session to the other side.
class BlocksTabTest : public ardvion::test_support::WidgetTest {
protected:
    BlocksTabTest()
    {
        // There are two sale blocks, worth 1500 and 900, and one buy block, 11. That buy block is
        // the session's own (SELF_BLOCK 1) and in editing (IN_EDIT 1), which is why its tenders
        // button is expected to be enabled.
        service.Answer(TradingOperation::GetSaleBlocks,
                       SaleBlockRecord(21, "1500") + SaleBlockRecord(22, "900"));
        service.Answer(TradingOperation::GetBuyBlocks, Record({{"ID_BLOCK", "11"},
                                                               {"SUM_BLOCK", "2000"},
                                                               {"VALUTA", "BYN"},
                                                               {"SELF_BLOCK", "1"},
                                                               {"IN_EDIT", "1"},
                                                               {"ID_STATUS", "6"}}));
        // By default the demand lists come back empty, so the demand grids start with no rows.
        service.Answer(TradingOperation::GetListDemandsByBlock, "");
    }

    // Wires the tab to the fixture's service, feedback, session and data, with an empty value,
    // no-op callbacks and a callback returning 0. It then sizes the tab to 1180x640, shows it, and
    // reloads, which sends the scripted requests.
    std::unique_ptr<BlocksTab> Open()
    {
        auto tab =
            std::make_unique<BlocksTab>(BlocksTabContext{service, feedback, session, data, {}, [] {}, [](int) {}, [] {}, [] { return 0; }});
        tab->resize(1180, 640);
        tab->show();
        tab->Reload();
        return tab;
    }

    // findChild searches all descendants by object name. A missing control throws with its name,
    // so the test reports it instead of dereferencing a null pointer.
    template <class Widget> static Widget& Control(QWidget& tab, const char* name)
    {
        auto* widget = tab.findChild<Widget*>(name);
        if (!widget)
            throw std::runtime_error(std::string("no control ") + name);
        return *widget;
    }

    ardvion::test_support::RecordedMessages boxes;
    demands::test_support::DemandsService service;
    RecordedFeedback feedback;
    // The tests change session after Open and expect the tab to follow once SideKnown is called,
    // as in the second test.
    state::SessionValues session = BuyerInTrading();
    core::ReferenceData data = TestReferenceData();
};

TEST_F(BlocksTabTest, ValueHeaderCyclesTheSortAndThePanelToggles)
{
    const auto tab = Open();
    QHeaderView* header = tab->SaleGrid().horizontalHeader();
    // Clicks 5 pixels into section 3 at the header's mid-height. This lands inside the value
    // column rather than on a section border.
    const auto clickValue = [&] {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
    };
    std::vector<int> sorts;
    for (int click = 0; click < 3; ++click) {
        clickValue();
        sorts.push_back(tab->Lists().SaleSort());
        // Each click reloads the sale blocks. ORDER_BY must appear in the last request exactly
        // when the sort key is non-zero: sent after the first two clicks and absent after the
        // third.
        const bool sent =
            service.LastRequest(TradingOperation::GetSaleBlocks).find("ORDER_BY") != std::string::npos;
        EXPECT_EQ(sent, sorts.back() != 0);
        // The header drawn for the sale grid is a SaleDemandsHeader. Its SortKey decides the arrow
        // and must equal the list's sort after every click.
        EXPECT_EQ(static_cast<demands::SaleDemandsHeader*>(header)->SortKey(), sorts.back()) << "the arrow";
    }
    // Three clicks cycle the sort: 3 (ascending on column 3), then -3 (descending), then 0
    // (unsorted).
    EXPECT_EQ(sorts, (std::vector<int>{3, -3, 0}));
    // With the sort back at 0, a click on section 2 must leave it at 0.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(tab->Lists().SaleSort(), 0) << "only the value column sorts";

    // Hiding the demand panel flips the caption from " >>> " to " <<< ", hides the sale demand
    // grid and disables btnAboutSale. A second click shows the grid again.
    auto& toggle = Control<QPushButton>(*tab, "btnSaleListDemandsHide");
    EXPECT_EQ(toggle.text(), " >>> ");
    toggle.click();
    EXPECT_EQ(toggle.text(), " <<< ");
    EXPECT_FALSE(tab->SaleDemandGrid().isVisibleTo(tab.get()));
    EXPECT_FALSE(Control<QPushButton>(*tab, "btnAboutSale").isEnabled());
    toggle.click();
    EXPECT_TRUE(tab->SaleDemandGrid().isVisibleTo(tab.get()));

    // The terms cells carry their wordings as hints.
    const QModelIndex payment = tab->SaleGrid().model()->index(0, 9);
    // Column 9 holds the terms as "(prepay percent+prepay days)/(remain days)". From
    // SaleBlockRecord this gives 100 and 5, and the empty REMAIN_DAYS leaves the last pair of
    // brackets empty.
    EXPECT_EQ(payment.data().toString().toStdString(), "(100+5)/()");
    EXPECT_FALSE(payment.data(Qt::ToolTipRole).toString().isEmpty());
}

TEST_F(BlocksTabTest, EachSideSeesItsOwnButtonsAndAClickRepeatsTheSelection)
{
    const auto tab = Open();
    // In the default buyer session, the cross radio and the add-sale-demand button are hidden,
    // while the buy-sale-block button shows.
    EXPECT_FALSE(Control<QRadioButton>(*tab, "rbCrossBuyBlocks").isVisibleTo(tab.get()));
    EXPECT_TRUE(Control<QPushButton>(*tab, "btnBuySaleBlock").isVisibleTo(tab.get()));
    EXPECT_FALSE(Control<QPushButton>(*tab, "btnAddSaleDemandToBlock").isVisibleTo(tab.get()));
    EXPECT_TRUE(Control<QPushButton>(*tab, "btnAddBuyBlockInTenders").isEnabled()) << "own block in editing";

    // A click on a cell of the buy grid's first row must cause exactly one more demand-list
    // request, even though the click does nothing but select that row.
    const std::size_t before = service.Count(TradingOperation::GetListDemandsByBlock);
    // visualRect of column 2's cell gives a point inside the row, so the click hits a cell rather
    // than a header or blank area.
    const QRect cell = tab->BuyGrid().visualRect(tab->BuyGrid().model()->index(0, 2));
    QTest::mouseClick(tab->BuyGrid().viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(service.Count(TradingOperation::GetListDemandsByBlock), before + 1);

    // The buttons change only when SideKnown is called after the side changes. Afterwards each of
    // the three checks above is reversed.
    session.BuyerState = 2;
    tab->SideKnown();
    EXPECT_TRUE(Control<QRadioButton>(*tab, "rbCrossBuyBlocks").isVisibleTo(tab.get()));
    EXPECT_FALSE(Control<QPushButton>(*tab, "btnBuySaleBlock").isVisibleTo(tab.get()));
    EXPECT_TRUE(Control<QPushButton>(*tab, "btnAddSaleDemandToBlock").isVisibleTo(tab.get()));
}

TEST_F(BlocksTabTest, PagesOpenOverTheDemandGridsAndClose)
{
    // Condition "21" is the one GetBlockInfo returns as ID_USL_POST, so the combo should show its
    // name.
    data.DeliveryConditions = {{1, 0, "21", "Доставка до склада покупателя", 0x08, "Склад покупателя", false}};
    service.Answer(TradingOperation::GetBlockInfo, Record({{"ID_USL_POST", "21"},
                                                           {"ID_CLIENT", "123"},
                                                           {"ADD_USL_POST", "г. Минск"},
                                                           {"DELIVERY_DAYS", "3"},
                                                           {"DELIVERY_DAY_FROM", "1"},
                                                           {"PREPAY_PERCENT", "100"},
                                                           {"PREPAY_DAYS", "5"}}));
    service.Answer(TradingOperation::GetListDemandsByBlock, Record({{"ID_DEMAND", "101"},
                                                                    {"NAME_GOOD", "Арматура"},
                                                                    {"LOT_VALUE", "12,5"},
                                                                    {"LOT_ED_IZM", "т"},
                                                                    {"PRICE", "100"},
                                                                    {"VALUTA", "BYN"},
                                                                    {"ADD_INFORMATION", "порезка"}}));
    const auto tab = Open();
    // The buy block must be selected before the page opens, because the title names block 11.
    tab->BuyGrid().selectRow(0);
    auto& blockPage = Control<QWidget>(*tab, "pageBuyBlockInfo");
    auto& save = Control<QPushButton>(blockPage, "btnSaveBuyBlockInfo");

    Control<QPushButton>(*tab, "btnAboutBuyBlock").click();
    // In view mode the combo is disabled and Save is hidden. Remain days are hidden too, because
    // PREPAY_PERCENT 100 leaves nothing to pay after delivery.
    ASSERT_TRUE(blockPage.isVisible());
    EXPECT_EQ(Control<QLabel>(blockPage, "lbPageTitle").text().toStdString(), "Информация о 11 блоке на покупку");
    EXPECT_EQ(Control<QComboBox>(blockPage, "cbDeliveryCondition").currentText().toStdString(),
              "Доставка до склада покупателя");
    EXPECT_FALSE(Control<QComboBox>(blockPage, "cbDeliveryCondition").isEnabled()) << "view mode";
    EXPECT_FALSE(save.isVisibleTo(&blockPage));
    EXPECT_FALSE(Control<QComboBox>(blockPage, "cbRemainDays").isVisibleTo(&blockPage)) << "all prepaid";

    Control<QPushButton>(*tab, "btnEditBuyBlock").click();
    EXPECT_TRUE(Control<QComboBox>(blockPage, "cbDeliveryCondition").isEnabled());
    // processEvents lets the edit mode's relayout finish before bounds are measured.
    QApplication::processEvents();
    ExpectWithinItsHalf(blockPage);
    EXPECT_TRUE(save.isVisibleTo(&blockPage));
    // lineEdit() is non-null only for an editable combo, hence the ASSERT before its read-only
    // flag is used.
    QLineEdit* place = Control<QComboBox>(blockPage, "cbDeliveryPlace").lineEdit();
    ASSERT_NE(place, nullptr);
    EXPECT_FALSE(place->isReadOnly()) << "the buyer types his warehouse";
    // Tick stands for the tab's clock. The cursor placed at 2 must still be at 2 afterwards.
    place->setCursorPosition(2);
    tab->Tick();
    EXPECT_EQ(place->cursorPosition(), 2) << "the clock's tick leaves the typing alone";
    Control<QPushButton>(blockPage, "btnCloseBuyBlockInfo").click();
    EXPECT_FALSE(blockPage.isVisible());
    EXPECT_TRUE(tab->BuyDemandGrid().isVisible());

    tab->BuyDemandGrid().selectRow(0);
    Control<QPushButton>(*tab, "btnEditBuyDemandInBlock").click();
    auto& demandPage = Control<QWidget>(*tab, "pageBuyDemandInfo");
    ASSERT_TRUE(demandPage.isVisible());
    // LOT_VALUE "12,5" arrives with a decimal comma and is shown as "12.5".
    EXPECT_EQ(Control<QLineEdit>(demandPage, "edQuantity").text().toStdString(), "12.5");
    EXPECT_TRUE(Control<QLineEdit>(demandPage, "edQuantity").isReadOnly()) << "only in the buyer's period";
    // After typing a price, a Reload must keep row 0 selected and leave the typed "105" in place.
    Control<QLineEdit>(demandPage, "edPrice").setText("105");
    tab->Reload();
    EXPECT_EQ(tab->BuyDemandGrid().SelectedRow(), 0) << "the refresh keeps the demand the page shows";
    EXPECT_EQ(Control<QLineEdit>(demandPage, "edPrice").text().toStdString(), "105") << "and what was typed";
    Control<QPushButton>(demandPage, "btnCloseDemandInfoBuyInBlock").click();
    EXPECT_TRUE(tab->BuyDemandGrid().isVisible());

    // With the sale panel hidden, opening the sale block page shows the panel again, and the
    // caption returns to " >>> ".
    Control<QPushButton>(*tab, "btnSaleListDemandsHide").click();
    Control<QPushButton>(*tab, "btnAboutSaleBlock").click();
    EXPECT_TRUE(Control<QWidget>(*tab, "pageSaleBlockInfo").isVisible()) << "the hidden panel shows again";
    EXPECT_EQ(Control<QPushButton>(*tab, "btnSaleListDemandsHide").text(), " >>> ");
}

// A seller's pages at the window's default width and on a small screen: his
// block's terms with all three buttons, and his own warehouse, its rows
// numbered, its filter buttons in reach and a taken standard read from its start.
TEST_F(BlocksTabTest, TheSellersPagesFitTheirHalf)
{
    // BuyerState 2 puts the session on the seller's side. The sale block is the session's own and
    // in editing. Its terms carry a 30 percent prepayment with 10 remain days, so those terms
    // show.
    session.BuyerState = 2;
    data.DeliveryConditions = {{1, 0, "21", "Доставка до склада покупателя", 0x08, "Склад покупателя", false}};
    service.Answer(TradingOperation::GetSaleBlocks, Record({{"ID_BLOCK", "21"},
                                                            {"ID_BLOCK_BUY", "11"},
                                                            {"VALUTA", "BYN"},
                                                            {"SUM_BLOCK", "0"},
                                                            {"SELF_BLOCK", "1"},
                                                            {"IN_EDIT", "1"},
                                                            {"ID_STATUS", "6"},
                                                            {"ID_TYPE", "1"}}));
    service.Answer(TradingOperation::GetBlockInfo, Record({{"ID_USL_POST", "21"},
                                                           {"ADD_USL_POST", "г. Минск, ул. Складская, 12"},
                                                           {"DELIVERY_DAYS", "3"},
                                                           {"DELIVERY_DAY_FROM", "1"},
                                                           {"PREPAY_PERCENT", "30"},
                                                           {"PREPAY_DAYS", "5"},
                                                           {"REMAIN_DAYS", "10"}}));
    service.Answer(TradingOperation::GetListDemandsByBlock, Record({{"ID_DEMAND", "101"},
                                                                    {"NAME_GOOD", "Сетка сварная"},
                                                                    {"STANDART", "ГОСТ 23279-2012"},
                                                                    {"SIZE_GOOD", "200x200x5"},
                                                                    {"MARKA", "Вр-1"},
                                                                    {"LOT_VALUE", "941"},
                                                                    {"LOT_ED_IZM", "м2"},
                                                                    {"PRICE", "12"},
                                                                    {"VALUTA", "BYN"}}));
    // Three own demands, 301 to 303, share one standard. The seller's list answer is built from
    // them.
    demands::test_support::DemandFields own{.standart = "ГОСТ 23279-2012", .self = 1};
    std::vector<std::string> warehouse;
    for (int id : {301, 302, 303}) {
        own.id = id;
        warehouse.push_back(demands::test_support::DemandRecord(own));
    }
    service.SaleList(warehouse, 3);
    const auto tab = Open();

    // Each pass runs at one width and closes every page it opens, so the next width starts from
    // the grids.
    for (const int width : {1172, 1016}) {
        SCOPED_TRACE(width);
        tab->resize(width, 600);
        // The sale block is selected before its terms page is opened for editing.
        tab->SaleGrid().selectRow(0);
        Control<QPushButton>(*tab, "btnEditSaleBlock").click();
        auto& terms = Control<QWidget>(*tab, "pageSaleBlockInfo");
        ASSERT_TRUE(terms.isVisible());
        EXPECT_TRUE(Control<QPushButton>(terms, "btnBuyCondSaleBlockInfo").isVisible());
        QApplication::processEvents();
        ExpectWithinItsHalf(terms);
        Control<QPushButton>(terms, "btnCloseSaleBlockInfo").click();

        Control<QPushButton>(*tab, "btnAddSaleDemandToBlock").click();
        auto& page = Control<QWidget>(*tab, "pageSelfWarehouse");
        ASSERT_TRUE(page.isVisible());
        // Rows are selected in the buy grid and its demand grid before btnSelectToFilter is
        // pressed, which leads to the warehouse rows being checked below.
        tab->BuyGrid().selectRow(0);
        tab->BuyDemandGrid().selectRow(0);
        Control<QPushButton>(*tab, "btnSelectToFilter").click();
        QApplication::processEvents();
        const QAbstractItemModel& rows = *Control<QTableView>(page, "sgSelfWarehouse").model();
        ASSERT_EQ(rows.rowCount(), 3);
        // Column 0 numbers the rows from 1, so the three rows read 1, 2, 3.
        for (int row = 0; row < rows.rowCount(); ++row)
            EXPECT_EQ(rows.index(row, 0).data().toInt(), row + 1);
        for (const char* button : {"btnSaleWHFilter", "btnSaleWHFilterClear"}) {
            const QWidget& shown = Control<QPushButton>(page, button);
            // Mapping the point (width, 0) gives x one past the button's last pixel. That is why
            // the bound is page.width() rather than width - 1.
            EXPECT_LE(shown.mapTo(&page, QPoint(shown.width(), 0)).x(), page.width()) << button;
        }
        const auto& standard = Control<QLineEdit>(page, "sgSaleFilterCell1");
        EXPECT_EQ(standard.text().toStdString(), "ГОСТ 23279-2012");
        // A cursor at 0 keeps the beginning of a standard longer than the cell in view.
        EXPECT_EQ(standard.cursorPosition(), 0) << "read from its start";
        Control<QPushButton>(page, "btnCloseDemandSaleToBlock").click();
    }
}

// A mark picture made for a dense screen (two pixels to a point) sits in the
// middle of its row, whole, as on a plain screen.
class BlockGridMarks : public ardvion::test_support::WidgetTest {};

// A 32x32 pixmap at device pixel ratio 2 is 16x16 points. It is handed to the grid as its only
// picture, for a row of the two-column model.
TEST_F(BlockGridMarks, ADensePictureIsCentredOnItsRow)
{
    QPixmap dense(32, 32);
    dense.fill(Qt::red);
    dense.setDevicePixelRatio(2);
    TextGridModel model({"№", "Пр."}, 1);
    model.SetRows({{{NumberCell(1), {}}, Qt::white, {.Left = 0, .Inner = -1, .Outer = -1}}});
    BlockGrid grid("sgMarks", model, {dense}, nullptr);
    grid.resize(200, 100);
    grid.show();
    const QRect row = grid.visualRect(model.index(0, 1));
    const QImage shown = grid.viewport()->grab().toImage();
    // The scan walks the column 4 pixels inside the cell's left edge. top keeps the first red row
    // and bottom keeps the last, so bottom - top + 1 is the drawn height.
    int top = -1, bottom = -1;
    for (int y = 0; y < shown.height(); ++y)
        if (shown.pixelColor(row.left() + 4, y) == Qt::red) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    EXPECT_EQ(bottom - top + 1, 16) << "whole, 16 points high";
    // Centred means top = row.top() + (row.height() - 16) / 2. For example, a row 30 high starting
    // at 0 puts the picture's top at 7.
    EXPECT_EQ(top, row.top() + (row.height() - 16) / 2);
}

}  // namespace
}  // namespace ardvion::blocks
