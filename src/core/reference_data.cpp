/*
 * Answers lookups on ReferenceData and builds the texts of delivery conditions and terms. Each
 * lookup scans its vector in order through FindFirst, takes the first match and falls back to a
 * fixed value when none matches. Conversions share FindRate, which gives a currency's BYN counts.
 * AmountInBYN and SumInCurrency convert through BYN, and SumInCurrency turns a missing rate or a
 * DecimalError into an error text.
 */
#include "core/reference_data.h"

#include "core/money.h"
#include "core/trim.h"
#include "core/values.h"

#include <algorithm>
#include <optional>

namespace ardvion::core {
namespace {

// Linear scan; the pointer refers into `entries` and is good only while that vector is not changed
// or replaced.
template <typename Entry, typename Matches>
const Entry* FindFirst(const std::vector<Entry>& entries, Matches matches)
{
    const auto found = std::find_if(entries.begin(), entries.end(), matches);
    return found == entries.end() ? nullptr : &*found;
}

const Currency* FindCurrency(const ReferenceData& data, std::string_view name)
{
    return FindFirst(data.Currencies, [name](const Currency& c) { return c.Name == name; });
}

// Currency names are Latin codes, so only ASCII letters change.
std::string UpperCased(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// The condition's name, with " " and the trimmed place when the place is wanted.
std::string WordedWithPlace(const TUslPostCondition& condition, bool placeWanted, std::string_view place)
{
    const std::string_view trimmedPlace = Trim(place);
    if (!placeWanted || trimmedPlace.empty())
        return condition.Name;
    return condition.Name + " " + std::string(trimmedPlace);
}

// out / in is one unit of the currency in BYN; both are above 0 whenever FindRate returns them.
struct RateCounts {
    Decimal out;  // units of BYN
    Decimal in;   // for these units of the currency
};

std::optional<RateCounts> FindRate(const ReferenceData& data, std::string_view currencyName)
{
    // Only the input is upper-cased, so "usd" finds a line named "USD" but not one named "usd";
    // BYN needs no line and converts 1 to 1. Counts of 0 or below give no rate, which also keeps
    // every division by them below from dividing by zero.
    const std::string upper = UpperCased(currencyName);
    if (upper == "BYN")
        return RateCounts{1, 1};
    const ExchangeRate* rate =
        FindFirst(data.ExchangeRates, [&upper](const ExchangeRate& r) { return r.Name == upper; });
    if (rate == nullptr)
        return std::nullopt;
    RateCounts counts{ReadServiceDecimal(rate->CountOut, true), ReadServiceDecimal(rate->CountIn, true)};
    if (counts.out <= 0 || counts.in <= 0)
        return std::nullopt;
    return counts;
}

std::string MissingRateText(std::string_view currencyName)
{
    return "Отсутствует значение валюты / курса валюты (" + UpperCased(currencyName) + ")";
}

}  // namespace

// The commas around the identifier keep "1" from matching inside "13": in ",13,7," the needle
// ",1," is not found, while ",13," is.
bool TUslPostPlaces::IsFitPlace(std::string_view idUslPost) const
{
    const std::string needle = "," + std::string(idUslPost) + ",";
    return IdUslPostList.find(needle) != std::string::npos;
}

std::string CurrencyCodeByName(const ReferenceData& data, std::string_view name)
{
    const Currency* currency = FindCurrency(data, name);
    return currency ? currency->Code : std::string();
}

int CurrencyPrecision(const ReferenceData& data, std::string_view name)
{
    const Currency* currency = FindCurrency(data, name);
    return currency ? std::clamp(currency->Precision, 0, Decimal::kMaxScale) : 2;
}

std::string AmountFormatMask(const ReferenceData& data, std::string_view currencyName)
{
    return AmountFormatMask(CurrencyPrecision(data, currencyName));
}

std::string FinanceSourceName(const ReferenceData& data, std::string_view idFinance)
{
    // An empty id returns at once, so a source whose Id is empty is never matched.
    if (idFinance.empty())
        return {};
    const FinanceSource* source =
        FindFirst(data.FinanceSources, [idFinance](const FinanceSource& s) { return s.Id == idFinance; });
    return source ? source->Name : std::string();
}

int ClientResident(const ReferenceData& data, std::string_view clientCode)
{
    if (clientCode.empty())
        return 0;
    const Client* client = FindFirst(data.Clients, [clientCode](const Client& c) { return c.Code == clientCode; });
    if (client == nullptr)
        return 0;
    return ReadInt(client->Resident);
}

std::string ConditionIdByName(const ReferenceData& data, std::string_view name)
{
    const TUslPostCondition* condition =
        FindFirst(data.DeliveryConditions, [name](const TUslPostCondition& c) { return c.Name == name; });
    return condition ? condition->Id : std::string("0");
}

std::string ConditionTextByIndex(const ReferenceData& data, int kind, int index, std::string_view place)
{
    // Negative or too-large indexes give empty text rather than reading outside the list.
    if (index < 0 || static_cast<std::size_t>(index) >= data.DeliveryConditions.size())
        return {};
    const TUslPostCondition& condition = data.DeliveryConditions[static_cast<std::size_t>(index)];
    // NeedPlace 0x04 wants the place for kind 1 only, 0x01 for kind 2 only; any other kind never
    // gets the place.
    const bool placeWanted = (kind == 2 && (condition.NeedPlace & 0x03) != 0)
        || (kind == 1 && (condition.NeedPlace & 0x0C) != 0);
    return WordedWithPlace(condition, placeWanted, place);
}

std::string ConditionText(const ReferenceData& data, int direction, std::string_view name,
                          std::string_view place)
{
    const TUslPostCondition* condition =
        FindFirst(data.DeliveryConditions, [direction, name](const TUslPostCondition& c) {
            // IdNaprav is 0..255, so a negative direction matches nothing; a condition with
            // IdNaprav 0 matches direction 0 but, by the check below, never gets its place.
            return c.Name == name && c.IdNaprav == direction;
        });
    if (condition == nullptr)
        return {};
    return WordedWithPlace(*condition, direction > 0 && (condition->NeedPlace & 0x0F) != 0, place);
}

std::string DeliveryTermsText(int days, int kind)
{
    if ((kind != 1 && kind != 2) || days < 1)
        return {};
    return "В течение " + std::to_string(days) + " календарных дней"
        + (kind == 1 ? " с момента регистрации договора на бирже" : " с момента поступления предоплаты");
}

std::string PaymentTermsText(int prepayDays, int remainDays, const Decimal& percent)
{
    // Days are required only for a part that is paid: 100 needs no remainDays and 0 needs no
    // prepayDays. A percent of 30 with 5 and 10 days gives 30% within 5 days and 70% within 10
    // days.
    if (percent < 0 || percent > 100 || (percent > 0 && prepayDays <= 0) || (percent < 100 && remainDays <= 0))
        return {};
    const std::string remainder = " банковских дней по факту поставки";
    if (percent.IsZero())
        return "Оплата в течение " + std::to_string(remainDays) + remainder;
    std::string text = "Предоплата " + percent.ToShortestString() + "% в течение " + std::to_string(prepayDays)
        + " банковских дней с момента регистрации договора на бирже";
    if (percent < 100) {
        text += " и " + (Decimal(100) - percent).ToShortestString() + "% в течение " + std::to_string(remainDays)
            + remainder;
    }
    return text;
}

Decimal RateToBYN(const ReferenceData& data, std::string_view currencyName)
{
    const auto counts = FindRate(data, currencyName);
    // -1 marks a missing rate, since any found rate is above 0.
    return counts ? Divide(counts->out, counts->in, kConversionScale) : Decimal(-1);
}

std::optional<Decimal> AmountInBYN(const ReferenceData& data, std::string_view currencyName,
                                   const Decimal& amount)
{
    const auto counts = FindRate(data, currencyName);
    if (!counts)
        return std::nullopt;
    // Multiplying before the one division leaves a single rounding to kConversionScale: 10 at
    // counts 32 and 10 gives 320 / 10 = 32.
    return Divide(amount * counts->out, counts->in, kConversionScale);
}

CurrencySum SumInCurrency(const ReferenceData& data, std::span<const CurrencyAmount> amounts,
                          std::string_view targetCurrency)
{
    // The target is checked first, so its missing rate is reported before any line's.
    const auto target = FindRate(data, targetCurrency);
    if (!target)
        return {Decimal(), MissingRateText(targetCurrency)};
    try {
        Decimal totalInBYN;
        // Stops at the first line without a rate and drops the total so far; an empty span gives 0
        // with no error.
        for (const CurrencyAmount& line : amounts) {
            const auto inBYN = AmountInBYN(data, line.Currency, line.Amount);
            if (!inBYN)
                return {Decimal(), MissingRateText(line.Currency)};
            totalInBYN += *inBYN;
        }
        // Turns the BYN total back by × in / out, the inverse of AmountInBYN: with the target at
        // out 3, in 1, lines worth 35 and 100 BYN sum to 135 BYN, giving 45.
        return {Divide(totalInBYN * target->in, target->out, kConversionScale), {}};
    } catch (const DecimalError& error) {
        // An arithmetic failure, such as a total too large, becomes the error text with a zero
        // sum.
        return {Decimal(), error.what()};
    }
}

}  // namespace ardvion::core
