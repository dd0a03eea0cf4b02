#include "sandbox/store.h"

#include <sqlite3.h>

#include <string>

namespace ardvion::sandbox {

namespace {

[[noreturn]] void Fail(sqlite3* db, std::string_view what)
{
    throw StoreError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "нет соединения"));
}

// Amounts are whole numbers of their smallest unit so that sums and comparisons
// stay exact: quantities in thousandths, prices and money in hundredths.
// Times are milliseconds of the exchange's local clock since 1970-01-01.
constexpr std::string_view SchemaV1 = R"sql(
CREATE TABLE setting(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL);

CREATE TABLE firm(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL);

CREATE TABLE trader(
  id INTEGER PRIMARY KEY,
  login TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_digest TEXT NOT NULL,
  name TEXT NOT NULL,
  role INTEGER NOT NULL CHECK (role BETWEEN 2 AND 6),
  firm_id INTEGER REFERENCES firm(id),
  certificate_subject TEXT UNIQUE);

CREATE TABLE session_key(
  key TEXT PRIMARY KEY,
  trader_id INTEGER NOT NULL REFERENCES trader(id),
  issued_at INTEGER NOT NULL,
  last_used_at INTEGER NOT NULL,
  expired INTEGER NOT NULL DEFAULT 0,
  bound_session_id INTEGER REFERENCES trading_session(id));

CREATE TABLE temp_key(
  key TEXT PRIMARY KEY,
  issued_at INTEGER NOT NULL);

CREATE TABLE client(
  id INTEGER PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  resident INTEGER NOT NULL,
  firm_id INTEGER NOT NULL REFERENCES firm(id));

CREATE TABLE branch(
  id INTEGER PRIMARY KEY,
  client_id INTEGER NOT NULL REFERENCES client(id),
  name TEXT NOT NULL);

CREATE TABLE currency(
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  precision INTEGER NOT NULL,
  count_out TEXT NOT NULL,
  count_in TEXT NOT NULL,
  seq INTEGER NOT NULL);

CREATE TABLE finance_source(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL);

CREATE TABLE choice_value(
  list TEXT NOT NULL,
  seq INTEGER NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (list, seq));

CREATE TABLE goods_label(
  key TEXT PRIMARY KEY,
  caption TEXT NOT NULL);

CREATE TABLE delivery_condition(
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL,
  id_naprav INTEGER NOT NULL,
  is_resident INTEGER NOT NULL,
  name TEXT NOT NULL,
  need_place INTEGER NOT NULL,
  caption TEXT NOT NULL,
  is_list INTEGER NOT NULL);

CREATE TABLE delivery_place(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  usl_post TEXT NOT NULL);

CREATE TABLE warehouse(
  id INTEGER PRIMARY KEY,
  system_num TEXT NOT NULL UNIQUE,
  real_num TEXT NOT NULL,
  location TEXT NOT NULL,
  firm_id INTEGER NOT NULL REFERENCES firm(id));

CREATE TABLE trading_session(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  section_id INTEGER NOT NULL DEFAULT 1,
  start_time INTEGER NOT NULL,
  stage_override INTEGER,
  stop INTEGER NOT NULL DEFAULT 0,
  id_state INTEGER NOT NULL DEFAULT 0,
  stopped_at INTEGER,
  admission INTEGER NOT NULL DEFAULT 1,
  deposit_percent INTEGER NOT NULL DEFAULT 5,
  revision INTEGER NOT NULL DEFAULT 0);

CREATE TABLE session_stage(
  session_id INTEGER NOT NULL REFERENCES trading_session(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  stage INTEGER NOT NULL,
  offset_ms INTEGER NOT NULL,
  PRIMARY KEY (session_id, seq));

CREATE TABLE trader_side(
  trader_id INTEGER NOT NULL REFERENCES trader(id),
  session_id INTEGER NOT NULL REFERENCES trading_session(id) ON DELETE CASCADE,
  buyer_state INTEGER NOT NULL CHECK (buyer_state IN (1, 2)),
  PRIMARY KEY (trader_id, session_id));

CREATE TABLE goods_lot(
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES trading_session(id),
  firm_id INTEGER NOT NULL REFERENCES firm(id),
  client_id INTEGER REFERENCES client(id),
  warehouse_id INTEGER NOT NULL REFERENCES warehouse(id),
  name_good TEXT NOT NULL,
  standart TEXT NOT NULL,
  size_good TEXT NOT NULL,
  marka TEXT NOT NULL,
  code_tnved TEXT NOT NULL,
  oksmt_made TEXT NOT NULL,
  firm_made TEXT NOT NULL,
  lot_ed_izm TEXT NOT NULL,
  price_ed_izm TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  price INTEGER NOT NULL CHECK (price > 0),
  currency_code TEXT NOT NULL REFERENCES currency(code),
  vat_percent TEXT,
  id_usl_post TEXT NOT NULL,
  add_usl_post TEXT NOT NULL,
  delivery_days TEXT NOT NULL,
  delivery_day_from INTEGER NOT NULL,
  prepay_percent TEXT NOT NULL,
  prepay_days TEXT NOT NULL,
  remain_days TEXT NOT NULL,
  add_information TEXT NOT NULL);
CREATE INDEX goods_lot_by_firm ON goods_lot(session_id, firm_id);

-- state: 1 active, 2 withdrawn, 3 joined into another demand.
CREATE TABLE sale_demand(
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES trading_session(id),
  lot_id INTEGER NOT NULL REFERENCES goods_lot(id),
  trader_id INTEGER NOT NULL REFERENCES trader(id),
  firm_id INTEGER NOT NULL REFERENCES firm(id),
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  price INTEGER NOT NULL CHECK (price > 0),
  delivery_condition TEXT NOT NULL,
  delivery_period TEXT NOT NULL,
  usl_opl TEXT NOT NULL,
  id_usl_post TEXT NOT NULL,
  add_usl_post TEXT NOT NULL,
  delivery_days TEXT NOT NULL,
  delivery_day_from INTEGER NOT NULL,
  prepay_percent TEXT NOT NULL,
  prepay_days TEXT NOT NULL,
  remain_days TEXT NOT NULL,
  add_information TEXT NOT NULL,
  id_finance INTEGER,
  state INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  changed_at INTEGER NOT NULL,
  revision INTEGER NOT NULL,
  joined_into INTEGER REFERENCES sale_demand(id));
CREATE INDEX sale_demand_active ON sale_demand(session_id, state);
CREATE INDEX sale_demand_by_lot ON sale_demand(lot_id, state);

CREATE TABLE buy_demand(
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES trading_session(id),
  firm_id INTEGER NOT NULL REFERENCES firm(id),
  name_good TEXT NOT NULL,
  size_good TEXT NOT NULL,
  marka TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  price INTEGER NOT NULL,
  currency_code TEXT NOT NULL REFERENCES currency(code),
  state INTEGER NOT NULL DEFAULT 1);

CREATE TABLE edit_mark(
  demand_id INTEGER PRIMARY KEY REFERENCES sale_demand(id),
  trader_id INTEGER NOT NULL REFERENCES trader(id),
  taken_at INTEGER NOT NULL);

CREATE TABLE demand_seen(
  trader_id INTEGER NOT NULL REFERENCES trader(id),
  demand_id INTEGER NOT NULL REFERENCES sale_demand(id),
  revision INTEGER NOT NULL,
  PRIMARY KEY (trader_id, demand_id)) WITHOUT ROWID;

-- The listings answered in full, for ErrCode 101.
CREATE TABLE listing_state(
  session_key TEXT NOT NULL,
  request TEXT NOT NULL,
  revision INTEGER NOT NULL,
  PRIMARY KEY (session_key, request)) WITHOUT ROWID;

CREATE TABLE deposit(
  id INTEGER PRIMARY KEY,
  firm_id INTEGER NOT NULL REFERENCES firm(id),
  client_id INTEGER REFERENCES client(id),
  currency_code TEXT NOT NULL REFERENCES currency(code),
  free_amount INTEGER NOT NULL,
  excluded INTEGER NOT NULL DEFAULT 0);

CREATE TABLE notice(
  id INTEGER PRIMARY KEY,
  posted_at INTEGER NOT NULL,
  text TEXT NOT NULL);

CREATE TABLE directory_entry(
  seq INTEGER PRIMARY KEY,
  caption TEXT NOT NULL,
  paths TEXT NOT NULL);
)sql";

// An edit mark belongs to the terminal (session key) that set it, not only to its
// trader: a correction joins only the demands its own terminal marked.
constexpr std::string_view SchemaV2 = R"sql(
ALTER TABLE edit_mark ADD COLUMN session_key TEXT NOT NULL DEFAULT '';
)sql";

// The sale list kept beside the demands so that a listing reads indexes instead
// of joining and folding every demand: one row per active demand with what a
// page shows, its texts folded at write time (fold() is the engine's case
// folding) and every sort key the terminal offers, each under an index. The
// triggers keep it in step with every write of a demand, whoever makes it, and
// count the changes per session in listing_revision.
constexpr std::string_view ListedDemands = R"sql(
ALTER TABLE trading_session ADD COLUMN listing_revision INTEGER NOT NULL DEFAULT 0;

CREATE TABLE listed_demand(
  id INTEGER PRIMARY KEY REFERENCES sale_demand(id),
  session_id INTEGER NOT NULL,
  firm_id INTEGER NOT NULL,
  revision INTEGER NOT NULL,
  name_fold TEXT NOT NULL,
  standart_fold TEXT NOT NULL,
  size_fold TEXT NOT NULL,
  marka_fold TEXT NOT NULL,
  unit_fold TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  price INTEGER NOT NULL,
  cost INTEGER NOT NULL,
  vat INTEGER,
  changed_at INTEGER NOT NULL,
  currency TEXT NOT NULL,
  warehouse_num TEXT NOT NULL,
  warehouse_fold TEXT NOT NULL,
  real_num_fold TEXT NOT NULL,
  name_good TEXT NOT NULL,
  standart TEXT NOT NULL,
  size_good TEXT NOT NULL,
  marka TEXT NOT NULL,
  unit TEXT NOT NULL,
  vat_percent TEXT,
  precision INTEGER NOT NULL,
  real_num TEXT NOT NULL);
CREATE INDEX listed_demand_by_id ON listed_demand(session_id, id);
CREATE INDEX listed_demand_by_name ON listed_demand(session_id, name_fold, id);
CREATE INDEX listed_demand_by_standart ON listed_demand(session_id, standart_fold, id);
CREATE INDEX listed_demand_by_size ON listed_demand(session_id, size_fold, id);
CREATE INDEX listed_demand_by_marka ON listed_demand(session_id, marka_fold, id);
CREATE INDEX listed_demand_by_quantity ON listed_demand(session_id, quantity, id);
CREATE INDEX listed_demand_by_unit ON listed_demand(session_id, unit_fold, id);
CREATE INDEX listed_demand_by_price ON listed_demand(session_id, price, id);
CREATE INDEX listed_demand_by_warehouse ON listed_demand(session_id, warehouse_num, id);
CREATE INDEX listed_demand_by_vat ON listed_demand(session_id, vat, id);
CREATE INDEX listed_demand_by_time ON listed_demand(session_id, changed_at, id);
CREATE INDEX listed_demand_by_cost ON listed_demand(session_id, cost, id);
CREATE INDEX listed_demand_by_currency ON listed_demand(session_id, currency, id);
CREATE INDEX listed_demand_by_firm ON listed_demand(session_id, firm_id, id);

CREATE TRIGGER listed_demand_added AFTER INSERT ON listed_demand BEGIN
  UPDATE trading_session SET listing_revision = listing_revision + 1 WHERE id = NEW.session_id;
END;
CREATE TRIGGER listed_demand_removed AFTER DELETE ON listed_demand BEGIN
  UPDATE trading_session SET listing_revision = listing_revision + 1 WHERE id = OLD.session_id;
END;

CREATE VIEW listed_demand_source AS
SELECT d.id, d.session_id, d.firm_id, d.revision, fold(l.name_good) AS name_fold,
  fold(l.standart) AS standart_fold, fold(l.size_good) AS size_fold, fold(l.marka) AS marka_fold,
  fold(l.lot_ed_izm) AS unit_fold, d.quantity, d.price, d.quantity * d.price AS cost,
  CAST(l.vat_percent AS INTEGER) AS vat, d.changed_at, c.name AS currency, w.system_num AS warehouse_num,
  fold(w.system_num) AS warehouse_fold, fold(w.real_num) AS real_num_fold, l.name_good, l.standart,
  l.size_good, l.marka, l.lot_ed_izm AS unit, l.vat_percent, c.precision, w.real_num
FROM sale_demand d
JOIN goods_lot l ON l.id = d.lot_id
JOIN warehouse w ON w.id = l.warehouse_id
JOIN currency c ON c.code = l.currency_code
WHERE d.state = 1;

CREATE TRIGGER sale_demand_listed AFTER INSERT ON sale_demand BEGIN
  INSERT INTO listed_demand SELECT * FROM listed_demand_source WHERE id = NEW.id;
END;
CREATE TRIGGER sale_demand_relisted AFTER UPDATE ON sale_demand BEGIN
  DELETE FROM listed_demand WHERE id = OLD.id;
  INSERT INTO listed_demand SELECT * FROM listed_demand_source WHERE id = NEW.id;
END;

INSERT INTO listed_demand SELECT * FROM listed_demand_source;

-- The listings answered in full now live in the running exchange's memory.
DROP TABLE listing_state;
)sql";

// Messages between traders and the exchange's broker. from_id and to_id are as
// on the wire: a trader's identifier, -1 for everybody, -2 for the broker;
// sender_id is the trader who wrote it, so that his own messages come back to him.
constexpr std::string_view Messages = R"sql(
CREATE TABLE message(
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES trading_session(id) ON DELETE CASCADE,
  sender_id INTEGER NOT NULL REFERENCES trader(id),
  from_id INTEGER NOT NULL,
  to_id INTEGER NOT NULL,
  sent_at INTEGER NOT NULL,
  text TEXT NOT NULL);
CREATE INDEX message_by_session ON message(session_id, id);

CREATE TABLE message_template(
  seq INTEGER PRIMARY KEY,
  text TEXT NOT NULL);
)sql";

// Blocks: a buyer's purchase list turned into one buy block at one warehouse, and
// the sellers' counter sale blocks answering it. Times as above; a block's status
// beyond editing and exposure (closed) is kept, the rest follows from the clock.
constexpr std::string_view Blocks = R"sql(
ALTER TABLE trading_session ADD COLUMN limit_weight_good TEXT NOT NULL DEFAULT '60';

-- side: 1 buy, 2 sale. answers: the buy block a sale block answers.
CREATE TABLE block(
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES trading_session(id),
  side INTEGER NOT NULL CHECK (side IN (1, 2)),
  firm_id INTEGER NOT NULL REFERENCES firm(id),
  trader_id INTEGER NOT NULL REFERENCES trader(id),
  warehouse_id INTEGER NOT NULL REFERENCES warehouse(id),
  currency_code TEXT NOT NULL REFERENCES currency(code),
  add_usl_post TEXT NOT NULL,
  client_code TEXT NOT NULL DEFAULT '',
  id_branch INTEGER,
  id_finance INTEGER,
  answers INTEGER REFERENCES block(id),
  id_type INTEGER NOT NULL DEFAULT 0,
  id_usl_post TEXT NOT NULL DEFAULT '',
  delivery_day_from INTEGER NOT NULL DEFAULT 0,
  delivery_days TEXT NOT NULL DEFAULT '',
  prepay_percent TEXT NOT NULL DEFAULT '0',
  prepay_days TEXT NOT NULL DEFAULT '',
  remain_days TEXT NOT NULL DEFAULT '',
  edit_since INTEGER,
  exposure_end INTEGER,
  closed INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL);
CREATE INDEX block_by_session ON block(session_id, side);

-- price in ten-thousandths: a line priced at a warehouse is an average of offers.
CREATE TABLE block_demand(
  id INTEGER PRIMARY KEY,
  block_id INTEGER NOT NULL REFERENCES block(id) ON DELETE CASCADE,
  line INTEGER NOT NULL,
  sale_demand_id INTEGER REFERENCES sale_demand(id),
  name_good TEXT NOT NULL,
  standart TEXT NOT NULL,
  size_good TEXT NOT NULL,
  marka TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  ed_izm TEXT NOT NULL,
  price INTEGER NOT NULL,
  vat_percent TEXT,
  id_usl_post TEXT NOT NULL DEFAULT '',
  add_usl_post TEXT NOT NULL DEFAULT '',
  add_information TEXT NOT NULL DEFAULT '');
CREATE INDEX block_demand_by_block ON block_demand(block_id, line);
)sql";

// Concluded deals. A deal copies what it was concluded on (goods, terms, parties)
// so that later changes to lots and demands do not rewrite it. Amounts as in
// SchemaV1; price is per price_ed_izm, quantity in ed_izm, and when the two units
// differ the quantity is in thousandths of the price unit (kilograms of a price
// per tonne). sum_act is the VAT, sum_deal the value including it.
// A side's client: client_id, or self_client 1 when the firm traded its own
// goods registered as its own client; neither for a firm trading for itself.
// Firms and clients gain the particulars a deal confirmation quotes.
constexpr std::string_view Deals = R"sql(
ALTER TABLE firm ADD COLUMN info TEXT NOT NULL DEFAULT '';
ALTER TABLE firm ADD COLUMN branch_name TEXT NOT NULL DEFAULT '';
ALTER TABLE client ADD COLUMN info TEXT NOT NULL DEFAULT '';

CREATE TABLE deal(
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES trading_session(id),
  num_deal TEXT NOT NULL,
  reg_number TEXT NOT NULL,
  sale_demand_id INTEGER REFERENCES sale_demand(id),
  seller_firm_id INTEGER NOT NULL REFERENCES firm(id),
  seller_client_id INTEGER REFERENCES client(id),
  seller_self_client INTEGER NOT NULL DEFAULT 0,
  seller_branch TEXT NOT NULL DEFAULT '',
  seller_trader_id INTEGER NOT NULL REFERENCES trader(id),
  buyer_firm_id INTEGER NOT NULL REFERENCES firm(id),
  buyer_client_id INTEGER REFERENCES client(id),
  buyer_self_client INTEGER NOT NULL DEFAULT 0,
  buyer_branch TEXT NOT NULL DEFAULT '',
  buyer_trader_id INTEGER NOT NULL REFERENCES trader(id),
  name_good TEXT NOT NULL,
  standart TEXT NOT NULL,
  size_good TEXT NOT NULL,
  marka TEXT NOT NULL,
  code_tnved TEXT NOT NULL,
  location TEXT NOT NULL,
  oksmt_made TEXT NOT NULL,
  firm_made TEXT NOT NULL,
  ed_izm TEXT NOT NULL,
  price_ed_izm TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  price INTEGER NOT NULL CHECK (price > 0),
  currency_code TEXT NOT NULL REFERENCES currency(code),
  act INTEGER NOT NULL,
  vat_percent TEXT,
  sum_act INTEGER NOT NULL,
  sum_deal INTEGER NOT NULL,
  delivery_condition TEXT NOT NULL,
  id_usl_post TEXT NOT NULL,
  add_usl_post TEXT NOT NULL,
  delivery_period TEXT NOT NULL,
  usl_opl TEXT NOT NULL,
  add_information TEXT NOT NULL,
  id_finance INTEGER,
  concluded_at INTEGER NOT NULL);
CREATE INDEX deal_by_session ON deal(session_id, concluded_at);
)sql";

// Blocks traded to the end. A block keeps the wordings of its terms, as the
// deals concluded on it quote them, and when it was bought. Lines of blocks are
// numbered from 1 000 000 001 so that an identifier alone tells a line of a block
// from a sale demand (DelDemandById takes both). A goods lot counts what was sold
// of it, so that sold goods are not offered again; a sale demand sold out is
// state 4.
constexpr std::string_view BlockTrading = R"sql(
ALTER TABLE block ADD COLUMN delivery_condition TEXT NOT NULL DEFAULT '';
ALTER TABLE block ADD COLUMN delivery_period TEXT NOT NULL DEFAULT '';
ALTER TABLE block ADD COLUMN usl_opl TEXT NOT NULL DEFAULT '';
ALTER TABLE block ADD COLUMN bought_at INTEGER;
ALTER TABLE goods_lot ADD COLUMN sold INTEGER NOT NULL DEFAULT 0;
UPDATE block_demand SET id = id + 1000000000 WHERE id <= 1000000000;
)sql";

// Each step brings the schema from version (index) to version (index + 1).
constexpr std::string_view Migrations[] = {SchemaV1, SchemaV2, ListedDemands, Messages, Blocks, Deals, BlockTrading};
static_assert(std::size(Migrations) == SchemaVersion);

}  // namespace

Statement::~Statement()
{
    if (m_stmt)
        m_owner->Recycle(m_stmt);
}

Statement& Statement::Bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        Fail(sqlite3_db_handle(m_stmt), "Ошибка параметра запроса");
    return *this;
}

Statement& Statement::Bind(int index, std::string_view value)
{
    if (sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        Fail(sqlite3_db_handle(m_stmt), "Ошибка параметра запроса");
    return *this;
}

Statement& Statement::Bind(int index, std::nullopt_t)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        Fail(sqlite3_db_handle(m_stmt), "Ошибка параметра запроса");
    return *this;
}

int Statement::ParameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

bool Statement::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Fail(sqlite3_db_handle(m_stmt), "Ошибка базы учебной биржи");
}

void Statement::Run()
{
    while (Step()) {
    }
}

void Statement::Reset()
{
    sqlite3_reset(m_stmt);
}

bool Statement::IsNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::Int(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::string Statement::Text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
}

std::optional<std::int64_t> Statement::OptionalInt(int column) const
{
    if (IsNull(column))
        return std::nullopt;
    return Int(column);
}

int Statement::Column(std::string_view name) const
{
    if (m_columnNames.empty()) {
        const int count = sqlite3_column_count(m_stmt);
        for (int i = 0; i < count; ++i)
            m_columnNames.emplace_back(sqlite3_column_name(m_stmt, i));
    }
    for (std::size_t i = 0; i < m_columnNames.size(); ++i)
        if (m_columnNames[i] == name)
            return static_cast<int>(i);
    throw StoreError("Нет столбца " + std::string(name) + " в запросе к базе учебной биржи");
}

std::optional<int> Statement::OptionalId(std::string_view name) const
{
    const auto value = OptionalInt(name);
    if (!value)
        return std::nullopt;
    return static_cast<int>(*value);
}

Database::Database(const std::filesystem::path& file, Access access)
{
    // SQLite counts its memory under one lock of the whole process, which every
    // reading thread would queue on; nothing here reads the count. (Refused,
    // harmlessly, when SQLite was already in use.)
    static const bool uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)uncounted;
    // A reader serves one thread at a time and needs no locks of its own.
    const int mode = access == Access::ReadOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX
                                                : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &m_db, mode, nullptr) != SQLITE_OK) {
        const std::string message = std::string("Не удалось открыть базу учебной биржи ") + file.string() + ": " +
                                    (m_db ? sqlite3_errmsg(m_db) : "нет памяти");
        sqlite3_close(m_db);
        throw StoreError(message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    // SQLite reads the file only now: a file that is no database fails here.
    // A reader takes the journal mode the writer set.
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
        if (access == Access::ReadOnly && std::string_view(pragma).starts_with("PRAGMA journal_mode"))
            continue;
        if (sqlite3_exec(m_db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
            const std::string message =
                std::string("Не удалось открыть базу учебной биржи ") + file.string() + ": " + sqlite3_errmsg(m_db);
            sqlite3_close(m_db);
            throw StoreError(message);
        }
    }
}

Database::~Database()
{
    for (const auto& [text, statements] : m_idle)
        for (sqlite3_stmt* stmt : statements)
            sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

Statement Database::Prepare(std::string_view sql)
{
    {
        std::lock_guard lock(m_idleMutex);
        const auto idle = m_idle.find(std::string(sql));
        if (idle != m_idle.end() && !idle->second.empty()) {
            sqlite3_stmt* stmt = idle->second.back();
            idle->second.pop_back();
            --m_idleCount;
            return Statement(*this, stmt);
        }
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        Fail(m_db, "Ошибка запроса к базе учебной биржи");
    return Statement(*this, stmt);
}

void Database::Recycle(sqlite3_stmt* stmt)
{
    // Texts made up per call (filters, lists) would fill memory for nothing.
    constexpr std::size_t MostIdle = 256;
    // A reset also ends the statement's read, so that it holds no snapshot open.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    std::lock_guard lock(m_idleMutex);
    if (m_idleCount >= MostIdle) {
        sqlite3_finalize(stmt);
        return;
    }
    m_idle[sqlite3_sql(stmt)].push_back(stmt);
    ++m_idleCount;
}

void Database::Exec(std::string_view sql)
{
    const std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = std::string("Ошибка базы учебной биржи: ") + (error ? error : "");
        sqlite3_free(error);
        // A failed statement inside a transaction may already have ended it;
        // a rollback then has nothing to undo and its error says nothing new.
        if (text != "ROLLBACK")
            throw StoreError(message);
    }
}

std::int64_t Database::LastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::Changes() const
{
    return sqlite3_changes(m_db);
}

void PrepareSchema(Database& db, int target)
{
    const int version = static_cast<int>(db.ScalarInt("PRAGMA user_version").value_or(0));
    if (version > SchemaVersion)
        throw StoreError("База учебной биржи создана более новой версией программы (версия схемы " +
                         std::to_string(version) + ")");
    if (version >= target)
        return;
    db.Transaction([&] {
        for (int step = version; step < target; ++step)
            db.Exec(Migrations[step]);
        db.Exec("PRAGMA user_version = " + std::to_string(target));
    });
}

}  // namespace ardvion::sandbox
