// Scenarios that fill a new store. Everything is drawn from a fixed-seed
// generator, so a scenario always gives the same firms, goods and demands; only
// times are laid out around the clock's now (a demo must be trading whenever it
// is started).
//
// Demo logins (password = login): seller1, seller2 (sellers of two firms),
// buyer1, buyer2 (buyers of the third firm; buyer2 acts for clients), broker
// (the exchange's broker, who writes to one trader or to all), controller
// (exchange staff watching the session, who writes to the broker).

#include "core/money.h"
#include "core/reference_data.h"
#include "core/version.h"
#include "sandbox/amounts.h"
#include "sandbox/engine_impl.h"
#include "service/password_digest.h"
#include "state/session_stage.h"
#include "state/trader_role.h"
#include "state/trader_side.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ardvion::sandbox {

namespace {

using namespace std::chrono_literals;

// One currency as the seed data knows it. Code is what lots and deposits store in currency_code,
// and Name is what core::RoundAmount is given. AddLot converts a BYN price as byn * CountIn /
// CountOut. For example, 2150 BYN in USD is 2150 * 1 / 3.2456 ≈ 662.44, and in RUB it is 2150 *
// 100 / 3.54 ≈ 60734.46.
struct Currency {
    const char* Code;
    const char* Name;
    int Precision;
    const char* CountOut;
    const char* CountIn;
};

// AddLot picks entries by position (0 BYN, 1 USD, 2 EUR, 3 RUB, 4 BYR), and ReferenceData numbers
// them 1 to 5 in this order. Reordering the array therefore changes both the odds and the seq
// values.
constexpr std::array<Currency, 5> Currencies = {{
    {"933", "BYN", 2, "1", "1"},
    {"840", "USD", 2, "3.2456", "1"},
    {"978", "EUR", 2, "3.5120", "1"},
    {"643", "RUB", 2, "3.5400", "100"},
    {"974", "BYR", 0, "1", "10000"},
}};

// One kind of goods. AddLot draws one entry of Sizes and one of Grades, so neither list may be
// empty. A Unit of "м2" switches the quantity range from tonnes to square metres.
struct Product {
    const char* Name;
    const char* Standart;
    std::vector<const char*> Sizes;
    std::vector<const char*> Grades;
    const char* Unit;
    const char* CodeTnved;
    int PriceByn;  // per unit
};

// Built once, on first call, as a function-local static and then shared by reference. A constexpr
// array cannot hold the std::vector members.
const std::vector<Product>& Products()
{
    static const std::vector<Product> products = {
        {"Арматура А500С", "СТБ 1704-2012", {"10 мм", "12 мм", "14 мм", "16 мм", "20 мм", "25 мм"}, {"А500С"}, "т",
         "7214200000", 2150},
        {"Арматура А-III", "ГОСТ 5781-82", {"8 мм", "10 мм", "12 мм", "16 мм"}, {"35ГС", "25Г2С"}, "т", "7214200000",
         2100},
        {"Лист г/к", "ГОСТ 19903-2015",
         {"2х1250х2500", "3х1500х6000", "4х1500х6000", "6х1500х6000", "10х1500х6000", "20х2000х6000"},
         {"Ст3сп", "Ст3пс", "09Г2С"}, "т", "7208512000", 2400},
        {"Лист х/к", "ГОСТ 19904-90", {"0,5х1250х2500", "0,8х1250х2500", "1х1250х2500", "1,5х1250х2500"},
         {"08пс", "Ст3сп"}, "т", "7209169000", 2700},
        {"Труба профильная", "ГОСТ 30245-2003", {"20х20х2", "40х20х2", "40х40х3", "60х40х3", "80х80х4", "100х100х5"},
         {"Ст3сп", "09Г2С"}, "т", "7306611000", 2650},
        {"Труба электросварная", "ГОСТ 10705-80", {"57х3,5", "76х3,5", "89х4", "108х4", "159х4,5"},
         {"Ст2сп", "Ст3сп"}, "т", "7306309000", 2550},
        {"Уголок равнополочный", "ГОСТ 8509-93", {"25х25х4", "32х32х4", "50х50х5", "63х63х6", "75х75х6"},
         {"Ст3сп", "Ст3пс"}, "т", "7216508000", 2300},
        {"Швеллер", "ГОСТ 8240-97", {"8П", "10П", "12П", "14П", "16П", "20П"}, {"Ст3сп", "09Г2С"}, "т", "7216310000",
         2350},
        {"Балка двутавровая", "ГОСТ 26020-83", {"10Б1", "12Б1", "16Б1", "20Б1", "25Б1", "30Б1"}, {"Ст3сп", "С255"}, "т",
         "7216330000", 2500},
        {"Катанка", "ГОСТ 30136-95", {"6,5 мм", "8 мм", "10 мм"}, {"Ст1кп", "Ст3пс"}, "т", "7213911000", 1950},
        {"Круг стальной", "ГОСТ 2590-2006", {"20 мм", "30 мм", "40 мм", "60 мм", "100 мм"}, {"Ст45", "40Х", "Ст3сп"},
         "т", "7214991000", 2800},
        {"Проволока вязальная", "ГОСТ 3282-74", {"1,2 мм", "1,6 мм", "2 мм"}, {"Ст0"}, "т", "7217101000", 2450},
        {"Сетка сварная", "ГОСТ 23279-2012", {"100х100х4", "150х150х5", "200х200х5"}, {"Вр-1"}, "м2", "7314200000",
         12},
        {"Профнастил С8", "ГОСТ 24045-2016", {"0,5х1150х2000"}, {"RAL 3005", "RAL 6005", "RAL 8017"}, "м2",
         "7210708000", 19},
    };
    return products;
}

// Country goes to goods_lot.oksmt_made and Name to firm_made.
struct Maker {
    const char* Name;
    const char* Country;
};

constexpr std::array<Maker, 4> Makers = {{
    {"ОАО «Полесский металлургический завод»", "Беларусь"},
    {"ОАО «Днепровский трубный завод»", "Беларусь"},
    {"ПАО «Северный прокатный комбинат»", "Россия"},
    {"ТОО «Степной металлург»", "Казахстан"},
}};

// Each lot draws one of these five texts. Drawing the last one gives a lot with no extra note.
constexpr std::array<const char*, 5> AddInformation = {
    "Сертификат качества прилагается",
    "Возможна порезка в размер",
    "Отгрузка в рабочие дни с 8:00 до 17:00",
    "Металл хранится в закрытом складе",
    "",
};

// Deterministic across compilers: no standard distribution is involved.
class Random {
public:
    // Equal seeds give equal sequences, which makes every scenario repeatable.
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    // The state moves on by a fixed constant on each call. The output is that state run through
    // two multiply-xorshift rounds and a final xorshift.
    std::uint64_t Next()
    {
        // splitmix64
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives a value in [0, bound) by taking the remainder. bound must be positive.
    int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(bound)); }
    // Consumes exactly one Next per call. The order of all Pick and Below calls therefore fixes
    // every later value, and inserting a draw anywhere shifts the rest of the scenario.
    template <typename Container>
    const auto& Pick(const Container& items)
    {
        // The container must be non-empty and its size must fit in int.
        return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
    }

private:
    std::uint64_t m_state;
};

// A demo login. The position in Traders plus one is taken as the trader's id, and AddSession
// relies on this. FirmId 0 is stored as NULL.
struct Trader {
    const char* Login;
    const char* Name;
    state::TraderRole Role;
    int FirmId;  // 0: none
    state::TraderSide BuyerState;
};

// seller1 and seller2 must stay first and second, because m_owners refers to them as traders 1 and
// 2.
constexpr std::array<Trader, 6> Traders = {{
    {"seller1", "Петров Андрей Викторович", state::TraderRole::Trader, 1, state::TraderSide::Seller},
    {"seller2", "Ковалёва Ирина Сергеевна", state::TraderRole::ClientTrader, 2, state::TraderSide::Seller},
    {"buyer1", "Сидоренко Олег Николаевич", state::TraderRole::Trader, 3, state::TraderSide::Buyer},
    {"buyer2", "Жукова Наталья Павловна", state::TraderRole::ClientTrader, 3, state::TraderSide::Buyer},
    {"broker", "Маклер учебной биржи", state::TraderRole::Broker, 0, state::TraderSide::Buyer},
    {"controller", "Контролёр учебной биржи", state::TraderRole::Staff, 0, state::TraderSide::Buyer},
}};

// A goods lot's seller and what it is sold for.
struct LotOwner {
    // A firm id from ReferenceData's insert order, 1 or 2 here.
    int FirmId;
    // The trader who places the lot's sale demands.
    int TraderId;
    // Set when the firm sells a client's goods, and stored with the lot.
    std::optional<int> ClientId;
    // Decides how many lots the owner gets, the lot's currency, its delivery conditions and
    // whether VAT is set.
    bool Resident;
    // Warehouse ids that AddLot picks from. They must belong to FirmId.
    std::vector<int> Warehouses;
};

// Writes scenario rows through the engine's database. All calls share one generator, so the order
// in which they are called is part of each scenario's content.
class Seeder {
public:
    // Demands placed get `revision`, their session's change count once they are in.
    Seeder(Engine::Impl& impl, ExchangeTime now, std::int64_t revision = 1)
        : m_db(impl.Db), m_now(now), m_random(20240305), m_revision(revision)
    {
    }

    // Fills settings, notices, labels, currencies, lists, conditions, firms, traders, clients,
    // warehouses and deposits. It must run before any session is added, because later rows refer
    // to the ids these inserts produce.
    void ReferenceData(int directoryEntries);
    // A session whose schedule puts `now` at `sinceStart` after its start time.
    int AddSession(const char* name, int type, std::vector<StageStep> steps, std::chrono::minutes sinceStart);
    // Goods lots for both selling firms, and `demands` sale demands offering them.
    void AddGoods(int sessionId, int lotsPerOwner, int demands);
    // Reads sale demands already in the session, so it must follow AddGoods for that session.
    void AddBuyDemands(int sessionId, int count);

private:
    // Inserts one lot with drawn goods and terms, and returns its id.
    int AddLot(int sessionId, const LotOwner& owner);
    // Places one sale demand for part of a lot, copying the lot's stored terms.
    void AddDemand(int sessionId, int lotId, const LotOwner& owner, std::int64_t quantity);

    // The engine's database, held by reference. The engine must outlive the Seeder.
    Database& m_db;
    // The moment every stored time is laid out around.
    ExchangeTime m_now;
    // Fixed-seed generator. Each new Seeder restarts the same sequence.
    Random m_random;
    // Owners 1 and 2 sell their own goods from warehouses 1 to 3 and 4 to 6. The third is firm 2
    // acting for non-resident client 1 from two of its warehouses.
    std::vector<LotOwner> m_owners = {
        {1, 1, std::nullopt, true, {1, 2, 3}},
        {2, 2, std::nullopt, true, {4, 5, 6}},
        {2, 2, 1, false, {4, 5}},
    };
    // Revision stamped on sessions and sale demands this Seeder adds.
    std::int64_t m_revision;
};

// The ids written elsewhere (firms 1 to 3, clients 1 to 3, warehouses 1 to 6, traders 1 to 6) are
// the ones these inserts receive in an empty table, in the order below.
void Seeder::ReferenceData(int directoryEntries)
{
    m_db.Run("INSERT INTO setting(key, value) VALUES ('version', ?)", core::FileVersion());
    // '{BASE}' is stored literally here and is not expanded by this code.
    m_db.Run("INSERT INTO setting(key, value) VALUES ('download_url', '{BASE}/download/ardvion.tar.gz')");
    const char* const captions[] = {"Учебная биржа Ardvion", "Учебная биржа Ardvion (резервный канал)"};
    // The captions alternate, so two entries give one of each.
    for (int i = 0; i < directoryEntries; ++i)
        m_db.Run("INSERT INTO directory_entry(caption, paths) VALUES (?, '{BASE}\t{BASE}\t{BASE}\t{BASE}')",
                 captions[i % 2]);
    // Notices are dated a day and an hour before now, so they always read as recent.
    m_db.Run("INSERT INTO notice(posted_at, text) VALUES (?, ?)", ToMs(m_now - 24h),
             "Торговые сессии по металлопродукции проводятся ежедневно; заявки на продажу принимаются в периоды "
             "открытия, торгов и продавца.");
    m_db.Run("INSERT INTO notice(posted_at, text) VALUES (?, ?)", ToMs(m_now - 1h),
             "Это учебная биржа: заявки и сделки условны, данные сформированы для обучения трейдеров.");

    // The keys are the goods_lot column names in upper case.
    for (const auto& [key, caption] : {std::pair{"NAME_GOOD", "Наименование"}, std::pair{"STANDART", "Стандарт"},
                                       std::pair{"SIZE_GOOD", "Типоразмер"}, std::pair{"MARKA", "Марка"}})
        m_db.Run("INSERT INTO goods_label(key, caption) VALUES (?, ?)", key, caption);
    // seq numbers currencies 1 to 5 in array order.
    int seq = 0;
    for (const Currency& currency : Currencies)
        m_db.Run("INSERT INTO currency(code, name, precision, count_out, count_in, seq) VALUES (?, ?, ?, ?, ?, ?)",
                 currency.Code, currency.Name, currency.Precision, currency.CountOut, currency.CountIn, ++seq);
    for (const char* name : {"Собственные средства", "Кредитные средства", "Бюджетные средства"})
        m_db.Run("INSERT INTO finance_source(name) VALUES (?)", name);
    // Each list is numbered from 1 on its own, which is why seq is reset for each list.
    const std::pair<const char*, std::vector<const char*>> lists[] = {
        {"DELIVERY_DAYS", {"3", "5", "10", "15", "20", "30", "45", "60", "90"}},
        {"PREPAY_PERCENT", {"0", "10", "20", "30", "50", "70", "100"}},
        {"PREPAY_DAYS", {"3", "5", "10", "15", "20", "30"}},
        {"REMAIN_DAYS", {"5", "10", "15", "20", "25", "30", "45", "60"}},
    };
    for (const auto& [list, values] : lists) {
        seq = 0;
        for (const char* value : values)
            m_db.Run("INSERT INTO choice_value(list, seq, value) VALUES (?, ?, ?)", list, ++seq, value);
    }

    // Naprav 2 and 1 split the rows into two groups that reuse the same ids. AddDemand treats
    // NeedPlace as bits: a demand's condition text gains the place when need_place & 3 is
    // non-zero. For example, 2 & 3 = 2 and 0x0A & 3 = 2, while 0 gives 0.
    struct Condition {
        const char* Id;
        int Naprav;
        int Resident;
        const char* Name;
        int NeedPlace;
        const char* Caption;
        int IsList;
    };
    const Condition conditions[] = {
        // The seller's-warehouse conditions carry the exchange's own numbers, 85
        // and 10: a sale block takes its place from demands under them. Only
        // they name the seller ("продавца"), which marks a condition of that kind.
        {"85", 2, 1, "Самовывоз со склада продавца", 0, "", 0},
        {"2", 2, 1, "Доставка автотранспортом до", 2, "Пункт доставки", 0},
        {"3", 2, 1, "Доставка железнодорожным транспортом до станции", 2, "Станция назначения", 1},
        {"10", 2, 0, "FCA склад продавца (Инкотермс 2020)", 0, "", 0},
        {"5", 2, 0, "DAP (Инкотермс 2020)", 2, "Пункт назначения", 0},
        {"6", 1, 1, "Самовывоз", 0, "", 0},
        {"7", 1, 0, "FCA (Инкотермс 2020)", 0, "", 0},
        // A seller's condition that a buyer may take for his block, under the same
        // identifier, so that a buyer can accept the conditions a seller offers.
        {"85", 1, 1, "Самовывоз со склада продавца", 0, "", 0},
        {"2", 1, 1, "Доставка автотранспортом до", 0x0A, "Пункт доставки", 0},
        {"3", 1, 1, "Доставка железнодорожным транспортом до станции", 0x0A, "Станция назначения", 1},
        {"10", 1, 0, "FCA склад продавца (Инкотермс 2020)", 0, "", 0},
        {"5", 1, 0, "DAP (Инкотермс 2020)", 0x0A, "Пункт назначения", 0},
    };
    // Both rows that share an id have the same name and give the same result for the & 3 test. The
    // text AddDemand builds is therefore the same whichever row its join reads.
    for (const Condition& c : conditions)
        m_db.Run("INSERT INTO delivery_condition(id, id_naprav, is_resident, name, need_place, caption, is_list)"
                 " VALUES (?, ?, ?, ?, ?, ?, ?)",
                 c.Id, c.Naprav, c.Resident, c.Name, c.NeedPlace, c.Caption, c.IsList);
    // usl_post lists condition ids between commas. These stations serve condition 3, delivery by
    // rail.
    for (const char* station : {"ст. Минск-Сортировочный", "ст. Гомель", "ст. Брест-Центральный", "ст. Могилёв-2",
                                "ст. Витебск", "ст. Гродно"})
        m_db.Run("INSERT INTO delivery_place(name, usl_post) VALUES (?, ',3,')", station);

    // These inserts give firm ids 1, 2 and 3, which Traders, clients, warehouses and deposits use.
    for (const char* firm : {"ОАО «Белметаллсервис»", "ООО «СтальИнвест»", "ЗАО «Стройкомплект»"})
        m_db.Run("INSERT INTO firm(name) VALUES (?)", firm);
    // Each password digest is taken from the login itself. A FirmId of 0 becomes NULL, and the
    // certificate subject is "CN=" plus the login.
    for (const Trader& trader : Traders)
        m_db.Run("INSERT INTO trader(login, password_digest, name, role, firm_id, certificate_subject)"
                 " VALUES (?, ?, ?, ?, ?, ?)",
                 trader.Login, service::PasswordDigest(trader.Login), trader.Name, static_cast<int>(trader.Role),
                 trader.FirmId ? std::optional<int>(trader.FirmId) : std::nullopt,
                 std::string("CN=") + trader.Login);

    // Clients: a non-resident whose goods firm 2 sells, and the buyers' clients.
    struct Client {
        // The client's code as stored in client.code.
        const char* Code;
        // The client's display name.
        const char* Name;
        // 1 for a resident, 0 for a non-resident.
        int Resident;
        // The firm the client belongs to.
        int FirmId;
    };
    // Client 1 must be firm 2's non-resident, because the third entry of m_owners sells for client
    // 1.
    const Client clients[] = {
        {"RU7701234567", "ООО «Металл-Импорт» (Россия)", 0, 2},
        {"190345678", "ОАО «Гродножилстрой»", 1, 3},
        {"291876543", "ЧУП «Брестский домостроительный комбинат»", 1, 3},
    };
    for (const Client& client : clients)
        m_db.Run("INSERT INTO client(code, name, resident, firm_id) VALUES (?, ?, ?, ?)", client.Code, client.Name,
                 client.Resident, client.FirmId);
    // Branches belong to clients 2 and 3, which are firm 3's buyers.
    const std::pair<int, const char*> branches[] = {
        {2, "Управление"}, {2, "Филиал «Лидский строительный участок»"}, {3, "Управление"}};
    for (const auto& [client, name] : branches)
        m_db.Run("INSERT INTO branch(client_id, name) VALUES (?, ?)", client, name);

    struct Warehouse {
        const char* SystemNum;
        const char* RealNum;
        const char* Location;
        int FirmId;
    };
    // Ids 1 to 3 belong to firm 1 and ids 4 to 6 to firm 2. This must match the Warehouses lists
    // of m_owners.
    const Warehouse warehouses[] = {
        {"1001", "Склад №1", "г. Минск, ул. Селицкого, 23", 1},
        {"1002", "Склад №2", "г. Жлобин, ул. Промышленная, 37", 1},
        {"1003", "Склад №4", "г. Могилёв, пр. Шмидта, 104", 1},
        {"1004", "Площадка Гомель", "г. Гомель, ул. Борисенко, 6", 2},
        {"1005", "Площадка Брест", "г. Брест, ул. Катин Бор, 105", 2},
        {"1006", "Площадка Гродно", "г. Гродно, ул. Суворова, 300", 2},
    };
    for (const Warehouse& w : warehouses)
        m_db.Run("INSERT INTO warehouse(system_num, real_num, location, firm_id) VALUES (?, ?, ?, ?)", w.SystemNum,
                 w.RealNum, w.Location, w.FirmId);

    // Deposits in BYN (client 2's excluded from control), and the importer's in USD.
    const std::tuple<int, std::optional<int>, const char*, std::int64_t, int> deposits[] = {
        {1, std::nullopt, "933", 95000000, 0},
        {2, std::nullopt, "933", 80000000, 0},
        {2, 1, "840", 9000000, 0},
        {3, std::nullopt, "933", 60000000, 0},
        {3, 2, "933", 25000000, 1},
        {3, 3, "933", 15000050, 0},
    };
    // The tuple holds firm, optional client, currency code, free amount and excluded flag. A
    // deposit without a client is the firm's own.
    for (const auto& [firm, client, currency, amount, excluded] : deposits)
        m_db.Run("INSERT INTO deposit(firm_id, client_id, currency_code, free_amount, excluded) VALUES (?, ?, ?, ?, ?)",
                 firm, client, currency, amount, excluded);
}

// start = now, floored to the minute, minus sinceStart. A negative sinceStart puts the start in
// the future. Stage offsets are stored relative to start, so the session's stage at now follows
// from where now falls among them.
int Seeder::AddSession(const char* name, int type, std::vector<StageStep> steps, std::chrono::minutes sinceStart)
{
    const auto start = std::chrono::floor<std::chrono::minutes>(m_now) - sinceStart;
    m_db.Run("INSERT INTO trading_session(name, type, start_time, deposit_percent, revision) VALUES (?, ?, ?, 3, ?)",
             name, type, ToMs(start), m_revision);
    // Must be read immediately after the session insert, before any other insert replaces the last
    // id.
    const int sessionId = static_cast<int>(m_db.LastInsertId());
    int seq = 0;
    for (const StageStep& step : steps)
        m_db.Run("INSERT INTO session_stage(session_id, seq, stage, offset_ms) VALUES (?, ?, ?, ?)", sessionId, ++seq,
                 step.Stage, step.Offset.count());
    // Trader ids are taken as positions in Traders plus one, matching ReferenceData's insert
    // order.
    int traderId = 0;
    for (const Trader& trader : Traders)
        m_db.Run("INSERT INTO trader_side(trader_id, session_id, buyer_state) VALUES (?, ?, ?)", ++traderId,
                 sessionId, static_cast<int>(trader.BuyerState));
    return sessionId;
}

// The draws happen in a fixed sequence: product, maker, currency, price, quantity, condition and
// the remaining terms. Changing that sequence changes all following lots.
int Seeder::AddLot(int sessionId, const LotOwner& owner)
{
    const Product& product = m_random.Pick(Products());
    const Maker& maker = m_random.Pick(Makers);
    // Mostly BYN; a non-resident's goods in USD or RUB.
    const int currencyRoll = m_random.Below(100);
    // A non-resident draws USD for rolls 0 to 59 and RUB for the rest. A resident draws BYN for
    // rolls 0 to 74, USD for 75 to 84, EUR for 85 to 91, RUB for 92 to 96 and BYR for 97 to 99.
    const Currency& currency = !owner.Resident ? Currencies[currencyRoll < 60 ? 1 : 3]
                               : currencyRoll < 75 ? Currencies[0]
                               : currencyRoll < 85 ? Currencies[1]
                               : currencyRoll < 92 ? Currencies[2]
                               : currencyRoll < 97 ? Currencies[3]
                                                   : Currencies[4];
    // Price in the lot's currency from a BYN price varied by up to ±12 %.
    const core::Decimal byn = Divide(core::Decimal(product.PriceByn) * (88 + m_random.Below(25)), 100, 2);
    // For example, 2408.00 * 1 / 3.2456 ≈ 741.93 USD.
    const core::Decimal inCurrency =
        Divide(byn * *core::Decimal::Parse(currency.CountIn), *core::Decimal::Parse(currency.CountOut), 2);
    // The value is rounded to the currency's precision and then scaled. The dereference assumes
    // both steps succeed.
    const std::int64_t price = *ToScaled(core::RoundAmount(currency.Name, inCurrency), MoneyScale);
    const bool squareMetres = std::string_view(product.Unit) == "м2";
    // Square metres run from 200,000 to 1,999,000 and tonnes from 5,000 to 62,000, both in
    // thousandths of the unit.
    const std::int64_t quantity = squareMetres ? (200 + m_random.Below(1800)) * 1000
                                               : (5000 + m_random.Below(115) * 500);  // 5 to 62 t

    std::string condition, place;
    // For a resident, 0, 1 and 2 give pickup at the seller's warehouse, truck delivery to a fixed
    // address and rail to a drawn station. For a non-resident, 0 gives DAP to a fixed town and
    // otherwise FCA at the seller's warehouse.
    const int conditionRoll = m_random.Below(3);
    if (owner.Resident) {
        condition = std::array{"85", "2", "3"}[static_cast<std::size_t>(conditionRoll)];
        if (conditionRoll == 1)
            place = "г. Минск, ул. Тимирязева, 65";
        if (conditionRoll == 2)
            place = m_random.Pick(std::array{"ст. Минск-Сортировочный", "ст. Гомель", "ст. Брест-Центральный"});
    } else {
        condition = conditionRoll == 0 ? "5" : "10";
        if (conditionRoll == 0)
            place = "г. Смоленск";
    }
    // With no prepayment, prepay_days is left empty. With full prepayment, remain_days is left
    // empty.
    const int prepay = m_random.Pick(std::array{0, 30, 50, 100});
    // VAT "20" is set only for residents, and non-residents get NULL. delivery_day_from is 1 or 2.
    // Numeric terms are stored as text.
    m_db.Run("INSERT INTO goods_lot(session_id, firm_id, client_id, warehouse_id, name_good, standart, size_good,"
             " marka, code_tnved, oksmt_made, firm_made, lot_ed_izm, price_ed_izm, quantity, price, currency_code,"
             " vat_percent, id_usl_post, add_usl_post, delivery_days, delivery_day_from, prepay_percent, prepay_days,"
             " remain_days, add_information)"
             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             sessionId, owner.FirmId, owner.ClientId, m_random.Pick(owner.Warehouses), product.Name,
             product.Standart, m_random.Pick(product.Sizes), m_random.Pick(product.Grades), product.CodeTnved,
             maker.Country, maker.Name, product.Unit, product.Unit, quantity, price, currency.Code,
             owner.Resident ? std::optional<std::string>("20") : std::nullopt, condition, place,
             m_random.Pick(std::array{"10", "15", "30"}), 1 + m_random.Below(2), std::to_string(prepay),
             prepay > 0 ? "5" : "", prepay < 100 ? m_random.Pick(std::array{"10", "30"}) : "",
             m_random.Pick(AddInformation));
    const int lotId = static_cast<int>(m_db.LastInsertId());
    // Goods taken at the seller's warehouse are offered there: its address is the place.
    m_db.Run("UPDATE goods_lot SET add_usl_post = (SELECT location FROM warehouse WHERE id = warehouse_id)"
             " WHERE id = ? AND id_usl_post IN ('85', '10')",
             lotId);
    return lotId;
}

// The lot's terms are read back from the database, so a demand always matches what was stored for
// its lot. The lot must exist, because the result of Step is not checked.
void Seeder::AddDemand(int sessionId, int lotId, const LotOwner& owner, std::int64_t quantity)
{
    Statement lot = m_db.Query(
        "SELECT l.price, l.id_usl_post, l.add_usl_post, l.delivery_days, l.delivery_day_from, l.prepay_percent,"
        " l.prepay_days, l.remain_days, l.add_information, c.name, c.need_place"
        " FROM goods_lot l JOIN delivery_condition c ON c.id = l.id_usl_post WHERE l.id = ?",
        lotId);
    lot.Step();
    const std::string place = lot.Text(2);
    // For example, condition 2 with place "г. Минск, ул. Тимирязева, 65" gives the name followed
    // by that address. Condition 85 has need_place 0, so only its name is used even though its
    // place now holds a warehouse address.
    const std::string conditionText = (lot.Int(10) & 3) != 0 && !place.empty() ? lot.Text(9) + " " + place
                                                                                 : lot.Text(9);
    const int dayFrom = static_cast<int>(lot.Int(4));
    const std::string period = core::DeliveryTermsText(std::stoi(lot.Text(3)), dayFrom);
    const std::string prepayDays = lot.Text(6);
    const std::string remainDays = lot.Text(7);
    // Empty day fields count as 0.
    const std::string payment =
        core::PaymentTermsText(prepayDays.empty() ? 0 : std::stoi(prepayDays),
                               remainDays.empty() ? 0 : std::stoi(remainDays), *core::Decimal::Parse(lot.Text(5)));
    // Each demand is dated between 1 and 600 whole minutes before now, and created_at equals
    // changed_at.
    const std::int64_t at = ToMs(m_now) - 60000LL * (1 + m_random.Below(600));
    // id_finance is 1 or 2, which are the first two finance sources ReferenceData inserted.
    m_db.Run("INSERT INTO sale_demand(session_id, lot_id, trader_id, firm_id, quantity, price, delivery_condition,"
             " delivery_period, usl_opl, id_usl_post, add_usl_post, delivery_days, delivery_day_from, prepay_percent,"
             " prepay_days, remain_days, add_information, id_finance, created_at, changed_at, revision)"
             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             sessionId, lotId, owner.TraderId, owner.FirmId, quantity, lot.Int(0), conditionText, period, payment,
             lot.Text(1), place, lot.Text(3), dayFrom, lot.Text(5), prepayDays, remainDays, lot.Text(8),
             1 + m_random.Below(2), at, at, m_revision);
}

// Demands are counted one per AddDemand call. A lot split into parts yields several demands.
void Seeder::AddGoods(int sessionId, int lotsPerOwner, int demands)
{
    // A placed lot together with the quantity not yet offered, in the same thousandths as
    // goods_lot.quantity.
    struct Lot {
        int Id;
        const LotOwner* Owner;
        std::int64_t Free;
    };
    std::vector<Lot> lots;
    for (const LotOwner& owner : m_owners) {
        // A non-resident gets a sixth of the count, rounded down. For example, 120 gives 20, 10
        // gives 1 and 5 gives 0.
        const int count = owner.Resident ? lotsPerOwner : lotsPerOwner / 6;
        for (int i = 0; i < count; ++i) {
            const int id = AddLot(sessionId, owner);
            // Free starts at the stored quantity.
            lots.push_back({id, &owner, *m_db.ScalarInt("SELECT quantity FROM goods_lot WHERE id = ?", id)});
        }
    }
    // Without at least one lot, the modulo in the loop below would divide by zero.
    if (lots.empty())
        return;
    // Offers from all sellers (and the importer's goods) mixed, not one firm's first.
    for (std::size_t i = lots.size() - 1; i > 0; --i)
        std::swap(lots[i], lots[static_cast<std::size_t>(m_random.Below(static_cast<int>(i + 1)))]);
    // Every third lot is offered in three parts (a half, a quarter, an eighth) that
    // the seller can join again; the others once, mostly whole. Lots left with
    // free quantity are what a seller can still offer.
    int placed = 0;
    // The loop walks the shuffled lots round and round until placed reaches demands. With demands
    // = 0 it does nothing.
    for (std::size_t i = 0; placed < demands; i = (i + 1) % lots.size()) {
        Lot& lot = lots[i];
        // Quantities below 1000 (one unit) are no longer offered.
        if (lot.Free < 1000)
            continue;
        // For example, Free 20000 gives 10000, 5000 and 2500, leaving 2500. A later pass splits
        // that into 1000 and 500, and the eighth rounds down to 0 and is skipped.
        if (i % 3 == 0) {
            const std::int64_t whole = lot.Free;
            for (std::int64_t part : {whole / 2, whole / 4, whole / 8}) {
                const std::int64_t quantity = part / 500 * 500;
                if (quantity <= 0 || placed >= demands)
                    continue;
                AddDemand(sessionId, lot.Id, *lot.Owner, quantity);
                lot.Free -= quantity;
                ++placed;
            }
        } else {
            // Positions that leave a remainder of 1 when divided by 4 offer half, rounded down to
            // 500. For example, 7500 gives 3500. Other positions offer everything left.
            const std::int64_t quantity = (i % 4 == 1) ? lot.Free / 2 / 500 * 500 : lot.Free;
            if (quantity <= 0)
                continue;
            AddDemand(sessionId, lot.Id, *lot.Owner, quantity);
            lot.Free -= quantity;
            ++placed;
        }
        // Checked only at the end of a pass, so the loop stops when every lot is below one unit.
        if (i + 1 == lots.size() && std::all_of(lots.begin(), lots.end(), [](const Lot& l) { return l.Free < 1000; }))
            break;
    }
}

// Takes only BYN offers, grouped by name, size and grade, at most count groups, in order of their
// earliest demand. Each buy demand belongs to firm 3 and is priced at the group's lowest demand
// price plus a twentieth, using integer division. For example, 200000 becomes 210000.
void Seeder::AddBuyDemands(int sessionId, int count)
{
    // Buyers' standing wishes, priced a little above the cheapest matching offer
    // so that a seller who offers the same goods finds a counter demand.
    Statement offers = m_db.Query(
        "SELECT l.name_good, l.size_good, l.marka, l.quantity, MIN(d.price), l.currency_code FROM sale_demand d"
        " JOIN goods_lot l ON l.id = d.lot_id WHERE d.session_id = ? AND l.currency_code = '933'"
        " GROUP BY l.name_good, l.size_good, l.marka ORDER BY MIN(d.id) LIMIT ?",
        sessionId, count);
    while (offers.Step())
        m_db.Run("INSERT INTO buy_demand(session_id, firm_id, name_good, size_good, marka, quantity, price,"
                 " currency_code) VALUES (?, 3, ?, ?, ?, ?, ?, ?)",
                 sessionId, offers.Text(0), offers.Text(1), offers.Text(2), offers.Int(3),
                 offers.Int(4) + offers.Int(4) / 20, offers.Text(5));
}

namespace stage = state::stage;

// The usual day of a metal session: admission, opening, trading, then completed
// and closed a month on so that a demo never runs out of trading time.
std::vector<StageStep> TradingDay()
{
    // Offsets are relative to start. With sinceStart 60min, admission opened two hours ago,
    // opening one and a half hours ago, and trading began an hour ago.
    return {{stage::Admission, -60min}, {stage::Opening, -30min}, {stage::Trading, 0min},
            {stage::Completed, std::chrono::days{30}}, {stage::Closed, std::chrono::days{30} + 60min}};
}

std::vector<StageStep> WithSellerPeriod()
{
    // There is no admission stage. With sinceStart 180min, trading began three hours ago and the
    // seller period one hour ago.
    return {{stage::Opening, -30min}, {stage::Trading, 0min}, {stage::SellerPeriod, 120min},
            {stage::Completed, std::chrono::days{30}}, {stage::Closed, std::chrono::days{30} + 60min}};
}

}  // namespace

// Only listed names are accepted. A database that already records a scenario is refused.
// Everything runs in one transaction, so a throw leaves no seed rows.
void Engine::Impl::Seed(std::string_view scenario)
{
    const auto names = Engine::ScenarioNames();
    if (std::find(names.begin(), names.end(), scenario) == names.end())
        throw AdminError("Неизвестный сценарий: " + std::string(scenario));
    if (Db.ScalarText("SELECT value FROM setting WHERE key = 'scenario'"))
        throw AdminError("База учебной биржи уже заполнена");
    Db.Transaction([&] {
        Seeder seeder(*this, Now());
        // Recording the scenario first is what makes a second Seed call fail at the check above.
        Db.Run("INSERT INTO setting(key, value) VALUES ('scenario', ?)", scenario);
        // Only "several-sessions" gets two directory entries.
        seeder.ReferenceData(scenario == "several-sessions" ? 2 : 1);
        SeedMessageTemplates(Db);
        if (scenario == "demo") {
            const int session = seeder.AddSession("Металлопродукция: учебная сессия", 5, TradingDay(), 60min);
            seeder.AddGoods(session, 120, 300);
            seeder.AddBuyDemands(session, 12);
            // 120 deals in all, the newest concluded by buying one of the demo's blocks.
            SeedDemoDeals(Db, session, Now(), 120 - DemoPurchaseLines);
            SeedDemoBlocks(session);
        } else if (scenario == "several-sessions") {
            const int trading = seeder.AddSession("Металлопродукция: сессия 1", 5, TradingDay(), 60min);
            seeder.AddGoods(trading, 20, 40);
            seeder.AddBuyDemands(trading, 5);
            // The start is 20 minutes ahead. Admission therefore began 40 minutes ago and opening
            // 10 minutes ago, and trading opens in 20 minutes.
            seeder.AddGoods(seeder.AddSession("Металлопродукция: сессия 2", 5, TradingDay(), -20min), 10, 15);
            seeder.AddGoods(seeder.AddSession("Металлопродукция: сессия 3", 5, WithSellerPeriod(), 180min), 10, 15);
            // These two sessions have stages and trader sides but no goods.
            seeder.AddSession("Лесоматериалы", 3, TradingDay(), 60min);
            seeder.AddSession("Сельскохозяйственная продукция", 4, TradingDay(), 60min);
        } else if (scenario == "empty") {
            // Gives 12 lots to each resident owner and 2 to the importer, with no demands placed.
            seeder.AddGoods(seeder.AddSession("Металлопродукция: учебная сессия", 5, TradingDay(), 60min), 12, 0);
        } else {
            // Any other listed scenario gets 1800 lots per resident owner, 300 for the importer,
            // and 10000 demands.
            seeder.AddGoods(seeder.AddSession("Металлопродукция: нагрузочная сессия", 5, TradingDay(), 60min), 1800,
                            10000);
            // Ten thousand offers lock far more than the demo's deposits hold.
            Db.Run("UPDATE deposit SET free_amount = free_amount * 50");
        }
    });
}

// Returns how many state-1 demands the session gained, counted before and after. Each call starts
// a new Seeder from the same seed, so each call draws the same sequence.
int Engine::Impl::AddDemands(int sessionId, int count)
{
    return Db.Transaction([&] {
        const auto countIn = [&] {
            return static_cast<int>(
                Db.ScalarInt("SELECT COUNT(*) FROM sale_demand WHERE session_id = ? AND state = 1", sessionId)
                    .value_or(0));
        };
        const int before = countIn();
        // The new demands carry the revision returned by BumpRevision for this session.
        Seeder seeder(*this, Now(), BumpRevision(sessionId));
        // A lot is offered in one to three demands, so about as many lots as
        // demands always reach the count.
        seeder.AddGoods(sessionId, count / 2 + 1, count);
        return countIn() - before;
    });
}

}  // namespace ardvion::sandbox
