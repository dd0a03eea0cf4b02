#pragma once

#include "core/codec.h"
#include "core/decimal.h"
#include "core/reference_data.h"
#include "entry/terms_rules.h"
#include "state/session_values.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The sale demand form's logic: its goods list and filter, the chosen lot, the
// checks of quantity and price and the demand request.
namespace ardvion::entry {

// One row of the goods grid.
struct GoodsRow {
    int IdGood = 0;
    std::string NameGood;
    std::string SizeGood;
    std::string Marka;
    std::string Quantity;  // LOT_VALUE, a blank, LOT_ED_IZM
    std::string Price;     // the price, a blank, VALUTA
};

// How the price column shows PRICE: rounded in its currency (the opener's list)
// or as received (a filtered list).
enum class GoodsPrices { Rounded, AsReceived };

// The rows of a GetMetalAllGoods response, in response order.
std::vector<GoodsRow> ReadGoodsRows(const core::ReferenceData& data, std::string response,
                                    GoodsPrices prices);

// The filter cells as typed: name, size, grade, quantity.
struct GoodsFilter {
    std::string NameGood;
    std::string SizeGood;
    std::string Marka;
    std::string LotValue;
};

// GetMetalAllGoods with the filled filter cells; RefusedKey() names a cell
// holding a character the exchange cannot take.
core::RequestBuilder GoodsFilterRequest(const state::SessionValues& session, const GoodsFilter& filter);
std::string GoodInfoRequest(const state::SessionValues& session, int idGood);

// A price as the forms show it: rounded in its currency, with the currency's
// decimals, "." as separator.
std::string PriceText(const core::ReferenceData& data, const std::string& valuta, std::string_view price);

// Every "," of a number text made ".".
std::string CommaAsPoint(std::string_view text);

// The goods as a lot or a demand describes them.
struct GoodsFields {
    std::string NameGood;
    std::string CodeTnved;
    std::string Standart;
    std::string SizeGood;
    std::string Marka;
    std::string OksmtMade;
    std::string FirmMade;
    std::string Location;

    static GoodsFields Read(const core::Record& record);
};

// What a sale demand is made of: a goods lot as GetGoodInfo describes it, or
// a demand as GetGoodByDemand does.
struct DemandGoods {
    int IdGood = 0;  // 0 before a lot is chosen, -1 when malformed
    GoodsFields Goods;
    std::string Valuta;
    std::string LotEdIzm;
    std::string LotValue;  // with "," made "."
    std::string Price;     // shown: rounded in the currency, with its decimals
    std::string AddInformation;
    std::string WarehouseReal;
    std::string WarehouseSys;
    core::Decimal LotValueNumber;  // 0 when malformed
    TermsRecord Terms;

    // A goods lot, offered at its current price (CUR_PRICE, CUR_ADD_INFORMATION).
    static DemandGoods ReadLot(const core::ReferenceData& data, const core::Record& record);
    // A demand (PRICE, ADD_INFORMATION).
    static DemandGoods ReadDemand(const core::ReferenceData& data, const core::Record& record);
};

// Quantity and price as the trader typed them, read and checked.
struct QuantityAndPrice {
    core::Decimal Quantity;
    core::Decimal Price;
};
struct CheckedNumbers {
    std::optional<QuantityAndPrice> Numbers;
    std::string Message;  // the refusal when there are no numbers
};
// Trimmed, "," read as "."; refused when empty, malformed or negative, or when
// the quantity is above the available one to three decimals.
CheckedNumbers CheckQuantityAndPrice(std::string_view quantity, std::string_view price,
                                     const core::Decimal& available);

// Whether value × scale, rounded to a whole number, is above limit × scale
// rounded: the forms compare quantities to a fixed number of decimals.
bool ScaledAbove(const core::Decimal& value, const core::Decimal& limit, int scale);

// LOT_VALUE and PRICE in the shortest notation, then ID_NAPRAV 2, ID_DIVIDE 0
// and ID_REMAIND 0: a sale demand that cannot be divided and leaves no remainder.
void AddSaleNumbers(core::RequestBuilder& request, const QuantityAndPrice& numbers);

// A demand as the check for counter demands sees it, and as a new demand
// begins: ID_GOOD, ID_SECTION, ID_SESSION, NAME_GOOD, STANDART, SIZE_GOOD,
// MARKA, OKSMT_MADE (trimmed), the numbers, then the terms' wording with the place.
core::RequestBuilder DescribedDemand(const state::SessionValues& session, int idGood,
                                     const GoodsFields& goods, const QuantityAndPrice& numbers,
                                     const TermsRules& terms, std::string_view addUslPost);

// How a new or corrected demand ends: ADD_INFORMATION, WAREHOUSE_NUM_REAL,
// WAREHOUSE_NUM_SYSTEM and NAME_ED_IZM.
void AddDemandTail(core::RequestBuilder& request, const std::string& addInformation,
                   std::string_view warehouseReal, std::string_view warehouseSys, std::string_view unit);

// The free text of a demand as sent: trimmed, line breaks made blanks.
std::string AddInformationText(std::string_view memo);

// The request of GetMetalCrossDemand and AddMetalDemand.
core::RequestBuilder SaleDemandRequest(const state::SessionValues& session, const DemandGoods& lot,
                                       const QuantityAndPrice& numbers, const TermsRules& terms,
                                       const std::string& addInformation);

// The ID_DEMAND of AddMetalDemand's answer; -1 when missing or not a number.
int AddedDemandId(const std::string& response);

}  // namespace ardvion::entry
