#pragma once

#include "core/codec.h"
#include "core/reference_data.h"
#include "state/session_values.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The rows of the "Торги" tab as the exchange lists them, with the cells the
// grids show, and the requests of the three list operations.
namespace ardvion::blocks {

struct BuyBlockRow {
    int Id = 0;
    std::string Sum;     // "Стоим.без НДС" by the money rule
    std::string Time;    // "Время": the last 8 characters of EXPOSURE_TIME, counted down
    std::string Client;  // "Клиент": ID_CLIENT of own blocks
    std::string Currency;
    bool Own = false;
    int Cross = 0;  // CROSS_BLOCK
    bool InEdit = false;
    bool HaveBuyer = false;
    int Status = 0;
    std::string DeltaOn;
};

struct SaleBlockRow {
    int Id = 0;
    int BuyBlockId = 0;  // "Встр.Бл."
    std::string Currency;
    std::string Sum, Vat;  // "Стоим.без НДС", "Сумма НДС"
    std::string Time;
    std::string Place, Weight;
    std::string DeliveryTerm, PaymentTerms, DeliveryCondition;  // derived cells
    std::string DeliveryHint, PaymentHint;                      // their wordings
    bool Own = false;
    bool InEdit = false;
    int Status = 0;
    int Type = 0;  // ID_TYPE
    std::string DeltaOn;
};

// One demand of a block, for both sides.
struct BlockDemandRow {
    int Id = 0;
    bool CrossMark = false, New = false, Own = false, Edit = false;
    std::string Name, Standart, Size, Marka, Quantity, Unit, Price;
    std::string VatPercent;  // sale side "НДС,%"
    std::string VatSum;      // sale side "Сумма НДС"
    std::string Cost;        // buy side "Стоим.без НДС", sale side "Стоимость(+НДС)"
    std::string Currency;
    std::string IdUslPost, AddUslPost, Warehouse;
    std::string AddInformation;
};

// The money rule of the cells: the value ("," read as ".") rounded for the
// currency and written with its number of decimals.
std::string MoneyCell(const core::ReferenceData& data, std::string_view currency, const core::Decimal& value);

// "(Рд+10)", "(Пп+10)" or empty.
std::string DeliveryTermCell(std::string_view dayFrom, std::string_view days);
// "(30+5)/(70+10)": the prepayment part and the remainder part, "()" for a part
// that is zero.
std::string PaymentTermsCell(std::string_view prepayPercent, std::string_view prepayDays,
                             std::string_view remainDays);

BuyBlockRow ReadBuyBlock(const core::ReferenceData& data, const core::Record& record);
SaleBlockRow ReadSaleBlock(const core::ReferenceData& data, const core::Record& record);
BlockDemandRow ReadBlockDemand(const core::ReferenceData& data, const core::Record& record, bool saleSide);
// The hidden block total: LOT_VALUE × PRICE over the demands, without VAT.
std::string BlockTotal(const core::DecodedResponse& demands);

// Seconds of a "hh:mm:ss" text (its last 8 characters); nothing when it is none.
std::optional<int> SecondsOf(std::string_view text);
// The countdown cell one second on: its leading part, then the time less one
// second as "hh:mm:ss". Nothing when the cell holds no time or it is zero.
std::optional<std::string> CountedDown(std::string_view cell);
// An own block in editing for more than five minutes.
bool EditedTooLong(bool own, bool inEdit, std::string_view deltaOn);

// Shows the long-editing warning at most once per five minutes.
class EditingWarning {
public:
    using Clock = std::chrono::steady_clock;
    // True when a marked list is due its warning now (and remembers the time).
    bool Due(bool marked, Clock::time_point now);

private:
    std::optional<Clock::time_point> m_last;
};

// "Все", "Свои", "Встречные".
enum class BlockChoice { All, Self, Cross };

std::string BuyBlocksRequest(const state::SessionValues& session, BlockChoice choice);
std::string SaleBlocksRequest(const state::SessionValues& session, BlockChoice choice, int selectedBuyBlock,
                              int sortCode);
std::string DemandsByBlockRequest(const state::SessionValues& session, int blockId);

// The sort code after a click on "Стоим.без НДС": none, 3, -3, none.
int NextSaleSort(int sortCode);

}  // namespace ardvion::blocks
