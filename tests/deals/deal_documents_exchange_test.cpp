// Deal confirmations against the training exchange, judged by readers this
// project did not write (xlrd and LibreOffice), and the deal list's totals.

#include "core/money.h"
#include "deals/deal_documents.h"
#include "deals/deal_list.h"
#include "service/call_patterns.h"
#include "service/login_service.h"
#include "service/password_digest.h"
#include "service/trading_client.h"
#include "state/reference_loaders.h"

#include "cli_program.h"
#include "sandbox_test_support.h"
#include "xls_readers.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace ardvion::deals {
namespace {

using nlohmann::json;
using sandbox::test_support::SandboxProcess;
using sandbox::test_support::TempDir;
using service::TradingOperation;

// Runs the deal document writer and the deal list against a sandbox exchange process. Each test
// starts that process on a fresh temporary database and logs in as seller2 with currencies and
// rates loaded. Expected values are taken from the exchange's own answers through Ask, so the
// checks compare each written workbook with those answers rather than with fixed data.
// InspectWorkbook gives a JSON view of a file as xlrd and LibreOffice read it. That view is
// compared for text, fonts, borders, merges, column widths, row heights and page setup.
constexpr int SessionId = 1;
// Deal id whose quantity unit differs from its price unit, which the first test asserts before
// relying on the per-tonne to per-kilogram conversion.
constexpr int DealInKilograms = 5;

// Collects every status and error text instead of showing it, so Login can report the first
// message if loading reference data produced any.
class SilentFeedback : public service::CallFeedback {
public:
    std::vector<std::string> texts;
    void ShowStatus(const std::string& text) override { texts.push_back(text); }
    void ShowErrorBox(const std::string& text) override { texts.push_back(text); }
};

// Flattens one decoded record into a key-to-text map; emplace keeps the first value if a key
// repeats.
std::map<std::string, std::string> Fields(const core::Record& record)
{
    std::map<std::string, std::string> fields;
    for (std::size_t i = 0; i < record.FieldCount(); ++i)
        fields.emplace(std::string(record.FieldAt(i).key), std::string(record.FieldAt(i).value));
    return fields;
}

// Member order matters: dir is destroyed after the exchange process that uses its database, and
// calls is built only after the client and feedback it refers to exist.
class DealDocumentsExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The exchange must be running before Login, which reads its base URL.
        exchange = std::make_unique<SandboxProcess>(dir.Path() / "exchange.db", "demo");
        Login("seller2");
    }

    // Logs in with the digest of the login name as password and points the trading client at the
    // session key. It then loads currencies and rates into data, which amount masks and total
    // conversion read later.
    void Login(const std::string& login)
    {
        service::LoginClient loginClient;
        loginClient.SetLoginURL(exchange->BaseUrl());
        key = loginClient.LoginByPassword({login, service::PasswordDigest(login), "ardvion", "1.0.0.1"}).SessionKey;
        client.SetBasePath(exchange->BaseUrl());
        client.SetCredentials({key, std::chrono::system_clock::now(), 0});
        state::SessionValues session;
        session.SessionId = SessionId;
        state::ReferenceLoaders loaders(calls, session, data);
        loaders.GetCurrenciesList();
        loaders.GetExchangeCourse();
        // The ASSERT only returns from this helper; the streamed front() is evaluated only when
        // the assertion fails, that is when texts is not empty.
        ASSERT_TRUE(feedback.texts.empty()) << feedback.texts.front();
    }

    // Sends one text call for a deal and decodes every record of the answer, keeping the
    // exchange's order. The tests rely on that order: the seller comes first, then the buyer, then
    // any client records. A refused call records a non-fatal failure and still returns whatever
    // decodes.
    std::vector<std::map<std::string, std::string>> Ask(TradingOperation operation, int deal)
    {
        const service::TradingReply reply = client.CallText(operation, DealRequest(1, SessionId, deal));
        EXPECT_TRUE(reply.Result) << reply.ErrMsg;
        std::vector<std::map<std::string, std::string>> records;
        for (const core::Record record : core::DecodeResponse(reply.Response))
            records.push_back(Fields(record));
        return records;
    }

    // Builds a writer for this session with the loaded reference data and an output folder under
    // the temporary directory. The clock is fixed so the expected date cell is constant, and the
    // open callback records each file instead of opening it.
    DealDocuments Documents()
    {
        return DealDocuments(client, {1, SessionId, &data, dir.Path() / "Documents" / "VELT" / "ardvion",
                                      [] { return *core::DateTime::FromFields({2024, 3, 5, 10}); },
                                      [this](const std::filesystem::path& file) { opened.push_back(file); }});
    }

    TempDir dir;
    std::unique_ptr<SandboxProcess> exchange;
    std::string key;
    service::TradingClient client;
    SilentFeedback feedback;
    service::CallPatterns calls{client, feedback};
    core::ReferenceData data;
    std::vector<std::filesystem::path> opened;
};

// The document of the deal in kilograms at a price per tonne, cell by cell, as
// both readers see it.
TEST_F(DealDocumentsExchangeTest, ConfirmationReadsBackCellByCellInBothReaders)
{
    // Three separate calls for the same deal supply the expected firms, traders and deal
    // parameters.
    const auto firms = Ask(TradingOperation::GetFirmsParamsByDeal, DealInKilograms);
    const auto traders = Ask(TradingOperation::GetTradersParamsByDeal, DealInKilograms);
    const auto deal = Ask(TradingOperation::GetDealParamsByID, DealInKilograms).at(0);
    // If the units were equal, the per-kilogram price cell in row 18 would not exercise the
    // conversion.
    ASSERT_NE(deal.at("ED_IZM"), deal.at("PRICE_ED_IZM"));

    const DealDocumentsOutcome outcome = Documents().WriteOne(DealInKilograms);
    ASSERT_FALSE(outcome.Refused) << outcome.ErrMsg;
    ASSERT_EQ(outcome.Files.size(), 1u);
    // Each written file is passed to the open callback once, in the order returned.
    EXPECT_EQ(opened, outcome.Files);
    EXPECT_EQ(outcome.Files[0].filename(), deal.at("NUM_DEAL") + ".xls");
    // true asks for the LibreOffice reading as well; the later tests pass false and use only the
    // xlrd part.
    const json seen = test_support::InspectWorkbook(outcome.Files[0], true);
    const json& x = seen["xlrd"];
    const json& office = seen["libreoffice"];

    EXPECT_EQ(x["sheets"], json::array({deal.at("NUM_DEAL")}));
    EXPECT_EQ(office["sheets"], x["sheets"]);

    // Money cells use the currency's mask from the reference data, followed by a space and the
    // currency code.
    const auto amount = [&](const std::string& value) {
        return core::FormatAmount(core::ReadServiceDecimal(value), core::AmountFormatMask(data, deal.at("VALUTA"))) +
               " " + deal.at("VALUTA");
    };
    // The price per tonne is divided by 1000 to four places and shown with two, for example 1250
    // per tonne becomes 1.2500 and reads 1.25.
    const core::Decimal perKilogram = core::Divide(core::ReadServiceDecimal(deal.at("PRICE")), 1000, 4);
    // Padding that stands in a side's client cells when no distinct client is shown: nine spaces
    // for the number, eleven for the info.
    const std::string nine(9, ' '), eleven(11, ' ');
    const auto& seller = firms.at(0);
    const auto& buyer = firms.at(1);
    // F1..F8 as (size, bold, horizontal, boxed); 0 is the workbook's default.
    struct Cell {
        int row, column;
        std::string text;
        int format;
    };
    // Texts carry the writer's exact spacing, such as the trailing space after registration
    // numbers and two spaces between a trader's name and number.
    std::vector<Cell> expected = {
        {2, 1, "Открытое акционерное общество \"Велтарион\"", 0},
        {4, 1, "ИНФОРМАЦИЯ О СОВЕРШЕННОЙ БИРЖЕВОЙ СДЕЛКЕ", 1},
        {6, 1, "Металлопродукция", 7},
        {6, 3, "Торговая сессия №1", 7},
        {6, 5, "05.03.2024", 7},
        {8, 1, "На биржевых торгах в ОАО \"Велтарион\" совершена следующая сделка:", 8},
        {9, 2, "Продавец", 4},
        {9, 6, "Покупатель", 4},
        {10, 1, "Рег. номер участника", 2},
        {10, 2, seller.at("REG_NUMBER") + " ", 4},
        {10, 6, buyer.at("REG_NUMBER") + " ", 4},
        {11, 1, "Сведения об участнике биржевой торговли", 2},
        {11, 2, seller.at("FIRM_INFO"), 4},
        {11, 6, buyer.at("FIRM_INFO"), 4},
        {12, 1, "Регистр. номер клиента", 2},
        {13, 1, "Сведения о клиенте, в интересах которого совершена сделка", 2},
        {14, 1, "Сведения о структурном подразделении", 2},
        {15, 1, "Трейдер (Ф.И.О.), регистрационный номер", 2},
        {15, 2, traders.at(0).at("FIO") + ",  " + traders.at(0).at("REG_NUMBER"), 4},
        {15, 6, traders.at(1).at("FIO") + ",  " + traders.at(1).at("REG_NUMBER"), 4},
        {17, 1, "Регистрационный номер сделки (xx/dddddddd-nnn)", 4},
        {17, 2, "Наименование товара, код ТН ВЭД ТС", 4},
        {17, 3, "Соответствие качества товара стандартам и другим документам", 4},
        {17, 4, "Местонахождение товара", 4},
        {17, 5, "Количество товара", 4},
        {17, 6, "Цена (без НДС)", 4},
        {17, 7, "Ставка НДС", 4},
        {17, 8, "Сумма НДС", 4},
        {17, 9, "Стоимость (с учетом НДС)", 4},
        {17, 10, "Условия поставки", 4},
        {18, 1, deal.at("REG_NUMBER"), 4},
        {18, 2, deal.at("NAME_GOOD"), 4},
        {18, 3, deal.at("STANDART"), 4},
        {18, 4, deal.at("LOCATION"), 4},
        {18, 5, deal.at("LOT_VALUE") + " " + deal.at("NAME_ED_IZM"), 4},
        {18, 6, core::FormatAmount(perKilogram, "### ##0.00") + " " + deal.at("VALUTA"), 4},
        {18, 7, deal.at("ACT") == "1" ? deal.at("ACT%") + "%" : "-", 4},
        {18, 8, deal.at("ACT") == "1" ? amount(deal.at("SUM_ACT")) : "-", 4},
        {18, 9, amount(deal.at("SUM_DEAL")), 4},
        {18, 10, deal.at("DELIVERY_CONDITION") + " ", 4},
        {19, 1, "Условия оплаты: " + deal.at("USL_OPL"), 6},
        {20, 1, "Срок поставки : " + deal.at("DELIVERY_PERIOD"), 6},
        {21, 1, "Дополнительные условия : " + deal.at("ADD_INFORMATION"), 6},
        {22, 1, "Предприятие-производитель товара : " + deal.at("FIRM_MADE"), 6},
        {23, 1,
         "Совершенная биржевая сделка оформляется биржевым договором. Условия, содержащиеся в биржевом договоре, "
         "должны соответствовать  существу совершенной биржевой сделки. ",
         5},
        {24, 1, "xx-код секции; dddddddd-дата торгов, nnn-порядковый номер регистрации сделки", 6},
    };
    // The sides' client and structural unit rows, per side.
    for (const auto& [column, participant, clientType] :
         {std::tuple{2, seller, "4"}, std::tuple{6, buyer, "3"}}) {
        // Takes the last firm record after seller and buyer whose type matches this side, 4 for
        // the seller's client and 3 for the buyer's; if none matches, client stays null.
        const std::map<std::string, std::string>* client = nullptr;
        for (std::size_t i = 2; i < firms.size(); ++i)
            if (firms[i].at("ID_FIRM_TYPE") == clientType)
                client = &firms[i];
        // A client's number or info is shown only when it differs from the participant's own. The
        // branch row uses the client's branch when there is one, else the participant's, and
        // always ends in two spaces.
        const bool otherNumber = client && client->at("REG_NUMBER") != participant.at("REG_NUMBER");
        const bool otherInfo = client && client->at("FIRM_INFO") != participant.at("FIRM_INFO");
        expected.push_back({12, column, otherNumber ? client->at("REG_NUMBER") + " " : nine, 4});
        expected.push_back({13, column, otherInfo ? client->at("FIRM_INFO") : eleven, 4});
        expected.push_back({14, column, (client ? client->at("NAME_BRANCH") : participant.at("NAME_BRANCH")) + "  ", 4});
    }
    struct Look {
        int size;
        bool bold;
        int horizontal;  // xlrd: 1 left, 2 centre
        bool boxed;
    };
    // Style table behind Cell.format; code 3 has no entry because no expected cell uses it.
    const std::map<int, Look> looks = {{1, {10, true, 2, false}}, {2, {7, false, 2, true}}, {4, {9, false, 2, true}},
                                       {5, {7, false, 1, false}}, {6, {9, false, 1, false}}, {7, {10, true, 2, true}},
                                       {8, {9, false, 2, false}}};
    std::set<std::string> filled;
    for (const Cell& cell : expected) {
        const std::string at = std::to_string(cell.row) + "," + std::to_string(cell.column);
        SCOPED_TRACE(at);
        filled.insert(at);
        const json& c = x["cells"][at];
        EXPECT_EQ(c["text"], cell.text);
        EXPECT_EQ(office["cells"][at]["text"], cell.text);
        if (cell.format == 0)
            continue;
        const Look& look = looks.at(cell.format);
        EXPECT_EQ(c["font"], "Times New Roman");
        // xlrd gives font height in twentieths of a point and LibreOffice in points, hence size ×
        // 20 against size.
        EXPECT_EQ(c["height"], look.size * 20);
        EXPECT_EQ(c["bold"], look.bold ? 1 : 0);
        EXPECT_EQ(c["halign"], look.horizontal);
        // Centred cells must also be centred vertically (xlrd 1), while left-aligned cells stay at
        // the top (0).
        EXPECT_EQ(c["valign"], look.horizontal == 2 ? 1 : 0);
        EXPECT_EQ(c["wrap"], 1);
        const int line = look.boxed ? 1 : 0;
        EXPECT_EQ(c["borders"], json::array({line, line, line, line}));
        EXPECT_EQ(office["cells"][at]["font"], "Times New Roman");
        EXPECT_EQ(office["cells"][at]["bold"], look.bold);
        EXPECT_EQ(office["cells"][at]["height"], look.size);
    }
    // Nothing else holds text; the sides' blocks are boxed throughout.
    for (const auto& [at, cell] : x["cells"].items()) {
        if (!filled.contains(at)) {
            EXPECT_EQ(cell["text"], "") << at;
        }
    }
    // Every cell of the participant blocks, rows 9 to 15 and columns 2 to 10, must be boxed,
    // including cells covered by merges. The label cell 9,1 must have no border.
    for (int row = 9; row <= 15; ++row)
        for (int column = 2; column <= 10; ++column)
            EXPECT_EQ(x["cells"][std::to_string(row) + "," + std::to_string(column)]["borders"],
                      json::array({1, 1, 1, 1}));
    EXPECT_EQ(x["cells"]["9,1"]["borders"], json::array({0, 0, 0, 0}));

    // Merges as [row, first column, row, last column]: title and header groups, each side's block
    // per row from 10 to 15, and full-width footnote rows 19 to 24.
    json merges = json::array();
    for (const auto& [row, first, last] :
         {std::tuple{2, 1, 10}, {4, 1, 10}, {6, 1, 2}, {6, 3, 4}, {6, 5, 6}, {8, 1, 8}, {9, 2, 5}, {9, 6, 10}})
        merges.push_back({row, first, row, last});
    for (int row = 10; row <= 15; ++row) {
        merges.push_back({row, 2, row, 5});
        merges.push_back({row, 6, row, 10});
    }
    for (int row = 19; row <= 24; ++row)
        merges.push_back({row, 1, row, 10});
    // Sorting both lists makes the comparison independent of the order each reader reports merges
    // in.
    const auto sorted = [](json list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    EXPECT_EQ(sorted(x["merges"]), sorted(merges));
    EXPECT_EQ(sorted(office["merges"]), sorted(merges));

    // Widths in characters for columns 1 to 11; xlrd reports them in 1/256 of a character.
    const int widths[] = {18, 18, 18, 15, 13, 12, 9, 14, 14, 15, 9};
    for (int column = 1; column <= 11; ++column)
        EXPECT_EQ(x["columns"][std::to_string(column)], widths[column - 1] * 256) << column;
    // Landscape at 83 percent, zero header and footer margins and one copy; margins are in inches
    // as xlrd reports them.
    EXPECT_EQ(x["setup"]["landscape"], true);
    EXPECT_EQ(x["setup"]["scale"], 83);
    EXPECT_EQ(x["setup"]["no_pls"], false);
    EXPECT_EQ(x["setup"]["header"], 0.0);
    EXPECT_EQ(x["setup"]["footer"], 0.0);
    EXPECT_EQ(x["setup"]["copies"], 1);
    EXPECT_EQ(x["margins"], json::parse(R"({"left":0.4,"right":0.4,"top":0.4,"bottom":0.04})"));
    EXPECT_EQ(office["page"]["landscape"], true);
    EXPECT_EQ(office["page"]["scale"], 83);
    // For each row, LibreOffice reports the set height, the optimal height for its content and its
    // least row height (floor). A row whose optimal height exceeds the floor must be at least that
    // tall, or its text would be clipped.
    int oneLiners = 0;  // rows whose texts need less than LibreOffice's least row height
    for (int row = 4; row <= 22; ++row) {
        if (row == 5 || row == 7 || row == 16)
            continue;  // empty rows keep the default height
        const std::string r = std::to_string(row);
        const json& height = office["rows"][r];
        if (height["optimal"] > height["floor"])
            EXPECT_GE(height["height"].get<int>(), height["optimal"].get<int>()) << "row " << row << " clips its text";
        else
            ++oneLiners;
        EXPECT_EQ(x["rows"][r]["custom"], 1) << "row " << row << " is fitted";
    }
    // With 16 rows checked, ten or more rows within the floor would leave too few rows actually
    // compared with LibreOffice's fit.
    EXPECT_LT(oneLiners, 10) << "most rows are measured against LibreOffice's own fit";
}

// Every own deal of a page gets its own file naming its own counterparty; the
// same deal written again replaces its file and is opened again; a refusal
// writes nothing.
TEST_F(DealDocumentsExchangeTest, OwnDealsOfAPageEachGetTheirOwnPartiesAndRepeatsReplace)
{
    // Only the session is set, so the first page comes with the default filter, scope and
    // currency.
    DealsQuery query;
    query.SessionId = SessionId;
    const service::DealsPagesReply page = client.GetDealsPages(DealsPagesRequest(query));
    ASSERT_TRUE(page.Result) << page.ErrMsg;
    const std::vector<DealRow> rows = ReadDealRows(page.Response, 1, data);
    std::vector<std::pair<int, bool>> grid;
    std::vector<int> own;
    for (const DealRow& row : rows) {
        grid.emplace_back(row.Id, row.Own);
        if (row.Own)
            own.push_back(row.Id);
    }
    // The page must mix own and other deals, with more than two own, so WriteOwn visibly skips the
    // others and the sampling below has a step of at least 1.
    ASSERT_GT(own.size(), 2u);
    ASSERT_LT(own.size(), rows.size());

    // Files come back in grid order, one per own deal, which the index-wise checks below rely on.
    const DealDocumentsOutcome outcome = Documents().WriteOwn(grid);
    ASSERT_FALSE(outcome.Refused) << outcome.ErrMsg;
    ASSERT_EQ(outcome.Files.size(), own.size());
    EXPECT_EQ(opened, outcome.Files);
    std::set<std::string> buyers;
    // Step own.size() / 3 samples about three files; for example, seven own deals give indices 0,
    // 2, 4 and 6.
    for (std::size_t i = 0; i < own.size(); i += own.size() / 3) {
        const json x = test_support::InspectWorkbook(outcome.Files[i], false)["xlrd"];
        const auto firms = Ask(TradingOperation::GetFirmsParamsByDeal, own[i]);
        EXPECT_EQ(x["cells"]["10,2"]["text"], firms.at(0).at("REG_NUMBER") + " ");
        EXPECT_EQ(x["cells"]["10,6"]["text"], firms.at(1).at("REG_NUMBER") + " ") << "deal " << own[i];
        buyers.insert(firms.at(1).at("REG_NUMBER"));
    }
    // More than one distinct buyer shows each file got its own counterparty rather than one
    // repeated.
    EXPECT_GT(buyers.size(), 1u) << "the page's own deals have different buyers";

    opened.clear();
    // The same deal written again returns the same path and opens it again instead of creating a
    // numbered copy.
    const DealDocumentsOutcome again = Documents().WriteOne(own[0]);
    EXPECT_EQ(again.Files, std::vector{outcome.Files[0]});
    EXPECT_EQ(opened, again.Files);

    const DealDocumentsOutcome refused = Documents().WriteOne(99999);
    EXPECT_TRUE(refused.Refused);
    EXPECT_EQ(refused.ErrMsg, "Сделка не найдена");
    EXPECT_TRUE(refused.Files.empty());
}

// The exchange's total equals the terminal's sum of all the rows converted by the
// same rates, in every currency of the box.
TEST_F(DealDocumentsExchangeTest, ServiceTotalsEqualThePagesConvertedByTheSameRates)
{
    // For each currency in the total box, pages through every deal with that currency requested
    // and keeps the service's total.
    for (const std::string_view currency : TotalCurrencies) {
        DealsQuery query;
        query.SessionId = SessionId;
        query.Currency = std::string(currency);
        std::vector<DealRow> all;
        std::string serviceTotal;
        // Stops once the next page would start past TOTAL_DEALS; with 120 deals and pages of 50 it
        // reads pages starting at 1, 51 and 101.
        for (query.First = 1;; query.First += DealsPageSize) {
            const service::DealsPagesReply page = client.GetDealsPages(DealsPagesRequest(query));
            ASSERT_TRUE(page.Result) << page.ErrMsg;
            const auto rows = ReadDealRows(page.Response, query.First, data);
            all.insert(all.end(), rows.begin(), rows.end());
            const DealTotals totals = ReadDealTotals(page.Response1);
            // Every page repeats the totals, so the last page's value is kept.
            serviceTotal = totals.Sum;
            if (query.First + DealsPageSize > totals.Count)
                break;
        }
        EXPECT_EQ(all.size(), 120u);
        const PageTotal terminal = PageTotalIn(all, data, currency);
        EXPECT_EQ(terminal.Error, "");
        // The terminal's conversion of every row must reproduce the service's text exactly, so
        // both must round and format alike.
        EXPECT_EQ(terminal.Text, serviceTotal) << currency;
    }
}

// Runs the command-line program against the same exchange with its URL and the session key from
// login.
TEST_F(DealDocumentsExchangeTest, CommandLineWritesTheConfirmationAndListsDeals)
{
    const std::string connection = "--url " + exchange->BaseUrl() + " --key " + key;
    const std::filesystem::path file = dir.Path() / "deal.xls";
    const auto [status, output] = cli::test_support::RunCliProgram(
        "deal-document", connection + " --deal 3 --out '" + file.string() + "'");
    EXPECT_EQ(status, 0) << output;
    // On success the program prints only the path it wrote.
    EXPECT_EQ(output, file.string() + "\n");
    EXPECT_EQ(test_support::InspectWorkbook(file, false)["xlrd"]["sheets"], json::array({"10003_Б"}))
        << "the deal number 10003/Б cannot name a sheet as it is";

    const auto [listed, page] = cli::test_support::RunCliProgram("deals", connection + " --first 101 --currency USD");
    EXPECT_EQ(listed, 0) << page;
    // Starting at 101 of 120 deals leaves 20 rows, so there are 21 lines: the totals header and
    // one line per deal.
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 21) << page;
    EXPECT_TRUE(page.starts_with("Сделок - 120\tСумма сделок - ")) << page;
    // The first listed row is numbered 101, so numbering follows the requested start.
    EXPECT_NE(page.find("\n101\t"), std::string::npos) << page;

    // An unknown deal exits with status 1 and prints only the not-found message.
    const auto [refused, why] = cli::test_support::RunCliProgram("deal-document", connection + " --deal 999");
    EXPECT_EQ(refused, 1) << why;
    EXPECT_EQ(why, "Сделка не найдена\n");
}

}  // namespace
}  // namespace ardvion::deals
