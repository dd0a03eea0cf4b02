/*
 * Tests TermsRules, the delivery and payment terms of an entry, against the SampleData
 * dictionaries. The fixture calls FormCreate first. Each test then loads a stored TermsRecord
 * through Preselect and changes single choices with the Select calls. It reads back item lists,
 * wordings and SaveCheck messages, and the text that AddWording and AddChoices put into a request.
 * Stored builds the record and Sent renders the request.
 */
#include "entry/terms_rules.h"

#include "entry_test_support.h"

#include <gtest/gtest.h>

namespace ardvion::entry {
namespace {

using namespace test_support;

// Terms stored with a lot of the resident client, by default delivered by rail
// to "ст. Гомель" within 15 days of the prepayment, 30 % paid ahead in 5 days
// and the rest in 10.
TermsRecord Stored(std::string idUslPost = "3", std::string place = "ст. Гомель")
{
    // DeliveryDayFrom is an item index rather than a count of days: 2 words the period "с момента
    // поступления предоплаты" and 0 words it "с момента регистрации договора на бирже", as
    // DeliveryPeriodRunsFromTheChosenMoment shows.
    return {.IdUslPost = std::move(idUslPost),
            .AddUslPost = std::move(place),
            .DeliveryDays = "15",
            .DeliveryDayFrom = 2,
            .PrepayPercent = "30",
            .PrepayDays = "5",
            .RemainDays = "10",
            .RegNumberClient = "100123456"};
}

// The wording goes in before the choices, so the rendered text begins with DELIVERY_CONDITION and
// ends with REMAIN_DAYS followed by '#'. The addUslPost argument is passed on its own, apart from
// the place held by the record.
std::string Sent(const TermsRules& terms, std::string_view addUslPost)
{
    core::RequestBuilder request;
    terms.AddWording(request, addUslPost);
    terms.AddChoices(request);
    return Readable(request.Build());
}

// SetUp runs FormCreate before every test, so each test begins from the item lists that creation
// fills.
class TermsRulesTest : public ::testing::Test {
protected:
    core::ReferenceData data = SampleData();
    // data is declared before terms, so it is already initialised when terms is built from it.
    TermsRules terms{data};

    void SetUp() override { terms.FormCreate(); }

    // Gives the position of the item whose text equals percent, so cases can name a percent
    // instead of a position; a percent that is not listed yields the list's size.
    int PercentItem(const std::string& percent) const
    {
        const auto& items = terms.PrepayPercentItems();
        return static_cast<int>(std::find(items.begin(), items.end(), percent) - items.begin());
    }
};

TEST_F(TermsRulesTest, AtCreationEveryConditionIsListedButNoneIsChosen)
{
    EXPECT_EQ(terms.ConditionItems().size(), data.DeliveryConditions.size());
    // Choosing an item right after creation still picks no condition, so the wording stays empty
    // and SaveCheck reports missing conditions first.
    terms.SelectCondition(1);
    EXPECT_EQ(terms.ChosenCondition(), nullptr) << "no item stands for a dictionary entry yet";
    EXPECT_EQ(terms.ConditionWording(), "");
    EXPECT_EQ(terms.SaveCheck(), "Не заданы условия поставки! Повторите подачу заявки!");
    EXPECT_EQ(terms.DeliveryDaysItems(), data.ConditionValues.DeliveryDays);
}

TEST_F(TermsRulesTest, PreselectionOffersTheSellersConditionsOfTheClientsResidency)
{
    // Client 100123456 is a resident, so the four seller conditions are offered and the stored id
    // 3 is chosen.
    terms.Preselect(Stored());
    EXPECT_EQ(
        terms.ConditionItems(),
        (std::vector<std::string>{"Самовывоз со склада продавца", "Доставка автотранспортом продавца до",
                                  "Доставка железнодорожным транспортом до станции", "Франко-вагон"}));
    ASSERT_NE(terms.ChosenCondition(), nullptr);
    EXPECT_EQ(terms.ChosenCondition()->Id, "3");

    // A record with id 4 and an unknown registration number leaves only the single FCA item, and
    // that item is chosen.
    TermsRecord unknownClient = Stored("4", "");
    unknownClient.RegNumberClient = "999";
    terms.Preselect(unknownClient);
    EXPECT_EQ(terms.ConditionItems(), (std::vector<std::string>{"FCA склад продавца"}))
        << "a client missing from the dictionary counts as a non-resident";
    EXPECT_EQ(terms.ChosenCondition()->Id, "4");

    // Id 6 is not among the offered conditions, so nothing is chosen.
    terms.Preselect(Stored("6", ""));
    EXPECT_EQ(terms.ChosenCondition(), nullptr) << "a buyer's condition is never offered to a seller";
}

TEST_F(TermsRulesTest, ListedPlaceIsAPickListOfFittingPlacesWithTheStoredOneChosen)
{
    terms.Preselect(Stored("3", "ст. Гомель"));
    EXPECT_TRUE(terms.PlaceShown());
    EXPECT_EQ(terms.PlaceCaption(), "Станция назначения");
    EXPECT_EQ(terms.PlaceInputKind(), PlaceKind::List);
    // PlaceItemIds runs parallel to PlaceItems: the stored "ст. Гомель" is item 1 with id 2.
    EXPECT_EQ(terms.PlaceItems(), (std::vector<std::string>{"ст. Минск", "ст. Гомель"}));
    EXPECT_EQ(terms.PlaceItemIds(), (std::vector<int>{1, 2}));
    EXPECT_EQ(terms.PlaceItem(), 1);
    EXPECT_EQ(terms.ConditionWording(), "Доставка железнодорожным транспортом до станции ст. Гомель");

    terms.SelectPlace(0);
    EXPECT_EQ(terms.AddUslPost(), "ст. Минск");
    EXPECT_EQ(terms.ConditionWording(), "Доставка железнодорожным транспортом до станции ст. Минск");
}

TEST_F(TermsRulesTest, TypedPlaceAndConditionsWithoutPlace)
{
    // PlaceText keeps the blanks around the typed place, while the wording and PlaceToSend trim
    // them.
    terms.Preselect(Stored("2", " г. Минск, ул. Тимирязева, 65 "));
    EXPECT_EQ(terms.PlaceInputKind(), PlaceKind::Text);
    EXPECT_EQ(terms.PlaceCaption(), "Пункт доставки");
    EXPECT_EQ(terms.PlaceText(), " г. Минск, ул. Тимирязева, 65 ");
    EXPECT_EQ(terms.ConditionWording(), "Доставка автотранспортом продавца до г. Минск, ул. Тимирязева, 65");
    EXPECT_EQ(terms.PlaceToSend(), "г. Минск, ул. Тимирязева, 65");

    terms.Preselect(Stored("1", ""));
    EXPECT_FALSE(terms.PlaceShown());
    EXPECT_EQ(terms.ConditionWording(), "Самовывоз со склада продавца");
}

// A hidden place input keeps what it showed for the previous lot; the next
// lot must neither be worded nor sent with that place.
TEST_F(TermsRulesTest, HiddenPlaceInputNeverLendsAnEarlierLotsPlace)
{
    // Loading condition 2 first leaves "г. Минск" in the text input, which then hides when
    // condition 1, which has no place, is loaded.
    terms.Preselect(Stored("2", "г. Минск"));
    terms.Preselect(Stored("1", ""));
    EXPECT_EQ(terms.PlaceText(), "г. Минск") << "the hidden input keeps its text";
    EXPECT_EQ(terms.PlaceToSend(), "");

    terms.Preselect(Stored("2", "г. Минск"));
    // Condition 7 words its place with no input for it, so the place comes from the record and not
    // from the hidden input.
    terms.Preselect(Stored("7", "г. Брест"));
    EXPECT_FALSE(terms.PlaceShown()) << "NeedPlace 1 words a place without an input for it";
    EXPECT_EQ(terms.ConditionWording(), "Франко-вагон г. Брест");
    EXPECT_EQ(terms.PlaceToSend(), "г. Брест");
}

TEST_F(TermsRulesTest, DeliveryPeriodRunsFromTheChosenMoment)
{
    terms.Preselect(Stored());
    EXPECT_EQ(terms.PeriodWording(), "В течение 15 календарных дней с момента поступления предоплаты");
    terms.SelectDayFrom(0);
    EXPECT_EQ(terms.PeriodWording(), "В течение 15 календарных дней с момента регистрации договора на бирже");
    // -1 stands for no item chosen; it empties the period wording and makes the period the first
    // failing check.
    terms.SelectDayFrom(-1);
    EXPECT_EQ(terms.PeriodWording(), "");
    EXPECT_EQ(terms.SaveCheck(), "Не задан срок поставки! Повторите подачу заявки!");
}

TEST_F(TermsRulesTest, PrepaymentPercentDecidesTheInputsAndTheWording)
{
    struct Case {
        std::string percent;
        bool prepayDaysShown;
        bool remainShown;
        std::string remain;
        std::string wording;
        std::string prepayDaysSent;
        std::string remainDaysSent;
    };
    // The deferred part is 100 minus the prepaid percent: 0 gives 100, 30 gives 70 and 100 gives
    // 0. A hidden input sends an empty value, for example PREPAY_DAYS for 0 %.
    const Case cases[] = {
        {"0", false, true, "100", "Оплата в течение 10 банковских дней по факту поставки", "", "10"},
        {"100", true, false, "0",
         "Предоплата 100% в течение 5 банковских дней с момента регистрации договора на бирже", "5", ""},
        {"30", true, true, "70",
         "Предоплата 30% в течение 5 банковских дней с момента регистрации договора на бирже и 70% в течение "
         "10 "
         "банковских дней по факту поставки",
         "5", "10"},
    };
    terms.Preselect(Stored());
    for (const Case& c : cases) {
        terms.SelectPrepayPercent(PercentItem(c.percent));
        EXPECT_EQ(terms.Payment().PrepayDaysShown, c.prepayDaysShown) << c.percent;
        EXPECT_EQ(terms.Payment().RemainShown, c.remainShown) << c.percent;
        EXPECT_EQ(terms.Payment().RemainPercent, c.remain) << c.percent;
        EXPECT_EQ(terms.Payment().Wording, c.wording) << c.percent;
        const std::string sent = Sent(terms, "");
        // Each search is bounded by '|' and by the closing '#', so an empty value such as
        // "|PREPAY_DAYS=|" matches only an empty field and not the start of a filled one.
        EXPECT_NE(sent.find("|PREPAY_DAYS=" + c.prepayDaysSent + "|"), std::string::npos) << sent;
        EXPECT_NE(sent.find("|REMAIN_DAYS=" + c.remainDaysSent + "#"), std::string::npos) << sent;
    }

    // With no percent chosen, both the remainder input and its percent are cleared.
    terms.SelectPrepayPercent(-1);
    EXPECT_FALSE(terms.Payment().RemainShown) << "no percent: nothing to defer yet";
    EXPECT_EQ(terms.Payment().RemainPercent, "");
    EXPECT_EQ(terms.SaveCheck(), "Не заданы условия оплаты! Повторите подачу заявки!");
}

TEST_F(TermsRulesTest, SaveChecksInTheirOrder)
{
    // "ст. Брест" is not among the stations for condition 3, so no place item is chosen and the
    // place check fails even though the period and payment are set.
    terms.Preselect(Stored("3", "ст. Брест"));
    EXPECT_EQ(terms.PlaceItem(), -1) << "a stored place that does not fit is not chosen";
    EXPECT_EQ(terms.SaveCheck(), "Не задан(-о,-а) станция назначения! Повторите подачу заявки!");

    // After the place is fixed, a 50 % prepayment with no days chosen fails on payment; choosing
    // day item 0 leaves nothing to report.
    terms.SelectPlace(0);
    terms.SelectPrepayPercent(PercentItem("50"));
    terms.SelectPrepayDays(-1);
    EXPECT_EQ(terms.SaveCheck(), "Не заданы условия оплаты! Повторите подачу заявки!")
        << "a prepayment without its days";
    terms.SelectPrepayDays(0);
    EXPECT_EQ(terms.SaveCheck(), std::nullopt);
}

TEST_F(TermsRulesTest, TermsAreSentWordedAndAsChosen)
{
    // Only the default record is loaded, so the condition, period and payment wordings and the
    // stored choices all appear in the order AddWording and AddChoices write them.
    terms.Preselect(Stored());
    EXPECT_EQ(
        Sent(terms, "ст. Гомель"),
        "DELIVERY_CONDITION=Доставка железнодорожным транспортом до станции ст. Гомель"
        "|DELIVERY_PERIOD=В течение 15 календарных дней с момента поступления предоплаты"
        "|USL_OPL=Предоплата 30% в течение 5 банковских дней с момента регистрации договора на бирже и 70% в "
        "течение 10 банковских дней по факту поставки"
        "|ID_USL_POST=3|ADD_USL_POST=ст. Гомель|DELIVERY_DAYS=15|DELIVERY_DAY_FROM=2|PREPAY_PERCENT=30"
        "|PREPAY_DAYS=5|REMAIN_DAYS=10#");
}

TEST(PaymentRule, DayCounts)
{
    // DayCount ignores surrounding blanks and gives 0 both for an empty string and for text that
    // is not all digits.
    EXPECT_EQ(DayCount(" 15 "), 15);
    EXPECT_EQ(DayCount(""), 0);
    EXPECT_EQ(DayCount("15 дней"), 0);
}

}  // namespace
}  // namespace ardvion::entry
