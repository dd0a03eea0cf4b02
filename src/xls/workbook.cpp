/*
 * Builds a one-sheet Excel 97-2003 workbook in memory. Cells sit in a map keyed by 1-based (row,
 * column) with their text as UTF-16. Formats are stored once and referred to by index from 16, and
 * column widths, row heights and merged ranges are kept beside them. FitRowHeights measures
 * wrapped texts with the text_layout functions against the current widths, formats and merges, so
 * those should be set first. Serialize writes the globals substream, then the sheet substream, and
 * wraps them in a compound file that Save writes out.
 */
#include "xls/workbook.h"

#include "xls/biff_stream.h"
#include "xls/text_layout.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace ardvion::xls {

namespace {

// The workbook's default font (font 0), which also sets the unit of column widths.
constexpr std::string_view DefaultFontName = "Arial";
constexpr int DefaultFontSizePt = 10;
// Width in pixels of a digit of the default font at 96 dpi.
constexpr int DigitWidthPx = 7;
constexpr int DefaultColumnCharacters = 8;
constexpr int DefaultColumnWidthPx = 64;
constexpr int DefaultRowHeightTwips = 255;
constexpr int MaxRowHeightTwips = 8190;
// A twip is 1/20 point and a pixel at 96 dpi is 0.75 point, hence 15 twips per pixel.
constexpr int TwipsPerPixel = 15;
// What a cell keeps free of its width around wrapped text.
constexpr int CellPaddingPx = 12;
// The most data one record may carry; the shared strings go on in continuation records past it.
constexpr std::size_t MaxRecordData = 8224;
// Each range takes 8 bytes after a 2-byte count: 2 + 1026 × 8 = 8210 bytes, within the 8224 a
// record may carry.
constexpr std::size_t MaxMergesPerRecord = 1026;
// Row records go out 32 at a time, each group followed by the cell records of its rows.
constexpr std::size_t RowsPerBlock = 32;
// Cell formats follow the 15 style formats and the default cell format.
constexpr int FirstCellFormat = 16;

// Stops before a character whose units would pass maxUnits, so a surrogate pair is never split.
// Malformed UTF-8 has already become U+FFFD.
std::u16string ToUtf16(std::string_view utf8, std::size_t maxUnits)
{
    std::u16string out;
    for (char32_t code : DecodeUtf8(utf8)) {
        const std::size_t units = code > 0xFFFF ? 2 : 1;
        if (out.size() + units > maxUnits)
            break;
        if (code > 0xFFFF) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

Bytes U16Record(std::uint16_t value)
{
    Bytes data;
    data.U16(value);
    return data;
}

void Simple(Bytes& stream, std::uint16_t id, std::uint16_t value)
{
    AppendRecord(stream, id, U16Record(value));
}

// Serialize passes 0x0005 for the globals and 0x0010 for the sheet as the substream type.
Bytes BeginningOfFile(std::uint16_t substream)
{
    Bytes data;
    data.U16(0x0600).U16(substream).U16(0x0DBB).U16(0x07CC).U32(0).U32(6);
    return data;
}

// The size is in twentieths of a point (10 points gives 200), with weight 700 for bold and 400
// otherwise. The name is cut to 255 units because its length is one byte, and the 0x01 flag marks
// its characters as 16-bit.
Bytes Font(std::string_view name, int sizePt, bool bold)
{
    const std::u16string name16 = ToUtf16(name, 255);
    Bytes data;
    data.U16(static_cast<std::uint16_t>(sizePt * 20)).U16(bold ? 0x0001 : 0).U16(0x7FFF).U16(bold ? 700 : 400);
    data.U16(0).U8(0).U8(0).U8(1).U8(0);
    data.U8(static_cast<std::uint8_t>(name16.size())).U8(0x01).Utf16(name16);
    return data;
}

Bytes StyleFormat()
{
    Bytes data;
    data.U16(0).U16(0).U16(0xFFF5).U16(0x0020).U8(0).U8(0xF4).U32(0).U32(0).U16(0x20C0);
    return data;
}

// The alignment byte packs horizontal alignment in the low bits, 0x08 for wrap, and vertical
// alignment from bit 4. ThinBorders fills both border words with the thin style and the colour
// index named Black; otherwise they stay zero.
Bytes CellFormatRecord(int font, const CellFormat& format)
{
    Bytes data;
    data.U16(static_cast<std::uint16_t>(font)).U16(0).U16(0x0001);
    data.U8(static_cast<std::uint8_t>(static_cast<int>(format.Horizontal) | (format.Wrap ? 0x08 : 0) |
                                      (static_cast<int>(format.Vertical) << 4)));
    data.U8(0).U8(0).U8(0xF8);
    constexpr std::uint32_t Black = 8;
    if (format.ThinBorders)
        data.U32(0x1111 | (Black << 16) | (Black << 23)).U32(Black | (Black << 7));
    else
        data.U32(0).U32(0);
    data.U16(0x20C0);
    return data;
}

// Strings holds each distinct text once, in the order first met; Total counts every text cell,
// duplicates included.
struct Sst {
    std::vector<std::u16string> Strings;
    std::size_t Total = 0;
};

// SST with its CONTINUE records and EXTSST, appended to the stream.
void AppendSharedStrings(Bytes& stream, const Sst& sst)
{
    std::vector<Bytes> records(1);
    records[0].U32(static_cast<std::uint32_t>(sst.Total)).U32(static_cast<std::uint32_t>(sst.Strings.size()));
    struct Place {
        std::size_t Record, Offset;
    };
    std::vector<Place> places;
    for (const std::u16string& text : sst.Strings) {
        // A string's header and its first character are never split.
        if (MaxRecordData - records.back().Size() < 3 + (text.empty() ? 0 : 2))
            records.emplace_back();
        // Where each string begins, for the index record written after the strings.
        places.push_back({records.size() - 1, records.back().Size()});
        records.back().U16(static_cast<std::uint16_t>(text.size())).U8(0x01);
        std::u16string_view rest = text;
        while (true) {
            // Example: a 5,000-character string starting at byte 8 of the first record leaves
            // (8224 − 11) / 2 = 4,106 characters there. The other 894 follow in a continuation
            // record after its flag byte.
            std::size_t fit = std::min(rest.size(), (MaxRecordData - records.back().Size()) / 2);
            // Readers decode each record's part on its own: a surrogate pair stays whole.
            if (fit < rest.size() && fit > 0 && rest[fit - 1] >= 0xD800 && rest[fit - 1] < 0xDC00)
                --fit;
            records.back().Utf16(rest.substr(0, fit));
            rest.remove_prefix(fit);
            if (rest.empty())
                break;
            records.emplace_back();
            records.back().U8(0x01);  // the rest is again 16-bit
        }
    }
    std::vector<std::size_t> recordStart;
    for (std::size_t i = 0; i < records.size(); ++i) {
        recordStart.push_back(stream.Size());
        AppendRecord(stream, i == 0 ? 0x00FC : 0x003C, records[i]);
    }
    // One index entry for every bucket of strings, with at least 8 strings per bucket. For
    // example, 2,000 strings give 2000 / 128 + 1 = 16 per bucket and 125 entries.
    const std::size_t perBucket = std::max<std::size_t>(sst.Strings.size() / 128 + 1, 8);
    Bytes ext;
    ext.U16(static_cast<std::uint16_t>(perBucket));
    for (std::size_t i = 0; i < places.size(); i += perBucket) {
        const Place& place = places[i];
        // The string's position in the whole stream (its record's start plus the 4-byte record
        // header plus its offset), then its offset within the record including that header.
        ext.U32(static_cast<std::uint32_t>(recordStart[place.Record] + 4 + place.Offset))
            .U16(static_cast<std::uint16_t>(4 + place.Offset))
            .U16(0);
    }
    AppendRecord(stream, 0x00FF, ext);
}

}  // namespace

bool IsValidSheetName(std::string_view utf8)
{
    const std::u32string name = DecodeUtf8(utf8);
    // Converting one unit past the limit lets a too-long name show up as longer instead of being
    // cut to fit.
    if (name.empty() || ToUtf16(utf8, MaxSheetNameLength + 1).size() > MaxSheetNameLength)
        return false;
    return std::none_of(name.begin(), name.end(), [](char32_t c) {
        return c < 0x20 || c == 0x7F || c == U'\uFFFD' || std::u32string_view(U":\\/?*[]").find(c) != std::u32string_view::npos;
    });
}

Workbook::Workbook() = default;

// A format equal in every field returns its existing index, so the size check applies only to new
// ones. The first format added gets 16 and the next distinct one 17.
int Workbook::AddFormat(const CellFormat& format)
{
    for (std::size_t i = 0; i < m_formats.size(); ++i) {
        const CellFormat& known = m_formats[i];
        if (known.FontName == format.FontName && known.SizePt == format.SizePt && known.Bold == format.Bold &&
            known.Horizontal == format.Horizontal && known.Vertical == format.Vertical && known.Wrap == format.Wrap &&
            known.ThinBorders == format.ThinBorders)
            return FirstCellFormat + static_cast<int>(i);
    }
    if (format.SizePt < 1 || format.SizePt > 409)
        throw std::invalid_argument("Недопустимый размер шрифта");
    m_formats.push_back(format);
    return FirstCellFormat + static_cast<int>(m_formats.size() - 1);
}

const CellFormat& Workbook::FormatOf(int index) const
{
    static const CellFormat Default{std::string(DefaultFontName), DefaultFontSizePt};
    // Any index below 16 reads as Arial 10. An index past the added formats throws
    // std::out_of_range from at().
    if (index < FirstCellFormat)
        return Default;
    return m_formats.at(static_cast<std::size_t>(index - FirstCellFormat));
}

void Workbook::SetSheetName(std::string_view utf8)
{
    if (!IsValidSheetName(utf8))
        throw std::invalid_argument("Недопустимое имя листа: " + std::string(utf8));
    m_sheetName = std::string(utf8);
}

namespace {

void RequireCell(int row, int column)
{
    // The old format's limits: 65,536 rows and 256 columns, counted from 1 here.
    if (row < 1 || row > 65536 || column < 1 || column > 256)
        throw std::out_of_range("Ячейка вне листа Excel 97-2003");
}

}  // namespace

Workbook::Cell& Workbook::At(int row, int column)
{
    RequireCell(row, column);
    // The first access creates an empty cell, so setting only a format makes the cell exist.
    return m_cells[{row, column}];
}

void Workbook::SetColumnWidth(int column, double characters)
{
    RequireCell(1, column);
    // Stored in 1/256 of a character, clamped to 0..255 characters: 12.5 characters gives 3,200.
    m_columnWidths[column] = static_cast<int>(std::lround(std::clamp(characters, 0.0, 255.0) * 256));
}

void Workbook::Merge(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    RequireCell(firstRow, firstColumn);
    RequireCell(lastRow, lastColumn);
    if (lastRow < firstRow || lastColumn < firstColumn)
        throw std::invalid_argument("Неверный диапазон объединения");
    if (lastRow == firstRow && lastColumn == firstColumn)
        return;  // one cell is no merge; spreadsheet programs drop it
    m_merges.push_back({firstRow, firstColumn, lastRow, lastColumn});
}

void Workbook::SetText(int row, int column, std::string_view utf8)
{
    Cell& cell = At(row, column);
    // Cut to MaxCellTextLength UTF-16 units. Empty text leaves a cell without a string, which is
    // written as a blank that keeps its format.
    cell.Text = ToUtf16(utf8, MaxCellTextLength);
    cell.HasText = !cell.Text.empty();
}

void Workbook::SetFormat(int row, int column, int format)
{
    // Only DefaultFormat or an index handed out by AddFormat is accepted, so AddFormat must come
    // first.
    if (format != DefaultFormat && (format < FirstCellFormat || format >= FirstCellFormat + static_cast<int>(m_formats.size())))
        throw std::invalid_argument("Неизвестный формат ячейки");
    At(row, column).Format = format;
}

std::string Workbook::TextAt(int row, int column) const
{
    // No bounds check: an absent or off-sheet cell reads as empty text.
    const auto found = m_cells.find({row, column});
    return found == m_cells.end() ? std::string() : EncodeUtf8(FromUtf16(found->second.Text));
}

void Workbook::SetRowHeight(int row, double points)
{
    RequireCell(row, 1);
    // Points to twips (× 20), clamped to 1..8190; 12.75 points gives 255, the default height.
    m_rowHeights[row] = std::clamp(static_cast<int>(std::lround(points * 20)), 1, MaxRowHeightTwips);
}

int Workbook::ColumnWidthPx(int column) const
{
    const auto found = m_columnWidths.find(column);
    if (found == m_columnWidths.end())
        return DefaultColumnWidthPx;
    // Back to pixels with integer arithmetic, where 128 / 7 = 18: 3,200 units give (3200 + 18) × 7
    // / 256 = 87 pixels.
    return (found->second + 128 / DigitWidthPx) * DigitWidthPx / 256;
}

void Workbook::FitRowHeights(int firstRow, int lastRow, double factor)
{
    for (int row = firstRow; row <= lastRow; ++row) {
        int neededPx = 0;
        // Columns start at 1, so {row, 0} lands on the row's first cell.
        for (auto it = m_cells.lower_bound({row, 0}); it != m_cells.end() && it->first.first == row; ++it) {
            const Cell& cell = it->second;
            if (!cell.HasText)
                continue;
            const int column = it->first.second;
            int lastColumn = column;
            bool spansRows = false;
            // A merge starting at this cell widens the text's room to the merge's last column. A
            // merge that also reaches lower rows takes its text out of this row's measure. If
            // several merges start here, the last listed one decides.
            for (const Range& merge : m_merges)
                if (merge.FirstRow == row && merge.FirstColumn == column) {
                    lastColumn = merge.LastColumn;
                    spansRows = merge.LastRow > row;
                }
            if (spansRows)
                continue;
            // The spanned columns less 12 pixels of padding: two default columns give 64 + 64 − 12
            // = 116.
            int widthPx = -CellPaddingPx;
            for (int c = column; c <= lastColumn; ++c)
                widthPx += ColumnWidthPx(c);
            const CellFormat& format = FormatOf(cell.Format);
            const FontMetrics& font = MetricsFor(format.FontName, format.Bold);
            const std::u32string text = FromUtf16(cell.Text);
            // Unwrapped text counts one line per '\n'-separated part. The width floor of 1 keeps
            // the wrap from measuring against zero or negative room.
            const int lines = format.Wrap ? WrappedLineCount(text, font, format.SizePt, std::max(widthPx, 1))
                                          : static_cast<int>(std::count(text.begin(), text.end(), U'\n')) + 1;
            neededPx = std::max(neededPx, lines * LineHeightPx(font, format.SizePt));
        }
        // Rows without text keep their height. Example: 3 lines of 16 pixels at factor 1 give
        // ceil(48 × 15) = 720 twips, 36 points.
        if (neededPx > 0)
            m_rowHeights[row] =
                std::clamp(static_cast<int>(std::ceil(neededPx * factor * TwipsPerPixel)), 1, MaxRowHeightTwips);
    }
}

std::string Workbook::Serialize() const
{
    // Every cell of a merged area carries the format of its first cell, so that
    // its borders are drawn along every edge.
    std::map<std::pair<int, int>, Cell> cells = m_cells;
    // The fill touches only cells absent from the copy, and the format comes from the merge's
    // first cell or is DefaultFormat when that cell is absent.
    for (const Range& merge : m_merges) {
        const auto first = cells.find({merge.FirstRow, merge.FirstColumn});
        const int format = first == cells.end() ? DefaultFormat : first->second.Format;
        for (int r = merge.FirstRow; r <= merge.LastRow; ++r)
            for (int c = merge.FirstColumn; c <= merge.LastColumn; ++c)
                if (!cells.contains({r, c}))
                    cells[{r, c}].Format = format;
    }

    Sst sst;
    std::map<std::u16string, std::uint32_t> stringIndex;
    std::map<std::pair<int, int>, std::uint32_t> cellString;
    // Equal texts share one string index; cellString records each text cell's index for the cell
    // records.
    for (const auto& [position, cell] : cells) {
        if (!cell.HasText)
            continue;
        const auto [found, added] = stringIndex.try_emplace(cell.Text, static_cast<std::uint32_t>(sst.Strings.size()));
        if (added)
            sst.Strings.push_back(cell.Text);
        cellString[position] = found->second;
        ++sst.Total;
    }

    // ---- globals ----
    Bytes stream;
    AppendRecord(stream, 0x0809, BeginningOfFile(0x0005));
    Simple(stream, 0x00E1, 0x04B0);
    Simple(stream, 0x00C1, 0);
    AppendRecord(stream, 0x00E2, Bytes());
    {
        Bytes access;
        // 112 bytes of data: a length of 7, a flag byte of 0 for 8-bit characters, the program's
        // name, then spaces.
        access.U16(7).U8(0).Raw("Ardvion");
        access.Raw(std::string(112 - access.Size(), ' '));
        AppendRecord(stream, 0x005C, access);
    }
    Simple(stream, 0x0042, 1200);
    Simple(stream, 0x0161, 0);
    Simple(stream, 0x013D, 1);
    Simple(stream, 0x009C, 14);
    for (std::uint16_t id : {0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC})
        Simple(stream, id, 0);
    {
        Bytes window;
        window.U16(0).U16(0).U16(12288).U16(8192).U16(0x0038).U16(0).U16(0).U16(1).U16(600);
        AppendRecord(stream, 0x003D, window);
    }
    for (const auto& [id, value] : {std::pair<std::uint16_t, std::uint16_t>{0x0040, 0}, {0x008D, 0}, {0x0022, 0},
                                    {0x000E, 1}, {0x01B7, 0}, {0x00DA, 0}})
        Simple(stream, id, value);

    // Font 0 is written four times: index 4 does not exist, so the fourth copy
    // makes the first font of ours index 5.
    for (int i = 0; i < 4; ++i)
        AppendRecord(stream, 0x0031, Font(DefaultFontName, DefaultFontSizePt, false));
    // Fonts are distinct by name, size and bold. fontOfFormat gives each added format its font's
    // index, counting from 5 after the four copies of font 0.
    std::vector<std::tuple<std::string, int, bool>> fonts;
    std::vector<int> fontOfFormat;
    for (const CellFormat& format : m_formats) {
        const std::tuple key{format.FontName, format.SizePt, format.Bold};
        auto found = std::find(fonts.begin(), fonts.end(), key);
        if (found == fonts.end()) {
            fonts.push_back(key);
            AppendRecord(stream, 0x0031, Font(format.FontName, format.SizePt, format.Bold));
            found = fonts.end() - 1;
        }
        fontOfFormat.push_back(5 + static_cast<int>(found - fonts.begin()));
    }
    // The 15 style formats and the default cell format take indexes 0 to 15, so the first added
    // format is 16, as FirstCellFormat says.
    for (int i = 0; i < 15; ++i)
        AppendRecord(stream, 0x00E0, StyleFormat());
    AppendRecord(stream, 0x00E0, CellFormatRecord(0, CellFormat{std::string(DefaultFontName), DefaultFontSizePt}));
    for (std::size_t i = 0; i < m_formats.size(); ++i)
        AppendRecord(stream, 0x00E0, CellFormatRecord(fontOfFormat[i], m_formats[i]));
    {
        Bytes style;
        style.U16(0x8000).U8(0).U8(0xFF);
        AppendRecord(stream, 0x0293, style);
    }
    Simple(stream, 0x0160, 0);
    // The sheet record's first 4 data bytes, just past the 4-byte record header, hold the sheet
    // substream's offset. They are written as 0 here and patched once the globals end.
    const std::size_t sheetOffsetAt = stream.Size() + 4;
    {
        const std::u16string name = ToUtf16(m_sheetName, MaxSheetNameLength);
        Bytes sheet;
        sheet.U32(0).U8(0).U8(0).U8(static_cast<std::uint8_t>(name.size())).U8(0x01).Utf16(name);
        AppendRecord(stream, 0x0085, sheet);
    }
    AppendSharedStrings(stream, sst);
    AppendRecord(stream, 0x000A, Bytes());

    // ---- the sheet ----
    const auto sheetStart = static_cast<std::uint32_t>(stream.Size());
    // The offset is patched little-endian, byte by byte, into the placeholder.
    for (int i = 0; i < 4; ++i)
        stream.Data()[sheetOffsetAt + static_cast<std::size_t>(i)] = static_cast<char>((sheetStart >> (8 * i)) & 0xFF);
    AppendRecord(stream, 0x0809, BeginningOfFile(0x0010));
    Simple(stream, 0x000D, 1);
    Simple(stream, 0x000C, 100);
    Simple(stream, 0x000F, 1);
    Simple(stream, 0x0011, 0);
    {
        Bytes delta;
        delta.F64(0.001);
        AppendRecord(stream, 0x0010, delta);
    }
    Simple(stream, 0x005F, 1);
    Simple(stream, 0x002A, 0);
    Simple(stream, 0x002B, 0);
    Simple(stream, 0x0082, 1);
    {
        Bytes guts;
        guts.Zeros(8);
        AppendRecord(stream, 0x0080, guts);
    }
    {
        Bytes height;
        height.U16(0).U16(DefaultRowHeightTwips);
        AppendRecord(stream, 0x0225, height);
    }
    Simple(stream, 0x0081, 0x04C1);
    AppendRecord(stream, 0x0014, Bytes());
    AppendRecord(stream, 0x0015, Bytes());
    Simple(stream, 0x0083, 0);
    Simple(stream, 0x0084, 0);
    // Each margin is in inches, written as an 8-byte double in a record of its own.
    for (const auto& [id, inches] : {std::pair<std::uint16_t, double>{0x0026, m_page.Left}, {0x0027, m_page.Right},
                                     {0x0028, m_page.Top}, {0x0029, m_page.Bottom}}) {
        Bytes margin;
        margin.F64(inches);
        AppendRecord(stream, id, margin);
    }
    {
        Bytes setup;
        // The scale is clamped to 10..400 and copies to 1..32767; Landscape picks the orientation
        // word.
        setup.U16(9).U16(static_cast<std::uint16_t>(std::clamp(m_page.ScalePercent, 10, 400))).U16(1).U16(1).U16(1);
        setup.U16(m_page.Landscape ? 0x0000 : 0x0002).U16(600).U16(600);
        setup.F64(m_page.Header).F64(m_page.Footer).U16(static_cast<std::uint16_t>(std::clamp(m_page.Copies, 1, 32767)));
        AppendRecord(stream, 0x00A1, setup);
    }
    Simple(stream, 0x0055, DefaultColumnCharacters);
    // One record per set width, with the zero-based column as both ends of a one-column range and
    // the width in 1/256 of a character.
    for (const auto& [column, units] : m_columnWidths) {
        Bytes info;
        info.U16(static_cast<std::uint16_t>(column - 1)).U16(static_cast<std::uint16_t>(column - 1));
        info.U16(static_cast<std::uint16_t>(units)).U16(DefaultFormat).U16(0x0002).U16(0);
        AppendRecord(stream, 0x007D, info);
    }

    // Rows with only a height get the empty span (0, -1) so they still receive a row record with
    // that height.
    std::map<int, std::pair<int, int>> rowSpans;  // row -> first column, last column
    for (const auto& [position, cell] : cells) {
        auto [span, added] = rowSpans.try_emplace(position.first, position.second, position.second);
        span->second.first = std::min(span->second.first, position.second);
        span->second.second = std::max(span->second.second, position.second);
    }
    for (const auto& [row, height] : m_rowHeights)
        rowSpans.try_emplace(row, 0, -1);
    {
        Bytes dimensions;
        // Rows are zero-based first and one past the last; columns the same. For example, cells in
        // rows 2 to 10 and columns 3 to 5 give 1, 10, 2, 5. Empty spans do not widen the columns.
        if (cells.empty()) {
            dimensions.Zeros(14);
        } else {
            int firstColumn = 256, lastColumn = 0;
            for (const auto& [row, span] : rowSpans)
                if (span.second >= span.first) {
                    firstColumn = std::min(firstColumn, span.first);
                    lastColumn = std::max(lastColumn, span.second);
                }
            dimensions.U32(static_cast<std::uint32_t>(cells.begin()->first.first - 1))
                .U32(static_cast<std::uint32_t>(cells.rbegin()->first.first))
                .U16(static_cast<std::uint16_t>(firstColumn - 1))
                .U16(static_cast<std::uint16_t>(lastColumn))
                .U16(0);
        }
        AppendRecord(stream, 0x0200, dimensions);
    }

    std::vector<int> rows;
    for (const auto& [row, span] : rowSpans)
        rows.push_back(row);
    for (std::size_t block = 0; block < rows.size(); block += RowsPerBlock) {
        const std::size_t end = std::min(rows.size(), block + RowsPerBlock);
        for (std::size_t i = block; i < end; ++i) {
            const int row = rows[i];
            const auto [first, last] = rowSpans[row];
            const auto height = m_rowHeights.find(row);
            Bytes record;
            record.U16(static_cast<std::uint16_t>(row - 1));
            // A row's columns run from zero-based first to one past the last, or 0 and 0 for a row
            // with no cells.
            record.U16(static_cast<std::uint16_t>(last >= first ? first - 1 : 0));
            record.U16(static_cast<std::uint16_t>(last >= first ? last : 0));
            // Rows without a set height get the default and the other flag word.
            record.U16(static_cast<std::uint16_t>(height == m_rowHeights.end() ? DefaultRowHeightTwips : height->second));
            record.U16(0).U16(0).U16(height == m_rowHeights.end() ? 0x0100 : 0x0140).U16(DefaultFormat);
            AppendRecord(stream, 0x0208, record);
        }
        for (std::size_t i = block; i < end; ++i) {
            for (auto it = cells.lower_bound({rows[i], 0}); it != cells.end() && it->first.first == rows[i]; ++it) {
                Bytes record;
                record.U16(static_cast<std::uint16_t>(it->first.first - 1))
                    .U16(static_cast<std::uint16_t>(it->first.second - 1))
                    .U16(static_cast<std::uint16_t>(it->second.Format));
                // A text cell refers to its shared string by index; any other cell is written as a
                // blank carrying its format.
                if (it->second.HasText) {
                    record.U32(cellString.at(it->first));
                    AppendRecord(stream, 0x00FD, record);
                } else {
                    AppendRecord(stream, 0x0201, record);
                }
            }
        }
    }
    {
        Bytes window;
        window.U16(0x06B6).U16(0).U16(0).U16(0x40).Zeros(10);
        AppendRecord(stream, 0x023E, window);
    }
    // Merges are written in records of at most 1026 ranges, zero-based rows then columns.
    for (std::size_t first = 0; first < m_merges.size(); first += MaxMergesPerRecord) {
        const std::size_t end = std::min(m_merges.size(), first + MaxMergesPerRecord);
        Bytes merged;
        merged.U16(static_cast<std::uint16_t>(end - first));
        for (std::size_t i = first; i < end; ++i) {
            const Range& range = m_merges[i];
            merged.U16(static_cast<std::uint16_t>(range.FirstRow - 1)).U16(static_cast<std::uint16_t>(range.LastRow - 1));
            merged.U16(static_cast<std::uint16_t>(range.FirstColumn - 1))
                .U16(static_cast<std::uint16_t>(range.LastColumn - 1));
        }
        AppendRecord(stream, 0x00E5, merged);
    }
    AppendRecord(stream, 0x000A, Bytes());
    // CompoundFile throws std::length_error for a stream too large for the header's sector table.
    return CompoundFile(std::move(stream.Data()));
}

void Workbook::Save(const std::filesystem::path& file) const
{
    // Serializing before the file is opened means a too-large workbook throws and leaves any
    // existing file untouched.
    const std::string bytes = Serialize();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // A failed open, write or close each leaves the stream failed, so all three are reported by
    // this one check.
    if (!out)
        throw std::runtime_error("Не удалось записать файл " + file.string());
}

}  // namespace ardvion::xls
