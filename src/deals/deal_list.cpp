/*
 * Builds the GetDealsPages request from a query, turns its Response into grid rows, reads the deal
 * count and sum from Response1, and sums a page's rows into one currency for the total label.
 * Money cells are rounded by their own currency's rule and hold plain fixed-point text with "." as
 * the point. Grouping digits is left to the display, so PageTotalIn can read a cell back as a
 * decimal. Each row is numbered from the page's first index.
 */
#include "deals/deal_list.h"

#include "core/decimal.h"
#include "core/money.h"

#include <algorithm>

namespace ardvion::deals {

namespace {

// Same order as DealsQuery::Filter, so index i pairs a filter value with its request key.
constexpr std::array<std::string_view, 4> FilterKeys = {"NAME_GOOD", "STANDART", "SIZE_GOOD", "MARKA"};
// Currency name to the code sent as CURRENCY; the names match TotalCurrencies.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> Codes = {
    {{"BYN", "933"}, {"RUB", "643"}, {"EUR", "978"}, {"USD", "840"}}};

}  // namespace

// Linear search over the four pairs: "EUR" gives its code, any name not listed, such as "JPY",
// gives an empty view.
std::string_view CurrencyCode(std::string_view currencyName)
{
    for (const auto& [name, code] : Codes)
        if (name == currencyName)
            return code;
    return {};
}

// Fields go out as section, session, the non-empty filter values, ALL_DEALS only when set, the
// currency code, the first index and the page size. With AllDeals false the ALL_DEALS field is
// absent rather than sent as 0, and an unknown currency name is passed on as CurrencyCode's empty
// result.
std::string DealsPagesRequest(const DealsQuery& query)
{
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", query.SectionId).AddInt("ID_SESSION", query.SessionId);
    for (std::size_t i = 0; i < FilterKeys.size(); ++i)
        if (!query.Filter[i].empty())
            request.AddText(FilterKeys[i], query.Filter[i]);
    if (query.AllDeals)
        request.AddInt("ALL_DEALS", 1);
    request.AddText("CURRENCY", CurrencyCode(query.Currency))
        .AddInt("CUR_DEALS", query.First)
        .AddInt("COUNT_DEALS", query.PageSize);
    return request.Build();
}

std::string MoneyCell(const core::Decimal& value, const core::ReferenceData& data, std::string_view currency)
{
    // Rounding happens before fixing the decimals, so the currency's rounding rule, not ToFixed,
    // decides the last digit.
    return core::RoundAmount(currency, value).ToFixed(core::CurrencyPrecision(data, currency));
}

DealRow BlankDealRow()
{
    // Id -1 and every cell empty; callers tell it from a deal by Id <= 0.
    return DealRow{};
}

namespace {

// LOT_VALUE × PRICE × ACT% / 100 by the money rule, "-" without VAT. A product
// too large for exact arithmetic leaves the cell blank rather than failing the page.
std::string VatSumCell(const core::Decimal& quantity, const core::Decimal& price,
                       const std::string& vatPercent, const core::ReferenceData& data,
                       std::string_view currency)
{
    // "-" is what ReadDealRows puts in place of an empty ACT%, so a deal without VAT shows "-" in
    // both VAT columns.
    if (vatPercent == "-")
        return "-";
    try {
        // Division keeps the maximum scale, so only MoneyCell rounds: quantity 10, price 2.50 and
        // 20 give 500 / 100 = 5, shown as "5.00" at two decimals.
        return MoneyCell(core::Divide(quantity * price * core::ReadServiceDecimal(vatPercent), 100,
                                      core::Decimal::kMaxScale),
                         data, currency);
    } catch (const core::DecimalError&) {
        // An empty cell, so one deal's overflow does not lose the whole page.
        return {};
    }
}

}  // namespace

std::vector<DealRow> ReadDealRows(std::string_view response, int first, const core::ReferenceData& data)
{
    std::vector<DealRow> rows;
    const core::DecodedResponse decoded = core::DecodeResponse(std::string(response));
    // Each record becomes one row, in the response's order.
    for (const core::Record record : decoded) {
        DealRow row;
        row.Id = static_cast<int>(record.Int("ID_DEAL"));
        // Only a SELF_DEAL of exactly 1 marks the deal as the trader's own.
        row.Own = record.Int("SELF_DEAL") == 1;
        const std::string currency(record.Value("VALUTA"));
        const core::Decimal quantity = core::ReadServiceDecimal(record.Value("LOT_VALUE"), true);
        const core::Decimal price = core::ReadServiceDecimal(record.Value("PRICE"), true);
        std::string vatPercent(record.Value("ACT%"));
        // A comma decimal separator becomes "." so ReadServiceDecimal can read the percent in
        // VatSumCell and the cell shows one form.
        std::replace(vatPercent.begin(), vatPercent.end(), ',', '.');
        if (vatPercent.empty())
            vatPercent = "-";
        const std::string time(record.Value("TIME_DEAL"));
        auto& c = row.Cells;
        // Position on the page plus the page's first index: with first 51, the third row is
        // numbered "53".
        c[ColNumber] = std::to_string(static_cast<int>(rows.size()) + first);
        c[ColRegNumber] = record.Value("REG_NUMBER");
        c[ColNameGood] = record.Value("NAME_GOOD");
        c[ColStandart] = record.Value("STANDART");
        c[ColSizeGood] = record.Value("SIZE_GOOD");
        c[ColMarka] = record.Value("MARKA");
        // Shown as sent; only the price, VAT sum and deal sum go through MoneyCell.
        c[ColLotValue] = record.Value("LOT_VALUE");
        c[ColUnit] = record.Value("LOT_ED_IZM");
        c[ColPrice] = MoneyCell(price, data, currency);
        c[ColVatPercent] = vatPercent;
        c[ColVatSum] = VatSumCell(quantity, price, vatPercent, data, currency);
        c[ColSumDeal] = MoneyCell(core::ReadServiceDecimal(record.Value("SUM_DEAL"), true), data, currency);
        c[ColValuta] = currency;
        // Keeps the last eight characters: a 19-character value shows characters 12 to 19, and a
        // value of eight or fewer is shown whole.
        c[ColTime] = time.size() > 8 ? time.substr(time.size() - 8) : time;
        rows.push_back(std::move(row));
    }
    return rows;
}

// All records are joined into one before reading; TOTAL_SUM gets "." for "," before grouping, as
// the DealTotals field promises.
DealTotals ReadDealTotals(std::string_view response1)
{
    const core::DecodedResponse decoded = core::DecodeResponse(std::string(response1));
    const core::Record totals = decoded.Joined();
    std::string sum(totals.Value("TOTAL_SUM"));
    std::replace(sum.begin(), sum.end(), ',', '.');
    return {static_cast<int>(totals.Int("TOTAL_DEALS")), core::GroupDigits(sum)};
}

std::string TotalText(const core::Decimal& total)
{
    // Only the rounded cents decide the pattern, while the unrounded total is what gets formatted.
    // 12.004 rounds to 12.00 and shows without decimals, and 12.005 rounds to 12.01 and shows with
    // two.
    const core::Decimal cents = total.Rounded(2, core::Rounding::HalfAwayFromZero);
    const bool fraction = cents != cents.Rounded(0, core::Rounding::TowardZero);
    return core::FormatAmount(total, fraction ? "### ### ### ### ### ##0.00" : "### ### ### ### ### ##0");
}

PageTotal PageTotalIn(const std::vector<DealRow>& rows, const core::ReferenceData& data,
                      std::string_view currency)
{
    // Sums beyond exact arithmetic are said like a missing rate, not thrown.
    try {
        std::vector<core::CurrencyAmount> sums;
        for (const DealRow& row : rows) {
            // Skips the blank row, whose Id is -1.
            if (row.Id <= 0)
                continue;
            // Reads the rounded cell text, so the total is the sum of the amounts shown, not of
            // the raw values.
            const core::Decimal value = core::ReadServiceDecimal(row.Cells[ColSumDeal]);
            const std::string& name = row.Cells[ColValuta];
            // One amount per currency, in order of first appearance, summed before conversion.
            const auto found =
                std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.Currency == name; });
            if (found == sums.end())
                sums.push_back({name, value});
            else
                found->Amount += value;
        }
        const core::CurrencySum total = core::SumInCurrency(data, sums, currency);
        // A failed conversion shows "0" with its message, the same shape as the catch below.
        if (!total.Error.empty())
            return {"0", total.Error};
        return {TotalText(total.Sum), {}};
    } catch (const core::DecimalError& error) {
        return {"0", error.what()};
    }
}

}  // namespace ardvion::deals
