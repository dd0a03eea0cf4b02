/*
 * Builds and saves one deal's confirmation workbook. ReadParties and ReadDealParams turn the
 * service's encoded answers into DealParties and DealParams. BuildDealWorkbook lays those onto a
 * fixed grid of merged cells in the formats RegisterFormats adds to the workbook. SaveDealDocument
 * then writes the result under a name that SafeDocumentName derives from the deal number, the same
 * function that names the sheet, so sheet and file follow one rule.
 */
#include "deals/deal_document.h"

#include "core/codec.h"
#include "core/decimal.h"
#include "core/money.h"
#include "core/trim.h"
#include "xls/text_layout.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace ardvion::deals {

namespace {

// Fields are brace-initialised in FirmParams' declared order: FirmInfo, RegNumber, NameBranch,
// FirmType.
FirmParams ReadFirm(const core::Record& record)
{
    return {std::string(record.Value("FIRM_INFO")), std::string(record.Value("REG_NUMBER")),
            std::string(record.Value("NAME_BRANCH")), std::string(record.Value("ID_FIRM_TYPE"))};
}

TraderParams ReadTrader(const core::Record& record)
{
    return {std::string(record.Value("FIO")), std::string(record.Value("REG_NUMBER"))};
}

// An amount of the confirmation: rounded to four decimals, then shown as the
// currency's amounts are, blanks grouping the digits.
std::string AmountText(const core::Decimal& value, const core::ReferenceData& data, std::string_view currency)
{
    // Rounding comes before formatting, so 12.34565 becomes 12.3457 before the currency's mask is
    // applied. Trim drops any blanks around the formatted text.
    return std::string(core::Trim(core::FormatAmount(value.Rounded(4, core::Rounding::HalfAwayFromZero),
                                                     core::AmountFormatMask(data, currency))));
}

// Each member holds the value AddFormat returned for one format, meaningful only in the workbook
// it was registered with.
struct Formats {
    int F1, F2, F4, F5, F6, F7, F8;
};

Formats RegisterFormats(xls::Workbook& book)
{
    using xls::HorizontalAlignment;
    using xls::VerticalAlignment;
    // Every format shares the font and the sixth, always-true setting; only size, weight,
    // alignment and borders vary.
    const auto format = [&](int size, bool bold, HorizontalAlignment horizontal, VerticalAlignment vertical,
                            bool borders) {
        return book.AddFormat({"Times New Roman", size, bold, horizontal, vertical, true, borders});
    };
    // Order matters here: brace initialisation assigns these to F1, F2, F4, F5, F6, F7 and F8 in
    // turn. So F1 is the 10-point bold title, F2 the 7-point bordered labels and F4 the 9-point
    // bordered cells. F5 and F6 are left-top text, F7 is bold bordered and F8 is plain centred
    // text.
    return {format(10, true, HorizontalAlignment::Centre, VerticalAlignment::Centre, false),
            format(7, false, HorizontalAlignment::Centre, VerticalAlignment::Centre, true),
            format(9, false, HorizontalAlignment::Centre, VerticalAlignment::Centre, true),
            format(7, false, HorizontalAlignment::Left, VerticalAlignment::Top, false),
            format(9, false, HorizontalAlignment::Left, VerticalAlignment::Top, false),
            format(10, true, HorizontalAlignment::Centre, VerticalAlignment::Centre, true),
            format(9, false, HorizontalAlignment::Centre, VerticalAlignment::Centre, false)};
}

// The texts of one side's block, rows 10 to 15.
std::array<std::string, 6> SideTexts(const FirmParams& participant, const std::optional<FirmParams>& client,
                                     const TraderParams& trader)
{
    // A client's number and particulars appear only when they add something. A client record that
    // repeats the participant's number leaves the third row as nine blanks, and one that repeats
    // its particulars leaves the fourth row as eleven blanks.
    const bool clientNumber = client && !client->RegNumber.empty() && client->RegNumber != participant.RegNumber;
    const bool clientInfo = client && !client->FirmInfo.empty() && client->FirmInfo != participant.FirmInfo;
    // The structural unit shown is the client's whenever a client record exists, even if its
    // NameBranch is empty; otherwise it is the participant's.
    return {participant.RegNumber + " ",
            participant.FirmInfo,
            clientNumber ? client->RegNumber + " " : std::string(9, ' '),
            clientInfo ? client->FirmInfo : std::string(11, ' '),
            (client ? client->NameBranch : participant.NameBranch) + "  ",
            trader.Fio + ",  " + trader.RegNumber};
}

}  // namespace

// Firm records are matched by position: the first is the seller and the second the buyer. The
// third and fourth become clients only with type "4" or "3", and any other record is ignored. If
// both are type "4", the fourth replaces the third.
DealParties ReadParties(std::string_view firmsResponse, std::string_view tradersResponse)
{
    DealParties parties;
    const core::DecodedResponse firms = core::DecodeResponse(std::string(firmsResponse));
    std::size_t index = 0;
    for (const core::Record record : firms) {
        const FirmParams firm = ReadFirm(record);
        if (index == 0)
            parties.Seller = firm;
        else if (index == 1)
            parties.Buyer = firm;
        else if (index <= 3 && firm.FirmType == "4")
            parties.SellerClient = firm;
        else if (index <= 3 && firm.FirmType == "3")
            parties.BuyerClient = firm;
        ++index;
    }
    const core::DecodedResponse traders = core::DecodeResponse(std::string(tradersResponse));
    index = 0;
    // Only the first two trader records are used; fewer leave the trader fields empty.
    for (const core::Record record : traders) {
        if (index == 0)
            parties.SellerTrader = ReadTrader(record);
        else if (index == 1)
            parties.BuyerTrader = ReadTrader(record);
        ++index;
    }
    return parties;
}

DealParams ReadDealParams(std::string_view response)
{
    const core::DecodedResponse decoded = core::DecodeResponse(std::string(response));
    // The keys are read from the single record Joined produces. Their order matches DealParams'
    // members, with "ACT%" going to ActPercent.
    const core::Record record = decoded.Joined();
    const auto text = [&](std::string_view key) { return std::string(record.Value(key)); };
    return {text("NUM_DEAL"),     text("REG_NUMBER"),      text("NAME_GOOD"),    text("STANDART"),
            text("LOCATION"),     text("LOT_VALUE"),       text("NAME_ED_IZM"),  text("PRICE"),
            text("ED_IZM"),       text("PRICE_ED_IZM"),    text("VALUTA"),       text("ACT"),
            text("ACT%"),         text("SUM_ACT"),         text("SUM_DEAL"),     text("DELIVERY_CONDITION"),
            text("USL_OPL"),      text("DELIVERY_PERIOD"), text("ADD_INFORMATION"), text("FIRM_MADE")};
}

std::string SafeDocumentName(std::string_view numDeal)
{
    // The name is handled as decoded code points, so the replacements and the cut below never
    // split a multibyte character.
    std::u32string name = xls::DecodeUtf8(core::Trim(numDeal));
    // U+FFFD is replaced as well, so a replacement character coming out of the decoding does not
    // end up in the name.
    for (char32_t& c : name)
        if (c < 0x20 || c == 0x7F || c == U'\uFFFD' ||
            std::u32string_view(U"/\\:*?[]").find(c) != std::u32string_view::npos)
            c = U'_';
    if (!name.empty() && name.front() == U'\'')
        name.front() = U'_';
    if (!name.empty() && name.back() == U'\'')
        name.back() = U'_';
    std::u32string_view kept = name;
    std::size_t units = 0;
    // Length is counted in UTF-16 units, with a code point above U+FFFF taking two. Under the
    // header's 31-character limit, 30 ordinary characters followed by one such code point reach 32
    // units, and only the 30 are kept.
    for (std::size_t i = 0; i < name.size(); ++i) {
        units += name[i] > 0xFFFF ? 2 : 1;
        if (units > xls::MaxSheetNameLength) {
            kept = kept.substr(0, i);
            break;
        }
    }
    const std::string out = xls::EncodeUtf8(kept);
    // An empty result, from an empty or all-blank number, falls back to a fixed name, so the file
    // and the sheet are never unnamed.
    return out.empty() ? "Сделка" : out;
}

// Rows are fixed: the exchange line at 2, the title at 4, and section, session and date at 6. The
// parties fill rows 9 to 15, the goods table rows 17 and 18, and the terms and notes rows 19 to
// 24, mostly across columns 1 to 10.
xls::Workbook BuildDealWorkbook(const DealParties& parties, const DealParams& deal, const core::ReferenceData& data,
                                int sessionId, core::DateTime today)
{
    xls::Workbook book;
    const Formats f = RegisterFormats(book);
    book.SetSheetName(SafeDocumentName(deal.NumDeal));
    book.Page() = {true, 83, 0.4, 0.4, 0.4, 0.04, 0, 0, 1};
    // Eleven widths, one for each of columns 1 to 11, indexed from column 1.
    const double widths[] = {18, 18, 18, 15, 13, 12, 9, 14, 14, 15, 9};
    for (int column = 1; column <= 11; ++column)
        book.SetColumnWidth(column, widths[column - 1]);

    // Every text goes through a merge of its row range, even a single cell, and takes its format
    // only at the first cell.
    const auto put = [&](int row, int firstColumn, int lastColumn, const std::string& text, int format) {
        book.Merge(row, firstColumn, row, lastColumn);
        book.SetText(row, firstColumn, text);
        book.SetFormat(row, firstColumn, format);
    };
    put(2, 1, 10, "Открытое акционерное общество \"Велтарион\"", xls::Workbook::DefaultFormat);
    put(4, 1, 10, "ИНФОРМАЦИЯ О СОВЕРШЕННОЙ БИРЖЕВОЙ СДЕЛКЕ", f.F1);
    put(6, 1, 2, "Металлопродукция", f.F7);
    put(6, 3, 4, "Торговая сессия №" + std::to_string(sessionId), f.F7);
    put(6, 5, 6, core::FormatDate(today), f.F7);
    put(8, 1, 8, "На биржевых торгах в ОАО \"Велтарион\" совершена следующая сделка:", f.F8);

    // The seller's and the buyer's blocks, boxed as a whole.
    for (int row = 9; row <= 15; ++row)
        for (int column = 2; column <= 10; ++column)
            book.SetFormat(row, column, f.F4);
    // The loop above set F4 on every cell of rows 9 to 15, columns 2 to 10. That way the cells
    // inside each merge carry the same bordered format as the first cells that put writes.
    put(9, 2, 5, "Продавец", f.F4);
    put(9, 6, 10, "Покупатель", f.F4);
    const std::array<const char*, 6> labels = {"Рег. номер участника",
                                               "Сведения об участнике биржевой торговли",
                                               "Регистр. номер клиента",
                                               "Сведения о клиенте, в интересах которого совершена сделка",
                                               "Сведения о структурном подразделении",
                                               "Трейдер (Ф.И.О.), регистрационный номер"};
    // Each side pairs its own firm with its own client and trader, so the seller column never
    // takes the buyer's data.
    const auto seller = SideTexts(parties.Seller, parties.SellerClient, parties.SellerTrader);
    const auto buyer = SideTexts(parties.Buyer, parties.BuyerClient, parties.BuyerTrader);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int row = 10 + static_cast<int>(i);
        // Labels go in column 1, the seller's texts in columns 2 to 5 and the buyer's in 6 to 10,
        // one row each from row 10.
        put(row, 1, 1, labels[i], f.F2);
        put(row, 2, 5, seller[i], f.F4);
        put(row, 6, 10, buyer[i], f.F4);
    }

    const std::array<const char*, 10> headers = {"Регистрационный номер сделки (xx/dddddddd-nnn)",
                                                 "Наименование товара, код ТН ВЭД ТС",
                                                 "Соответствие качества товара стандартам и другим документам",
                                                 "Местонахождение товара",
                                                 "Количество товара",
                                                 "Цена (без НДС)",
                                                 "Ставка НДС",
                                                 "Сумма НДС",
                                                 "Стоимость (с учетом НДС)",
                                                 "Условия поставки"};
    // Each header and value owns one column from 1 to 10, so headers[i] and values[i] must stay in
    // the same order.
    for (std::size_t i = 0; i < headers.size(); ++i)
        put(17, static_cast<int>(i) + 1, static_cast<int>(i) + 1, headers[i], f.F4);

    const std::string& currency = deal.Valuta;
    // The division keeps the largest scale, leaving AmountText's four-decimal rounding as the only
    // rounding: 1234.5 per tonne becomes 1.2345 per kilogram.
    core::Decimal price = core::ReadServiceDecimal(deal.Price, true);
    // A price per tonne of goods counted in kilograms is shown per kilogram.
    if (deal.EdIzm != deal.PriceEdIzm)
        price = core::Divide(price, 1000, core::Decimal::kMaxScale);
    // VAT applies only when Act is exactly "1". Any other value shows "-" for both the rate and
    // the VAT sum, while the total value is shown either way.
    const bool vat = deal.Act == "1";
    const std::array<std::string, 10> values = {
        deal.RegNumber,
        deal.NameGood,
        deal.Standart,
        deal.Location,
        deal.LotValue + " " + deal.NameEdIzm,
        AmountText(price, data, currency) + " " + currency,
        vat ? deal.ActPercent + "%" : "-",
        vat ? AmountText(core::ReadServiceDecimal(deal.SumAct, true), data, currency) + " " + currency : "-",
        AmountText(core::ReadServiceDecimal(deal.SumDeal, true), data, currency) + " " + currency,
        deal.DeliveryCondition + " "};
    for (std::size_t i = 0; i < values.size(); ++i)
        put(18, static_cast<int>(i) + 1, static_cast<int>(i) + 1, values[i], f.F4);

    // The terms rows use F6 and span all ten columns; each is a fixed label followed by the
    // received text as it came.
    put(19, 1, 10, "Условия оплаты: " + deal.UslOpl, f.F6);
    put(20, 1, 10, "Срок поставки : " + deal.DeliveryPeriod, f.F6);
    put(21, 1, 10, "Дополнительные условия : " + deal.AddInformation, f.F6);
    put(22, 1, 10, "Предприятие-производитель товара : " + deal.FirmMade, f.F6);
    put(23, 1, 10,
        "Совершенная биржевая сделка оформляется биржевым договором. Условия, содержащиеся в биржевом договоре, "
        "должны соответствовать  существу совершенной биржевой сделки. ",
        f.F5);
    // This note explains the pattern given in the first table header.
    put(24, 1, 10, "xx-код секции; dddddddd-дата торгов, nnn-порядковый номер регистрации сделки", f.F6);

    // Rows 4 to 22 get heights fitted to their texts and scaled by 1.1; rows 23 and 24 are left as
    // they are.
    book.FitRowHeights(4, 22, 1.1);
    return book;
}

std::filesystem::path DealDocumentsFolder(const std::filesystem::path& userDocuments, std::string_view executableName)
{
    // A documents folder D and program name P give D/VELT/P.
    return userDocuments / "VELT" / std::string(executableName);
}

std::string SessionFolderName(core::DateTime today, int sessionId)
{
    const core::CalendarFields date = today.Fields();
    char text[16];
    // Day comes before month in this name. With a four-digit year the 10 characters fit the
    // buffer: day 3 of month 11 gives "yyyy.03.11".
    std::snprintf(text, sizeof text, "%04d.%02d.%02d", date.year, date.day, date.month);
    return std::string(text) + "_Металлопродукция_" + std::to_string(sessionId);
}

std::filesystem::path DealDocumentFile(const std::filesystem::path& folder, std::string_view name, int copy)
{
    // Copy 1 has no suffix, while copy 2 of "A/1" gives "A_1 (2).xls".
    const std::string suffix = copy > 1 ? " (" + std::to_string(copy) + ")" : std::string();
    return folder / (SafeDocumentName(name) + suffix + ".xls");
}

std::filesystem::path SaveDealDocument(const xls::Workbook& workbook, const std::filesystem::path& folder,
                                       std::string_view name, core::DateTime today, int sessionId, int copy)
{
    const std::filesystem::path file = DealDocumentFile(folder, name, copy);
    std::filesystem::path partial = file;
    partial += ".part";
    try {
        // create_directories makes the documents folder and the dated folder inside it when they
        // are missing, and does nothing when they exist.
        std::filesystem::create_directories(folder / SessionFolderName(today, sessionId));
        workbook.Save(partial);
        std::filesystem::rename(partial, file);
    } catch (const std::filesystem::filesystem_error& error) {
        // Nothing half-written stays behind, and the trader is told in Russian.
        std::error_code ignored;
        // A filesystem error becomes a runtime_error naming the file and the system's message. The
        // error_code overload of remove keeps a failing cleanup from throwing over the first
        // error.
        std::filesystem::remove(partial, ignored);
        throw std::runtime_error("Не удалось сохранить документ «" + file.string() + "»: " + error.code().message());
    } catch (...) {
        // Any other exception is rethrown unchanged after the same cleanup.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
    return file;
}

}  // namespace ardvion::deals
