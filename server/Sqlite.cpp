/*
 * Wraps one SQLite connection. Db opens it in WAL mode and pools prepared statements by their
 * text. Statement borrows a pooled statement and returns it reset when destroyed. Transaction
 * brackets work in BEGIN IMMEDIATE and rolls back unless committed. Failures are thrown as DbError
 * carrying SQLite's message.
 */
#include "server/Sqlite.h"

#include <sqlite3.h>

#include <string>

namespace {

[[noreturn]] void Fail(sqlite3* db, const char* what)
{
    // A null handle means SQLite could not even allocate the connection.
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

std::unique_ptr<Db> Db::Open(const QString& path)
{
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    // Owning the handle before rc is checked means a failed open is still closed by the
    // destructor.
    std::unique_ptr<Db> db(new Db(handle));
    if (rc != SQLITE_OK)
        Fail(handle, "open database");
    sqlite3_extended_result_codes(handle, 1);
    // A locked database is retried for up to five seconds before the call fails as busy.
    sqlite3_busy_timeout(handle, 5000);
    db->exec("PRAGMA foreign_keys = ON");
    db->exec("PRAGMA synchronous = FULL");
    const std::optional<QString> mode = db->prepare("PRAGMA journal_mode = WAL").singleText();
    if (mode.value_or(QString()).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw DbError("the database refuses write-ahead logging");
    return db;
}

Db::~Db()
{
    for (const auto& [sql, stmt] : idle_)
        sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

void Db::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw DbError(text);
    }
}

Statement Db::prepare(const char* sql)
{
    // A pooled statement leaves the pool while in use, so two live Statements never share one
    // handle.
    if (const auto idle = idle_.find(sql); idle != idle_.end()) {
        sqlite3_stmt* stmt = idle->second;
        idle_.erase(idle);
        return Statement(*this, stmt);
    }
    sqlite3_stmt* stmt = nullptr;
    // PERSISTENT tells SQLite the statement will be kept and reused many times.
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        Fail(db_, sql);
    return Statement(*this, stmt);
}

qint64 Db::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

int Db::changes() const
{
    return sqlite3_changes(db_);
}

Statement::Statement(Statement&& other) noexcept : owner_(other.owner_), db_(other.db_), stmt_(other.stmt_)
{
    other.stmt_ = nullptr;
}

Statement::~Statement()
{
    if (!stmt_)
        return;
    // Reset and cleared before it goes back to the pool, so the next user starts with no current
    // row and no bound values.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // A second statement of the same text, used while the first was, is not kept.
    if (!owner_->idle_.try_emplace(sqlite3_sql(stmt_), stmt_).second)
        sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        Fail(db_, "bind");
    return *this;
}

Statement& Statement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed when this call returns.
    if (sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        Fail(db_, "bind");
    return *this;
}

Statement& Statement::bindNull(int index)
{
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        Fail(db_, "bind");
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Fail(db_, "step");
}

void Statement::run()
{
    // Steps until SQLITE_DONE and discards any rows; an error throws from step().
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

QString Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The explicit byte count keeps any embedded zero bytes in the text.
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
}

std::optional<qint64> Statement::singleInteger()
{
    // An empty result gives nullopt; only the first column of the first row is read.
    if (!step())
        return std::nullopt;
    return integer(0);
}

std::optional<QString> Statement::singleText()
{
    if (!step())
        return std::nullopt;
    return text(0);
}

Transaction::Transaction(Db& db, Durability durability) : db_(db), durability_(durability)
{
    // ProcessEnd lowers the sync level for this transaction only; restoreDurability sets it back
    // to FULL.
    if (durability_ == Durability::ProcessEnd)
        db_.prepare("PRAGMA synchronous = NORMAL").run();
    try {
        db_.prepare("BEGIN IMMEDIATE").run();
    } catch (...) {
        // Without this, a failed BEGIN would leave the lower sync level in place.
        restoreDurability();
        throw;
    }
}

Transaction::~Transaction()
{
    if (open_) {
        // Plain sqlite3_exec, so a failed rollback cannot throw out of the destructor.
        sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        restoreDurability();
    }
}

void Transaction::commit()
{
    // If COMMIT throws, open_ stays true and the destructor rolls back.
    db_.prepare("COMMIT").run();
    open_ = false;
    restoreDurability();
}

void Transaction::restoreDurability()
{
    if (durability_ == Durability::ProcessEnd)
        sqlite3_exec(db_.db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
}
