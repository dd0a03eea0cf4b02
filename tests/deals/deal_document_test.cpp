// The deal confirmation's texts from the exchange's answers, and where it is saved.

#include "deals/deal_document.h"

#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace ardvion::deals {
namespace {

// Separates the key=value fields inside an answer record; "#" ends each record.
constexpr char FS = '\x7F';

// Example: {{"A","1"},{"B","2"}} gives "A=1", FS, "B=2#".
std::string Record(std::initializer_list<std::pair<const char*, std::string>> fields)
{
    std::string text;
    for (const auto& [key, value] : fields)
        text += (text.empty() ? "" : std::string(1, FS)) + key + "=" + value;
    return text + "#";
}

// The rows use ID_FIRM_TYPE 1 for the seller, 2 for the buyer, 3 for the buyer's client and 4 for
// the seller trading for itself; type 7 is not used by the document.
std::string Firm(const std::string& info, const std::string& number, const std::string& branch, const char* type)
{
    return Record({{"FIRM_INFO", info}, {"REG_NUMBER", number}, {"NAME_BRANCH", branch}, {"ID_FIRM_TYPE", type}});
}

// The first trader ends up on the seller's side and the second on the buyer's.
const std::string Traders = Record({{"FIO", "Петров А. В."}, {"REG_NUMBER", "Т-1"}}) +
                            Record({{"FIO", "Сидоренко О. Н."}, {"REG_NUMBER", "Т-3"}});

DealParams Deal()
{
    DealParams deal;
    deal.NumDeal = "10005";
    deal.RegNumber = "15/05032024-005";
    deal.NameGood = "Труба профильная";
    deal.LotValue = "30250";
    deal.NameEdIzm = "кг";
    // The price uses a decimal comma, which the document must read as 2450.50.
    deal.Price = "2450,50";
    deal.EdIzm = "кг";
    deal.PriceEdIzm = "кг";
    deal.Valuta = "BYN";
    deal.Act = "1";
    deal.ActPercent = "20";
    deal.SumAct = "14825527.5";
    deal.SumDeal = "88953165";
    deal.DeliveryCondition = "Самовывоз";
    return deal;
}

core::ReferenceData Data()
{
    core::ReferenceData data;
    // Only BYN and BYR are known, so any other currency uses the default precision.
    data.Currencies = {{"933", "BYN", 2}, {"974", "BYR", 0}};
    return data;
}

xls::Workbook Build(const std::string& firms, const DealParams& deal = Deal())
{
    // The fixed number and date keep every built workbook the same for the same inputs.
    return BuildDealWorkbook(ReadParties(firms, Traders), deal, Data(), 7, *core::DateTime::FromFields({2024, 3, 5, 10}));
}

// Rows 10 to 15 of both sides: the participant, the client it traded for (when
// it is another firm), the structural unit and the trader.
TEST(DealDocumentTest, SidesNameTheirClientsOnlyWhenTheyAreOtherFirms)
{
    const std::string seller = Firm("Продавец, Минск", "100000001", "Головное", "1");
    const std::string buyer = Firm("Покупатель, Гродно", "100000003", "Управление", "2");
    struct Case {
        const char* name;
        std::string extra;  // records 3 and 4
        std::array<std::string, 6> sellerTexts, buyerTexts;
    };
    // Blank client cells still hold spaces: 9 in the number row and 11 in the name row.
    const std::string nine(9, ' '), eleven(11, ' ');
    const Case cases[] = {
        {"no clients", "",
         {"100000001 ", "Продавец, Минск", nine, eleven, "Головное  ", "Петров А. В.,  Т-1"},
         {"100000003 ", "Покупатель, Гродно", nine, eleven, "Управление  ", "Сидоренко О. Н.,  Т-3"}},
        {"the seller as its own client, the buyer's client",
         Firm("Продавец, Минск", "100000001", "Склад-магазин", "4") + Firm("Клиент, Брест", "291876543", "Филиал", "3"),
         {"100000001 ", "Продавец, Минск", nine, eleven, "Склад-магазин  ", "Петров А. В.,  Т-1"},
         {"100000003 ", "Покупатель, Гродно", "291876543 ", "Клиент, Брест", "Филиал  ", "Сидоренко О. Н.,  Т-3"}},
        {"records of other types are ignored, the buyer's client comes fourth",
         Firm("Чужой", "1", "Чужой", "7") + Firm("Клиент, Брест", "291876543", "", "3"),
         {"100000001 ", "Продавец, Минск", nine, eleven, "Головное  ", "Петров А. В.,  Т-1"},
         {"100000003 ", "Покупатель, Гродно", "291876543 ", "Клиент, Брест", "  ", "Сидоренко О. Н.,  Т-3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records are read in order: seller, buyer, then the extra records.
        const xls::Workbook book = Build(seller + buyer + c.extra);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(book.TextAt(10 + i, 2), c.sellerTexts[i]) << "row " << 10 + i;
            EXPECT_EQ(book.TextAt(10 + i, 6), c.buyerTexts[i]) << "row " << 10 + i;
        }
    }
    // Missing answers leave blanks, never a failure.
    const xls::Workbook empty =
        BuildDealWorkbook(ReadParties("", ""), Deal(), Data(), 7, *core::DateTime::FromFields({2024, 3, 5, 10}));
    // With no answers, only the separators around the missing values remain.
    EXPECT_EQ(empty.TextAt(10, 2), " ");
    EXPECT_EQ(empty.TextAt(15, 6), ",  ");
}

TEST(DealDocumentTest, AmountsPriceUnitsAndVat)
{
    struct Case {
        const char* name;
        DealParams deal;
        std::string price, rate, vat, value;
    };
    DealParams perTonne = Deal();
    // The price is per tonne while the lot is in kilograms, so it is shown per kilogram: 2450500.5
    // / 1000 = 2450.5005, shown as 2 450.50.
    perTonne.PriceEdIzm = "т";
    perTonne.Price = "2450500.5";
    DealParams withoutVat = Deal();
    // Act "0" prints "-" for both rate and VAT even though ActPercent is 20.
    withoutVat.Act = "0";
    DealParams byr = Deal();
    // BYR uses precision 0, and the mask rounds halves away from zero: 1482552.5 gives 1 482 553
    // and 8895316.4999 gives 8 895 316.
    byr.Valuta = "BYR";
    byr.Price = "24505";
    byr.SumAct = "1482552.5";
    byr.SumDeal = "8895316.4999";
    DealParams unknownCurrency = Deal();
    // CHF is not in the dictionary, so it gets 2 decimals: 0.12345 shows as 0.12.
    unknownCurrency.Valuta = "CHF";
    unknownCurrency.Price = "0.12345";
    const Case cases[] = {
        {"per kilogram", Deal(), "2 450.50 BYN", "20%", "14 825 527.50 BYN", "88 953 165.00 BYN"},
        {"a price per tonne of goods in kilograms", perTonne, "2 450.50 BYN", "20%", "14 825 527.50 BYN",
         "88 953 165.00 BYN"},
        {"no VAT although a rate is named", withoutVat, "2 450.50 BYN", "-", "-", "88 953 165.00 BYN"},
        {"a currency of whole units", byr, "24 505 BYR", "20%", "1 482 553 BYR", "8 895 316 BYR"},
        {"a currency outside the dictionary", unknownCurrency, "0.12 CHF", "20%", "14 825 527.50 CHF",
         "88 953 165.00 CHF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xls::Workbook book = Build("", c.deal);
        // The lot value is copied as given and followed by its unit.
        EXPECT_EQ(book.TextAt(18, 5), c.deal.LotValue + " кг");
        EXPECT_EQ(book.TextAt(18, 6), c.price);
        EXPECT_EQ(book.TextAt(18, 7), c.rate);
        EXPECT_EQ(book.TextAt(18, 8), c.vat);
        EXPECT_EQ(book.TextAt(18, 9), c.value);
        EXPECT_EQ(book.TextAt(18, 10), "Самовывоз ");
    }
}

// Whatever a deal number holds, the file stays in its folder and the sheet name
// is one a spreadsheet program accepts; text fields go in as they are.
TEST(DealDocumentTest, DealNumbersBecomeSafeFileAndSheetNames)
{
    // Slashes, backslashes, :, *, ?, brackets, quotes and control characters become "_", while
    // dots stay. A blank number becomes "Сделка". Long names are cut to 31 characters: 6 + 1 + 5 +
    // 1 + 18 digits.
    const std::pair<std::string, std::string> cases[] = {
        {"10003", "10003"},
        {"10003/Б", "10003_Б"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a\\b:c*d?e[f]g", "a_b_c_d_e_f_g"},
        {"tab\there\nnew", "tab_here_new"},
        {"'quoted'", "_quoted_"},
        {"", "Сделка"},
        {"  ", "Сделка"},
        {"Сделка номер 1234567890123456789012345", "Сделка номер 123456789012345678"},
    };
    for (const auto& [number, expected] : cases) {
        EXPECT_EQ(SafeDocumentName(number), expected) << number;
        EXPECT_TRUE(xls::IsValidSheetName(SafeDocumentName(number))) << number;
    }
    DealParams deal = Deal();
    deal.NumDeal = "../10003/Б";
    // Markup, quotes and a control character must reach row 21 unchanged.
    deal.AddInformation = "<b>&amp;</b> \"кавычки\" \x01 [x]";
    const xls::Workbook book = Build("", deal);
    EXPECT_EQ(book.SheetName(), ".._10003_Б");
    EXPECT_EQ(book.TextAt(21, 1), "Дополнительные условия : " + deal.AddInformation);

    test_support::TempDir dir;
    const core::DateTime today = *core::DateTime::FromFields({2024, 1, 31, 9});
    const std::filesystem::path folder = DealDocumentsFolder(dir.Path() / "Документы", "ardvion");
    // The folder is the base, then "VELT", then the given name.
    EXPECT_EQ(folder, dir.Path() / "Документы" / "VELT" / "ardvion");
    const std::filesystem::path file = SaveDealDocument(book, folder, deal.NumDeal, today, 123);
    EXPECT_EQ(file, folder / ".._10003_Б.xls");
    // Saving also creates a dated folder written year.day.month, with the given number at its end.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "2024.31.01_Металлопродукция_123"));
    // Saving again replaces the file and leaves nothing else behind.
    const xls::Workbook again = Build("");
    SaveDealDocument(again, folder, deal.NumDeal, today, 123);
    std::ifstream written(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), again.Serialize());
    // Two entries remain: the document and the dated folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);

    // A save that fails says so in Russian and leaves no half-written file.
    std::filesystem::remove(file);
    // A folder standing where the file goes makes the write fail.
    std::filesystem::create_directories(file / "занято");
    try {
        SaveDealDocument(again, folder, deal.NumDeal, today, 123);
        ADD_FAILURE() << "a folder in the file's place was replaced";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), ::testing::StartsWith("Не удалось сохранить документ «" + file.string() + "»: "));
    }
    // The count is still 2, so the failed save left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2) << "no .part left";
}

}  // namespace
}  // namespace ardvion::deals
