#pragma once

#include "core/codec.h"
#include "core/decimal.h"
#include "core/reference_data.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The delivery and payment terms of a sale demand or of a block: which choices
// the controls offer, what they preselect from the stored terms, the three
// sentences worded from the choices, the checks before saving and the fields
// sent. Plain logic: the terms block (terms_block.h) shows what it says.
namespace ardvion::entry {

// The stored terms a form starts from: the goods lot's or the demand's record.
struct TermsRecord {
    std::string IdUslPost;
    std::string AddUslPost;
    std::string DeliveryDays;
    int DeliveryDayFrom = 0;  // 1 from the contract's registration, 2 from the prepayment
    std::string PrepayPercent;
    std::string PrepayDays;
    std::string RemainDays;
    std::string RegNumberClient;

    static TermsRecord Read(const core::Record& record);
};

// The items of the moment the delivery period runs from; DELIVERY_DAY_FROM is
// the item's index + 1.
inline constexpr std::array<const char*, 2> DeliveryDayFromItems = {"регистрации договора на бирже",
                                                                    "поступления предоплаты"};

// A number of days chosen from a list: 0 when empty or not a whole number.
int DayCount(std::string_view text);

// The prepayment percent rule, shared with the block pages: which inputs show,
// the deferred remainder and the worded payment terms.
struct PaymentView {
    bool PrepayDaysShown = false;
    bool RemainShown = false;
    std::string RemainPercent;  // 100 minus the percent; empty while no percent is chosen
    std::string Wording;
};
PaymentView PaymentRule(const std::optional<core::Decimal>& percent, std::string_view prepayDays,
                        std::string_view remainDays);

// Whose terms the controls hold. A sale demand and a sale block are worded for
// the seller, a buy block for the buyer; the block pages choose their
// condition and type or pick the place, the demand forms only show them.
enum class TermsSide { SaleDemand, BuyBlock, SaleBlock };

// The conditions the condition box offers: those of one direction and
// residency, or for someone else's block only the stored one.
struct ConditionOffer {
    int Direction = 2;
    int Resident = 0;
    bool StoredOnly = false;
};

// The choice lists of the block pages, fixed by the exchange's rules for blocks.
const core::ConditionChoices& BlockTermsChoices();

enum class PlaceKind {
    Text,  // a single-line text holding the place
    List,  // a pick list of the delivery places that fit the condition
};

// Selections are item indexes, -1 for none, as in the controls.
class TermsRules {
public:
    explicit TermsRules(const core::ReferenceData& data, TermsSide side = TermsSide::SaleDemand);

    TermsSide Side() const { return m_side; }

    // At creation: the choice lists from the dictionaries, every condition
    // listed but none standing for a dictionary entry yet.
    void FormCreate();
    // Rebuilds the condition list for the record's client residency and selects
    // the stored condition, place, days, moment and percent; then refreshes.
    void Preselect(const TermsRecord& record);
    // The same with the conditions `offer` names (the block pages).
    void Preselect(const TermsRecord& record, const ConditionOffer& offer);
    // A sale block's place as its demands give it, for the seller's conditions.
    void SetDemandsPlace(std::string place) { m_demandsPlace = std::move(place); }
    // Empties the three sentences (a block page being opened afresh).
    void ClearWordings();

    // The trader's (or the form's) choices, each followed by its refresh.
    void SelectCondition(int item);
    void SetPlaceText(const std::string& text);
    void SelectPlace(int item);
    void SelectDeliveryDays(int item);
    void SelectDayFrom(int item);
    void SelectPrepayPercent(int item);
    void SelectPrepayDays(int item);
    void SelectRemainDays(int item);

    // Condition box.
    const std::vector<std::string>& ConditionItems() const { return m_conditionItems; }
    int ConditionItem() const { return m_conditionItem; }
    // The dictionary entry the selected item stands for, nullptr when none.
    const core::TUslPostCondition* ChosenCondition() const;

    // Place input and its caption.
    bool PlaceShown() const { return m_placeShown; }
    const std::string& PlaceCaption() const { return m_placeCaption; }
    PlaceKind PlaceInputKind() const { return m_placeKind; }
    const std::vector<std::string>& PlaceItems() const { return m_placeItems; }
    // The Id of each place item's TUslPostPlaces.
    const std::vector<int>& PlaceItemIds() const { return m_placeItemIds; }
    int PlaceItem() const { return m_placeItem; }
    const std::string& PlaceText() const { return m_placeText; }
    const std::string& AddUslPost() const { return m_addUslPost; }
    // A block page's place may be typed or picked; the seller's conditions of a
    // sale block take it from the demands instead.
    bool PlaceChangeable() const { return m_side != TermsSide::SaleDemand && !m_placeFromDemands; }
    // The chosen condition's name upper-cased contains `part` ("ПОКУПА", "ПРОДАВЦ").
    bool ConditionNameHas(std::string_view part) const;

    // Choice lists and their selections.
    const std::vector<std::string>& DeliveryDaysItems() const;
    const std::vector<std::string>& PrepayPercentItems() const;
    const std::vector<std::string>& PrepayDaysItems() const;
    const std::vector<std::string>& RemainDaysItems() const;
    int DeliveryDaysItem() const { return m_deliveryDaysItem; }
    int DayFromItem() const { return m_dayFromItem; }
    int PrepayPercentItem() const { return m_prepayPercentItem; }
    int PrepayDaysItem() const { return m_prepayDaysItem; }
    int RemainDaysItem() const { return m_remainDaysItem; }
    const std::string& PrepayPercentText() const;

    // The worded sentences and the payment inputs' visibility.
    const std::string& ConditionWording() const { return m_conditionWording; }
    const std::string& PeriodWording() const { return m_periodWording; }
    const PaymentView& Payment() const { return m_payment; }

    // The first failing check before saving, with its message; nothing when the
    // terms are complete.
    std::optional<std::string> SaveCheck() const;

    // The place a new demand is sent with: the place input's text while the
    // input is shown, otherwise the place stored with the lot (a hidden input
    // may still hold an earlier lot's place).
    std::string PlaceToSend() const;

    // DELIVERY_CONDITION, DELIVERY_PERIOD, USL_OPL, ID_USL_POST and ADD_USL_POST.
    void AddWording(core::RequestBuilder& request, std::string_view addUslPost) const;
    // DELIVERY_DAYS, DELIVERY_DAY_FROM, PREPAY_PERCENT, PREPAY_DAYS and REMAIN_DAYS.
    void AddChoices(core::RequestBuilder& request) const;
    // A block's terms: DELIVERY_CONDITION as given, then as AddWording with
    // ID_USL_POST found by the chosen name, then AddChoices.
    void AddBlockTerms(core::RequestBuilder& request, std::string_view deliveryCondition,
                       std::string_view addUslPost) const;

private:
    void BuildConditionList(const ConditionOffer& offer, std::string_view storedId);
    void ConditionRefresh();
    void WordCondition();
    void PeriodRefresh();
    void PrepaymentRefresh();
    int ChosenIndex() const;
    std::optional<core::Decimal> Percent() const;
    // The place the condition is worded with (see PlaceToSend).
    const std::string& EffectivePlace() const;

    const core::ReferenceData& m_data;
    TermsSide m_side;
    const core::ConditionChoices& m_choices;
    std::vector<std::string> m_conditionItems;
    std::vector<int> m_conditionMap;  // item -> index into DeliveryConditions
    int m_conditionItem = -1;

    bool m_placeShown = false;
    std::string m_placeCaption = "--место--";
    PlaceKind m_placeKind = PlaceKind::Text;
    std::vector<std::string> m_placeItems;
    std::vector<int> m_placeItemIds;
    int m_placeItem = -1;
    std::string m_placeText;
    std::string m_addUslPost;
    std::string m_demandsPlace;
    bool m_placeFromDemands = false;

    int m_deliveryDaysItem = -1;
    int m_dayFromItem = -1;
    int m_prepayPercentItem = -1;
    int m_prepayDaysItem = -1;
    int m_remainDaysItem = -1;

    std::string m_conditionWording;
    std::string m_periodWording;
    PaymentView m_payment;
};

}  // namespace ardvion::entry
