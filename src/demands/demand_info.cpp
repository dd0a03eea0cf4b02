/*
 * Turns one GetGoodByDemand record into the information dialog's texts and builds the request that
 * names a demand. Plain fields are copied as they are, while quantity, price and VAT rate are read
 * with commas as points and the amounts are computed in the demand's currency through
 * CurrencyAmounts.
 */
#include "demands/demand_info.h"

#include "core/values.h"
#include "demands/demand_amounts.h"

namespace ardvion::demands {

namespace {

constexpr std::string_view NoVat = "-";

// Two texts with one space between; an empty second part leaves a trailing space.
std::string Joined(std::string_view first, std::string_view second)
{
    std::string text(first);
    text += ' ';
    text += second;
    return text;
}

}  // namespace

DemandInfo ReadDemandInfo(const core::Record& record, const core::ReferenceData& data)
{
    DemandInfo info;
    info.lbNameGood = record.Value("NAME_GOOD");
    info.lbCodeTNVED = record.Value("CODE_TNVED");
    info.lbStandart = record.Value("STANDART");
    info.lbOKSMT_Made = record.Value("OKSMT_MADE");
    info.lbNameFirm = record.Value("FIRM_MADE");
    info.lbMarka = record.Value("MARKA");
    info.lbSizeGood = record.Value("SIZE_GOOD");
    info.lbValuta = record.Value("VALUTA");
    info.lbLocation = record.Value("LOCATION");
    info.lbDeliveryCondition = Joined(record.Value("DELIVERY_CONDITION"), record.Value("ADD_USL_POST"));
    info.lbDeliveryPeriod = record.Value("DELIVERY_PERIOD");
    info.lbUslOpl = record.Value("USL_OPL");
    info.lbInformation = record.Value("ADD_INFORMATION");
    // The financing source name is looked up only for a positive ID_FINANCE; otherwise the field
    // stays empty.
    if (const std::string_view finance = record.Value("ID_FINANCE"); core::ReadInt(finance) > 0)
        info.lbFinancingSource = core::FinanceSourceName(data, finance);

    const std::string quantityText = CommaAsPoint(record.Value("LOT_VALUE"));
    const std::string vatPercent = CommaAsPoint(record.Value("ACT%"));
    const std::string& currency = info.lbValuta;
    info.lbGoodValue = Joined(quantityText, record.Value("LOT_ED_IZM"));
    // An empty rate shows "-" for both the rate and the VAT sum; a rate of "20" shows "20 %".
    info.lbACT = vatPercent.empty() ? std::string(NoVat) : vatPercent + " %";
    info.lbSumACT = NoVat;

    // A value too large for exact arithmetic leaves its amounts blank rather than wrong.
    const CurrencyAmounts amounts(data, currency);
    const core::Decimal quantity = core::ReadServiceDecimal(quantityText);
    const core::Decimal price = core::ReadServiceDecimal(record.Value("PRICE"), /*commaAsPoint=*/true);
    try {
        info.lbStartPriceGood =
            Joined(amounts.Shown(price), currency) + " за " + std::string(record.Value("PRICE_ED_IZM"));
        const core::Decimal amount = quantity * price;
        core::Decimal vat;
        if (!vatPercent.empty()) {
            vat = amounts.Vat(amount, core::ReadServiceDecimal(vatPercent));
            info.lbSumACT = Joined(amounts.Fixed(vat), currency);
        }
        // Cost and VAT are rounded separately and then summed: quantity 3 at price 10.5 and 20 %
        // gives cost 31.5, VAT 6.3 and 37.8 with VAT, when the currency's rounding leaves them
        // unchanged.
        const core::Decimal cost = amounts.Rounded(amount);
        info.lbStartPriceGoodWithoutACT = Joined(amounts.Fixed(cost), currency);
        info.lbStartPriceGoodWithACT = Joined(amounts.Fixed(cost + vat), currency);
    } catch (const core::DecimalError&) {
    }
    return info;
}

std::string DemandRequest(int sectionId, int sessionId, int demandId)
{
    return core::RequestBuilder()
        .AddInt("ID_SECTION", sectionId)
        .AddInt("ID_SESSION", sessionId)
        .AddInt("ID_DEMAND", demandId)
        .Build();
}

}  // namespace ardvion::demands
