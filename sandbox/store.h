#pragma once

// A thin layer over SQLite for the training exchange's store: one connection,
// prepared statements with positional parameters, and transactions that roll
// back when an exception leaves them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace ardvion::sandbox {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept : m_stmt(std::exchange(other.m_stmt, nullptr)) {}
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

    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::optional<std::int64_t> OptionalInt(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
};

class Database {
public:
    // Opens or creates the file with WAL journaling and foreign keys on.
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(std::string_view sql);
    Statement Prepare(std::string_view sql) { return Statement(m_db, sql); }
    template <typename... Args>
    Statement Query(std::string_view sql, const Args&... args)
    {
        Statement statement(m_db, sql);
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
        Exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                Exec("COMMIT");
            } else {
                decltype(auto) result = work();
                Exec("COMMIT");
                return result;
            }
        } catch (...) {
            Exec("ROLLBACK");
            throw;
        }
    }

private:
    sqlite3* m_db = nullptr;
};

// Creates the schema in a new store, or checks that an existing one is of a
// version this program knows (and brings older versions up to date).
void PrepareSchema(Database& db);
inline constexpr int SchemaVersion = 3;

}  // namespace ardvion::sandbox
