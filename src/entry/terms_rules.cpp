/*
 * Keeps the trader's delivery and payment choices as positions in item lists, and derives from
 * them the sentences sent with a demand. The side decides the direction, which NeedPlace bits show
 * the place input, and whether the choices come from reference data (sale demand) or the fixed
 * block lists. FormCreate or Preselect fills the condition list and positions, then runs the three
 * refreshes. Each Select setter stores one position and reruns the refresh it affects, so the
 * sentences follow the latest choices. SaveCheck refuses incomplete terms, and AddWording,
 * AddBlockTerms and AddChoices write the terms into a request.
 */
#include "entry/terms_rules.h"

#include "core/trim.h"
#include "core/upper_case.h"

#include <charconv>

namespace ardvion::entry {

namespace {

// A buy block is the buyer's (direction and wording kind 1), the rest the
// seller's (2).
int SideDirection(TermsSide side)
{
    return side == TermsSide::BuyBlock ? 1 : 2;
}

// The NeedPlace bits that show the place input: a sale demand's form shows it
// for bit 1, a block page for its side's two bits.
unsigned PlaceInputMask(TermsSide side)
{
    // For example, with NeedPlace 0x04 a buy block shows the place (0x04 & 0x0C is nonzero), while
    // a sale block (0x03) and a sale demand (0x02) do not.
    switch (side) {
    case TermsSide::SaleDemand:
        return 0x02;
    case TermsSide::BuyBlock:
        return 0x0C;
    case TermsSide::SaleBlock:
        return 0x03;
    }
    // A side outside the enum gets no bits, so its place never shows.
    return 0;
}

// A buyer may leave the place open for a condition that lets the seller name it.
constexpr unsigned BuyerMayOmitPlaceBit = 0x04;

const std::string& ItemText(const std::vector<std::string>& items, int item)
{
    // Out-of-range positions, including the -1 of no choice, give an empty text; it is static so
    // the returned reference outlives the call.
    static const std::string none;
    if (item < 0 || item >= static_cast<int>(items.size()))
        return none;
    return items[static_cast<std::size_t>(item)];
}

// The item whose text equals `text` exactly; -1 when none does.
int ItemOf(const std::vector<std::string>& items, std::string_view text)
{
    for (std::size_t item = 0; item < items.size(); ++item)
        if (items[item] == text)
            return static_cast<int>(item);
    return -1;
}

bool NameHas(const core::TUslPostCondition& condition, std::string_view part)
{
    // The name is upper-cased before the search, so the parts must be given in upper case.
    return core::UpperCase(condition.Name).find(part) != std::string::npos;
}

}  // namespace

TermsRecord TermsRecord::Read(const core::Record& record)
{
    // Fields keep the record's text. Only DELIVERY_DAY_FROM is read as a number: the 1-based
    // position that Preselect maps back to an item.
    TermsRecord terms;
    terms.IdUslPost = record.Value("ID_USL_POST");
    terms.AddUslPost = record.Value("ADD_USL_POST");
    terms.DeliveryDays = record.Value("DELIVERY_DAYS");
    terms.DeliveryDayFrom = record.Int("DELIVERY_DAY_FROM");
    terms.PrepayPercent = record.Value("PREPAY_PERCENT");
    terms.PrepayDays = record.Value("PREPAY_DAYS");
    terms.RemainDays = record.Value("REMAIN_DAYS");
    terms.RegNumberClient = record.Value("REG_NUMBER_CLIENT");
    return terms;
}

int DayCount(std::string_view text)
{
    // The whole trimmed text must be a decimal integer: "  15 " gives 15, while "15a", "+5" or a
    // number beyond int gives 0.
    text = core::Trim(text);
    int days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return 0;
    return days;
}

PaymentView PaymentRule(const std::optional<core::Decimal>& percent, std::string_view prepayDays,
                        std::string_view remainDays)
{
    PaymentView view;
    // No percent chosen reads as -1, which no payment terms accept; the
    // remainder is then left blank rather than shown as 101.
    const core::Decimal p = percent.value_or(core::Decimal(-1));
    // For example, with 30 chosen the remainder is 70, both day lists show and RemainPercent is
    // the shortest text of 70. With 0 the prepayment days hide; with 100 the remainder hides,
    // though RemainPercent is still set.
    const core::Decimal remain = core::Decimal(100) - p;
    view.PrepayDaysShown = p > 0;
    view.RemainShown = percent.has_value() && remain > 0;
    if (percent)
        view.RemainPercent = remain.ToShortestString();
    view.Wording = core::PaymentTermsText(DayCount(prepayDays), DayCount(remainDays), p);
    return view;
}

const core::ConditionChoices& BlockTermsChoices()
{
    // Built once on first call and used by every block page's rules.
    static const core::ConditionChoices choices{
        .DeliveryDays = {"1", "2", "3", "4", "5"},
        .PrepayPercent = {"0", "10", "30", "50", "100"},
        .PrepayDays = {"3", "5", "10", "15", "20", "30"},
        .RemainDays = {"5", "10", "15", "20", "25", "30", "40", "50", "60"},
    };
    return choices;
}

// A sale demand offers the reference data's ConditionValues; a block page offers the fixed lists.
TermsRules::TermsRules(const core::ReferenceData& data, TermsSide side)
    : m_data(data), m_side(side),
      m_choices(side == TermsSide::SaleDemand ? data.ConditionValues : BlockTermsChoices())
{
}

const std::vector<std::string>& TermsRules::DeliveryDaysItems() const
{
    return m_choices.DeliveryDays;
}

const std::vector<std::string>& TermsRules::PrepayPercentItems() const
{
    return m_choices.PrepayPercent;
}

const std::vector<std::string>& TermsRules::PrepayDaysItems() const
{
    return m_choices.PrepayDays;
}

const std::vector<std::string>& TermsRules::RemainDaysItems() const
{
    return m_choices.RemainDays;
}

const std::string& TermsRules::PrepayPercentText() const
{
    return ItemText(PrepayPercentItems(), m_prepayPercentItem);
}

void TermsRules::FormCreate()
{
    // Every known condition is listed by name, but the map to DeliveryConditions stays empty and
    // nothing is chosen, so ChosenCondition finds none until Preselect rebuilds the list.
    m_conditionItems.clear();
    for (const core::TUslPostCondition& condition : m_data.DeliveryConditions)
        m_conditionItems.push_back(condition.Name);
    m_conditionMap.clear();
    m_conditionItem = -1;
    ConditionRefresh();
    PeriodRefresh();
    PrepaymentRefresh();
}

void TermsRules::BuildConditionList(const ConditionOffer& offer, std::string_view storedId)
{
    m_conditionItems.clear();
    m_conditionMap.clear();
    for (std::size_t index = 0; index < m_data.DeliveryConditions.size(); ++index) {
        const core::TUslPostCondition& condition = m_data.DeliveryConditions[index];
        // StoredOnly offers just the stored condition, stopping at its first match; otherwise
        // every condition of the offer's direction and residency is offered, in reference order.
        const bool offered = offer.StoredOnly
                                 ? condition.Id == storedId
                                 : condition.IdNaprav == offer.Direction && condition.Resident == offer.Resident;
        if (!offered)
            continue;
        m_conditionItems.push_back(condition.Name);
        // The map stays parallel to the items: entry n is the DeliveryConditions index of item n.
        m_conditionMap.push_back(static_cast<int>(index));
        if (offer.StoredOnly)
            break;
    }
}

void TermsRules::Preselect(const TermsRecord& record)
{
    // The offer is this side's direction and the residency of the record's client, not limited to
    // the stored condition.
    Preselect(record, {SideDirection(m_side), core::ClientResident(m_data, record.RegNumberClient), false});
}

void TermsRules::Preselect(const TermsRecord& record, const ConditionOffer& offer)
{
    BuildConditionList(offer, record.IdUslPost);
    m_conditionItem = -1;
    // The stored condition is chosen only if the offer included it; otherwise nothing is chosen,
    // and SaveCheck refuses.
    for (std::size_t item = 0; item < m_conditionMap.size(); ++item) {
        if (m_data.DeliveryConditions[static_cast<std::size_t>(m_conditionMap[item])].Id ==
            record.IdUslPost) {
            m_conditionItem = static_cast<int>(item);
            break;
        }
    }
    m_addUslPost = record.AddUslPost;
    // Each stored value must equal an item's text exactly. In the block list, PREPAY_PERCENT "30"
    // finds item 2, while "30.0" or " 30" finds none and leaves -1.
    m_deliveryDaysItem = ItemOf(DeliveryDaysItems(), record.DeliveryDays);
    m_prepayPercentItem = ItemOf(PrepayPercentItems(), record.PrepayPercent);
    m_prepayDaysItem = ItemOf(PrepayDaysItems(), record.PrepayDays);
    m_remainDaysItem = ItemOf(RemainDaysItems(), record.RemainDays);
    // DELIVERY_DAY_FROM is 1-based: 1 gives item 0, while 0, a negative value or one past the list
    // gives -1.
    const int dayFrom = record.DeliveryDayFrom - 1;
    m_dayFromItem = dayFrom >= 0 && dayFrom < static_cast<int>(DeliveryDayFromItems.size()) ? dayFrom : -1;
    // The refreshes run only after every position is set, since they read them.
    ConditionRefresh();
    PeriodRefresh();
    PrepaymentRefresh();
}

int TermsRules::ChosenIndex() const
{
    // Translates the list position to an index into DeliveryConditions; -1 when nothing is chosen
    // or the position is past the map.
    if (m_conditionItem < 0 || m_conditionItem >= static_cast<int>(m_conditionMap.size()))
        return -1;
    return m_conditionMap[static_cast<std::size_t>(m_conditionItem)];
}

const core::TUslPostCondition* TermsRules::ChosenCondition() const
{
    const int index = ChosenIndex();
    if (index < 0 || index >= static_cast<int>(m_data.DeliveryConditions.size()))
        return nullptr;
    return &m_data.DeliveryConditions[static_cast<std::size_t>(index)];
}

void TermsRules::SelectCondition(int item)
{
    m_conditionItem = item;
    // Only the condition and place are rewritten; the period and payment sentences keep their
    // values.
    ConditionRefresh();
}

bool TermsRules::ConditionNameHas(std::string_view part) const
{
    const core::TUslPostCondition* condition = ChosenCondition();
    return condition && NameHas(*condition, part);
}

void TermsRules::ConditionRefresh()
{
    const core::TUslPostCondition* condition = ChosenCondition();
    // The place shows only for a chosen condition that has one of this side's NeedPlace bits.
    m_placeShown = condition && (condition->NeedPlace & PlaceInputMask(m_side)) != 0;
    // Under the seller's own conditions the goods leave from where the block's
    // demands lie, so that place stands and cannot be typed over.
    m_placeFromDemands = m_side == TermsSide::SaleBlock && (ConditionNameHas("ПРОДАВЦ") || ConditionNameHas("EXW"));
    // The place taken from the block's demands replaces any stored place, so it reaches the
    // wording below.
    if (m_placeFromDemands)
        m_addUslPost = m_demandsPlace;
    if (m_placeShown) {
        m_placeCaption = condition->Caption;
        // The place state is rebuilt on each refresh while shown; when hidden it is left as it
        // was, and EffectivePlace falls back to the stored place.
        m_placeItems.clear();
        m_placeItemIds.clear();
        m_placeItem = -1;
        m_placeText.clear();
        if (condition->IsList) {
            m_placeKind = PlaceKind::List;
            // A buy block gets a leading blank item with id 0 to leave the place open; it is
            // chosen when no place is stored.
            if (m_side == TermsSide::BuyBlock &&
                ((condition->NeedPlace & BuyerMayOmitPlaceBit) != 0 || NameHas(*condition, "ПРОДАВЦ"))) {
                m_placeItems.emplace_back();
                m_placeItemIds.push_back(0);
                if (m_addUslPost.empty())
                    m_placeItem = 0;
            }
            for (const core::TUslPostPlaces& place : m_data.DeliveryPlaces) {
                if (!place.IsFitPlace(condition->Id))
                    continue;
                m_placeItems.push_back(place.Name);
                m_placeItemIds.push_back(place.Id);
                // A place whose name equals the stored one is chosen, overriding the blank item.
                if (place.Name == m_addUslPost)
                    m_placeItem = static_cast<int>(m_placeItems.size()) - 1;
            }
            // The chosen item's text, empty when none is chosen.
            m_placeText = ItemText(m_placeItems, m_placeItem);
        } else {
            m_placeKind = PlaceKind::Text;
            m_placeText = m_addUslPost;
        }
    }
    WordCondition();
}

void TermsRules::WordCondition()
{
    // Recomputed from the direction, the chosen index (-1 when none) and the effective place, so a
    // place change reaches the sentence without a full condition refresh.
    m_conditionWording =
        core::ConditionTextByIndex(m_data, SideDirection(m_side), ChosenIndex(), EffectivePlace());
}

const std::string& TermsRules::EffectivePlace() const
{
    // A shown place takes what was selected or typed; otherwise the stored ADD_USL_POST stands.
    return m_placeShown ? m_placeText : m_addUslPost;
}

void TermsRules::SetPlaceText(const std::string& text)
{
    m_placeText = text;
    // The stored place is updated too, so a later condition change reselects the same place by
    // name or keeps the typed text.
    m_addUslPost = text;
    WordCondition();
}

void TermsRules::SelectPlace(int item)
{
    m_placeItem = item;
    // An out-of-range position or the blank item sets an empty place.
    SetPlaceText(ItemText(m_placeItems, item));
}

void TermsRules::SelectDeliveryDays(int item)
{
    m_deliveryDaysItem = item;
    PeriodRefresh();
}

void TermsRules::SelectDayFrom(int item)
{
    m_dayFromItem = item;
    PeriodRefresh();
}

void TermsRules::PeriodRefresh()
{
    // The day count comes from the chosen item's text, 0 when none is chosen. The day-from is
    // passed 1-based, so item 0 gives 1 and no choice gives 0.
    m_periodWording = core::DeliveryTermsText(DayCount(ItemText(DeliveryDaysItems(), m_deliveryDaysItem)),
                                              m_dayFromItem + 1);
}

std::optional<core::Decimal> TermsRules::Percent() const
{
    // Parsed again from the chosen text on each call rather than stored.
    return core::Decimal::Parse(core::Trim(ItemText(PrepayPercentItems(), m_prepayPercentItem)));
}

void TermsRules::SelectPrepayPercent(int item)
{
    m_prepayPercentItem = item;
    PrepaymentRefresh();
}

void TermsRules::SelectPrepayDays(int item)
{
    m_prepayDaysItem = item;
    PrepaymentRefresh();
}

void TermsRules::SelectRemainDays(int item)
{
    m_remainDaysItem = item;
    PrepaymentRefresh();
}

void TermsRules::PrepaymentRefresh()
{
    // The whole payment view is rebuilt from all three choices, whichever one changed.
    m_payment = PaymentRule(Percent(), ItemText(PrepayDaysItems(), m_prepayDaysItem),
                            ItemText(RemainDaysItems(), m_remainDaysItem));
}

std::optional<std::string> TermsRules::SaveCheck() const
{
    // The checks run in order and the first failure's message is returned; nullopt when all pass.
    const core::TUslPostCondition* condition = ChosenCondition();
    if (!condition)
        return "Не заданы условия поставки! Повторите подачу заявки!";
    // A shown place that is blank after trimming counts as missing; the message names it by the
    // condition's caption in lower case.
    if (m_placeShown && core::Trim(m_placeText).empty())
        return "Не задан(-о,-а) " + core::LowerCase(condition->Caption) + "! Повторите подачу заявки!";
    if (core::Trim(m_periodWording).empty())
        return "Не задан срок поставки! Повторите подачу заявки!";
    if (core::Trim(m_payment.Wording).empty())
        return "Не заданы условия оплаты! Повторите подачу заявки!";
    return std::nullopt;
}

std::string TermsRules::PlaceToSend() const
{
    return std::string(core::Trim(EffectivePlace()));
}

void TermsRules::AddWording(core::RequestBuilder& request, std::string_view addUslPost) const
{
    const core::TUslPostCondition* condition = ChosenCondition();
    // The sentences are sent trimmed; ID_USL_POST is empty when nothing is chosen, and addUslPost
    // goes as the caller passed it.
    request.AddText("DELIVERY_CONDITION", core::Trim(m_conditionWording))
        .AddText("DELIVERY_PERIOD", core::Trim(m_periodWording))
        .AddText("USL_OPL", core::Trim(m_payment.Wording))
        .AddText("ID_USL_POST", condition ? condition->Id : std::string())
        .AddText("ADD_USL_POST", addUslPost);
}

void TermsRules::ClearWordings()
{
    // SaveCheck then refuses the period and payment until a refresh or Select call words them
    // again.
    m_conditionWording.clear();
    m_periodWording.clear();
    m_payment.Wording.clear();
}

void TermsRules::AddBlockTerms(core::RequestBuilder& request, std::string_view deliveryCondition,
                               std::string_view addUslPost) const
{
    const core::TUslPostCondition* condition = ChosenCondition();
    // Unlike AddWording, the condition sentence comes from the caller, and ID_USL_POST is looked
    // up by the chosen condition's name. The place is trimmed here, and the raw choices follow.
    request.AddText("DELIVERY_CONDITION", deliveryCondition)
        .AddText("DELIVERY_PERIOD", core::Trim(m_periodWording))
        .AddText("USL_OPL", core::Trim(m_payment.Wording))
        .AddText("ID_USL_POST", core::ConditionIdByName(m_data, condition ? condition->Name : std::string()))
        .AddText("ADD_USL_POST", core::Trim(addUslPost));
    AddChoices(request);
}

void TermsRules::AddChoices(core::RequestBuilder& request) const
{
    const std::optional<core::Decimal> percent = Percent();
    // Both stay false when no percent parses.
    const bool nothingPrepaid = percent && percent->IsZero();
    const bool allPrepaid = percent && *percent == core::Decimal(100);
    // Item texts are sent as listed, empty for no choice. PREPAY_DAYS is blank at 0% and
    // REMAIN_DAYS at 100%; at 50% both day counts are sent.
    request.AddText("DELIVERY_DAYS", ItemText(DeliveryDaysItems(), m_deliveryDaysItem))
        .AddInt("DELIVERY_DAY_FROM", m_dayFromItem + 1)
        .AddText("PREPAY_PERCENT", ItemText(PrepayPercentItems(), m_prepayPercentItem))
        .AddText("PREPAY_DAYS",
                 nothingPrepaid ? std::string() : ItemText(PrepayDaysItems(), m_prepayDaysItem))
        .AddText("REMAIN_DAYS", allPrepaid ? std::string() : ItemText(RemainDaysItems(), m_remainDaysItem));
}

}  // namespace ardvion::entry
