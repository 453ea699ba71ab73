#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tolvo::platform {

// A failed SQLite call. The message is SQLite's own text for the connection; since every value
// reaches SQLite through bound parameters, it names tables and columns but never carries data.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, int extendedCode, const std::string& message);

    int code() const { return code_; }
    int extendedCode() const { return extendedCode_; }
    // Another connection holds the lock longer than the busy timeout allows.
    bool isBusy() const;

private:
    int code_;
    int extendedCode_;
};

// One prepared statement. Parameters are numbered from 1, result columns from 0.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bindNull(int index);
    void bindInt64(int index, std::int64_t value);
    void bindDouble(int index, double value);
    void bindText(int index, std::string_view value);

    // Runs to the next row: true while a row is available, false when done. Throws SqliteError.
    bool step();
    // Makes the statement ready to run again and clears its bindings.
    void reset();

    bool isNull(int column) const;
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    // Valid until the next step() or reset().
    std::string_view columnText(int column) const;

    explicit operator bool() const { return statement_ != nullptr; }

private:
    [[noreturn]] void fail(int code) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// One connection to a database file (or to a private in-memory database).
class SqliteDatabase {
public:
    SqliteDatabase() = default;
    // `flags` are sqlite3_open_v2 flags; the name ":memory:" opens a private in-memory database.
    static SqliteDatabase open(const std::string& filename, int flags);
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs statements that take no parameters (pragmas, schema changes, transaction control).
    void execute(const std::string& sql);
    SqliteStatement prepare(std::string_view sql);
    // A single integer result of a statement without parameters, e.g. "PRAGMA data_version".
    std::int64_t queryInt64(const std::string& sql);
    std::string queryText(const std::string& sql);

    // How long a statement waits for another connection's lock before it fails as busy.
    void setBusyTimeout(std::chrono::milliseconds timeout);

    // Copies every frame of the write-ahead log into the database file and truncates the log to zero
    // bytes, waiting at most `wait` for another connection's writer, or reader still using the log.
    // True when the log is empty afterwards (or the database keeps none); false when such a
    // connection kept frames in it, or the checkpoint failed: it throws nothing, so a commit that
    // came before it stands. The busy timeout is as before afterwards.
    bool checkpointAndTruncateLog(std::chrono::milliseconds wait);
    std::int64_t lastInsertRowid() const;
    int changes() const;
    bool inTransaction() const;

    sqlite3* handle() const { return db_; }

private:
    explicit SqliteDatabase(sqlite3* db) : db_(db) {}
    [[noreturn]] void fail(int code) const;

    sqlite3* db_ = nullptr;
    std::chrono::milliseconds busyTimeout_{0};
};

// Double-quotes an SQL identifier (table or column name), doubling any quote inside it.
std::string quoteSqlIdentifier(std::string_view name);

} // namespace tolvo::platform
