// The workbook writer judged by readers this project did not write: xlrd for the
// records, LibreOffice for the layout as a spreadsheet program shows it.

#include "temp_dir.h"
#include "xls/text_layout.h"
#include "xls/workbook.h"
#include "xls_readers.h"

#include <gtest/gtest.h>

#include <string>

namespace ardvion::xls {
namespace {

using nlohmann::json;

// Concatenates piece the given number of times; zero or fewer times give an empty string.
std::string Repeat(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(WorkbookTest, FormatsMergesWidthsAndPageSetupReadBackByXlrd)
{
    test_support::TempDir dir;
    Workbook book;
    // Pairs a format with the alignment numbers xlrd reports for it, so each case can be checked
    // after reading the file back.
    struct Case {
        CellFormat format;
        int halign, valign;  // as xlrd numbers them
    };
    const Case cases[] = {
        {{"Times New Roman", 10, true, HorizontalAlignment::Centre, VerticalAlignment::Centre, true, false}, 2, 1},
        {{"Times New Roman", 7, false, HorizontalAlignment::Centre, VerticalAlignment::Centre, true, true}, 2, 1},
        {{"Times New Roman", 9, false, HorizontalAlignment::Left, VerticalAlignment::Top, true, false}, 1, 0},
        {{"Arial", 14, true, HorizontalAlignment::Right, VerticalAlignment::Bottom, false, true}, 3, 2},
    };
    // Case i goes to row i + 1, with its text merged across columns 1 to 3.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int row = static_cast<int>(i) + 1;
        book.SetText(row, 1, "Строка " + std::to_string(row));
        book.SetFormat(row, 1, book.AddFormat(cases[i].format));
        book.Merge(row, 1, row, 3);
    }
    // AddFormat returns the same index for equal formats instead of adding a duplicate.
    EXPECT_EQ(book.AddFormat(cases[0].format), book.AddFormat(cases[0].format)) << "an equal format is one format";
    // A cell with no format of its own must read back in Arial.
    book.SetText(6, 2, "без формата");
    book.SetColumnWidth(1, 18);
    book.SetColumnWidth(4, 9);
    book.SetSheetName("Сделка 1");
    // The read-back below shows these values as landscape, scale 83, margins of 0.4, 0.4, 0.4 and
    // 0.04 inch, a header of 0 and one copy.
    book.Page() = {true, 83, 0.4, 0.4, 0.4, 0.04, 0, 0, 1};
    book.Save(dir.Path() / "book.xls");

    // False asks for xlrd's view only; LibreOffice is not started.
    const json seen = test_support::InspectWorkbook(dir.Path() / "book.xls", false)["xlrd"];
    EXPECT_EQ(seen["sheets"], json::array({"Сделка 1"}));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const CellFormat& format = cases[i].format;
        const std::string row = std::to_string(i + 1);
        SCOPED_TRACE(row);
        const json first = seen["cells"][row + ",1"];
        EXPECT_EQ(first["text"], "Строка " + row);
        EXPECT_EQ(first["font"], format.FontName);
        // Heights are in twentieths of a point, so 10 pt reads back as 200.
        EXPECT_EQ(first["height"], format.SizePt * 20);
        EXPECT_EQ(first["bold"], format.Bold ? 1 : 0);
        EXPECT_EQ(first["halign"], cases[i].halign);
        EXPECT_EQ(first["valign"], cases[i].valign);
        EXPECT_EQ(first["wrap"], format.Wrap ? 1 : 0);
        const int line = format.ThinBorders ? 1 : 0;
        EXPECT_EQ(first["borders"], json::array({line, line, line, line}));
        // Column 3 is the far end of each merge, and it must carry the same borders as the first
        // cell.
        EXPECT_EQ(seen["cells"][row + ",3"]["borders"], first["borders"]) << "the whole merged area is boxed";
    }
    EXPECT_EQ(seen["cells"]["6,2"]["font"], "Arial");
    // Each merge is listed as first row, first column, last row, last column, as given to Merge.
    EXPECT_EQ(seen["merges"], json::parse("[[1,1,1,3],[2,1,2,3],[3,1,3,3],[4,1,4,3]]"));
    // Widths are in 1/256 of a character, so 18 reads back as 4608.
    EXPECT_EQ(seen["columns"]["1"], 18 * 256);
    EXPECT_EQ(seen["columns"]["4"], 9 * 256);
    EXPECT_EQ(seen["setup"]["paper"], 9);
    EXPECT_EQ(seen["setup"]["scale"], 83);
    EXPECT_EQ(seen["setup"]["landscape"], true);
    EXPECT_EQ(seen["setup"]["no_pls"], false);
    EXPECT_EQ(seen["setup"]["no_orient"], false);
    EXPECT_EQ(seen["setup"]["header"], 0.0);
    EXPECT_EQ(seen["setup"]["copies"], 1);
    EXPECT_EQ(seen["margins"], json::parse(R"({"left":0.4,"right":0.4,"top":0.4,"bottom":0.04})"));
}

// Shared strings cross the 8224-byte record limit in every way: a string whose
// header would not fit, one split mid-way, one over three records, and many.
TEST(WorkbookTest, LongAndManyTextsSurviveTheSharedStringRecords)
{
    test_support::TempDir dir;
    Workbook book;
    std::vector<std::string> texts;
    texts.push_back(Repeat("Ж", 4104));                  // leaves 3 bytes of the first record
    texts.push_back("перенос заголовка");
    texts.push_back(Repeat("ю", 4200));                  // two records
    // The second character lies outside the Basic Multilingual Plane, so each one is written as a
    // UTF-16 surrogate pair.
    texts.push_back(Repeat("Щ𝄞", 3000));                 // three records, with surrogate pairs
    texts.push_back(std::string("управляющие \x01\t\r символы и \"кавычки\" [x]"));
    // Longer than MaxCellTextLength, so it is expected to come back cut to that length.
    texts.push_back(Repeat("я", 40000));                 // longer than a cell holds
    // 3000 short texts bring the total to 3006 strings.
    for (int i = 0; i < 3000; ++i)
        texts.push_back("Ячейка №" + std::to_string(i));
    // Text i goes to row i % 3000 + 1, column i / 3000 + 1. Texts 0 to 2999 fill column 1, and
    // text 3000 lands in row 1 of column 2.
    for (std::size_t i = 0; i < texts.size(); ++i)
        book.SetText(static_cast<int>(i % 3000) + 1, static_cast<int>(i / 3000) + 1, texts[i]);
    book.Save(dir.Path() / "strings.xls");

    const json cells = test_support::InspectWorkbook(dir.Path() / "strings.xls", false)["xlrd"]["cells"];
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string key = std::to_string(i % 3000 + 1) + "," + std::to_string(i / 3000 + 1);
        // Only text 5, the 40000-character one, is expected to be cut; every other text must come
        // back unchanged.
        const std::string expected = i == 5 ? Repeat("я", static_cast<int>(MaxCellTextLength)) : texts[i];
        ASSERT_EQ(cells[key]["text"].get<std::string>(), expected) << "text " << i;
    }
}

TEST(WorkbookTest, SheetNamesASpreadsheetProgramRefusesAreRefused)
{
    Workbook book;
    for (const char* bad : {"", "a/b", "a\\b", "a:b", "a*b", "a?b", "a[b", "a]b", "tab\there",
                            "тридцать два символа в имени лис"})
        EXPECT_THROW(book.SetSheetName(bad), std::invalid_argument) << bad;
    EXPECT_NO_THROW(book.SetSheetName("тридцать один символ в имени ли"));
}

TEST(TextLayoutTest, WrappedLinesFollowTheFontWidths)
{
    const FontMetrics& serif = MetricsFor("Times New Roman", false);
    const FontMetrics& bold = MetricsFor("Times New Roman", true);
    // Liberation Serif: "0" is half an em, so 10 pt digits are 6.67 px each.
    EXPECT_NEAR(TextWidthPx(U"0000000000", serif, 10), 66.67, 0.01);
    EXPECT_GT(TextWidthPx(U"Сделка", bold, 10), TextWidthPx(U"Сделка", serif, 10));
    // Line height grows with the point size: 18 px at 10 pt, 21 px at 12 pt.
    EXPECT_EQ(LineHeightPx(serif, 10), 18);
    EXPECT_EQ(LineHeightPx(serif, 12), 21);

    struct Case {
        std::u32string text;
        double widthPx;
        int lines;
    };
    // Ten digits are 66.67 px wide, so they fit in 67 but not in 66. Two five-digit words fit in
    // 80, so the blank between them is at most 13.33 px. Twenty zeros fill two 67 px lines, and
    // the final "00" takes a third.
    const Case cases[] = {
        {U"", 100, 1},
        {U"0000000000", 67, 1},
        {U"0000000000", 66, 2},                    // one word broken by characters
        {U"00000 00000", 67, 2},                   // two words on two lines
        {U"00000 00000", 80, 1},                   // the blank fits as well
        {U"00000\n00000", 500, 2},                 // a hard break
        {U"00000000000000000000 00", 67, 3},       // a word over two lines keeps its remainder's line
        {std::u32string(60, U'0'), 67, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrappedLineCount(c.text, serif, 10, c.widthPx), c.lines)
            << std::string(c.text.begin(), c.text.end()) << " in " << c.widthPx;

    // Decoded from UTF-8, then wrapped at widths 40 to 400 in steps of 20. Each line count must be
    // no larger than the one before.
    const std::u32string text = DecodeUtf8("Сведения о клиенте, в интересах которого совершена сделка");
    int previous = 1000;
    for (double width = 40; width <= 400; width += 20) {
        const int lines = WrappedLineCount(text, serif, 7, width);
        EXPECT_LE(lines, previous) << "a wider column never takes more lines";
        previous = lines;
    }
    // Each invalid byte, and also the truncated sequence at the end, decodes to one U+FFFD.
    EXPECT_EQ(DecodeUtf8("a\xFF" "b\xD0"), std::u32string(U"a\uFFFDb\uFFFD"));
}

// LibreOffice opens the file as written: merges, the page, and rows at least as
// tall as it would make them itself, so nothing is clipped.
TEST(WorkbookTest, LibreOfficeKeepsThePageAndFittedRowsClipNothing)
{
    test_support::TempDir dir;
    Workbook book;
    const int wrapped = book.AddFormat({"Times New Roman", 9, false, HorizontalAlignment::Left,
                                        VerticalAlignment::Top, true, true});
    const int title = book.AddFormat({"Times New Roman", 10, true, HorizontalAlignment::Centre,
                                      VerticalAlignment::Centre, true, false});
    // Columns 1 to 4 get widths 12, 15, 18 and 21.
    for (int column = 1; column <= 4; ++column)
        book.SetColumnWidth(column, 9 + 3 * column);
    const std::string words = "Совершенная биржевая сделка оформляется биржевым договором. ";
    // Row r repeats the sentence r % 4 + 1 times and merges that many columns; row 3, for example,
    // has four copies over columns 1 to 4. Odd rows use the wrapped format, even rows the title
    // format.
    for (int row = 1; row <= 8; ++row) {
        book.SetText(row, 1, Repeat(words, row % 4 + 1));
        book.SetFormat(row, 1, row % 2 ? wrapped : title);
        book.Merge(row, 1, row, row % 4 + 1);
    }
    // Rows 1 to 8 are fitted to their text before saving, which is the height LibreOffice is
    // compared with.
    book.FitRowHeights(1, 8, 1.1);
    book.Page() = {true, 83, 0.4, 0.4, 0.4, 0.04, 0, 0, 1};
    book.Save(dir.Path() / "fitted.xls");

    // True also opens the file in LibreOffice, whose report sits beside xlrd's.
    const json seen = test_support::InspectWorkbook(dir.Path() / "fitted.xls", true);
    const json& office = seen["libreoffice"];
    EXPECT_EQ(office["merges"], seen["xlrd"]["merges"]);
    EXPECT_EQ(office["page"]["landscape"], true);
    EXPECT_EQ(office["page"]["scale"], 83);
    // LibreOffice reports margins in hundredths of a millimetre: 0.4 × 25.4 mm = 10.16 mm.
    EXPECT_EQ(office["page"]["left"], 1016);  // 0.4 inch
    for (int row = 1; row <= 8; ++row) {
        const json& heights = office["rows"][std::to_string(row)];
        // Optimal above floor shows that LibreOffice actually measured the row's text. The height
        // must then lie between optimal and twice optimal.
        ASSERT_GT(heights["optimal"], heights["floor"]) << "row " << row << " is measured by LibreOffice's fit";
        EXPECT_GE(heights["height"].get<int>(), heights["optimal"].get<int>()) << "row " << row;
        EXPECT_LE(heights["height"].get<int>(), heights["optimal"].get<int>() * 2) << "row " << row << " gapes";
    }
}

}  // namespace
}  // namespace ardvion::xls
