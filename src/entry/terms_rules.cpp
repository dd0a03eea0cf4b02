#include "entry/terms_rules.h"

#include "core/trim.h"
#include "core/upper_case.h"

#include <charconv>

namespace ardvion::entry {

namespace {

// The seller side: conditions of direction 2, worded for kind 2, whose place
// input shows for NeedPlace bit 1.
constexpr int SellerDirection = 2;
constexpr int SellerKind = 2;
constexpr unsigned PlaceInputBit = 2;

const std::string& ItemText(const std::vector<std::string>& items, int item)
{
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

bool NeedsPlaceInput(const core::TUslPostCondition& condition)
{
    return (condition.NeedPlace & PlaceInputBit) != 0;
}

}  // namespace

TermsRecord TermsRecord::Read(const core::Record& record)
{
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
    const core::Decimal remain = core::Decimal(100) - p;
    view.PrepayDaysShown = p > 0;
    view.RemainShown = percent.has_value() && remain > 0;
    if (percent)
        view.RemainPercent = remain.ToShortestString();
    view.Wording = core::PaymentTermsText(DayCount(prepayDays), DayCount(remainDays), p);
    return view;
}

TermsRules::TermsRules(const core::ReferenceData& data) : m_data(data) {}

const std::vector<std::string>& TermsRules::DeliveryDaysItems() const
{
    return m_data.ConditionValues.DeliveryDays;
}

const std::vector<std::string>& TermsRules::PrepayPercentItems() const
{
    return m_data.ConditionValues.PrepayPercent;
}

const std::vector<std::string>& TermsRules::PrepayDaysItems() const
{
    return m_data.ConditionValues.PrepayDays;
}

const std::vector<std::string>& TermsRules::RemainDaysItems() const
{
    return m_data.ConditionValues.RemainDays;
}

void TermsRules::FormCreate()
{
    m_conditionItems.clear();
    for (const core::TUslPostCondition& condition : m_data.DeliveryConditions)
        m_conditionItems.push_back(condition.Name);
    m_conditionMap.clear();
    m_conditionItem = -1;
    ConditionRefresh();
    PeriodRefresh();
    PrepaymentRefresh();
}

void TermsRules::BuildConditionList(int resident)
{
    m_conditionItems.clear();
    m_conditionMap.clear();
    for (std::size_t index = 0; index < m_data.DeliveryConditions.size(); ++index) {
        const core::TUslPostCondition& condition = m_data.DeliveryConditions[index];
        if (condition.IdNaprav != SellerDirection || condition.Resident != resident)
            continue;
        m_conditionItems.push_back(condition.Name);
        m_conditionMap.push_back(static_cast<int>(index));
    }
}

void TermsRules::Preselect(const TermsRecord& record)
{
    BuildConditionList(core::ClientResident(m_data, record.RegNumberClient));
    m_conditionItem = -1;
    for (std::size_t item = 0; item < m_conditionMap.size(); ++item) {
        if (m_data.DeliveryConditions[static_cast<std::size_t>(m_conditionMap[item])].Id ==
            record.IdUslPost) {
            m_conditionItem = static_cast<int>(item);
            break;
        }
    }
    m_addUslPost = record.AddUslPost;
    m_deliveryDaysItem = ItemOf(DeliveryDaysItems(), record.DeliveryDays);
    m_prepayPercentItem = ItemOf(PrepayPercentItems(), record.PrepayPercent);
    m_prepayDaysItem = ItemOf(PrepayDaysItems(), record.PrepayDays);
    m_remainDaysItem = ItemOf(RemainDaysItems(), record.RemainDays);
    const int dayFrom = record.DeliveryDayFrom - 1;
    m_dayFromItem = dayFrom >= 0 && dayFrom < static_cast<int>(DeliveryDayFromItems.size()) ? dayFrom : -1;
    ConditionRefresh();
    PeriodRefresh();
    PrepaymentRefresh();
}

int TermsRules::ChosenIndex() const
{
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
    ConditionRefresh();
}

void TermsRules::ConditionRefresh()
{
    const core::TUslPostCondition* condition = ChosenCondition();
    m_placeShown = condition && NeedsPlaceInput(*condition);
    if (m_placeShown) {
        m_placeCaption = condition->Caption;
        m_placeItems.clear();
        m_placeItemIds.clear();
        m_placeItem = -1;
        m_placeText.clear();
        if (condition->IsList) {
            m_placeKind = PlaceKind::List;
            for (const core::TUslPostPlaces& place : m_data.DeliveryPlaces) {
                if (!place.IsFitPlace(condition->Id))
                    continue;
                m_placeItems.push_back(place.Name);
                m_placeItemIds.push_back(place.Id);
                if (place.Name == m_addUslPost)
                    m_placeItem = static_cast<int>(m_placeItems.size()) - 1;
            }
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
    m_conditionWording = core::ConditionTextByIndex(m_data, SellerKind, ChosenIndex(), EffectivePlace());
}

const std::string& TermsRules::EffectivePlace() const
{
    return m_placeShown ? m_placeText : m_addUslPost;
}

void TermsRules::SetPlaceText(const std::string& text)
{
    m_placeText = text;
    m_addUslPost = text;
    WordCondition();
}

void TermsRules::SelectPlace(int item)
{
    m_placeItem = item;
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
    m_periodWording = core::DeliveryTermsText(DayCount(ItemText(DeliveryDaysItems(), m_deliveryDaysItem)),
                                              m_dayFromItem + 1);
}

std::optional<core::Decimal> TermsRules::Percent() const
{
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
    m_payment = PaymentRule(Percent(), ItemText(PrepayDaysItems(), m_prepayDaysItem),
                            ItemText(RemainDaysItems(), m_remainDaysItem));
}

std::optional<std::string> TermsRules::SaveCheck() const
{
    const core::TUslPostCondition* condition = ChosenCondition();
    if (!condition)
        return "Не заданы условия поставки! Повторите подачу заявки!";
    if (NeedsPlaceInput(*condition) && core::Trim(m_placeText).empty())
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
    request.AddText("DELIVERY_CONDITION", core::Trim(m_conditionWording))
        .AddText("DELIVERY_PERIOD", core::Trim(m_periodWording))
        .AddText("USL_OPL", core::Trim(m_payment.Wording))
        .AddText("ID_USL_POST", condition ? condition->Id : std::string())
        .AddText("ADD_USL_POST", addUslPost);
}

void TermsRules::AddChoices(core::RequestBuilder& request) const
{
    const std::optional<core::Decimal> percent = Percent();
    const bool nothingPrepaid = percent && percent->IsZero();
    const bool allPrepaid = percent && *percent == core::Decimal(100);
    request.AddText("DELIVERY_DAYS", ItemText(DeliveryDaysItems(), m_deliveryDaysItem))
        .AddInt("DELIVERY_DAY_FROM", m_dayFromItem + 1)
        .AddText("PREPAY_PERCENT", ItemText(PrepayPercentItems(), m_prepayPercentItem))
        .AddText("PREPAY_DAYS",
                 nothingPrepaid ? std::string() : ItemText(PrepayDaysItems(), m_prepayDaysItem))
        .AddText("REMAIN_DAYS", allPrepaid ? std::string() : ItemText(RemainDaysItems(), m_remainDaysItem));
}

}  // namespace ardvion::entry
