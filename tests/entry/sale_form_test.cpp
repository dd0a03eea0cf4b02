/*
 * Widget tests of the sale demand form against a scripted exchange. The fixture scripts
 * GetGoodInfo from a fixed table, refuses the counter-demand check by default and answers
 * AddMetalDemand with demand 501. It then opens the form on a two-lot goods list. Each test
 * chooses a row, types values or changes choice boxes, and clicks Save. The requests the form sent
 * are compared in readable form, and the message boxes are compared by text. A test can re-script
 * an operation between steps, for example to refuse a lot or an add, and then checks that the form
 * keeps its earlier state.
 */
#include "entry/add_sale_demand.h"

#include "entry_test_support.h"
#include "ui_test_support.h"
#include "recorded_messages.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace ardvion::entry {
namespace {

using namespace test_support;

std::string GoodsList()
{
    // The list the opener passes to Init. Lot 11 has a comma quantity and a three-decimal price.
    // Lot 12 has whole numbers.
    return Record({{"ID_GOOD", "11"},
                   {"NAME_GOOD", "Швеллер"},
                   {"SIZE_GOOD", "10П"},
                   {"MARKA", "Ст3сп"},
                   {"LOT_VALUE", "12,5"},
                   {"LOT_ED_IZM", "т"},
                   {"PRICE", "2150,456"},
                   {"VALUTA", "BYN"}}) +
           Record({{"ID_GOOD", "12"},
                   {"NAME_GOOD", "Арматура А500С"},
                   {"SIZE_GOOD", "12 мм"},
                   {"MARKA", "А500С"},
                   {"LOT_VALUE", "20"},
                   {"LOT_ED_IZM", "т"},
                   {"PRICE", "2200"},
                   {"VALUTA", "BYN"}});
}

// GetGoodInfo of the two lots: a channel delivered by rail, reinforcement picked up.
const std::map<std::string, std::string>& GoodInfos()
{
    // Built on first call and shared by every test; the GetGoodInfo script looks lots up here by
    // ID_GOOD. Lot 11 is delivered under condition 3 with a station and 30 % prepayment. Lot 12
    // uses condition 1 with no prepayment and no PREPAY_DAYS.
    static const std::map<std::string, std::string> infos = {
        {"11", Record({{"ID_GOOD", "11"},
                       {"NAME_GOOD", "Швеллер"},
                       {"STANDART", "ГОСТ 8240-97"},
                       {"SIZE_GOOD", "10П"},
                       {"MARKA", "Ст3сп"},
                       {"CODE_TNVED", "7216310000"},
                       {"OKSMT_MADE", "Беларусь"},
                       {"FIRM_MADE", "ОАО «БМЗ»"},
                       {"LOCATION", "г. Минск"},
                       {"VALUTA", "BYN"},
                       {"LOT_ED_IZM", "т"},
                       {"LOT_VALUE", "12,5"},
                       {"CUR_PRICE", "2150,456"},
                       {"CUR_ADD_INFORMATION", "Резка в размер"},
                       {"ADD_USL_POST", "ст. Гомель"},
                       {"WAREHOUSE_NUM_REAL", "Склад №1"},
                       {"WAREHOUSE_NUM_SYSTEM", "1001"},
                       {"REG_NUMBER_CLIENT", "100123456"},
                       {"ID_USL_POST", "3"},
                       {"DELIVERY_DAYS", "15"},
                       {"DELIVERY_DAY_FROM", "2"},
                       {"PREPAY_PERCENT", "30"},
                       {"PREPAY_DAYS", "5"},
                       {"REMAIN_DAYS", "10"}})},
        {"12", Record({{"ID_GOOD", "12"},
                       {"NAME_GOOD", "Арматура А500С"},
                       {"STANDART", "СТБ 1704-2012"},
                       {"SIZE_GOOD", "12 мм"},
                       {"MARKA", "А500С"},
                       {"OKSMT_MADE", "Беларусь"},
                       {"VALUTA", "BYN"},
                       {"LOT_ED_IZM", "т"},
                       {"LOT_VALUE", "20"},
                       {"CUR_PRICE", "2200"},
                       {"WAREHOUSE_NUM_REAL", "Склад №2"},
                       {"WAREHOUSE_NUM_SYSTEM", "1002"},
                       {"REG_NUMBER_CLIENT", "100123456"},
                       {"ID_USL_POST", "1"},
                       {"DELIVERY_DAYS", "10"},
                       {"DELIVERY_DAY_FROM", "1"},
                       {"PREPAY_PERCENT", "0"},
                       {"REMAIN_DAYS", "30"}})},
    };
    return infos;
}

// The demand for lot 11 as chosen, its quantity and price as shown.
const std::string Lot11Demand =
    "ID_GOOD=11|ID_SECTION=1|ID_SESSION=17|NAME_GOOD=Швеллер|STANDART=ГОСТ 8240-97|SIZE_GOOD=10П|MARKA=Ст3сп"
    "|OKSMT_MADE=Беларусь|LOT_VALUE=12.5|PRICE=2150.46|ID_NAPRAV=2|ID_DIVIDE=0|ID_REMAIND=0"
    "|DELIVERY_CONDITION=Доставка железнодорожным транспортом до станции ст. Гомель"
    "|DELIVERY_PERIOD=В течение 15 календарных дней с момента поступления предоплаты"
    "|USL_OPL=Предоплата 30% в течение 5 банковских дней с момента регистрации договора на бирже и 70% в "
    "течение "
    "10 банковских дней по факту поставки"
    "|ID_USL_POST=3|ADD_USL_POST=ст. "
    "Гомель|DELIVERY_DAYS=15|DELIVERY_DAY_FROM=2|PREPAY_PERCENT=30|PREPAY_DAYS=5"
    "|REMAIN_DAYS=10|ADD_INFORMATION=Резка в размер|WAREHOUSE_NUM_REAL=Склад №1|WAREHOUSE_NUM_SYSTEM=1001"
    "|NAME_ED_IZM=т#";

class SaleFormTest : public ardvion::test_support::WidgetTest {
protected:
    // service and feedback are declared before calls, which is built from them, so they exist
    // first.
    ScriptedService service;
    RecordedFeedback feedback;
    service::CallPatterns calls{service, feedback};
    core::ReferenceData data = SampleData();
    state::SessionValues session = SampleSession();
    ardvion::test_support::RecordedMessages messages;
    std::unique_ptr<TFAddSaleDemand> form;

    void SetUp() override
    {
        // The request is decoded, its records are joined, and ID_GOOD picks the answer. An unknown
        // lot is refused with error code 1 and the text the refusal test also expects.
        service.scripts[TradingOperation::GetGoodInfo] = [](const std::string& request) {
            const std::string id(core::DecodeResponse(request).Joined().Value("ID_GOOD"));
            const auto info = GoodInfos().find(id);
            if (info == GoodInfos().end())
                return service::TradingReply{
                    .Result = false, .Response = "", .ErrMsg = "Товар снят с продажи", .ErrCode = 1};
            return service::TradingReply{
                .Result = true, .Response = info->second, .ErrMsg = "", .ErrCode = 0};
        };
        // By default the counter-demand check is refused, and the form then saves without a box.
        // Tests that need a counter demand answer this operation successfully.
        service.Refuse(TradingOperation::GetMetalCrossDemand, "Встречных заявок нет", 6);
        // Every accepted add returns demand 501, which SavedDemandId reports.
        service.Answer(TradingOperation::AddMetalDemand, Record({{"ID_DEMAND", "501"}}));
        form = std::make_unique<TFAddSaleDemand>(calls, session, data);
        form->Init(GoodsList());
        form->resize(1100, 700);
        form->show();
        // Pending events are run so that showing and layout are done before tests read sizes or
        // positions.
        QApplication::processEvents();
    }

    // A missing widget records a non-fatal failure and yields null. The helpers below use the
    // result directly.
    template <class Widget> Widget* Find(const char* objectName)
    {
        auto* widget = form->findChild<Widget*>(objectName);
        EXPECT_NE(widget, nullptr) << objectName;
        return widget;
    }
    QString Text(const char* label) { return Find<QLabel>(label)->text(); }
    QTableWidget* Goods() { return Find<QTableWidget>("sgSaleGoods"); }
    // Moving the current cell to column 1 of the row is what makes the form load that lot.
    void Choose(int row) { Goods()->setCurrentCell(row, 1); }
    void Type(const char* field, const QString& text) { Find<QLineEdit>(field)->setText(text); }
    void Save() { Find<QPushButton>("btnSave")->click(); }
    // Only the box texts are kept, so a whole sequence of boxes can be compared in one
    // expectation.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const auto& box : messages.boxes)
            texts.push_back(box.text);
        return texts;
    }
};

TEST_F(SaleFormTest, GoodsListAsTheOpenerFilledIt)
{
    // Headers take their captions from GoodsLabels, and column 0 numbers the rows from 1. The
    // quantity shows as received, and the price is rounded to BYN's two places.
    QTableWidget* goods = Goods();
    ASSERT_EQ(goods->rowCount(), 2);
    EXPECT_EQ(goods->horizontalHeaderItem(1)->text(), "Наименование товара");
    EXPECT_EQ(goods->horizontalHeaderItem(3)->text(), "Марка стали");
    EXPECT_EQ(goods->item(0, 0)->text(), "1");
    EXPECT_EQ(goods->item(0, 4)->text(), "12,5 т");
    EXPECT_EQ(goods->item(0, 5)->text(), "2150.46 BYN");
    // At least its designed width, wider where captions, quantities and prices need it.
    EXPECT_GE(goods->width(), 274);
    const QFontMetrics metrics = goods->fontMetrics();
    for (int column : {4, 5})
        EXPECT_GT(goods->columnWidth(column), metrics.horizontalAdvance(goods->item(0, column)->text())) << column;
    EXPECT_LE(goods->horizontalHeader()->length(), goods->viewport()->width()) << "no sideways scrolling";
    EXPECT_EQ(form->windowTitle(), "Подача заявки на продажу");
}

TEST_F(SaleFormTest, ChosenLotIsShownWithItsTermsAndGoesOutAsShown)
{
    // Choosing row 0 asks GetGoodInfo for good 11 in section 1, session 17. The received "12,5" is
    // shown as "12.5", and the remaining share is 100 − 30 = 70.
    Choose(0);
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::GetGoodInfo)),
              "ID_SECTION=1|ID_SESSION=17|ID_GOOD=11#");
    EXPECT_EQ(Text("lbNameGood"), "Швеллер");
    EXPECT_EQ(Text("lbNameFirm"), "ОАО «БМЗ»");
    EXPECT_EQ(Text("lbValuta"), "BYN");
    EXPECT_EQ(Find<QLineEdit>("edDemandValue")->text(), "12.5");
    EXPECT_EQ(Find<QLineEdit>("edPrice")->text(), "2150.46");
    EXPECT_EQ(Find<QPlainTextEdit>("mmAddInformation")->toPlainText(), "Резка в размер");
    EXPECT_EQ(Find<QComboBox>("cbDeliveryCondition")->currentText(),
              "Доставка железнодорожным транспортом до станции");
    EXPECT_EQ(Find<QComboBox>("cbDeliveryPlace")->currentText(), "ст. Гомель");
    EXPECT_EQ(Text("lbDeliveryPlace"), "Станция назначения");
    EXPECT_EQ(Text("lbRemainPercent"), "70");

    // With the check refused, no box appears. The check and the add then carry the same request.
    Save();
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::GetMetalCrossDemand)), Lot11Demand);
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::AddMetalDemand)), Lot11Demand);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->SavedDemandId(), 501);
}

TEST_F(SaleFormTest, TraderChoicesChangeTheWordedTerms)
{
    // Lot 12 is picked up, so no place box shows, and at 0 % there are no prepayment days.
    Choose(1);
    EXPECT_FALSE(Find<QComboBox>("cbDeliveryPlace")->isVisible());
    EXPECT_FALSE(Find<QComboBox>("cbPrepayDays")->isVisible()) << "nothing is paid ahead";
    // Index 4 of the percent box is 100 % and index 2 of the days box is 10 days. At 100 % nothing
    // remains to pay after delivery, so the remaining days box hides and the payment wording has
    // no second part.
    Find<QComboBox>("cbPrepayPercent")->setCurrentIndex(4);  // 100 %
    Find<QComboBox>("cbPrepayDays")->setCurrentIndex(2);     // 10 days
    // Index 1 of the start box goes out as DELIVERY_DAY_FROM=2 in the request below, although the
    // lot came with 1.
    Find<QComboBox>("cbDeliveryDayFrom")->setCurrentIndex(1);
    EXPECT_FALSE(Find<QComboBox>("cbRemainDays")->isVisible());
    EXPECT_EQ(Text("lbUslOpl"),
              "Предоплата 100% в течение 10 банковских дней с момента регистрации договора на бирже");
    EXPECT_EQ(Text("lbDeliveryPeriod"), "В течение 10 календарных дней с момента поступления предоплаты");
    // "7,25" goes out as 7.25. The line break and the trailing blank in the note become
    // "Сертификат прилагается". ADD_USL_POST and REMAIN_DAYS are sent empty.
    Type("edDemandValue", "7,25");
    Find<QPlainTextEdit>("mmAddInformation")->setPlainText("Сертификат\nприлагается ");
    Save();
    EXPECT_EQ(
        Readable(service.LastRequest(TradingOperation::AddMetalDemand)),
        "ID_GOOD=12|ID_SECTION=1|ID_SESSION=17|NAME_GOOD=Арматура А500С|STANDART=СТБ 1704-2012|SIZE_GOOD=12 "
        "мм"
        "|MARKA=А500С|OKSMT_MADE=Беларусь|LOT_VALUE=7.25|PRICE=2200|ID_NAPRAV=2|ID_DIVIDE=0|ID_REMAIND=0"
        "|DELIVERY_CONDITION=Самовывоз со склада продавца"
        "|DELIVERY_PERIOD=В течение 10 календарных дней с момента поступления предоплаты"
        "|USL_OPL=Предоплата 100% в течение 10 банковских дней с момента регистрации договора на бирже"
        "|ID_USL_POST=1|ADD_USL_POST=|DELIVERY_DAYS=10|DELIVERY_DAY_FROM=2|PREPAY_PERCENT=100|PREPAY_DAYS=10"
        "|REMAIN_DAYS=|ADD_INFORMATION=Сертификат прилагается|WAREHOUSE_NUM_REAL=Склад №2"
        "|WAREHOUSE_NUM_SYSTEM=1002|NAME_ED_IZM=т#");
}

TEST_F(SaleFormTest, CounterDemandIsToldAndTheDemandStillGoesOut)
{
    // A successful check, even with an empty answer, counts as a counter demand. The box is shown,
    // yet the add is sent once and the dialog is accepted.
    service.Answer(TradingOperation::GetMetalCrossDemand, "");
    Choose(0);
    Save();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Есть встречная заявка!"}));
    EXPECT_EQ(service.Count(TradingOperation::AddMetalDemand), 1u);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

// A refused lot must not leave the form with its number and the earlier lot's
// description: the earlier lot stays whole and stays the current row.
TEST_F(SaleFormTest, RefusedLotKeepsThePreviousLotWhole)
{
    Choose(0);
    // The refusal replaces the script, so only the next choice fails.
    service.Refuse(TradingOperation::GetGoodInfo, "Товар снят с продажи");
    Choose(1);
    EXPECT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes.at(0).kind, "error");
    EXPECT_EQ(messages.boxes.at(0).text, "Товар снят с продажи");
    EXPECT_EQ(Goods()->currentRow(), 0);
    EXPECT_EQ(Text("lbNameGood"), "Швеллер");

    // Saving after the refusal still sends the unchanged lot 11 request.
    Save();
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::AddMetalDemand)), Lot11Demand);
}

TEST_F(SaleFormTest, ChecksStopTheSaveWithTheirMessage)
{
    struct Case {
        bool chooseLot;
        QString quantity;
        QString price;
        std::string message;
    };
    // Without a lot, an empty quantity fails on the quantity. "0" and "0" pass the number checks
    // but stop because no delivery terms are chosen. With lot 11, 12.501 exceeds the lot, and a
    // word for a price fails the price check.
    const Case cases[] = {
        {false, "", "", "Неверно введен объем лота!"},
        {false, "0", "0", "Не заданы условия поставки! Повторите подачу заявки!"},
        {true, "12.501", "2150", "Объем лота больше допустимого!"},
        {true, "12,5", "цена", "Неверно введена цена!"},
    };
    for (const Case& c : cases) {
        // Only the boxes are cleared per case. The service counts add up across the loop, so zero
        // checks sent means that no case reached the exchange.
        messages.boxes.clear();
        if (c.chooseLot)
            Choose(0);
        Type("edDemandValue", c.quantity);
        Type("edPrice", c.price);
        Save();
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.message}) << c.quantity.toStdString();
        EXPECT_EQ(service.Count(TradingOperation::GetMetalCrossDemand), 0u);
        EXPECT_TRUE(form->isVisible());
    }
    // The loop leaves lot 11 chosen. 12.5004 matches the lot at three decimals, and "2150,46" is
    // read with a comma, so this save goes through once.
    Type("edDemandValue", "12.5004");
    Type("edPrice", "2150,46");
    Save();
    EXPECT_EQ(service.Count(TradingOperation::AddMetalDemand), 1u) << "12.5004 t is the whole 12.5 t lot";
}

TEST_F(SaleFormTest, TextTheExchangeCannotCarryIsRefusedNamingItsField)
{
    Choose(0);
    // The '#' would end the request and slip in a LOT_VALUE field, so the form refuses it before
    // any exchange call. The message names the field by its caption.
    Find<QPlainTextEdit>("mmAddInformation")->setPlainText("Резка#LOT_VALUE=999");
    Save();
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"Поле «Доп.информация» содержит символ, который нельзя передать на "
                                        "биржу (# или управляющий символ). Исправьте значение!"}));
    EXPECT_EQ(service.Count(TradingOperation::GetMetalCrossDemand), 0u);
    EXPECT_EQ(service.Count(TradingOperation::AddMetalDemand), 0u);
}

TEST_F(SaleFormTest, AnswersOfTheDemand)
{
    Choose(0);
    // Three saves in a row: an empty successful answer, a refusal and a fault. Each shows its own
    // box. The form stays open and no demand id is kept.
    service.Answer(TradingOperation::AddMetalDemand, "");
    Save();
    service.Refuse(TradingOperation::AddMetalDemand, "Недостаточно задатка");
    Save();
    service.Fault(TradingOperation::AddMetalDemand, "Access violation at address 00000000");
    Save();
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"Заявка не принята! Повторите подачу заявки!", "Недостаточно задатка",
                                        "Access violation at address 00000000"}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->SavedDemandId(), -1);
}

TEST_F(SaleFormTest, FilterNarrowsTheListAndClearingReloadsIt)
{
    // The scripted list stands in for the filter's answer. Its price "2200,5" is shown as
    // received, not rounded.
    service.Answer(TradingOperation::GetMetalAllGoods, Record({{"ID_GOOD", "12"},
                                                               {"NAME_GOOD", "Арматура А500С"},
                                                               {"LOT_VALUE", "20"},
                                                               {"LOT_ED_IZM", "т"},
                                                               {"PRICE", "2200,5"},
                                                               {"VALUTA", "BYN"}}));
    auto* filter = Find<QTableWidget>("sgSaleFilter");
    // Filter column 2 sends MARKA and column 0 sends NAME_GOOD. The request lists fields in that
    // order whatever order they were typed in.
    filter->item(0, 2)->setText("А500С");
    Find<QPushButton>("btnSaleFilter")->click();
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::GetMetalAllGoods)),
              "ID_SECTION=1|MARKA=А500С|ID_SESSION=17#");
    ASSERT_EQ(Goods()->rowCount(), 1);
    EXPECT_EQ(Goods()->item(0, 5)->text(), "2200,5 BYN") << "a filtered list shows the price as received";

    filter->item(0, 0)->setText("Арм");
    filter->setFocus();
    // Return in the filter table sends the filter just as the button does.
    QTest::keyClick(filter, Qt::Key_Return);
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::GetMetalAllGoods)),
              "ID_SECTION=1|NAME_GOOD=Арм|MARKA=А500С|ID_SESSION=17#");

    // Clearing empties the filter cells, moves the filter's current cell to column 4 and reloads
    // with the plain session request.
    Find<QPushButton>("btnSaleFilterClear")->click();
    EXPECT_EQ(Readable(service.LastRequest(TradingOperation::GetMetalAllGoods)),
              "ID_SECTION=1|ID_SESSION=17#");
    EXPECT_EQ(filter->item(0, 2)->text(), "");
    EXPECT_EQ(filter->currentColumn(), 4);

    // A refused reload shows the exchange's text. The goods table keeps the row it had.
    service.Refuse(TradingOperation::GetMetalAllGoods, "Нет товара на продажу!", 6);
    Find<QPushButton>("btnSaleFilter")->click();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Нет товара на продажу!"}));
    EXPECT_EQ(Goods()->rowCount(), 1) << "the list stays as it was";
}

TEST_F(SaleFormTest, ValuesStartAtOneLeftEdge)
{
    // Each widget's left edge is mapped into form coordinates, so nesting in layouts does not
    // change the comparison with the name label.
    const auto left = [this](const char* name) { return Find<QWidget>(name)->mapTo(form.get(), QPoint()).x(); };
    const int edge = left("lbNameGood");
    for (const char* value : {"lbLocation", "edDemandValue", "edPrice", "cbDeliveryCondition", "cbDeliveryDays",
                              "lbUslOpl"})
        EXPECT_EQ(left(value), edge) << value;
}

}  // namespace
}  // namespace ardvion::entry
