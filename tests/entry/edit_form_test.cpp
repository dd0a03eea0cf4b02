/*
 * Drives TFEditSaleDemand, the form that corrects a sale demand, against ScriptedService, which
 * answers each trading operation from a script and records every request. Init marks the demand
 * with SetEditStatus STATUS=1, then loads its goods and the lots that may join it. Ticking a lot
 * marks or unmarks it and changes the quantity, and Save sends GetMetalCrossDemand and then
 * FinishEditDemand. Any way out without a save is expected to send Release once. CallPatterns
 * joins the service with RecordedFeedback, which collects refused marks; RecordedMessages collects
 * the form's own boxes.
 */
#include "entry/edit_sale_demand.h"

#include "entry_test_support.h"
#include "ui_test_support.h"
#include "recorded_messages.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace ardvion::entry {
namespace {

using namespace test_support;

// A demand of 10 t of channel at 2140 BYN per tonne, delivered by rail.
std::string Demand()
{
    // The delivery, payment and warehouse fields here reappear in the texts and fields of the save
    // requests checked below.
    return Record({{"ID_DEMAND", "77"},
                   {"ID_GOOD", "11"},
                   {"NAME_GOOD", "Швеллер"},
                   {"CODE_TNVED", "7216310000"},
                   {"STANDART", "ГОСТ 8240-97"},
                   {"OKSMT_MADE", "Беларусь"},
                   {"FIRM_MADE", "ОАО «БМЗ»"},
                   {"MARKA", "Ст3сп"},
                   {"SIZE_GOOD", "10П"},
                   {"LOT_VALUE", "10"},
                   {"LOT_ED_IZM", "т"},
                   {"PRICE", "2140"},
                   {"VALUTA", "BYN"},
                   {"LOCATION", "г. Минск"},
                   {"ADD_USL_POST", "ст. Гомель"},
                   {"ADD_INFORMATION", "Резка в размер"},
                   {"WAREHOUSE_NUM_REAL", "Склад №1"},
                   {"WAREHOUSE_NUM_SYSTEM", "1001"},
                   {"ID_USL_POST", "3"},
                   {"DELIVERY_DAYS", "15"},
                   {"DELIVERY_DAY_FROM", "2"},
                   {"PREPAY_PERCENT", "30"},
                   {"PREPAY_DAYS", "5"},
                   {"REMAIN_DAYS", "10"},
                   {"REG_NUMBER_CLIENT", "100123456"}});
}

// Two more lots of the same goods: 5 t and 2.5 t.
std::string JoinLots()
{
    // The second lot is written with decimal commas. The table shows its quantity as given and its
    // price with a point and two decimals.
    return Record({{"ID_DEMAND", "501"}, {"LOT_VALUE", "5"}, {"PRICE", "2140"}}) +
           Record({{"ID_DEMAND", "502"}, {"LOT_VALUE", "2,5"}, {"PRICE", "2135,5"}});
}

// The release the form sends when left without a save; every way out is expected to send it
// exactly once.
const std::string Release = "ID_SESSION=17|ID_DEMAND=0|STATUS=0#";

class EditFormTest : public ardvion::test_support::WidgetTest {
protected:
    ScriptedService service;
    RecordedFeedback feedback;
    // Declared after service and feedback, which it is built from, because members are initialised
    // in declaration order.
    service::CallPatterns calls{service, feedback};
    core::ReferenceData data = SampleData();
    state::SessionValues session = SampleSession();
    ardvion::test_support::RecordedMessages messages;
    std::unique_ptr<TFEditSaleDemand> form;
    std::vector<std::string> refusedMarks;  // SetEditStatus requests the exchange refuses

    void SetUp() override
    {
        // Refuses, with code 1, any mark whose readable request is listed in refusedMarks, and
        // accepts the rest. The list is read at call time, so a test may fill it after SetUp.
        service.scripts[TradingOperation::SetEditStatus] = [this](const std::string& request) {
            const bool refused =
                std::find(refusedMarks.begin(), refusedMarks.end(), Readable(request)) != refusedMarks.end();
            return service::TradingReply{.Result = !refused,
                                         .Response = "",
                                         .ErrMsg =
                                             refused ? "Заявка редактируется другим трейдером" : "Отмечено",
                                         .ErrCode = refused ? 1 : 0};
        };
        service.Answer(TradingOperation::GetGoodByDemand, Demand());
        service.Answer(TradingOperation::GetMetalSaleDemands4Edit, JoinLots());
        // Refused with code 6, yet the save is still expected to go on to FinishEditDemand.
        service.Refuse(TradingOperation::GetMetalCrossDemand, "Встречных заявок нет", 6);
        service.Answer(TradingOperation::FinishEditDemand, "");
        form = std::make_unique<TFEditSaleDemand>(calls, session, data);
    }

    // Shows the form at a fixed size and runs pending events, so cell rectangles are laid out
    // before Tick clicks them.
    void Open()
    {
        ASSERT_TRUE(form->Init(77, 24));
        form->resize(1100, 700);
        form->show();
        QApplication::processEvents();
    }

    template <class Widget> Widget* Find(const char* objectName)
    {
        auto* widget = form->findChild<Widget*>(objectName);
        EXPECT_NE(widget, nullptr) << objectName;
        return widget;
    }
    QTableWidget* Lots() { return Find<QTableWidget>("sgJoinDemands"); }
    QString Quantity() { return Find<QLineEdit>("edDemandValue")->text(); }
    // Clicks the middle of the row's first cell, where its tick is.
    void Tick(int row)
    {
        const QRect cell = Lots()->visualRect(Lots()->model()->index(row, 0));
        QTest::mouseClick(Lots()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The SetEditStatus requests, in the order they were sent.
    std::vector<std::string> Marks() const
    {
        std::vector<std::string> marks;
        for (const auto& [op, request] : service.calls)
            if (op == TradingOperation::SetEditStatus)
                marks.push_back(Readable(request));
        return marks;
    }
};

// Expected order: the mark first, then the goods, then the join lots. The price shows two
// decimals, and rail delivery is worded with its station.
TEST_F(EditFormTest, InitMarksTheDemandAndLoadsItWithItsJoinLots)
{
    Open();
    std::vector<std::string> sent;
    for (const auto& [op, request] : service.calls)
        sent.push_back(std::string(service::OperationName(op)) + " " + Readable(request));
    EXPECT_EQ(sent, (std::vector<std::string>{"SetEditStatus ID_SESSION=17|ID_DEMAND=77|STATUS=1#",
                                              "GetGoodByDemand ID_SECTION=1|ID_SESSION=17|ID_DEMAND=77#",
                                              "GetMetalSaleDemands4Edit ID_SESSION=17|ID_DEMAND=77#"}));
    EXPECT_EQ(Quantity(), "10");
    EXPECT_EQ(Find<QLineEdit>("edPrice")->text(), "2140.00");
    EXPECT_EQ(Find<QLabel>("lbAddUslPost")->text(), "ст. Гомель");
    EXPECT_EQ(Find<QLabel>("lbDeliveryCondition")->text(),
              "Доставка железнодорожным транспортом до станции ст. Гомель");
    ASSERT_EQ(Lots()->rowCount(), 2);
    EXPECT_EQ(Lots()->item(1, 1)->text(), "2,5 т");
    EXPECT_EQ(Lots()->item(1, 2)->text(), "2135.50 BYN");
    EXPECT_EQ(form->windowTitle(), "Редактирование заявки на продажу");
}

TEST_F(EditFormTest, JoiningTwoLotsAddsThemAndTheCorrectionGoesOut)
{
    Open();
    // Ticking lot 0 adds 5 t to 10 t, and lot 1 adds 2.5 t for 17.5 t. Unticking lot 0 leaves 12.5
    // t and sends STATUS=0 for 501. Ticking it again marks 501 once more and restores 17.5 t.
    Tick(0);
    Tick(1);
    EXPECT_EQ(Quantity(), "17.5") << "10 t with 5 t and 2.5 t";
    Tick(0);
    EXPECT_EQ(Quantity(), "12.5");
    Tick(0);
    EXPECT_EQ(Marks(), (std::vector<std::string>{
                           "ID_SESSION=17|ID_DEMAND=77|STATUS=1#", "ID_SESSION=17|ID_DEMAND=501|STATUS=1#",
                           "ID_SESSION=17|ID_DEMAND=502|STATUS=1#", "ID_SESSION=17|ID_DEMAND=501|STATUS=0#",
                           "ID_SESSION=17|ID_DEMAND=501|STATUS=1#"}));
    // The comma price 2150,5 is expected to go out as 2150.5.
    Find<QLineEdit>("edPrice")->setText("2150,5");
    Find<QPlainTextEdit>("mmAddInformation")->setPlainText("Одним лотом");
    Find<QPushButton>("btnSave")->click();

    // Built from the demand's fields: 15 delivery days, 30% prepaid within 5 days, and the
    // remaining 70% (100 minus 30) within 10 days.
    const std::string terms =
        "|DELIVERY_CONDITION=Доставка железнодорожным транспортом до станции ст. Гомель"
        "|DELIVERY_PERIOD=В течение 15 календарных дней с момента поступления предоплаты"
        "|USL_OPL=Предоплата 30% в течение 5 банковских дней с момента регистрации договора на бирже и 70% в "
        "течение "
        "10 банковских дней по факту поставки|ID_USL_POST=3|ADD_USL_POST=ст. Гомель";
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::GetMetalCrossDemand)),
              "ID_GOOD=11|ID_SECTION=1|ID_SESSION=17|NAME_GOOD=Швеллер|STANDART=ГОСТ "
              "8240-97|SIZE_GOOD=10П|MARKA=Ст3сп"
              "|OKSMT_MADE=Беларусь|LOT_VALUE=17.5|PRICE=2150.5|ID_NAPRAV=2|ID_DIVIDE=0|ID_REMAIND=0" +
                  terms + "|ADD_INFORMATION=Одним лотом#");
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::FinishEditDemand)),
              "ID_DEMAND=77|ID_GOOD=11|ID_SECTION=1|ID_SESSION=17|LOT_VALUE=17.5|PRICE=2150.5|ID_NAPRAV=2"
              "|ID_DIVIDE=0|ID_REMAIND=0" +
                  terms +
                  "|DELIVERY_DAYS=15|DELIVERY_DAY_FROM=2|PREPAY_PERCENT=30|PREPAY_DAYS=5|REMAIN_DAYS=10"
                  "|ADD_INFORMATION=Одним лотом|WAREHOUSE_NUM_REAL=Склад "
                  "№1|WAREHOUSE_NUM_SYSTEM=1001|NAME_ED_IZM=т#");
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // After an accepted save, destroying the form is expected to send no further marks.
    const std::size_t marks = Marks().size();
    form.reset();
    EXPECT_EQ(Marks().size(), marks) << "the exchange ended the marks with the correction";
}

TEST_F(EditFormTest, LotTheExchangeWillNotMarkTurnsSilverForGood)
{
    // Marking lot 502 is refused, so its tick stays off and the quantity stays 10. The refusal
    // goes to the feedback error box, and neither a click nor Space asks again.
    refusedMarks = {"ID_SESSION=17|ID_DEMAND=502|STATUS=1#"};
    Open();
    Tick(1);
    EXPECT_EQ(Lots()->item(1, 0)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(Quantity(), "10");
    EXPECT_EQ(feedback.errorBoxes, (std::vector<std::string>{"Заявка редактируется другим трейдером"}));
    Tick(1);
    QTest::keyClick(Lots(), Qt::Key_Space);
    EXPECT_EQ(Marks().size(), 2u) << "a refused lot is never asked for again";

    // The whole table is grabbed, so cell points are mapped from the viewport to the table before
    // pixels are read.
    const QImage picture = Lots()->grab().toImage();
    const QRect quantityCell = Lots()->visualRect(Lots()->model()->index(1, 1));
    const auto pixelsLike = [&](const QRect& cell, int level) {
        int count = 0;
        for (int x = cell.left(); x < cell.right(); ++x)
            for (int y = cell.top(); y < cell.bottom(); ++y) {
                const QColor pixel = picture.pixelColor(Lots()->viewport()->mapTo(Lots(), QPoint(x, y)));
                // A pixel counts when it is grey, with red equal to blue, and its red lies within
                // 8 of level. 192 matches the silver text, and 255 matches white.
                count += std::abs(pixel.red() - level) < 8 && pixel.red() == pixel.blue() ? 1 : 0;
            }
        return count;
    };
    EXPECT_GT(pixelsLike(quantityCell, 192), 0) << "the refused lot is written in silver";
    EXPECT_EQ(pixelsLike(quantityCell, 255), 0);
    EXPECT_GT(pixelsLike(Lots()->visualRect(Lots()->model()->index(0, 1)), 255), 0) << "the others in white";
}

TEST_F(EditFormTest, QuantityAboveTheAvailableIsRedAndRefused)
{
    // Above the 10 t available, the text turns red and Save is refused with a box. 0 is red too
    // but is saved. 9,5 with a comma is accepted and drawn in the form's WindowText colour.
    Open();
    const auto colour = [this] { return Find<QLineEdit>("edDemandValue")->palette().color(QPalette::Text); };
    Find<QLineEdit>("edDemandValue")->setText("10.5");
    EXPECT_EQ(colour(), QColor(255, 0, 0));
    Find<QPushButton>("btnSave")->click();
    EXPECT_EQ(messages.boxes.at(0).text, "Объем лота больше допустимого!");
    EXPECT_EQ(service.Count(TradingOperation::FinishEditDemand), 0u);

    Find<QLineEdit>("edDemandValue")->setText("0");
    EXPECT_EQ(colour(), QColor(255, 0, 0)) << "0 is red";
    Find<QPushButton>("btnSave")->click();
    EXPECT_EQ(service.Count(TradingOperation::FinishEditDemand), 1u) << "but may be saved";
    Find<QLineEdit>("edDemandValue")->setText("9,5");
    EXPECT_NE(colour(), QColor(255, 0, 0));
    EXPECT_EQ(colour(), form->palette().color(QPalette::WindowText));
}

// However the form ends without a save, no demand stays locked on the exchange.
// A way out the trader takes releases the marks at once, while the form still
// exists; the destructor's release covers only a form that was never shown.
TEST_F(EditFormTest, EveryWayOutReleasesTheMarks)
{
    const std::vector<std::pair<const char*, std::function<void(TFEditSaleDemand&)>>> ways = {
        {"Закрыть", [](TFEditSaleDemand& f) { f.findChild<QPushButton*>("btnCancel")->click(); }},
        {"Escape", [](TFEditSaleDemand& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"close box", [](TFEditSaleDemand& f) { f.close(); }},
    };
    // How many times the recorded marks include Release.
    const auto releases = [this] {
        const std::vector<std::string> marks = Marks();
        return std::count(marks.begin(), marks.end(), Release);
    };
    // Each way out gets a fresh form with lot 0 ticked. The release must be sent by the time the
    // form hides, and not again when it is destroyed.
    for (const auto& [way, leave] : ways) {
        service.calls.clear();
        form = std::make_unique<TFEditSaleDemand>(calls, session, data);
        Open();
        Tick(0);
        leave(*form);
        EXPECT_FALSE(form->isVisible()) << way;
        EXPECT_EQ(releases(), 1) << way;
        EXPECT_EQ(Marks().back(), Release) << way;
        form.reset();
        EXPECT_EQ(releases(), 1) << way << ": released once";
    }

    // Init without showing the form, so only the destructor is left to release, and it is expected
    // to.
    service.calls.clear();
    form = std::make_unique<TFEditSaleDemand>(calls, session, data);
    ASSERT_TRUE(form->Init(77, 24));
    form.reset();
    EXPECT_EQ(Marks().back(), Release) << "destroyed unshown";
}

// A refused join-lot load and a faulted goods load both come after the mark. In both cases Init is
// expected to fail, show the text, and send Release.
TEST_F(EditFormTest, InitThatFailsAfterMarkingReleasesTheMark)
{
    service.Refuse(TradingOperation::GetMetalSaleDemands4Edit, "Сессия закрыта");
    EXPECT_FALSE(form->Init(77, 24));
    EXPECT_EQ(messages.boxes.at(0).text, "Сессия закрыта");
    EXPECT_EQ(Marks(), (std::vector<std::string>{"ID_SESSION=17|ID_DEMAND=77|STATUS=1#", Release}));

    service.calls.clear();
    service.Fault(TradingOperation::GetGoodByDemand, "Internal server error");
    form = std::make_unique<TFEditSaleDemand>(calls, session, data);
    EXPECT_FALSE(form->Init(77, 24));
    EXPECT_EQ(messages.boxes.back().text, "Internal server error");
    EXPECT_EQ(Marks().back(), Release);
}

TEST_F(EditFormTest, NothingIsMarkedForNoDemandOrARefusedMark)
{
    // Demand 0 is turned down before any request is sent.
    EXPECT_FALSE(form->Init(0, 24));
    EXPECT_TRUE(service.calls.empty());

    // A refused mark leaves nothing to release, so destroying the form sends no Release.
    refusedMarks = {"ID_SESSION=17|ID_DEMAND=77|STATUS=1#"};
    EXPECT_FALSE(form->Init(77, 24));
    form.reset();
    EXPECT_EQ(Marks(), (std::vector<std::string>{"ID_SESSION=17|ID_DEMAND=77|STATUS=1#"}));
    EXPECT_EQ(feedback.errorBoxes, (std::vector<std::string>{"Заявка редактируется другим трейдером"}));
}

// A refused save shows the service text and keeps both the form and its marks. Only Cancel then
// releases them and rejects the dialog.
TEST_F(EditFormTest, RefusedCorrectionKeepsTheFormAndItsMarks)
{
    Open();
    service.Refuse(TradingOperation::FinishEditDemand, "Недостаточно задатка");
    Find<QPushButton>("btnSave")->click();
    EXPECT_EQ(messages.boxes.back().text, "Недостаточно задатка");
    EXPECT_TRUE(form->isVisible());
    const std::vector<std::string> marks = Marks();
    EXPECT_EQ(std::count(marks.begin(), marks.end(), Release), 0);
    Find<QPushButton>("btnCancel")->click();
    EXPECT_EQ(Marks().back(), Release);
    EXPECT_EQ(form->result(), QDialog::Rejected);
}

TEST_F(EditFormTest, ValuesStartAtOneLeftEdge)
{
    Open();
    // Left edge in form coordinates, so that widgets with different parents can be compared.
    const auto left = [this](const char* name) { return Find<QWidget>(name)->mapTo(form.get(), QPoint()).x(); };
    const int edge = left("lbNameGood");
    for (const char* value : {"lbLocation", "edDemandValue", "edPrice", "cbDeliveryCondition", "lbDeliveryCondition",
                              "cbDeliveryDays", "lbUslOpl"})
        EXPECT_EQ(left(value), edge) << value;
}

TEST_F(EditFormTest, ExchangeTextsShowAsTheyStand)
{
    // Texts that start like markup: read as markup, "<10П>" would vanish.
    std::string demand = Demand();
    demand.replace(demand.find("Швеллер"), std::string("Швеллер").size(), "<b>Швеллер</b> <10П>");
    demand.replace(demand.find("ОАО «БМЗ»"), std::string("ОАО «БМЗ»").size(), "<i>ОАО</i> «БМЗ»");
    service.Answer(TradingOperation::GetGoodByDemand, demand);
    Open();
    // Both texts must come back exactly as sent and with the plain-text format.
    for (const auto& [name, text] : {std::pair{"lbNameGood", "<b>Швеллер</b> <10П>"},
                                     std::pair{"lbNameFirm", "<i>ОАО</i> «БМЗ»"}}) {
        const auto* label = Find<QLabel>(name);
        EXPECT_EQ(label->text().toStdString(), text);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }
}

}  // namespace
}  // namespace ardvion::entry
