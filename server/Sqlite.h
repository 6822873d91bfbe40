#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

// Any failure of the database; a page that meets one answers a generic error and
// changes nothing, because its transaction rolls back.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Statement;

// One SQLite connection. Connections are never shared between threads: every worker
// opens its own.
class Db {
public:
    // Opens (creating when missing) with WAL, synchronous=FULL, foreign keys and a 5 s
    // busy time-out. Throws DbError.
    static std::unique_ptr<Db> Open(const QString& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const char* sql);
    // Statements are kept prepared: a page runs the same few on every request.
    Statement prepare(const char* sql);
    qint64 lastInsertId() const;
    int changes() const;

private:
    explicit Db(sqlite3* handle) : db_(handle) {}
    friend class Statement;
    friend class Transaction;
    sqlite3* db_;
    // Prepared statements not in use, by their text.
    std::unordered_map<std::string, sqlite3_stmt*> idle_;
};

// A prepared statement; bind indexes start at 1, column indexes at 0.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    Statement& bind(int index, qint64 value);
    Statement& bind(int index, int value) { return bind(index, qint64(value)); }
    Statement& bind(int index, const QString& value);
    Statement& bindNull(int index);

    // True while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    qint64 integer(int column) const;
    QString text(int column) const;

    // The first column of the first row, when there is one.
    std::optional<qint64> singleInteger();
    std::optional<QString> singleText();

private:
    friend class Db;
    Statement(Db& owner, sqlite3_stmt* stmt) : owner_(&owner), db_(owner.db_), stmt_(stmt) {}
    Db* owner_;
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// BEGIN IMMEDIATE: the write lock is taken at the start, so every decision made inside
// sees the state it will write against. Rolls back unless committed.
class Transaction {
public:
    // What a commit must survive. A commit that only has to survive the end of the process
    // skips the flush of the log; the next full commit flushes it along with its own.
    enum class Durability { PowerLoss, ProcessEnd };

    explicit Transaction(Db& db, Durability durability = Durability::PowerLoss);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    void restoreDurability();

    Db& db_;
    const Durability durability_;
    bool open_ = true;
};
