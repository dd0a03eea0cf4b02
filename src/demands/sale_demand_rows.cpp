/*
 * Turns a sale demands answer into grid rows and formats their cells for painting and hints.
 * ReadSaleDemandRows walks the records once through a field index and reuses one currency's amount
 * rules while consecutive rows share that currency. ReadSaleDemandRow works out price, VAT sum and
 * cost, then packs every cell text into one CellTexts buffer. PaintedText and CostInBynHint later
 * read those stored texts back.
 */
#include "demands/sale_demand_rows.h"

#include "core/codec.h"
#include "core/money.h"
#include "core/trim.h"
#include "core/upper_case.h"
#include "core/values.h"
#include "demands/demand_amounts.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>

namespace ardvion::demands {

namespace {

constexpr std::string_view NoVat = "-";

// Keeps only the low 8 bits, so a mark of 256 adds 0 and a mark of -1 adds 255.
std::uint32_t Byte(int value)
{
    return static_cast<std::uint32_t>(value) & 0xFFu;
}

// The fields a row is read from, found in one pass over each record: a page
// holds many records and a row reads most of their fields.
namespace field {
// The enumerators index SaleFieldIndex's names in the same order, so a new field needs its name at
// the matching position. Count sizes the index.
enum : std::size_t {
    IdDemand,
    SelfDemand,
    Edit,
    CrossMark,
    New,
    NameGood,
    Standart,
    SizeGood,
    Marka,
    LotValue,
    LotEdIzm,
    WarehouseSelf,
    WarehouseNum,
    VatPercent,
    Valuta,
    Price,
    Count
};
}  // namespace field
constexpr core::FieldIndex<field::Count> SaleFieldIndex({"ID_DEMAND", "SELF_DEMAND", "EDIT", "CROSS_MARK", "NEW",
                                                         "NAME_GOOD", "STANDART", "SIZE_GOOD", "MARKA", "LOT_VALUE",
                                                         "LOT_ED_IZM", "WAREHOUSE_SELF", "WAREHOUSE_NUM", "ACT%",
                                                         "VALUTA", "PRICE"});
using SaleFields = decltype(SaleFieldIndex)::Values;

bool IsAmountColumn(int column)
{
    return column == column::Price || column == column::VatSum || column == column::Cost;
}

SaleDemandRow ReadSaleDemandRow(const SaleFields& fields, int number, const CurrencyAmounts& amounts)
{
    const auto integer = [&fields](std::size_t key) { return core::ReadInt(fields[key]); };

    SaleDemandRow row;
    row.IdDemand = integer(field::IdDemand);
    // Own demands show WAREHOUSE_SELF as their warehouse, others WAREHOUSE_NUM.
    const bool own = integer(field::SelfDemand) == 1;
    row.Marks =
        DemandMarks(integer(field::Edit), integer(field::CrossMark), integer(field::New), integer(field::SelfDemand));

    // Sixteen chars are enough for any int, whose text is at most 11 characters with the minus
    // sign.
    char numberText[16];
    const auto numberEnd = std::to_chars(std::begin(numberText), std::end(numberText), number).ptr;
    const std::string_view vatPercentField = fields[field::VatPercent];
    // An empty VAT percent becomes "-", and that value marks the row as having no VAT in the steps
    // below.
    const std::string vatPercent = CommaAsPoint(vatPercentField.empty() ? NoVat : vatPercentField);

    // A value too large for exact arithmetic leaves its amounts blank rather than wrong.
    std::string price;
    std::string vatSum;
    std::string cost;
    const core::Decimal quantity = core::ReadServiceDecimal(fields[field::LotValue]);
    const core::Decimal priceValue = core::ReadServiceDecimal(fields[field::Price]);
    // If a step throws DecimalError, amounts already set are kept and the rest stay empty. For
    // example, the price can show while the cost is blank.
    try {
        price = amounts.Shown(priceValue);
        if (vatPercent == NoVat)
            vatSum = std::string(NoVat);
        const core::Decimal amount = quantity * priceValue;
        core::Decimal vat;
        if (vatPercent != NoVat) {
            vat = amounts.Vat(amount, core::ReadServiceDecimal(vatPercent));
            vatSum = amounts.Fixed(vat);
        }
        cost = amounts.Shown(amount + vat);
    } catch (const core::DecimalError&) {
    }

    // The views point into fields, numberText and the local strings, which all live until
    // CellTexts copies them. The Marks column stays empty.
    std::array<std::string_view, SaleColumnCount> texts{};
    texts[column::Number] = {numberText, static_cast<std::size_t>(numberEnd - numberText)};
    texts[column::NameGood] = fields[field::NameGood];
    texts[column::Standart] = fields[field::Standart];
    texts[column::SizeGood] = fields[field::SizeGood];
    texts[column::Marka] = fields[field::Marka];
    texts[column::LotValue] = fields[field::LotValue];
    texts[column::EdIzm] = fields[field::LotEdIzm];
    texts[column::Price] = price;
    texts[column::Warehouse] = fields[own ? field::WarehouseSelf : field::WarehouseNum];
    texts[column::VatPercent] = vatPercent;
    texts[column::VatSum] = vatSum;
    texts[column::Cost] = cost;
    texts[column::Valuta] = fields[field::Valuta];
    row.Cells = CellTexts(texts);
    return row;
}

}  // namespace

std::uint32_t DemandMarks(int edit, int crossMark, int isNew, int selfDemand)
{
    // For example, edit 1, crossMark 2, isNew 1 and selfDemand 1 give 0x02 | 0x100 | 0x10000 |
    // 0x80000000 = 0x80010102.
    return Byte(crossMark) | Byte(edit) << 8 | Byte(isNew) << 16 | (selfDemand == 1 ? OwnDemandBit : 0u);
}

CellTexts::CellTexts(const std::array<std::string_view, SaleColumnCount>& texts)
{
    std::size_t size = 0;
    for (const std::string_view text : texts)
        size += text.size();
    // Ends are kept as 32-bit offsets, so the total length is checked before anything is copied.
    if (size >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a row's texts too long to keep");
    m_text.reserve(size);
    for (std::size_t column = 0; column < texts.size(); ++column) {
        m_text += texts[column];
        // Each column's end is the buffer length after it. operator[] starts a column at the
        // previous end, and column 0 starts at 0.
        m_ends[column] = static_cast<std::uint32_t>(m_text.size());
    }
}

std::vector<SaleDemandRow> ReadSaleDemandRows(std::string_view response, int firstNumber, std::size_t limit,
                                              const core::ReferenceData& data)
{
    std::vector<SaleDemandRow> rows;
    // A zero limit returns early, because the callback checks the limit only after it has pushed a
    // row.
    if (limit == 0)
        return rows;
    // A page's demands come in a few currencies; the currency's rules are
    // looked up again only when the currency changes from one row to the next.
    std::optional<CurrencyAmounts> amounts;
    SaleFieldIndex.ReadRecords(response, [&](const SaleFields& fields) {
        const std::string_view currency = fields[field::Valuta];
        // Rows that alternate between currencies rebuild the rules every time; only runs of one
        // currency reuse them.
        if (!amounts || amounts->Currency() != currency)
            amounts.emplace(data, currency);
        rows.push_back(ReadSaleDemandRow(fields, firstNumber + static_cast<int>(rows.size()), *amounts));
        // Returning false stops the walk once limit rows are held, so records beyond FindCount are
        // ignored.
        return rows.size() < limit;
    });
    return rows;
}

std::string PaintedText(const SaleDemandRow& row, int column)
{
    const std::string_view text = core::Trim(row.Cells[static_cast<std::size_t>(column)]);
    // Only price, VAT sum and cost are grouped; every other cell is only trimmed.
    return IsAmountColumn(column) ? core::GroupDigits(text) : std::string(text);
}

std::string CostInBynHint(const SaleDemandRow& row, const core::ReferenceData& data)
{
    const std::string_view currency = row.Cells[column::Valuta];
    if (core::UpperCase(currency) == "BYN")
        return {};
    std::string costText(row.Cells[column::Cost]);
    // Spaces are stripped before parsing, as the stored cost text may contain them.
    std::erase(costText, ' ');
    try {
        // A currency without a usable rate gives no value, and a cost that fails to parse lands in
        // the catch; both give an empty hint.
        const auto inByn = core::AmountInBYN(data, currency, core::ReadServiceDecimal(costText));
        if (!inByn)
            return {};
        return core::GroupDigits(core::RoundAmount(currency, *inByn).ToShortestString()) + " BYN";
    } catch (const core::DecimalError&) {
        return {};
    }
}

}  // namespace ardvion::demands
