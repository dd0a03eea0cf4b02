#pragma once

// The deal list of a session: its request, its rows as the grid shows them and
// the totals, without Qt.

#include "core/codec.h"
#include "core/reference_data.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardvion::deals {

// The currencies the total can be asked in, in the order the currency box lists them.
inline constexpr std::array<std::string_view, 4> TotalCurrencies = {"BYN", "RUB", "EUR", "USD"};
// The code GetDealsPages expects for one of them; empty for any other name.
std::string_view CurrencyCode(std::string_view currencyName);

inline constexpr int DealsPageSize = 50;

struct DealsQuery {
    int SectionId = 1;
    int SessionId = -1;
    // NAME_GOOD, STANDART, SIZE_GOOD, MARKA; an empty value is left out.
    std::array<std::string, 4> Filter;
    bool AllDeals = true;
    std::string Currency = "BYN";
    int First = 1;
    int PageSize = DealsPageSize;
};

std::string DealsPagesRequest(const DealsQuery& query);

// Grid columns.
enum DealColumn {
    ColNumber, ColRegNumber, ColNameGood, ColStandart, ColSizeGood, ColMarka, ColLotValue, ColUnit, ColPrice,
    ColVatPercent, ColVatSum, ColSumDeal, ColValuta, ColTime, DealColumnCount
};

// One row of the grid: the deal it stands for and its cell texts. The blank row
// of an empty list has the identifier -1.
struct DealRow {
    int Id = -1;
    bool Own = false;
    std::array<std::string, DealColumnCount> Cells;
};

// A money cell: the value read as a decimal, rounded as the currency's amounts
// and written with its number of decimals (2 for a currency not in the dictionary).
std::string MoneyCell(const core::Decimal& value, const core::ReferenceData& data, std::string_view currency);

// The rows of a GetDealsPages response; `first` is the number of the page's first deal.
std::vector<DealRow> ReadDealRows(std::string_view response, int first, const core::ReferenceData& data);

// The blank row shown when there are no deals.
DealRow BlankDealRow();

struct DealTotals {
    int Count = 0;
    std::string Sum;  // grouped by threes, "." as decimal point
};

// TOTAL_DEALS (0 when missing) and TOTAL_SUM of Response1.
DealTotals ReadDealTotals(std::string_view response1);

// The total of the rows' values in `currency`, converted through the dictionary's
// rates: the label's text, or the missing-rate message (then the total is 0).
struct PageTotal {
    std::string Text;
    std::string Error;
};
PageTotal PageTotalIn(const std::vector<DealRow>& rows, const core::ReferenceData& data, std::string_view currency);

// A total as the label shows it: grouped by threes with two decimals when it has
// a fractional part of at least a hundredth, without decimals otherwise.
std::string TotalText(const core::Decimal& total);

}  // namespace ardvion::deals
