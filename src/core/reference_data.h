#pragma once

#include "core/decimal.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::core {

// The reference dictionaries of a trading session as plain data. Each is
// replaced as a whole by its loader from the decoded service records, in
// response order; the lookups below read them and never change them.

// A currency; Precision is the number of decimals its amounts are shown with
// (2 when the service sends none or no integer).
struct Currency {
    std::string Code;
    std::string Name;  // the short name shown, such as "BYN"
    int Precision = 2;
};

struct FinanceSource {
    std::string Id;  // ID_FINANCE
    std::string Name;
};

// Texts as received; Resident holds an integer (REZIDENT).
struct Client {
    std::string Code;  // CODE_CLIENT
    std::string Name;
    std::string Resident;
};

struct Branch {
    std::string ClientCode;  // CODE_CLIENT
    std::string Id;          // ID_BRANCH
    std::string Name;
};

// The choices offered for the terms of a demand, each list in service order.
struct ConditionChoices {
    std::vector<std::string> DeliveryDays;
    std::vector<std::string> PrepayPercent;
    std::vector<std::string> PrepayDays;
    std::vector<std::string> RemainDays;
};

// A delivery condition.
struct TUslPostCondition {
    std::uint8_t IdNaprav = 0;  // the direction it applies to: 1 or 2
    std::uint8_t Resident = 0;
    std::string Id;             // sent in demands
    std::string Name;           // shown in choice lists
    // Bits 0-1: a place is worded after the name for kind 2; bits 2-3: for kind 1.
    std::uint8_t NeedPlace = 0;
    std::string Caption;        // caption of the place input
    bool IsList = false;        // the place is chosen from the delivery places
};

// A delivery place.
struct TUslPostPlaces {
    std::int32_t Id = 0;
    std::string Name;
    // Identifiers of the conditions the place may be chosen for, separated by ",".
    std::string IdUslPostList;

    // True when "," + idUslPost + "," occurs in IdUslPostList, so an identifier
    // first or last in the list is found only when the list is wrapped in commas
    // (",1,3,7,"), which is how the exchange writes it.
    bool IsFitPlace(std::string_view idUslPost) const;
};

// One rate line: COUNT_OUT units of BYN are worth COUNT_IN units of the
// currency VALUTA (Name). Texts as received; looked up by upper-cased names.
struct ExchangeRate {
    std::string Name;
    std::string CountOut;
    std::string CountIn;
};

struct ReferenceData {
    // Captions of the four goods attributes: NAME_GOOD, STANDART, SIZE_GOOD, MARKA.
    std::array<std::string, 4> GoodsLabels;
    std::vector<Currency> Currencies;
    std::vector<FinanceSource> FinanceSources;
    ConditionChoices ConditionValues;
    std::vector<TUslPostCondition> DeliveryConditions;
    std::vector<TUslPostPlaces> DeliveryPlaces;
    std::vector<Client> Clients;
    std::vector<Branch> Branches;
    std::vector<ExchangeRate> ExchangeRates;
};

// CODE of the first currency whose Name is `name` exactly; empty when none is.
std::string CurrencyCodeByName(const ReferenceData& data, std::string_view name);

// Precision of the first currency whose Name is `name` exactly, 2 when none is;
// kept within 0..Decimal::kMaxScale so a wild value cannot ask for a huge text.
int CurrencyPrecision(const ReferenceData& data, std::string_view name);

// The display mask of amounts in that currency (by CurrencyPrecision).
std::string AmountFormatMask(const ReferenceData& data, std::string_view currencyName);

// Name of the first finance source with that ID_FINANCE; empty when none.
std::string FinanceSourceName(const ReferenceData& data, std::string_view idFinance);

// Resident of the first client with that CODE_CLIENT as an integer; 0 when
// there is none or it is not an integer.
int ClientResident(const ReferenceData& data, std::string_view clientCode);

// Id of the first delivery condition with that Name; "0" when none.
std::string ConditionIdByName(const ReferenceData& data, std::string_view name);

// The condition at `index` worded for kind 1 or 2: its Name, followed by a blank
// and the trimmed place when the place is not blank and NeedPlace asks for one
// for that kind. Empty when the index is outside the list.
std::string ConditionTextByIndex(const ReferenceData& data, int kind, int index, std::string_view place);

// The first condition with that Name and IdNaprav == direction, worded: its Name,
// followed by a blank and the trimmed place when the direction is above 0, the
// place is not blank and NeedPlace has any of its four low bits. Empty when no
// condition matches.
std::string ConditionText(const ReferenceData& data, int direction, std::string_view name,
                          std::string_view place);

// "В течение <days> календарных дней" and, for kind 1, " с момента регистрации
// договора на бирже" or, for kind 2, " с момента поступления предоплаты".
// Empty for another kind or fewer than 1 day.
std::string DeliveryTermsText(int days, int kind);

// The payment terms: a prepayment of prepayPercent % within prepayDays banking
// days and the rest within remainDays banking days after delivery. Empty when the
// percent is outside 0..100 or a part that is paid has no days above 0.
std::string PaymentTermsText(int prepayDays, int remainDays, const Decimal& prepayPercent);

// Rates and sums are computed exactly where the counts allow and otherwise to
// kMaxScale decimals; the caller rounds an amount in a currency by RoundAmount.
inline constexpr int kConversionScale = Decimal::kMaxScale;

// BYN for one unit of the currency: 1 for "BYN" (in any letter case), otherwise
// COUNT_OUT / COUNT_IN of the first rate line named as the upper-cased currency;
// -1 when there is no such line or a count is not a number above 0. Counts
// written with a decimal comma are read as well.
Decimal RateToBYN(const ReferenceData& data, std::string_view currencyName);

// `amount` of the currency in BYN (amount × COUNT_OUT / COUNT_IN); nothing when
// the currency has no rate.
std::optional<Decimal> AmountInBYN(const ReferenceData& data, std::string_view currencyName,
                                   const Decimal& amount);

// An amount in a currency, for SumInCurrency.
struct CurrencyAmount {
    std::string Currency;
    Decimal Amount;
};

// A converted total, or an error text (then Sum is 0).
struct CurrencySum {
    Decimal Sum;
    std::string Error;
};

// The amounts converted through their BYN rates into the target currency and
// summed. A currency without a rate (the target first, then the lines in order)
// gives the error "Отсутствует значение валюты / курса валюты (" + the currency
// upper-cased + ")"; a total too large to compute gives the arithmetic error.
CurrencySum SumInCurrency(const ReferenceData& data, std::span<const CurrencyAmount> amounts,
                          std::string_view targetCurrency);

}  // namespace ardvion::core
