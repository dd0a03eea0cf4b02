#pragma once

// How much room a wrapped cell text takes, from the advance widths of the fonts
// workbooks are set in, so that row heights can be written into the file:
// spreadsheet programs do not fit rows of a file they open.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ardvion::xls {

struct Advance {
    char32_t Code;
    std::uint16_t Width;  // in font units
};

struct FontMetrics {
    int UnitsPerEm;
    int WinAscent;
    int WinDescent;
    std::span<const Advance> Advances;  // sorted by code
};

// The metrics for a font name: Times New Roman and Liberation Serif share theirs;
// any other name is measured as Arial (Liberation Sans), which is the wider.
const FontMetrics& MetricsFor(std::string_view fontName, bool bold);

// The text as Unicode code points; a malformed UTF-8 sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

std::string EncodeUtf8(std::u32string_view text);
// UTF-16 code units as code points; a lone surrogate becomes U+FFFD.
std::u32string FromUtf16(std::u16string_view text);

// Pixels at 96 dpi that the text takes on one line.
double TextWidthPx(std::u32string_view text, const FontMetrics& font, double sizePt);

// Lines the text takes when wrapped into widthPx: words laid out greedily, a word
// wider than the line broken by characters, "\n" a hard break. At least 1.
int WrappedLineCount(std::u32string_view text, const FontMetrics& font, double sizePt, double widthPx);

// The height of one line in pixels as spreadsheet programs fit it: the font's
// ascent and descent at the size, rounded up, and 3 pixels of leading.
int LineHeightPx(const FontMetrics& font, double sizePt);

}  // namespace ardvion::xls
