// The "Торги" tab's widgets offscreen with a scripted exchange: the sort cycle
// on the value header with its arrow, the demand panel toggle, the terms hints,
// the buttons each side sees, and a plain click repeating the selection.

#include "blocks_test_support.h"

#include "blocks/block_grids.h"
#include "blocks/blocks_tab.h"
#include "demands/sale_demands_grid.h"
#include "recorded_messages.h"
#include "ui_test_support.h"

#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace ardvion::blocks {
namespace {

using namespace test_support;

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

class BlocksTabTest : public ardvion::test_support::WidgetTest {
protected:
    BlocksTabTest()
    {
        service.Answer(TradingOperation::GetSaleBlocks,
                       SaleBlockRecord(21, "1500") + SaleBlockRecord(22, "900"));
        service.Answer(TradingOperation::GetBuyBlocks, Record({{"ID_BLOCK", "11"},
                                                               {"SUM_BLOCK", "2000"},
                                                               {"VALUTA", "BYN"},
                                                               {"SELF_BLOCK", "1"},
                                                               {"IN_EDIT", "1"},
                                                               {"ID_STATUS", "6"}}));
        service.Answer(TradingOperation::GetListDemandsByBlock, "");
    }

    std::unique_ptr<BlocksTab> Open()
    {
        auto tab =
            std::make_unique<BlocksTab>(BlocksTabContext{service, feedback, session, data, {}, [] {}, [](int) {}, [] {}, [] { return 0; }});
        tab->resize(1180, 640);
        tab->show();
        tab->Reload();
        return tab;
    }

    template <class Widget> static Widget& Control(QWidget& tab, const char* name)
    {
        auto* widget = tab.findChild<Widget*>(name);
        if (!widget)
            throw std::runtime_error(std::string("no control ") + name);
        return *widget;
    }

    ardvion::test_support::RecordedMessages boxes;
    ScriptedService service;
    RecordedFeedback feedback;
    state::SessionValues session = BuyerInTrading();
    core::ReferenceData data = TestReferenceData();
};

TEST_F(BlocksTabTest, ValueHeaderCyclesTheSortAndThePanelToggles)
{
    const auto tab = Open();
    QHeaderView* header = tab->SaleGrid().horizontalHeader();
    const auto clickValue = [&] {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
    };
    std::vector<int> sorts;
    for (int click = 0; click < 3; ++click) {
        clickValue();
        sorts.push_back(tab->Lists().SaleSort());
        const bool sent =
            service.LastRequest(TradingOperation::GetSaleBlocks).find("ORDER_BY") != std::string::npos;
        EXPECT_EQ(sent, sorts.back() != 0);
        EXPECT_EQ(static_cast<demands::SaleDemandsHeader*>(header)->SortKey(), sorts.back()) << "the arrow";
    }
    EXPECT_EQ(sorts, (std::vector<int>{3, -3, 0}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(tab->Lists().SaleSort(), 0) << "only the value column sorts";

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
    EXPECT_EQ(payment.data().toString().toStdString(), "(100+5)/()");
    EXPECT_FALSE(payment.data(Qt::ToolTipRole).toString().isEmpty());
}

TEST_F(BlocksTabTest, EachSideSeesItsOwnButtonsAndAClickRepeatsTheSelection)
{
    const auto tab = Open();
    EXPECT_FALSE(Control<QRadioButton>(*tab, "rbCrossBuyBlocks").isVisibleTo(tab.get()));
    EXPECT_TRUE(Control<QPushButton>(*tab, "btnBuySaleBlock").isVisibleTo(tab.get()));
    EXPECT_FALSE(Control<QPushButton>(*tab, "btnAddSaleDemandToBlock").isVisibleTo(tab.get()));
    EXPECT_TRUE(Control<QPushButton>(*tab, "btnAddBuyBlockInTenders").isEnabled()) << "own block in editing";

    const std::size_t before = service.Count(TradingOperation::GetListDemandsByBlock);
    const QRect cell = tab->BuyGrid().visualRect(tab->BuyGrid().model()->index(0, 2));
    QTest::mouseClick(tab->BuyGrid().viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(service.Count(TradingOperation::GetListDemandsByBlock), before + 1);

    session.BuyerState = 2;
    tab->SideKnown();
    EXPECT_TRUE(Control<QRadioButton>(*tab, "rbCrossBuyBlocks").isVisibleTo(tab.get()));
    EXPECT_FALSE(Control<QPushButton>(*tab, "btnBuySaleBlock").isVisibleTo(tab.get()));
    EXPECT_TRUE(Control<QPushButton>(*tab, "btnAddSaleDemandToBlock").isVisibleTo(tab.get()));
}

}  // namespace
}  // namespace ardvion::blocks
