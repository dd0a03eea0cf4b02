/*
 * Measures text the way a spreadsheet lays it out. UTF-8 or UTF-16 becomes code points, and each
 * code point's advance width comes from the tables in font_metrics.inc. Those widths drive a
 * greedy word wrap and, with a line height, tell how tall a wrapped cell must be.
 */
#include "xls/text_layout.h"

#include <algorithm>
#include <cmath>

namespace ardvion::xls {

namespace {

#include "xls/font_metrics.inc"

// 96 pixels over 72 points per inch, so one point is 1.333 pixels.
constexpr double PixelsPerPoint = 96.0 / 72.0;

double AdvanceUnits(const FontMetrics& font, char32_t code)
{
    // A binary search, so each Advances table must be sorted by Code.
    const auto found = std::lower_bound(font.Advances.begin(), font.Advances.end(), code,
                                        [](const Advance& a, char32_t c) { return a.Code < c; });
    if (found != font.Advances.end() && found->Code == code)
        return found->Width;
    // A character outside the table: measured as an em, so it is never under-counted.
    return font.UnitsPerEm;
}

}  // namespace

const FontMetrics& MetricsFor(std::string_view fontName, bool bold)
{
    if (fontName == "Times New Roman" || fontName == "Liberation Serif")
        return bold ? SerifBold : SerifRegular;
    return bold ? SansBold : SansRegular;
}

std::u32string DecodeUtf8(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Overlong forms, values past U+10FFFF and surrogates are rejected. A rejected sequence
        // consumes one byte only, so "\xC3(" yields U+FFFD and then "(".
        valid = valid && code >= Smallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        out.push_back(valid ? code : U'\uFFFD');
        i += valid ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

// Takes scalar values, such as DecodeUtf8 and FromUtf16 return, and writes one to four bytes for
// each.
std::string EncodeUtf8(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u32string FromUtf16(std::u16string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        // A high surrogate directly followed by a low one forms a pair: D83D DE00 gives U+1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            out.push_back(0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
        else
            out.push_back(unit >= 0xD800 && unit < 0xE000 ? U'\uFFFD' : unit);
    }
    return out;
}

double TextWidthPx(std::u32string_view text, const FontMetrics& font, double sizePt)
{
    double units = 0;
    for (char32_t code : text)
        units += AdvanceUnits(font, code);
    // For example, 1,000 font units at 10 points with 2,048 units per em give 1000 × 10 × 1.333 /
    // 2048 ≈ 6.5 pixels.
    return units * sizePt * PixelsPerPoint / font.UnitsPerEm;
}

int WrappedLineCount(std::u32string_view text, const FontMetrics& font, double sizePt, double widthPx)
{
    const double space = TextWidthPx(U" ", font, sizePt);
    int lines = 0;
    std::size_t start = 0;
    while (true) {
        // Each '\n' opens a paragraph on a new line. "a\n" counts 2 lines and empty text 1.
        const std::size_t end = std::min(text.find(U'\n', start), text.size());
        const std::u32string_view paragraph = text.substr(start, end - start);
        ++lines;
        double used = -1;  // width on the current line; -1 while it is empty
        std::size_t pos = 0;
        while (pos < paragraph.size()) {
            // Runs of spaces count as one space width between words, and leading spaces take no
            // room.
            if (paragraph[pos] == U' ') {
                ++pos;
                continue;
            }
            const std::size_t wordEnd = std::min(paragraph.find(U' ', pos), paragraph.size());
            std::u32string_view word = paragraph.substr(pos, wordEnd - pos);
            pos = wordEnd;
            double width = TextWidthPx(word, font, sizePt);
            if (used >= 0 && used + space + width <= widthPx) {
                used += space + width;
                continue;
            }
            if (used >= 0)
                ++lines;
            // A word wider than the line fills whole lines character by character
            // and the line keeps its remainder.
            while (width > widthPx && word.size() > 1) {
                // The prefix is at least one character even when that character alone is wider
                // than the line, so the word always shrinks. A lone 250-pixel word on a 100-pixel
                // line takes 3 lines, with about 50 pixels left on the last.
                std::size_t fit = 1;
                while (fit < word.size() && TextWidthPx(word.substr(0, fit + 1), font, sizePt) <= widthPx)
                    ++fit;
                word.remove_prefix(fit);
                ++lines;
                width = TextWidthPx(word, font, sizePt);
            }
            used = width;
        }
        if (end == text.size())
            break;
        start = end + 1;
    }
    return lines;
}

int LineHeightPx(const FontMetrics& font, double sizePt)
{
    const double sizePx = sizePt * PixelsPerPoint;
    // Subtracting 1e-9 keeps a value that should be a whole number from rounding up a pixel
    // because of float error.
    return static_cast<int>(std::ceil(sizePx * (font.WinAscent + font.WinDescent) / font.UnitsPerEm - 1e-9)) + 3;
}

}  // namespace ardvion::xls
