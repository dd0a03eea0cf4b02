#pragma once

// A one-sheet Excel 97-2003 workbook (BIFF8 records in a compound file) holding
// text cells: fonts, alignment, wrapping, thin borders, merged cells, column
// widths, row heights fitted to wrapped text, and the page setup for printing.
// Rows and columns are numbered from 1.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ardvion::xls {

enum class HorizontalAlignment { General = 0, Left = 1, Centre = 2, Right = 3 };
enum class VerticalAlignment { Top = 0, Centre = 1, Bottom = 2 };

struct CellFormat {
    std::string FontName = "Times New Roman";
    int SizePt = 10;
    bool Bold = false;
    HorizontalAlignment Horizontal = HorizontalAlignment::General;
    VerticalAlignment Vertical = VerticalAlignment::Bottom;
    bool Wrap = false;
    bool ThinBorders = false;  // all four sides
};

struct PageSetup {
    bool Landscape = false;
    int ScalePercent = 100;  // 10 to 400
    // Margins in inches.
    double Left = 0.75;
    double Right = 0.75;
    double Top = 1.0;
    double Bottom = 1.0;
    double Header = 0.5;
    double Footer = 0.5;
    int Copies = 1;
};

// The most characters a cell may hold, and a sheet name.
inline constexpr std::size_t MaxCellTextLength = 32767;
inline constexpr std::size_t MaxSheetNameLength = 31;

// A sheet name a spreadsheet program accepts: 1 to 31 characters, none of
// : \ / ? * [ ] and no control characters.
bool IsValidSheetName(std::string_view utf8);

class Workbook {
public:
    Workbook();

    // The format of cells that name none (the workbook's default: Arial 10).
    static constexpr int DefaultFormat = 15;
    // Registers a cell format and returns its index; an equal format gets the same index.
    int AddFormat(const CellFormat& format);

    // Throws std::invalid_argument for a name IsValidSheetName refuses.
    void SetSheetName(std::string_view utf8);
    const std::string& SheetName() const { return m_sheetName; }
    PageSetup& Page() { return m_page; }

    // Width in characters of the default font's digits (up to 255).
    void SetColumnWidth(int column, double characters);
    void Merge(int firstRow, int firstColumn, int lastRow, int lastColumn);
    // UTF-8 text, kept as it is; a text longer than a cell may hold is cut there.
    void SetText(int row, int column, std::string_view utf8);
    void SetFormat(int row, int column, int format);
    // Sets the heights of the rows to what their wrapped texts need (the tallest
    // cell of a row), times factor. A merged range of one row counts with the
    // width of all its columns; rows without text keep the default height.
    void FitRowHeights(int firstRow, int lastRow, double factor);
    // Height in points.
    void SetRowHeight(int row, double points);

    // The text of a cell as it will be written; empty for a cell without one.
    std::string TextAt(int row, int column) const;

    // The file's bytes.
    std::string Serialize() const;
    // Writes the file, replacing one of that name; throws std::runtime_error.
    void Save(const std::filesystem::path& file) const;

    // The width in pixels (at 96 dpi) a column is shown with.
    int ColumnWidthPx(int column) const;

private:
    struct Cell {
        int Format = DefaultFormat;
        bool HasText = false;
        std::u16string Text;
    };
    struct Range {
        int FirstRow, FirstColumn, LastRow, LastColumn;
    };

    Cell& At(int row, int column);
    const CellFormat& FormatOf(int index) const;

    std::vector<CellFormat> m_formats;  // index - 16
    std::string m_sheetName = "Sheet1";
    PageSetup m_page;
    std::map<int, int> m_columnWidths;     // column -> 1/256 of a character
    std::map<int, int> m_rowHeights;       // row -> twips
    std::map<std::pair<int, int>, Cell> m_cells;
    std::vector<Range> m_merges;
};

}  // namespace ardvion::xls
