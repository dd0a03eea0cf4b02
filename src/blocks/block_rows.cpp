/*
 * Turns the exchange's block and demand records into the grids' rows with ready cells, and builds
 * the requests for the buy-block list, the sale-block list and a block's demands. The three
 * readers pull fields by key and pass every money value through MoneyCell, so each cell is rounded
 * and written with its currency's decimals. The time helpers all read the last eight characters of
 * a "hh:mm:ss" text through SecondsOf, which CountedDown and EditedTooLong build on, and
 * EditingWarning keeps the time of its last warning between calls. The request builders share the
 * section and session pair; only the two block-list requests get the extra field separator before
 * "#".
 */
#include "blocks/block_rows.h"

#include "core/decimal.h"
#include "core/money.h"
#include "core/trim.h"
#include "core/values.h"

#include <cstdio>

namespace ardvion::blocks {

namespace {

core::Decimal Number(std::string_view text)
{
    return core::ReadServiceDecimal(text, true);
}

std::string Text(const core::Record& record, std::string_view key)
{
    return std::string(record.Value(key));
}

// Trims before taking the tail, so trailing spaces do not push the time out: "x 12:30:05 " gives
// "12:30:05". A text of eight characters or fewer is returned whole.
std::string LastEight(std::string_view text)
{
    text = core::Trim(text);
    return std::string(text.size() > 8 ? text.substr(text.size() - 8) : text);
}

// A linear search of the reference conditions by trimmed id; an id with no match gives an empty
// cell rather than a failure.
std::string ConditionName(const core::ReferenceData& data, std::string_view id)
{
    for (const auto& condition : data.DeliveryConditions)
        if (condition.Id == core::Trim(id))
            return condition.Name;
    return {};
}

// The fixed requests end with a field separator before "#".
std::string WithClosingSeparator(std::string request)
{
    // Puts the field separator just before a trailing record separator; an empty request, or one
    // not ending in the record separator, comes back unchanged.
    if (!request.empty() && request.back() == core::RecordSeparator)
        request.insert(request.size() - 1, 1, core::FieldSeparator);
    return request;
}

}  // namespace

std::string MoneyCell(const core::ReferenceData& data, std::string_view currency, const core::Decimal& value)
{
    return core::RoundAmount(currency, value).ToFixed(core::CurrencyPrecision(data, currency));
}

std::string DeliveryTermCell(std::string_view dayFrom, std::string_view days)
{
    // Only 1 and 2 give a cell, e.g. "1" and " 10 " give "(Рд+10)"; any other DELIVERY_DAY_FROM
    // leaves the cell empty.
    const int from = core::ReadInt(dayFrom);
    if (from == 1)
        return "(Рд+" + std::string(core::Trim(days)) + ")";
    if (from == 2)
        return "(Пп+" + std::string(core::Trim(days)) + ")";
    return {};
}

std::string PaymentTermsCell(std::string_view prepayPercent, std::string_view prepayDays,
                             std::string_view remainDays)
{
    const core::Decimal percent = Number(prepayPercent);
    // The remainder is what the prepayment leaves of 100: "30", "5", "10" give "(30+5)/(70+10)",
    // "0" gives "()/(100+10)" and "100" gives "(100+5)/()". The prepaid percent is shown as typed
    // (trimmed), the remainder as ToShortestString writes it.
    const core::Decimal rest = core::Decimal(100) - percent;
    const std::string prepay =
        percent != core::Decimal()
            ? "(" + std::string(core::Trim(prepayPercent)) + "+" + std::string(core::Trim(prepayDays)) + ")"
            : "()";
    const std::string remainder = rest != core::Decimal() ? "(" + rest.ToShortestString() + "+" +
                                                                std::string(core::Trim(remainDays)) + ")"
                                                          : "()";
    return prepay + "/" + remainder;
}

BuyBlockRow ReadBuyBlock(const core::ReferenceData& data, const core::Record& record)
{
    BuyBlockRow row;
    row.Id = record.Int("ID_BLOCK");
    row.Currency = Text(record, "VALUTA");
    row.Sum = MoneyCell(data, row.Currency, Number(record.Value("SUM_BLOCK")));
    row.Time = LastEight(record.Value("EXPOSURE_TIME"));
    row.Own = record.Int("SELF_BLOCK") == 1;
    // Other traders' blocks get an empty "Клиент" cell.
    row.Client = row.Own ? Text(record, "ID_CLIENT") : std::string();
    row.Cross = record.Int("CROSS_BLOCK");
    row.InEdit = record.Int("IN_EDIT") == 1;
    // Any nonzero BLOCK_HAVE_BUYER counts, while Own and InEdit need exactly 1.
    row.HaveBuyer = record.Int("BLOCK_HAVE_BUYER") != 0;
    row.Status = record.Int("ID_STATUS");
    row.DeltaOn = Text(record, "DELTA_ON");
    return row;
}

SaleBlockRow ReadSaleBlock(const core::ReferenceData& data, const core::Record& record)
{
    SaleBlockRow row;
    row.Id = record.Int("ID_BLOCK");
    row.BuyBlockId = record.Int("ID_BLOCK_BUY");
    row.Currency = Text(record, "VALUTA");
    row.Sum = MoneyCell(data, row.Currency, Number(record.Value("SUM_BLOCK")));
    row.Vat = MoneyCell(data, row.Currency, Number(record.Value("SUM_ACT")));
    row.Time = LastEight(record.Value("EXPOSURE_TIME"));
    row.Place = Text(record, "ADD_USL_POST");
    row.Weight = Text(record, "WEIGHT");
    // The raw texts are kept so the cell and its hint read the same two fields: the cell shows the
    // trimmed days text, the hint gets both as integers.
    const std::string_view dayFrom = record.Value("DELIVERY_DAY_FROM");
    const std::string_view days = record.Value("DELIVERY_DAYS");
    row.DeliveryTerm = DeliveryTermCell(dayFrom, days);
    row.DeliveryHint = core::DeliveryTermsText(core::ReadInt(days), core::ReadInt(dayFrom));
    const std::string_view percent = record.Value("PREPAY_PERCENT");
    row.PaymentTerms = PaymentTermsCell(percent, record.Value("PREPAY_DAYS"), record.Value("REMAIN_DAYS"));
    row.PaymentHint = core::PaymentTermsText(record.Int("PREPAY_DAYS"),
                                             record.Int("REMAIN_DAYS"), Number(percent));
    row.DeliveryCondition = ConditionName(data, record.Value("ID_USL_POST"));
    row.Own = record.Int("SELF_BLOCK") == 1;
    row.InEdit = record.Int("IN_EDIT") == 1;
    row.Status = record.Int("ID_STATUS");
    row.Type = record.Int("ID_TYPE");
    row.DeltaOn = Text(record, "DELTA_ON");
    return row;
}

BlockDemandRow ReadBlockDemand(const core::ReferenceData& data, const core::Record& record, bool saleSide)
{
    BlockDemandRow row;
    row.Id = record.Int("ID_DEMAND");
    row.CrossMark = record.Int("CROSS_MARK") != 0;
    row.New = record.Int("NEW") != 0;
    row.Own = record.Int("SELF_DEMAND") == 1;
    row.Edit = record.Int("EDIT") != 0;
    row.Name = Text(record, "NAME_GOOD");
    row.Standart = Text(record, "STANDART");
    row.Size = Text(record, "SIZE_GOOD");
    row.Marka = Text(record, "MARKA");
    row.Quantity = Text(record, "LOT_VALUE");
    row.Unit = Text(record, "LOT_ED_IZM");
    row.Currency = Text(record, "VALUTA");
    row.Price = MoneyCell(data, row.Currency, Number(record.Value("PRICE")));
    row.IdUslPost = Text(record, "ID_USL_POST");
    row.AddUslPost = Text(record, "ADD_USL_POST");
    // Own demands show WAREHOUSE_SELF, others WAREHOUSE_NUM.
    row.Warehouse = Text(record, row.Own ? "WAREHOUSE_SELF" : "WAREHOUSE_NUM");
    row.AddInformation = std::string(core::Trim(record.Value("ADD_INFORMATION")));
    // The value without VAT; on the buy side it is the Cost cell itself.
    const core::Decimal value = Number(record.Value("LOT_VALUE")) * Number(record.Value("PRICE"));
    if (!saleSide) {
        row.Cost = MoneyCell(data, row.Currency, value);
        return row;
    }
    row.VatPercent = Text(record, "ACT%");
    // A "-" percent means no VAT: VatSum shows "-" and Cost is the bare value. Otherwise, e.g.
    // LOT_VALUE 5, PRICE 200, ACT% 20: value 1000, VAT 1000 × 20 / 100 = 200, Cost 1200, each then
    // rounded for the currency.
    const bool noVat = core::Trim(row.VatPercent) == "-";
    const core::Decimal vat = noVat ? core::Decimal() : core::Divide(Number(row.VatPercent) * value, 100, 10);
    row.VatSum = noVat ? "-" : MoneyCell(data, row.Currency, vat);
    row.Cost = MoneyCell(data, row.Currency, value + vat);
    return row;
}

std::string BlockTotal(const core::DecodedResponse& demands)
{
    // The currency is that of the last record; an empty list gives a zero total with an empty
    // currency.
    core::Decimal total;
    std::string currency;
    for (const core::Record& record : demands) {
        total += Number(record.Value("LOT_VALUE")) * Number(record.Value("PRICE"));
        currency = Text(record, "VALUTA");
    }
    return core::FormatAmount(core::RoundAmount(currency, total), "### ### ### ### ### ###.##");
}

std::optional<int> SecondsOf(std::string_view text)
{
    const std::string time = LastEight(text);
    int h = 0, m = 0, s = 0;
    char c1 = 0, c2 = 0;
    // Needs exactly eight characters with ':' between three two-digit fields; minutes and seconds
    // must be 0–59, hours have no upper bound. "01:02:03" gives 3723.
    if (time.size() != 8 || std::sscanf(time.c_str(), "%2d%c%2d%c%2d", &h, &c1, &m, &c2, &s) != 5 ||
        c1 != ':' || c2 != ':' || m > 59 || s > 59 || h < 0 || m < 0 || s < 0)
        return std::nullopt;
    return h * 3600 + m * 60 + s;
}

std::optional<std::string> CountedDown(std::string_view cell)
{
    const auto seconds = SecondsOf(cell);
    if (!seconds || *seconds == 0)
        return std::nullopt;
    // "… 00:01:00" becomes "… 00:00:59"; the text before the trimmed cell's last eight characters
    // is kept. At zero nothing is returned, so the countdown stops at "00:00:00".
    const int left = *seconds - 1;
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", left / 3600, left / 60 % 60, left % 60);
    const std::string_view trimmed = core::Trim(cell);
    return std::string(trimmed.substr(0, trimmed.size() - 8)) + time;
}

bool EditedTooLong(bool own, bool inEdit, std::string_view deltaOn)
{
    // An unreadable DELTA_ON counts as 0 and is never too long; exactly 300 seconds is not yet too
    // long.
    return own && inEdit && SecondsOf(deltaOn).value_or(0) > 5 * 60;
}

bool EditingWarning::Due(bool marked, Clock::time_point now)
{
    // An unmarked list is never due and leaves the stored time alone; the first marked call is
    // due, later ones only once more than five minutes have passed since the last due call.
    if (!marked || (m_last && now - *m_last <= std::chrono::minutes(5)))
        return false;
    m_last = now;
    return true;
}

std::string BuyBlocksRequest(const state::SessionValues& session, BlockChoice choice)
{
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", session.SectionId).AddInt("ID_SESSION", session.SessionId);
    // Both flags are sent every time, both false for "Все".
    request.AddFlag("SELF_BLOCK", choice == BlockChoice::Self)
        .AddFlag("CROSS_BLOCK", choice == BlockChoice::Cross);
    return WithClosingSeparator(request.Build());
}

std::string SaleBlocksRequest(const state::SessionValues& session, BlockChoice choice, int selectedBuyBlock,
                              int sortCode)
{
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", session.SectionId).AddInt("ID_SESSION", session.SessionId);
    request.AddFlag("SELF_BLOCK", choice == BlockChoice::Self);
    // "Встречные" sends CROSS_BLOCK as the number 1 along with the selected buy block; the sort
    // code is sent only when it is nonzero.
    if (choice == BlockChoice::Cross)
        request.AddInt("CROSS_BLOCK", 1).AddInt("ID_BLOCK_BUY", selectedBuyBlock);
    if (sortCode != 0)
        request.AddInt("ORDER_BY", sortCode);
    return WithClosingSeparator(request.Build());
}

std::string DemandsByBlockRequest(const state::SessionValues& session, int blockId)
{
    core::RequestBuilder request;
    request.AddInt("ID_SECTION", session.SectionId)
        .AddInt("ID_SESSION", session.SessionId)
        .AddInt("ID_BLOCK", blockId);
    // Unlike the two list requests, no field separator is added before "#".
    return request.Build();
}

int NextSaleSort(int sortCode)
{
    // 0 → 3 → -3 → 0; any other code goes back to 0.
    return sortCode == 0 ? 3 : sortCode == 3 ? -3 : 0;
}

}  // namespace ardvion::blocks
