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
    std::string Quantity; // LOT_VALUE, a blank, LOT_ED_IZM
    std::string Price;    // the price, a blank, VALUTA
};

// How the price column shows PRICE: rounded in its currency (the opener's list)
// or as received (a filtered list).
enum class GoodsPrices { Rounded, AsReceived };

// The rows of a GetMetalAllGoods response, in response order.
std::vector<GoodsRow> ReadGoodsRows(const core::ReferenceData& data, std::string response, GoodsPrices prices);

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

// The chosen goods lot, as GetGoodInfo describes it.
struct SaleLot {
    int IdGood = 0; // 0 before a choice
    std::string NameGood;
    std::string Standart;
    std::string SizeGood;
    std::string Marka;
    std::string OksmtMade;
    std::string CodeTnved;
    std::string FirmMade;
    std::string Location;
    std::string Valuta;
    std::string LotEdIzm;
    std::string LotValue;  // with "," made "."
    std::string CurPrice;  // with "," made "."
    std::string Price;     // shown: CUR_PRICE rounded in the currency
    std::string CurAddInformation;
    std::string WarehouseReal;
    std::string WarehouseSys;
    core::Decimal AvailableLotValue; // the most that may be offered
    TermsRecord Terms;

    static SaleLot Read(const core::ReferenceData& data, const core::Record& record);
};

// Quantity and price as the trader typed them, read and checked.
struct QuantityAndPrice {
    core::Decimal Quantity;
    core::Decimal Price;
};
struct CheckedNumbers {
    std::optional<QuantityAndPrice> Numbers;
    std::string Message; // the refusal when there are no numbers
};
// Trimmed, "," read as "."; refused when empty, malformed or negative, or when
// the quantity is above the available one to three decimals.
CheckedNumbers CheckQuantityAndPrice(std::string_view quantity, std::string_view price,
                                     const core::Decimal& available);

// The free text of a demand as sent: trimmed, line breaks made blanks.
std::string AddInformationText(std::string_view memo);

// The request of GetMetalCrossDemand and AddMetalDemand.
core::RequestBuilder SaleDemandRequest(const state::SessionValues& session, const SaleLot& lot,
                                       const QuantityAndPrice& numbers, const TermsRules& terms,
                                       const std::string& addInformation);

// The ID_DEMAND of AddMetalDemand's answer; -1 when missing or not a number.
int AddedDemandId(const std::string& response);

} // namespace ardvion::entry
