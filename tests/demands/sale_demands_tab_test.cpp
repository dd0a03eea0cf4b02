/*
 * Drives the sale-demand tab and the demand book as real widgets and checks what they send and
 * show. SaleDemandsTabTest builds a SaleDemandsTab over the scripted DemandsService, the session
 * values and the reference data, with one RecordedHost serving as both refresh control and
 * windows. Each test scripts the list and loads it, then works controls found by object name and
 * checks readable requests, labels, model data, host events or grabbed pixels. DemandBookTest
 * places a DemandBook in a page with a real SessionMonitor on a FakeScheduler, so advancing the
 * clock runs the refresh cycle that reloads or clears the tab.
 */
#include "demands/demand_book.h"
#include "demands/sale_demands_grid.h"
#include "demands/sale_demands_tab.h"
#include "demands/sale_grid_layout.h"
#include "platform/grid_columns.h"

#include "demands_test_support.h"
#include "recorded_messages.h"
#include "ui_test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace ardvion::demands {
namespace {

using namespace test_support;

QPixmap Filled(const QColor& colour)
{
    // A solid 16 by 16 picture, so a mark can be found in a grab by its colour alone.
    QPixmap picture(16, 16);
    picture.fill(colour);
    return picture;
}

// Pixels of the rectangle that are close to the colour.
int PixelsLike(const QImage& image, const QRect& rect, const QColor& colour)
{
    // Walks the rectangle inclusively and counts pixels whose red, green and blue each differ by
    // less than 40. Against yellow (255,255,0), a pixel of (250,250,10) counts and one of
    // (255,255,60) does not.
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40 &&
                std::abs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

class SaleDemandsTabTest : public ardvion::test_support::WidgetTest {
protected:
    // Members are built in declaration order, so calls is built after service and feedback.
    DemandsService service;
    RecordedFeedback feedback;
    service::CallPatterns calls{service, feedback};
    state::SessionValues session;
    core::ReferenceData data = TestReferenceData();
    RecordedHost host;
    ardvion::test_support::RecordedMessages messages;
    std::unique_ptr<SaleDemandsTab> tab;

    void SetUp() override
    {
        // These are set before the tab is built. Session 17 and page size 20 reappear as
        // ID_SESSION=17 and COUNT_DEMANDS=20 in the requests, and stage 24 reappears in "edit form
        // 5 in stage 24".
        session.SessionId = 17;
        session.SaleDemandsPageSize = 20;
        session.BuyerState = 1;
        session.SessionStage = 24;
        tab = std::make_unique<SaleDemandsTab>(SaleDemandsContext{calls, session, data, host, host});
        tab->resize(1180, 560);
        tab->show();
        // Lets the shown tab lay out and paint, so widths, positions and grabs are real from the
        // first check.
        QApplication::processEvents();
    }

    template <class Widget> Widget* Find(const char* objectName)
    {
        auto* widget = tab->findChild<Widget*>(objectName);
        // A missing object name is reported as a failure, and whatever findChild returned is
        // passed on.
        EXPECT_NE(widget, nullptr) << objectName;
        return widget;
    }
    QString Label(const char* objectName) { return Find<QLabel>(objectName)->text(); }
    std::string LastRequest() const
    {
        const auto requests = service.SaleRequests();
        return requests.empty() ? "<none>" : requests.back();
    }
    void ClickHeader(int column)
    {
        QHeaderView* header = tab->Grid().horizontalHeader();
        // Clicks 5 pixels inside the section's left edge at half the header height. The position
        // is in viewport coordinates, so a scrolled header still hits the right section.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    QPoint CellCentre(int row, int column)
    {
        // Viewport coordinates, as the mouse clicks on the grid's viewport expect.
        return tab->Grid().visualRect(tab->Grid().model()->index(row, column)).center();
    }
};

TEST_F(SaleDemandsTabTest, OwnDemandsYellowMarksPicturedHeadersColoured)
{
    tab->SetMarkPictures(Filled(Qt::red), Filled(Qt::blue));
    // Row 0 is new; row 1 is the firm's own demand, edited, with its own warehouse.
    service.SaleList({DemandRecord({.id = 1, .isNew = 1}),
                      DemandRecord({.id = 2, .edit = 1, .self = 1, .ownWarehouse = "Мой-3"})},
                     2);
    tab->GetSaleDemands(true);
    QApplication::processEvents();

    const QAbstractItemModel& model = *tab->Grid().model();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, column::Warehouse).data().toString(), "Мой-3");
    // Lot 3 at price 100 plus 20% VAT: 3 × 100 × 1.2 = 360, shown as 360.00.
    EXPECT_EQ(model.index(0, column::Cost).data().toString(), "360.00");
    EXPECT_EQ(model.headerData(column::NameGood, Qt::Horizontal).toString(), "Наименование");
    EXPECT_EQ(model.headerData(column::Cost, Qt::Horizontal).toString(), "Стоимость(+НДС)");
    EXPECT_EQ(model.headerData(column::NameGood, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
              QColor(0, 128, 0));
    EXPECT_EQ(model.headerData(column::Standart, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
              QColor(0, 0, 128));
    // The count label shows AllCount, and the number label shows the first record of the page.
    EXPECT_EQ(Label("lbSaleCount"), "2");
    EXPECT_EQ(Label("lbCurSaleNumber"), "1");
    // The current row after loading is row 0, demand 1, which has SELF_DEMAND 0.
    EXPECT_FALSE(Find<QPushButton>("btnDelDemandSale")->isEnabled()) << "row 1 is another's";

    // The grab and visualRect both use viewport coordinates, so cell rectangles index the image
    // directly.
    const QImage image = tab->Grid().viewport()->grab().toImage();
    const auto cell = [&](int row, int column) { return tab->Grid().visualRect(model.index(row, column)); };
    EXPECT_GT(PixelsLike(image, cell(1, column::NameGood), Qt::yellow), 0) << "own demand in yellow";
    EXPECT_EQ(PixelsLike(image, cell(1, column::NameGood), Qt::white), 0);
    EXPECT_GT(PixelsLike(image, cell(0, column::NameGood), Qt::white), 0);
    // NEW at the left edge of "Пр.", EDIT 32 pixels from its right edge.
    const QRect marks0 = cell(0, column::Marks);
    // The picture is 16 by 16, 256 pixels, so more than 100 red pixels means most of the NEW
    // picture lies in this strip.
    EXPECT_GT(PixelsLike(image, QRect(marks0.left(), marks0.top(), 16, marks0.height()), Qt::red), 100);
    EXPECT_EQ(PixelsLike(image, marks0, Qt::blue), 0);
    const QRect marks1 = cell(1, column::Marks);
    // The strip starts 31 pixels left of the cell's last pixel and is 16 wide, so it matches the
    // 32-pixel offset stated above.
    EXPECT_GT(PixelsLike(image, QRect(marks1.right() - 31, marks1.top(), 16, marks1.height()), Qt::blue),
              100);

    // Selecting the own demand enables its buttons.
    QTest::mouseClick(tab->Grid().viewport(), Qt::LeftButton, {}, CellCentre(1, column::NameGood));
    EXPECT_EQ(tab->List().SelectedSaleDemandId(), 2);
    EXPECT_TRUE(Find<QPushButton>("btnDelDemandSale")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("btnEditSaleDemand")->isEnabled());
}

TEST_F(SaleDemandsTabTest, PagingSortingAndNewByTheControls)
{
    // 20 rows per page with AllCount 40 makes exactly two pages.
    service.SaleList(DemandRecords(20), 40);
    tab->GetSaleDemands(false);
    QHeaderView* header = tab->Grid().horizontalHeader();
    // Columns as wide as their amounts may need more than the grid's width;
    // the reloads below keep the grid scrolled where the trader left it.
    tab->Grid().scrollTo(tab->Grid().model()->index(0, column::Valuta));
    // The header as it looks before any sort, kept to compare pixel by pixel once the sort has
    // changed.
    const QImage unsorted = header->viewport()->grab().toImage();
    Find<QPushButton>("btnSaleRight")->click();
    EXPECT_EQ(Label("lbCurSaleNumber"), "21");
    // Numbering follows the page start, because the script answers the same 20 records for every
    // page.
    EXPECT_EQ(tab->Grid().model()->index(0, column::Number).data().toString(), "21");
    Find<QPushButton>("btnSaleRight")->click();
    // On the page starting at 21, the records 21 to 40 already reach the total of 40, so a further
    // right click sends nothing: only the first load and one page request.
    EXPECT_EQ(service.SaleRequests().size(), 2u);
    Find<QPushButton>("btnSaleLeft")->click();
    EXPECT_EQ(Label("lbCurSaleNumber"), "1");

    ClickHeader(column::SizeGood);
    EXPECT_NE(LastRequest().find("|ORDER_BY=4|"), std::string::npos) << LastRequest();
    // The size column sorts by key 4; a second click on it flips the sign to -4 for descending.
    EXPECT_EQ(tab->Grid().Header().SortKey(), 4);
    ClickHeader(column::SizeGood);
    EXPECT_EQ(tab->Grid().Header().SortKey(), -4);
    const std::size_t asked = service.SaleRequests().size();
    ClickHeader(column::Price);
    EXPECT_EQ(service.SaleRequests().size(), asked) << "the price column does not sort";

    Find<QCheckBox>("cbSaleNew")->click();
    // Ticking "new" also forces the sort to -11 and a full reload.
    EXPECT_NE(LastRequest().find("|NEW_DEMAND=1|ORDER_BY=-11|UPDATE=1|"), std::string::npos) << LastRequest();
    EXPECT_EQ(tab->Grid().Header().SortKey(), -11);
    Find<QRadioButton>("rbSaleSelf")->click();
    // Choosing own demands adds SELF_DEMAND while NEW_DEMAND stays.
    EXPECT_NE(LastRequest().find("|SELF_DEMAND=1|NEW_DEMAND=1|"), std::string::npos) << LastRequest();

    // The descending arrow is drawn in header 11, 2 pixels from its right edge, and nowhere else.
    const QImage sorted = header->viewport()->grab().toImage();
    // Equal sizes keep the two images aligned for the pixel comparison.
    ASSERT_EQ(sorted.size(), unsorted.size());
    const int right = header->sectionViewportPosition(column::VatSum) + header->sectionSize(column::VatSum);
    // From the section's last pixel, a 2-pixel gap and an 8-pixel arrow: a section ending at 500
    // puts the arrow at x 489 to 496.
    const QRect arrow(right - 1 - 2 - 8, 0, 8, header->height());
    int changedInArrow = 0;
    int changedElsewhere = 0;
    for (int y = 0; y < sorted.height(); ++y)
        for (int x = 0; x < sorted.width(); ++x)
            if (sorted.pixel(x, y) != unsorted.pixel(x, y))
                ++(arrow.contains(x, y) ? changedInArrow : changedElsewhere);
    EXPECT_GT(changedInArrow, 10);
    EXPECT_EQ(changedElsewhere, 0);
}

TEST_F(SaleDemandsTabTest, FilterByEnterAndButtonDecidesTheAddButton)
{
    service.SaleList({DemandRecord({.id = 1, .name = "АРМАТУРА", .size = "12 мм"}),
                      DemandRecord({.id = 2, .name = "ШВЕЛЛЕР", .size = "10П"})},
                     2);
    tab->GetSaleDemands(true);
    SaleFilterRow* filter = tab->findChild<SaleFilterRow*>("sgSaleFilter");
    ASSERT_NE(filter, nullptr);
    // The trailing space and lower case are kept as typed, and the request carries them verbatim.
    filter->Cell(FilterCell::Name)->setText("арматура ");
    filter->Cell(FilterCell::Size)->setText("12 мм");
    QTest::keyClicks(filter->Cell(FilterCell::Quantity), "5");
    filter->Cell(FilterCell::Unit)->setText("т");
    // Typed as "12,5" and sent as PRICE=12.5. Cells left empty, here the standard and the marka,
    // are missing from the request.
    QTest::keyClicks(filter->Cell(FilterCell::Price), "12,5");
    QTest::keyClick(filter->Cell(FilterCell::Price), Qt::Key_Return);
    EXPECT_EQ(LastRequest(),
              "ID_SECTION=1|ID_SESSION=17|NAME_GOOD=арматура |SIZE_GOOD=12 мм|LOT_VALUE=5|NAME_ED_IZM=т|"
              "PRICE=12.5|UPDATE=1|CUR_DEMAND=1|COUNT_DEMANDS=20#");
    // Row 0, АРМАТУРА 12 мм, is still the selected row after the reload.
    EXPECT_TRUE(Find<QPushButton>("btnFilters")->isEnabled());

    // "Применить" compares with the selected row, here another demand's goods.
    tab->Grid().selectRow(1);
    Find<QPushButton>("btnSaleFilter")->click();
    EXPECT_FALSE(Find<QPushButton>("btnFilters")->isEnabled());

    Find<QPushButton>("btnSaleFilterClear")->click();
    // Clearing sends only the section, session and paging, still as a full reload.
    EXPECT_EQ(LastRequest(), "ID_SECTION=1|ID_SESSION=17|UPDATE=1|CUR_DEMAND=1|COUNT_DEMANDS=20#");
    EXPECT_TRUE(filter->Cell(FilterCell::Name)->text().isEmpty());
    EXPECT_FALSE(Find<QPushButton>("btnFilters")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("btnSaleFilterClear")->isEnabled());
}

TEST_F(SaleDemandsTabTest, PopupCopiesTheCheckedAttributesOfTheSelectedDemand)
{
    service.SaleList({DemandRecord({.id = 1, .name = "Круг", .marka = "Ст45", .unit = "т"})}, 1);
    tab->GetSaleDemands(true);
    SaleFilterRow* filter = tab->findChild<SaleFilterRow*>("sgSaleFilter");
    // Typed by hand, to show that copying touches only the checked attributes.
    filter->Cell(FilterCell::Name)->setText("швеллер");

    QAction* marka = tab->findChild<QAction*>("subMenuMArka");
    QAction* all = tab->findChild<QAction*>("subMenuAll");
    ASSERT_TRUE(marka && all);
    // Triggering a checkable item checks it and at once copies that attribute of the selected
    // demand into its cell.
    marka->trigger();
    EXPECT_TRUE(marka->isChecked());
    EXPECT_EQ(filter->Cell(FilterCell::Marka)->text(), "Ст45");
    filter->Cell(FilterCell::Marka)->clear();
    // "All" copies the checked attributes again, so the cleared marka comes back while the name
    // stays.
    all->trigger();
    EXPECT_EQ(filter->Cell(FilterCell::Marka)->text(), "Ст45");
    EXPECT_EQ(filter->Cell(FilterCell::Name)->text(), "швеллер") << "only the checked attribute";
    EXPECT_EQ(service.SaleRequests().size(), 1u) << "copying reloads nothing";
    marka->trigger();
    EXPECT_FALSE(marka->isChecked());

    // From the blank row of an empty list the cell becomes empty.
    service.SaleListRefused("Заявки не найдены", 6);
    // After a refused reply only the blank row is left to copy from.
    tab->GetSaleDemands(true);
    tab->findChild<QAction*>("subMenuEdIzm")->trigger();
    EXPECT_TRUE(filter->Cell(FilterCell::Unit)->text().isEmpty());
    EXPECT_NE(LastRequest().find("MARKA=Ст45"), std::string::npos) << "typed cells travel with every reload";
}

TEST_F(SaleDemandsTabTest, ActionsOnTheSelectedDemand)
{
    service.Answer(TradingOperation::GetGoodByDemand, Record({{"NAME_GOOD", "Круг"}}));
    service.Answer(TradingOperation::GetMetalAllGoods, Record({{"ID_GOOD", "1"}}));
    // Demand 4 is another firm's; demand 5 has SELF_DEMAND 1.
    service.SaleList({DemandRecord({.id = 4}), DemandRecord({.id = 5, .self = 1})}, 2);
    tab->GetSaleDemands(true);

    QTest::mouseClick(tab->Grid().viewport(), Qt::LeftButton, {}, CellCentre(0, column::Number));
    // A click and double-click on the number column must open nothing.
    QTest::mouseDClick(tab->Grid().viewport(), Qt::LeftButton, {}, CellCentre(0, column::Number));
    EXPECT_TRUE(host.events.empty()) << "the number column opens nothing";
    QTest::mouseClick(tab->Grid().viewport(), Qt::LeftButton, {}, CellCentre(0, column::Price));
    QTest::mouseDClick(tab->Grid().viewport(), Qt::LeftButton, {}, CellCentre(0, column::Price));
    // The timers stop around the dialog and restart without server info, then new info is flagged
    // and an immediate refresh follows.
    EXPECT_EQ(host.events,
              (std::vector<std::string>{"stop", "info: Круг", "start", "update new info", "refresh"}));
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::GetGoodByDemand)),
              "ID_SECTION=1|ID_SESSION=17|ID_DEMAND=4#");

    host.events.clear();
    tab->Grid().selectRow(1);
    Find<QPushButton>("btnEditSaleDemand")->click();
    Find<QPushButton>("btnDelDemandSale")->click();
    Find<QPushButton>("btnAddSaleDemand")->click();
    // The indices skip the timer and refresh events that each action writes around its window. The
    // answer queue is empty, so the withdrawal is declined.
    EXPECT_EQ(host.events[1], "edit form 5 in stage 24");
    EXPECT_EQ(host.events[5], "confirm: Снять продажу?");
    EXPECT_EQ(host.events[7], "add form");

    // A failure outside the refresh cycle reaches the default error report.
    service.Unreachable(TradingOperation::GetGoodByDemand);
    Find<QPushButton>("btnAboutSaleDemand")->click();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, "error");
    EXPECT_EQ(messages.boxes[0].text, "Не удалось соединиться с сервером");

    // The keyboard: Enter opens "О заявке" on the selected demand, Delete
    // withdraws it only where "Снять заявку" is offered; Ctrl+C copies it.
    service.Answer(TradingOperation::GetGoodByDemand, Record({{"NAME_GOOD", "Круг"}}));
    host.events.clear();
    tab->Grid().setFocus();
    tab->Grid().selectRow(0);
    QTest::keyClick(&tab->Grid(), Qt::Key_Return);
    // Index 1, because "stop" comes first.
    EXPECT_EQ(host.events.at(1), "info: Круг");
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::GetGoodByDemand)),
              "ID_SECTION=1|ID_SESSION=17|ID_DEMAND=4#");
    host.events.clear();
    // Delete follows this button's visibility as well as the demand's owner.
    Find<QPushButton>("btnDelDemandSale")->show();  // as in the seller's periods
    QTest::keyClick(&tab->Grid(), Qt::Key_Delete);
    EXPECT_TRUE(host.events.empty()) << "another firm's demand cannot be withdrawn";
    tab->Grid().selectRow(1);
    QTest::keyClick(&tab->Grid(), Qt::Key_Delete);
    // Declined again, since the answer queue is still empty.
    EXPECT_EQ(host.events, std::vector<std::string>{"confirm: Снять продажу?"});
    host.events.clear();
    Find<QPushButton>("btnDelDemandSale")->hide();
    QTest::keyClick(&tab->Grid(), Qt::Key_Delete);
    EXPECT_TRUE(host.events.empty()) << "out of the seller's periods";

    host.events.clear();
    Find<QPushButton>("btnSaleRefresh")->click();
    // Refresh asks the host for the session state and reloads fully, and the button ends up
    // enabled again.
    EXPECT_EQ(host.events, std::vector<std::string>{"session state"});
    EXPECT_NE(LastRequest().find("|UPDATE=1|"), std::string::npos);
    EXPECT_TRUE(Find<QPushButton>("btnSaleRefresh")->isEnabled());
}

TEST_F(SaleDemandsTabTest, LayoutAndHints)
{
    service.SaleList(
        {DemandRecord({.id = 1, .name = "Труба профильная прямоугольная электросварная", .currency = "USD"}),
         DemandRecord({.id = 2, .name = "Круг", .currency = "BYN"})},
        2);
    tab->GetSaleDemands(true);
    SaleDemandsGrid& grid = tab->Grid();
    // The layout is computed for the grid's current viewport width.
    const SaleGridLayout layout = LayOutSaleGrid(grid.viewport()->width(), 10, 10);
    // The shares of the width, or the room a caption or an amount needs.
    for (int column = 0; column < SaleColumnCount; ++column)
        EXPECT_EQ(grid.columnWidth(column),
                  std::max(layout.Columns[static_cast<std::size_t>(column)], tab->Columns().MinimumWidth(column)))
            << column;
    EXPECT_EQ(tab->findChild<QWidget*>("panSaleButtons")->width(), 144);

    // The filter cells stand under grid columns 2 to 9.
    SaleFilterRow* filter = tab->findChild<SaleFilterRow*>("sgSaleFilter");
    for (int i = 0; i < FilterCellCount; ++i) {
        // Filter cell i lies under grid column i + 2. Global coordinates make positions in the
        // grid and the filter row comparable, and the cell's left edge is expected 2 pixels in
        // from the column's, within 1 pixel.
        const int gridX = grid.viewport()->mapToGlobal(QPoint(grid.columnViewportPosition(i + 2), 0)).x();
        const int cellX = filter->Cell(static_cast<FilterCell>(i))->mapToGlobal(QPoint(0, 0)).x();
        EXPECT_NEAR(cellX, gridX + 2, 1) << i;
    }

    // 360 USD × 3.2456 = 1168.416, rounded to 1 168.42 BYN with a space between thousands; the BYN
    // row gets no hint.
    EXPECT_EQ(grid.HintAt(0, column::VatSum), "1 168.42 BYN");
    EXPECT_EQ(grid.HintAt(1, column::VatSum), "");
    EXPECT_EQ(grid.HintAt(0, column::NameGood), "Труба профильная прямоугольная электросварная");
    EXPECT_EQ(grid.HintAt(1, column::NameGood), "");
}

TEST_F(SaleDemandsTabTest, ClearDemandGridsLeavesOneBlankRow)
{
    service.SaleList(DemandRecords(3), 3);
    tab->GetSaleDemands(true);
    // The three loaded rows are replaced by one blank row.
    tab->ClearDemandGrids();
    EXPECT_EQ(tab->Grid().model()->rowCount(), 1);
    EXPECT_EQ(tab->Grid().model()->index(0, column::NameGood).data().toString(), "");
    EXPECT_EQ(Label("lbSaleCount"), "0");
    Find<QPushButton>("btnAboutSaleDemand")->click();
    // The blank row opens nothing.
    EXPECT_TRUE(host.events.empty());
}

TEST_F(SaleDemandsTabTest, WarehouseGoodsFromThePurchaseListFillTheFilterButThePrice)
{
    service.SaleList({DemandRecord({.id = 1, .name = "Швеллер", .size = "10П", .unit = "т"})}, 1);
    SaleFilterRow* filter = tab->findChild<SaleFilterRow*>("sgSaleFilter");
    // Typed beforehand, so the test can show that the price cell is not overwritten.
    filter->Cell(FilterCell::Price)->setText("5");
    // Name, standard, size, marka, quantity, unit, price and warehouse. The 999 is not copied, the
    // typed 5 stays, and the call itself reloads with WAREHOUSE_NUM.
    tab->ShowWarehouseGoods({"Швеллер", "ГОСТ 8240-97", "10П", "Ст3сп", "12", "т", "999", "W-1"});
    EXPECT_EQ(LastRequest(),
              "ID_SECTION=1|ID_SESSION=17|NAME_GOOD=Швеллер|STANDART=ГОСТ 8240-97|SIZE_GOOD=10П|"
              "MARKA=Ст3сп|LOT_VALUE=12|NAME_ED_IZM=т|PRICE=5|WAREHOUSE_NUM=W-1|UPDATE=1|CUR_DEMAND=1|"
              "COUNT_DEMANDS=20#");
    EXPECT_TRUE(Find<QPushButton>("btnFilters")->isEnabled());
}

// The book in a page of the main window, with a real session monitor on a clock the test moves.
class DemandBookTest : public ardvion::test_support::WidgetTest {
protected:
    DemandsService service;
    RecordedFeedback feedback;
    service::CallPatterns calls{service, feedback};
    state::SessionValues session;
    core::ReferenceData data = TestReferenceData();
    state::ReferenceLoaders loaders{calls, session, data};
    session::test_support::FakeScheduler clock{session::test_support::At(2024, 3, 5, 12, 0, 0)};
    SilentMonitorView view;
    // The fake clock serves as both of the monitor's time sources.
    session::SessionMonitor monitor{calls, session, loaders, view, clock, clock};
    QWidget page;
    // The page is the book's parent, and the book is built before SetUp sets the session id.
    std::unique_ptr<DemandBook> book = std::make_unique<DemandBook>(calls, session, data, monitor, &page);

    void SetUp() override
    {
        session.SessionId = 17;
        // A session answer with stage 24 and an hour left, repeated on every tick until a test
        // replaces it.
        service.Answer(TradingOperation::GetNewSessionTime, Record({{"ID_SESSION", "17"},
                                                                    {"STAGE", "24"},
                                                                    {"ID_SESSION_TYPE", "5"},
                                                                    {"TIME_OST", "0 01:00:00"}}));
        service.SaleList(DemandRecords(2), 2);
        // Registered for Warehouses, the tab that SilentMonitorView always reports as active.
        monitor.SetTabRefresh(session::MainTab::Warehouses, book->Refresh());
        page.resize(1100, 600);
        page.show();
    }
    QWidget* Control(const char* objectName) { return page.findChild<QWidget*>(objectName); }
};

TEST_F(DemandBookTest, SideControlsAndTheSellersButtonsJoinTheWindowsGroups)
{
    session::SideControls sides;
    session::ControlGroup saleDemandButtons;
    book->AddControls(sides, saleDemandButtons);
    // Buyer and seller each show and hide their own controls.
    sides.Apply(state::TraderSide::Buyer);
    EXPECT_FALSE(Control("rbSaleSelf")->isVisible());
    EXPECT_TRUE(Control("pnlPurchase")->isVisible());
    EXPECT_TRUE(Control("btnFilters")->isVisible());
    sides.Apply(state::TraderSide::Seller);
    EXPECT_TRUE(Control("rbSaleSelf")->isVisible());
    EXPECT_FALSE(Control("pnlPurchase")->isVisible());
    EXPECT_FALSE(Control("btnFilters")->isVisible());

    // The seller's buttons stay hidden until the monitor's button group is shown.
    for (const char* button : {"btnDelDemandSale", "btnEditSaleDemand", "btnAddSaleDemand"})
        EXPECT_FALSE(Control(button)->isVisible()) << button << " waits for the session's period";
    saleDemandButtons.SetVisible(true);
    for (const char* button : {"btnDelDemandSale", "btnEditSaleDemand", "btnAddSaleDemand"})
        EXPECT_TRUE(Control(button)->isVisible()) << button;
    // "About" belongs to neither group and stays visible.
    EXPECT_TRUE(Control("btnAboutSaleDemand")->isVisible());
}

TEST_F(DemandBookTest, TheRefreshCycleClearsTheTabUntilTheSessionIsKnownThenReloadsIt)
{
    using namespace std::chrono_literals;
    const std::string found = Record({{"ID_SESSION", "17"}, {"STAGE", "24"}, {"ID_SESSION_TYPE", "5"}});
    book->Tab().GetSaleDemands(true);
    // The first load is the only sale request so far.
    ASSERT_EQ(book->Tab().List().Rows().size(), 2u);
    // No STAGE in this answer, so the session is not yet known.
    service.Answer(TradingOperation::GetNewSessionTime,
                   Record({{"ID_SESSION", "17"}, {"ID_SESSION_TYPE", "3"}}));
    // FormCreate comes before starting the refresh timer.
    monitor.FormCreate();
    monitor.StartRefreshTimer();
    clock.Advance(1s);
    // The tab is cleared to one blank row with NoDemand and without asking for the list.
    EXPECT_EQ(book->Tab().List().Rows().size(), 1u);
    EXPECT_EQ(book->Tab().List().Rows()[0].IdDemand, NoDemand);
    EXPECT_EQ(service.SaleRequests().size(), 1u);

    service.Answer(TradingOperation::GetNewSessionTime, found);
    // Once the session is known again, each 20-second advance here adds one sale request.
    clock.Advance(20s);
    auto requests = service.SaleRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find("|UPDATE=1|"), std::string::npos) << "the first reload is a full one";
    EXPECT_EQ(book->Tab().List().Rows().size(), 2u);
    clock.Advance(20s);
    requests = service.SaleRequests();
    ASSERT_EQ(requests.size(), 3u);
    // Later reloads leave UPDATE out.
    EXPECT_EQ(requests[2].find("UPDATE"), std::string::npos);

    const QPointer<SaleDemandsTab> tab = &book->Tab();
    // The book owns the tab, and the QPointer turns null once the tab is destroyed.
    book.reset();
    EXPECT_TRUE(tab.isNull()) << "the tab goes with the book";
}

}  // namespace
}  // namespace ardvion::demands
