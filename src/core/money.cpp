/*
 * Lays out decimal amounts as display text. FormatAmount reads its mask by ReadMask into a
 * MaskLayout and takes the value's fixed text at the mask's most decimals. It then drops the
 * trailing zeros the mask does not keep, pads the integer digits and groups them by AppendGrouped,
 * which GroupDigits also uses with groups of three.
 */
#include "core/money.h"

#include "core/trim.h"

#include <algorithm>

namespace ardvion::core {
namespace {

// Groups of three ending in one "0", so ReadMask gives group size 3 and one integer digit always
// shown.
constexpr std::string_view kIntegerMask = "### ### ### ### ### ##0";

// The first group takes the remainder so later groups are full: "1234567" gives head 1 and "1 234
// 567"; "123456" gives head 0, made 3. A group size of 0 means the mask had no blank.
void AppendGrouped(std::string& out, std::string_view digits, std::size_t groupSize)
{
    if (groupSize == 0 || digits.size() <= groupSize) {
        out.append(digits);
        return;
    }
    std::size_t head = digits.size() % groupSize;
    if (head == 0)
        head = groupSize;
    out.append(digits.substr(0, head));
    for (std::size_t pos = head; pos < digits.size(); pos += groupSize) {
        out += ' ';
        out.append(digits.substr(pos, groupSize));
    }
}

struct MaskLayout {
    std::size_t minIntegerDigits = 0;
    std::size_t groupSize = 0;
    int maxDecimals = 0;
    std::size_t minDecimals = 0;
};

MaskLayout ReadMask(std::string_view mask)
{
    MaskLayout layout;
    const std::size_t point = std::min(mask.find('.'), mask.size());
    const std::string_view integerPart = mask.substr(0, point);
    layout.minIntegerDigits = static_cast<std::size_t>(std::count(integerPart.begin(), integerPart.end(), '0'));
    if (const auto blank = integerPart.rfind(' '); blank != std::string_view::npos) {
        const std::string_view lastGroup = integerPart.substr(blank + 1);
        layout.groupSize = static_cast<std::size_t>(
            std::count_if(lastGroup.begin(), lastGroup.end(), [](char c) { return c == '#' || c == '0'; }));
    }
    // Starts at "." itself, which counts as neither placeholder; minDecimals ends as the place of
    // the last "0": ".0#0#" gives maxDecimals 4 and minDecimals 3.
    for (const char c : mask.substr(point)) {
        if (c == '0' || c == '#')
            ++layout.maxDecimals;
        if (c == '0')
            layout.minDecimals = static_cast<std::size_t>(layout.maxDecimals);
    }
    return layout;
}

}  // namespace

Decimal RoundAmount(std::string_view currencyName, const Decimal& amount)
{
    if (currencyName == "BYR")
        return amount.Rounded(0, Rounding::HalfEven);
    return amount.Rounded(2, Rounding::HalfAwayFromZero);
}

std::string GroupDigits(std::string_view numberText)
{
    // " -1234.50 " gives "-1 234.50": it is trimmed, the sign is kept apart and the text after the
    // digit run is appended as it is.
    std::string_view text = Trim(numberText);
    std::string grouped;
    grouped.reserve(text.size() + text.size() / 3);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        grouped += text.front();
        text.remove_prefix(1);
    }
    const std::size_t digitsEnd =
        std::min(text.find_first_not_of("0123456789"), text.size());
    AppendGrouped(grouped, text.substr(0, digitsEnd), 3);
    grouped.append(text.substr(digitsEnd));
    return grouped;
}

std::string AmountFormatMask(int precision)
{
    precision = std::clamp(precision, 0, Decimal::kMaxScale);
    std::string mask(kIntegerMask);
    if (precision > 0) {
        mask += '.';
        mask.append(static_cast<std::size_t>(precision), '0');
    }
    return mask;
}

std::string FormatAmount(const Decimal& value, std::string_view mask)
{
    // For 1500.5 and "### ##0.00" the layout is 1, 3, 2, 2 and the fixed text is "1500.50". The
    // decimals "50" are kept because minDecimals is 2, "1500" is grouped as "1 500", then ".50"
    // follows.
    const MaskLayout layout = ReadMask(mask);
    const std::string fixed = value.ToFixed(layout.maxDecimals);
    std::string_view text = fixed;
    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = std::min(text.find('.'), text.size());
    std::string_view integerDigits = text.substr(0, point);
    std::string_view decimals = text.substr(std::min(point + 1, text.size()));
    while (decimals.size() > layout.minDecimals && decimals.back() == '0')
        decimals.remove_suffix(1);
    // A zero integer part is dropped so the mask decides: "#.##" shows 0.5 as ".5", while "##0.##"
    // pads it back to "0" below.
    if (integerDigits == "0")
        integerDigits = {};

    std::string formatted;
    formatted.reserve(fixed.size() + fixed.size() / 3 + layout.minIntegerDigits);
    if (negative)
        formatted += '-';
    if (integerDigits.size() < layout.minIntegerDigits) {
        std::string padded(layout.minIntegerDigits - integerDigits.size(), '0');
        padded.append(integerDigits);
        AppendGrouped(formatted, padded, layout.groupSize);
    } else {
        AppendGrouped(formatted, integerDigits, layout.groupSize);
    }
    // Decimals all stripped leave no point: 2.00 with "0.##" gives "2".
    if (!decimals.empty()) {
        formatted += '.';
        formatted.append(decimals);
    }
    return formatted;
}

}  // namespace ardvion::core
