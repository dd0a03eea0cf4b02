/*
 * Turns exchange records into sale lot and demand data, and turns checked trader input back into
 * exchange requests. Responses go through DecodeResponse and Record lookups into GoodsRow lists
 * for grids or into DemandGoods for the demand forms. CheckQuantityAndPrice checks the typed
 * quantity and price. SaleDemandRequest then builds the request from DescribedDemand, the terms
 * choices and AddDemandTail, in that order. Wherever prices are shown, PriceText rounds and
 * formats them per currency.
 */
#include "entry/sale_demand.h"

#include "core/money.h"
#include "core/trim.h"

#include <algorithm>

namespace ardvion::entry {

namespace {

// Sent as ID_NAPRAV in every request that AddSaleNumbers fills.
constexpr int SaleDirection = 2;

}  // namespace

std::string CommaAsPoint(std::string_view text)
{
    // Every comma becomes a point, e.g. "1,5" gives "1.5"; nothing else changes.
    std::string result(text);
    std::replace(result.begin(), result.end(), ',', '.');
    return result;
}

GoodsFields GoodsFields::Read(const core::Record& record)
{
    GoodsFields goods;
    goods.NameGood = record.Value("NAME_GOOD");
    goods.CodeTnved = record.Value("CODE_TNVED");
    goods.Standart = record.Value("STANDART");
    goods.SizeGood = record.Value("SIZE_GOOD");
    goods.Marka = record.Value("MARKA");
    goods.OksmtMade = record.Value("OKSMT_MADE");
    goods.FirmMade = record.Value("FIRM_MADE");
    goods.Location = record.Value("LOCATION");
    return goods;
}

void AddSaleNumbers(core::RequestBuilder& request, const QuantityAndPrice& numbers)
{
    // Quantity and price are sent as their shortest decimal text; ID_DIVIDE and ID_REMAIND are
    // always 0.
    request.AddText("LOT_VALUE", numbers.Quantity.ToShortestString())
        .AddText("PRICE", numbers.Price.ToShortestString())
        .AddInt("ID_NAPRAV", SaleDirection)
        .AddInt("ID_DIVIDE", 0)
        .AddInt("ID_REMAIND", 0);
}

bool ScaledAbove(const core::Decimal& value, const core::Decimal& limit, int scale)
{
    // Both sides are multiplied by scale and rounded half away from zero to whole numbers before
    // they are compared. With scale 1000 and a limit of 10, 10.0004 gives 10000 against 10000 and
    // is not above; 10.0005 gives 10001 and is above.
    try {
        const auto scaled = [scale](const core::Decimal& number) {
            return (number * scale).Rounded(0, core::Rounding::HalfAwayFromZero);
        };
        return scaled(value) > scaled(limit);
    } catch (const core::DecimalError&) {
        return value > limit;  // beyond any lot
    }
}

std::string PriceText(const core::ReferenceData& data, const std::string& valuta, std::string_view price)
{
    // The price text is read with a comma taken as a decimal point, rounded by the currency's
    // rule, then written with the currency's number of decimals.
    const core::Decimal rounded =
        core::RoundAmount(valuta, core::ReadServiceDecimal(price, /*commaAsPoint=*/true));
    return rounded.ToFixed(core::CurrencyPrecision(data, valuta));
}

std::vector<GoodsRow> ReadGoodsRows(const core::ReferenceData& data, std::string response, GoodsPrices prices)
{
    const core::DecodedResponse records = core::DecodeResponse(std::move(response));
    std::vector<GoodsRow> rows;
    rows.reserve(records.RecordCount());
    // One row per record; reserving the record count first keeps the loop from reallocating.
    for (const core::Record record : records) {
        const std::string valuta(record.Value("VALUTA"));
        // With Rounded, the price goes through PriceText; otherwise the PRICE text is shown as it
        // was received.
        const std::string price = prices == GoodsPrices::Rounded
                                      ? PriceText(data, valuta, record.Value("PRICE"))
                                      : std::string(record.Value("PRICE"));
        // The quantity and price cells join value and unit with a space, e.g. LOT_VALUE 12.5 and
        // LOT_ED_IZM t give "12.5 t".
        rows.push_back(
            {record.Int("ID_GOOD"), std::string(record.Value("NAME_GOOD")),
             std::string(record.Value("SIZE_GOOD")), std::string(record.Value("MARKA")),
             std::string(record.Value("LOT_VALUE")) + " " + std::string(record.Value("LOT_ED_IZM")),
             price + " " + valuta});
    }
    return rows;
}

core::RequestBuilder GoodsFilterRequest(const state::SessionValues& session, const GoodsFilter& filter)
{
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", session.SectionId)
        .AddOptionalText("NAME_GOOD", filter.NameGood)
        .AddOptionalText("SIZE_GOOD", filter.SizeGood)
        .AddOptionalText("MARKA", filter.Marka)
        .AddOptionalText("LOT_VALUE", filter.LotValue)
        .AddInt("ID_SESSION", session.SessionId);
    return request;
}

std::string GoodInfoRequest(const state::SessionValues& session, int idGood)
{
    // Built and returned as finished text, unlike GoodsFilterRequest, which returns a builder.
    return core::RequestBuilder()
        .AddInt("ID_SECTION", session.SectionId)
        .AddInt("ID_SESSION", session.SessionId)
        .AddInt("ID_GOOD", idGood)
        .Build();
}

namespace {

DemandGoods ReadGoods(const core::ReferenceData& data, const core::Record& record, std::string_view priceKey,
                      std::string_view addInformationKey)
{
    DemandGoods goods;
    // Int is given -1 as the default for ID_GOOD.
    goods.IdGood = record.Int("ID_GOOD", -1);
    goods.Goods = GoodsFields::Read(record);
    goods.Valuta = record.Value("VALUTA");
    goods.LotEdIzm = record.Value("LOT_ED_IZM");
    // The lot value is kept twice: as text with commas turned into points, and as a Decimal read
    // from that text.
    goods.LotValue = CommaAsPoint(record.Value("LOT_VALUE"));
    goods.LotValueNumber = core::ReadServiceDecimal(goods.LotValue);
    // The price and memo come from the keys the caller names; every other field is read the same
    // way for lots and demands.
    goods.Price = PriceText(data, goods.Valuta, record.Value(priceKey));
    goods.AddInformation = record.Value(addInformationKey);
    goods.WarehouseReal = record.Value("WAREHOUSE_NUM_REAL");
    goods.WarehouseSys = record.Value("WAREHOUSE_NUM_SYSTEM");
    goods.Terms = TermsRecord::Read(record);
    return goods;
}

}  // namespace

DemandGoods DemandGoods::ReadLot(const core::ReferenceData& data, const core::Record& record)
{
    // A lot's price and memo are its current ones, CUR_PRICE and CUR_ADD_INFORMATION.
    return ReadGoods(data, record, "CUR_PRICE", "CUR_ADD_INFORMATION");
}

DemandGoods DemandGoods::ReadDemand(const core::ReferenceData& data, const core::Record& record)
{
    return ReadGoods(data, record, "PRICE", "ADD_INFORMATION");
}

CheckedNumbers CheckQuantityAndPrice(std::string_view quantity, std::string_view price,
                                     const core::Decimal& available)
{
    // Checks run in the order quantity, price, limit, and the first failure returns its message
    // with no numbers. Negative values are refused; zero passes.
    const auto typedQuantity = core::ParseUserDecimal(quantity);
    if (!typedQuantity || typedQuantity->IsNegative())
        return {std::nullopt, "Неверно введен объем лота!"};
    const auto typedPrice = core::ParseUserDecimal(price);
    if (!typedPrice || typedPrice->IsNegative())
        return {std::nullopt, "Неверно введена цена!"};
    // Compared to three decimals, so the whole lot may always be offered.
    if (ScaledAbove(*typedQuantity, available, 1000))
        return {std::nullopt, "Объем лота больше допустимого!"};
    return {QuantityAndPrice{*typedQuantity, *typedPrice}, {}};
}

std::string AddInformationText(std::string_view memo)
{
    // The memo is trimmed before ReplaceLineBreaks replaces its line breaks.
    return core::ReplaceLineBreaks(core::Trim(memo));
}

core::RequestBuilder DescribedDemand(const state::SessionValues& session, int idGood,
                                     const GoodsFields& goods, const QuantityAndPrice& numbers,
                                     const TermsRules& terms, std::string_view addUslPost)
{
    core::RequestBuilder request;
    // The goods texts are trimmed. The code, firm and location are not part of this request.
    request.AddInt("ID_GOOD", idGood)
        .AddInt("ID_SECTION", session.SectionId)
        .AddInt("ID_SESSION", session.SessionId)
        .AddText("NAME_GOOD", core::Trim(goods.NameGood))
        .AddText("STANDART", core::Trim(goods.Standart))
        .AddText("SIZE_GOOD", core::Trim(goods.SizeGood))
        .AddText("MARKA", core::Trim(goods.Marka))
        .AddText("OKSMT_MADE", core::Trim(goods.OksmtMade));
    // The numbers follow the goods fields, and the terms wording with addUslPost comes after them.
    AddSaleNumbers(request, numbers);
    terms.AddWording(request, addUslPost);
    return request;
}

void AddDemandTail(core::RequestBuilder& request, const std::string& addInformation,
                   std::string_view warehouseReal, std::string_view warehouseSys, std::string_view unit)
{
    request.AddText("ADD_INFORMATION", addInformation)
        .AddText("WAREHOUSE_NUM_REAL", core::Trim(warehouseReal))
        .AddText("WAREHOUSE_NUM_SYSTEM", core::Trim(warehouseSys))
        .AddText("NAME_ED_IZM", core::Trim(unit));
}

core::RequestBuilder SaleDemandRequest(const state::SessionValues& session, const DemandGoods& lot,
                                       const QuantityAndPrice& numbers, const TermsRules& terms,
                                       const std::string& addInformation)
{
    // The place that the terms give through PlaceToSend is passed as the wording's addUslPost.
    core::RequestBuilder request =
        DescribedDemand(session, lot.IdGood, lot.Goods, numbers, terms, terms.PlaceToSend());
    terms.AddChoices(request);
    // The memo is sent as given, while AddDemandTail trims the warehouse numbers and the lot's
    // unit.
    AddDemandTail(request, addInformation, lot.WarehouseReal, lot.WarehouseSys, lot.LotEdIzm);
    return request;
}

int AddedDemandId(const std::string& response)
{
    // The response's records are joined and ID_DEMAND is read from them, with -1 passed as Int's
    // default.
    return core::DecodeResponse(response).Joined().Int("ID_DEMAND", -1);
}

}  // namespace ardvion::entry
