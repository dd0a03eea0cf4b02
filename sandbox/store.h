#pragma once

// A thin layer over SQLite for the training exchange's store: connections,
// prepared statements with positional parameters, columns read by name, and
// transactions that roll back when an exception leaves them.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ardvion::sandbox {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Database;

// A prepared statement of a Database, handed back to it for the next use of the
// same text when it goes.
class Statement {
public:
    ~Statement();
    Statement(Statement&& other) noexcept
        : m_owner(other.m_owner), m_stmt(std::exchange(other.m_stmt, nullptr)),
          m_columnNames(std::move(other.m_columnNames))
    {
    }
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;

    // Parameters from 1 on; an empty optional binds NULL.
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    Statement& Bind(int index, std::string_view value);
    Statement& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }
    Statement& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
    Statement& Bind(int index, std::nullopt_t);
    template <typename T>
    Statement& Bind(int index, const std::optional<T>& value)
    {
        return value ? Bind(index, *value) : Bind(index, std::nullopt);
    }
    template <typename... Args>
    Statement& BindAll(const Args&... args)
    {
        int index = 0;
        (Bind(++index, args), ...);
        return *this;
    }

    int ParameterCount() const;

    // True while a row is available.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    // Makes the statement ready to run again, with new parameters bound over the old.
    void Reset();

    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::optional<std::int64_t> OptionalInt(int column) const;

    // The same by the name the query gives a column (`AS name`), so that a query
    // can gain a column without shifting what is read after it. An unknown name
    // is a fault of the query and throws StoreError.
    int Column(std::string_view name) const;
    bool IsNull(std::string_view name) const { return IsNull(Column(name)); }
    std::int64_t Int(std::string_view name) const { return Int(Column(name)); }
    std::string Text(std::string_view name) const { return Text(Column(name)); }
    std::optional<std::int64_t> OptionalInt(std::string_view name) const { return OptionalInt(Column(name)); }
    // Text, empty for NULL; optional int narrowed to int.
    std::optional<int> OptionalId(std::string_view name) const;

private:
    friend class Database;
    Statement(Database& owner, sqlite3_stmt* stmt) : m_owner(&owner), m_stmt(stmt) {}

    Database* m_owner;
    sqlite3_stmt* m_stmt;
    mutable std::vector<std::string_view> m_columnNames;
};

class Database {
public:
    enum class Access { ReadWrite, ReadOnly };
    // Opens or creates the file with WAL journaling and foreign keys on. A
    // read-only connection opens an existing store and reads beside the writer
    // (in WAL mode neither waits for the other); it is for one thread at a time.
    explicit Database(const std::filesystem::path& file, Access access = Access::ReadWrite);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(std::string_view sql);
    // Prepares once per text and connection: preparing costs more than running
    // most of the small queries of a call.
    Statement Prepare(std::string_view sql);
    template <typename... Args>
    Statement Query(std::string_view sql, const Args&... args)
    {
        Statement statement = Prepare(sql);
        statement.BindAll(args...);
        return statement;
    }
    template <typename... Args>
    void Run(std::string_view sql, const Args&... args)
    {
        Query(sql, args...).Run();
    }
    // The first column of the first row; empty when there is no row or it is NULL.
    template <typename... Args>
    std::optional<std::int64_t> ScalarInt(std::string_view sql, const Args&... args)
    {
        Statement statement = Query(sql, args...);
        return statement.Step() ? statement.OptionalInt(0) : std::nullopt;
    }
    template <typename... Args>
    std::optional<std::string> ScalarText(std::string_view sql, const Args&... args)
    {
        Statement statement = Query(sql, args...);
        if (!statement.Step() || statement.IsNull(0))
            return std::nullopt;
        return statement.Text(0);
    }

    std::int64_t LastInsertId() const;
    int Changes() const;
    sqlite3* Handle() const { return m_db; }

    // Runs `work` inside one write transaction: committed when it returns,
    // rolled back when it throws (the exception passes on).
    template <typename Work>
    decltype(auto) Transaction(Work&& work)
    {
        return Within("BEGIN IMMEDIATE", std::forward<Work>(work));
    }
    // Runs `work` on one consistent view of the store without taking the write lock.
    template <typename Work>
    decltype(auto) Snapshot(Work&& work)
    {
        return Within("BEGIN DEFERRED", std::forward<Work>(work));
    }

private:
    template <typename Work>
    decltype(auto) Within(std::string_view begin, Work&& work)
    {
        Run(begin);
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                Run("COMMIT");
            } else {
                decltype(auto) result = work();
                Run("COMMIT");
                return result;
            }
        } catch (...) {
            Exec("ROLLBACK");
            throw;
        }
    }

    friend class Statement;
    void Recycle(sqlite3_stmt* stmt);

    sqlite3* m_db = nullptr;
    std::mutex m_idleMutex;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> m_idle;  // by text
    std::size_t m_idleCount = 0;
};

inline constexpr int SchemaVersion = 7;

// Creates the schema in a new store, or checks that an existing one is of a
// version this program knows (and brings older versions up to date). A version
// below the current one makes a store as an older program left it.
void PrepareSchema(Database& db, int version = SchemaVersion);

}  // namespace ardvion::sandbox
