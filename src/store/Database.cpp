/*
 * Wraps one named Qt SQLite connection per LocalDatabase. Every statement is prepared and bound
 * through prepareAndRun, which stores the error text in lastError_ and can be made to fail by a
 * test countdown. Helpers build INSERT, UPDATE, COUNT and lookup statements from checked table and
 * column names, and copy or drop tables. Transaction nests through savepointDepth_: the outermost
 * uses BEGIN and COMMIT, inner ones use named savepoints. A Transaction destroyed without commit
 * rolls back.
 */
#include "store/Database.h"

#include "base/Prompter.h"
#include "store/Schema.h"
#include "store/SqliteError.h"
#include "store/SqlText.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSqlError>
#include <QSqlRecord>
#include <QTimer>

#include <algorithm>
#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

// A busy or locked drop is retried every 50 ms for up to 2 s.
constexpr int DropWaitMs = 2000;
constexpr int DropRetryMs = 50;

QString quotedColumns(const QStringList& columns, const QString& suffix, const QString& separator)
{
    QStringList parts;
    for (const QString& column : columns)
        parts << QuotedColumnName(column) + suffix;
    return parts.join(separator);
}

// A column passes when QuotedColumnName gives it a non-empty quoted form. One bad name rejects the
// whole list, and an empty list passes.
bool validColumns(const QStringList& columns)
{
    return std::all_of(columns.begin(), columns.end(),
                       [](const QString& c) { return !QuotedColumnName(c).isEmpty(); });
}

// Runs a local event loop for ms milliseconds, so events keep being processed while DropTable
// waits between attempts.
void waitWithEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
}  // namespace

// open_ is taken from isActive, so a query that never executed yields no rows from next.
Recordset::Recordset(QSqlQuery query) : query_(std::move(query)), open_(query_.isActive()) {}

bool Recordset::next()
{
    return open_ && query_.next();
}

QVariant Recordset::value(const QString& column) const
{
    return query_.value(column);
}

int Recordset::columnCount() const
{
    return query_.record().count();
}

QString Recordset::columnName(int column) const
{
    return query_.record().fieldName(column);
}

int Recordset::columnIndex(const QString& column) const
{
    return query_.record().indexOf(column);
}

LocalDatabase::LocalDatabase(Prompter& prompter, Progress& progress)
    : prompter_(prompter), progress_(progress)
{
    // Each instance gets its own connection name, so two stores in one process keep separate Qt
    // connections.
    static std::atomic<int> instances{0};
    connectionName_ = u"zentrel-store-"_s + QString::number(++instances);
}

LocalDatabase::~LocalDatabase()
{
    close();
}

bool LocalDatabase::failOnPurpose()
{
    // A positive failCountdown_ counts down by one per call, and the call that brings it to 0
    // fails. For example, 3 lets two statements run and fails the third. A value of 0 leaves every
    // call alone.
    if (failCountdown_ > 0 && --failCountdown_ == 0) {
        lastError_ = u"disk I/O error (failed on purpose by the test hook)"_s;
        return true;
    }
    return false;
}

bool LocalDatabase::prepareAndRun(QSqlQuery& query, const QString& sql, const QVariantList& binds)
{
    if (failOnPurpose())
        return false;
    // Qt binds a null QString as NULL, which "= ''" never matches; text here is never NULL.
    static const QString emptyText = u""_s;
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant& value : binds) {
            // Only a null QString is swapped for the empty string. Every other value is bound as
            // it is.
            const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
            query.addBindValue(nullText ? QVariant(emptyText) : value);
        }
        ok = query.exec();
    }
    // The SQLite message is kept for callers. Of the methods shown, only OpenRecordset also tells
    // the user.
    if (!ok)
        lastError_ = SqliteErrorText(query.lastError());
    return ok;
}

bool LocalDatabase::runControl(const QString& sql, bool failable)
{
    // Transaction statements fail on purpose only when failControl_ is set. Rollback passes
    // failable as false, so the test hook never makes a rollback fail.
    if (failable && failControl_ && failOnPurpose())
        return false;
    QSqlQuery query(connection());
    if (query.exec(sql))
        return true;
    lastError_ = SqliteErrorText(query.lastError());
    return false;
}

bool LocalDatabase::ExecuteSql(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query(connection());
    return prepareAndRun(query, sql, binds);
}

Recordset LocalDatabase::OpenRecordset(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query(connection());
    // Forward-only: rows are read once, in order.
    query.setForwardOnly(true);
    if (!prepareAndRun(query, sql, binds)) {
        prompter_.message(u"数据库打开错误("_s + sql + u")！"_s);
        return {};
    }
    return Recordset(std::move(query));
}

bool LocalDatabase::insertRow(const QString& table, const QVariantMap& values)
{
    const QStringList columns = values.keys();
    if (!IsValidTableName(table) || !validColumns(columns))
        return false;
    QString sql = u"INSERT INTO "_s + QuotedTableName(table);
    // With no columns the new row takes every column's default.
    if (columns.isEmpty()) {
        sql += u" DEFAULT VALUES"_s;
    } else {
        // keys() and values() of the same QVariantMap come in the same key order, so each ? lines
        // up with its column.
        QStringList marks(columns.size(), u"?"_s);
        sql += u" ("_s + quotedColumns(columns, {}, u", "_s) + u") VALUES ("_s
               + marks.join(u", "_s) + u')';
    }
    QSqlQuery query(connection());
    return prepareAndRun(query, sql, values.values());
}

bool LocalDatabase::updateRows(const QString& table, const QVariantMap& values,
                               const QString& condition, const QVariantList& binds)
{
    const QStringList columns = values.keys();
    if (!IsValidTableName(table) || !validColumns(columns))
        return false;
    // Nothing to set counts as success without touching the database.
    if (columns.isEmpty())
        return true;
    QString sql = u"UPDATE "_s + QuotedTableName(table) + u" SET "_s
                  + quotedColumns(columns, u" = ?"_s, u", "_s);
    if (!condition.isEmpty())
        sql += u" WHERE "_s + condition;
    QSqlQuery query(connection());
    // The SET values bind first, then the condition's binds, matching the order of the ? marks in
    // the statement.
    return prepareAndRun(query, sql, values.values() + binds);
}

bool LocalDatabase::TableExists(const QString& name)
{
    if (!IsValidTableName(name))
        return false;
    // "=" compares exactly; LIKE would ignore case.
    QSqlQuery query(connection());
    return prepareAndRun(query, u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"_s,
                         {name})
           && query.next();
}

std::optional<QStringList> LocalDatabase::tableNames()
{
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    QStringList names;
    if (!prepareAndRun(query,
                       u"SELECT name FROM sqlite_master WHERE type = 'table' "
                       "AND name NOT GLOB 'sqlite_*' ORDER BY name"_s,
                       {}))
        return std::nullopt;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

bool LocalDatabase::CopyTableStructure(const QString& source, const QString& target)
{
    if (!IsValidTableName(source) || !IsValidTableName(target))
        return false;
    // An existing target counts as done; its structure is not compared with the source.
    if (TableExists(target))
        return true;

    QStringList statements;
    {
        QSqlQuery query(connection());
        query.setForwardOnly(true);
        // ORDER BY type DESC puts 'table' before 'index', so the table is created before its
        // indexes. Automatic indexes have NULL sql and are skipped.
        if (!prepareAndRun(query,
                           u"SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ? "
                           "AND type IN ('table', 'index') AND sql IS NOT NULL "
                           "ORDER BY type DESC"_s,
                           {source}))
            return false;
        while (query.next()) {
            const QString sql = query.value(2).toString();
            const QString copy = query.value(0).toString() == u"table"_s
                                     ? RenamedTableSql(sql, target)
                                     : RenamedIndexSql(
                                           sql,
                                           CopiedIndexName(query.value(1).toString(), source, target),
                                           target);
            // A statement the renaming helpers cannot rewrite stops the copy before anything has
            // been created.
            if (copy.isEmpty()) {
                lastError_ = u"无法复制的表结构："_s + sql;
                return false;
            }
            statements << copy;
        }
    }
    // Getting no rows means the source table has no stored definition.
    if (statements.isEmpty()) {
        lastError_ = u"没有表 "_s + source;
        return false;
    }

    // All statements run in one transaction. If one fails, the early return lets Transaction's
    // destructor roll back those that already ran.
    Transaction transaction(*this);
    for (const QString& sql : statements) {
        QSqlQuery query(connection());
        if (!prepareAndRun(query, sql, {}))
            return false;
    }
    return transaction.commit();
}

bool LocalDatabase::DropTable(const QString& name)
{
    // Invalid names and fixed tables are refused without touching the database.
    if (!IsValidTableName(name) || IsFixedTable(name))
        return false;
    // One statement: an existence check that failed would read as "already gone".
    // A reader still open on the table makes SQLite refuse the drop for a moment.
    const QDeadlineTimer deadline(DropWaitMs);
    for (;;) {
        QSqlQuery query(connection());
        if (prepareAndRun(query, u"DROP TABLE IF EXISTS "_s + QuotedTableName(name), {}))
            return true;
        // Only busy and locked errors are retried. Any other error, or an expired 2 s deadline,
        // returns false at once.
        const int code = SqliteCode(query.lastError());
        // Inside a transaction nothing that holds the table can end while we wait.
        if ((code != SqliteBusy && code != SqliteLocked) || deadline.hasExpired() || inTransaction())
            return false;
        waitWithEvents(DropRetryMs);
    }
}

bool LocalDatabase::DropTablesByPrefix(const QString& prefix)
{
    // An empty prefix would match every table, so it drops nothing and reports success.
    if (prefix.isEmpty())
        return true;
    const std::optional<QStringList> names = tableNames();
    if (!names)
        return false;
    bool dropped = true;
    for (const QString& name : *names) {
        // Matching is case-sensitive, and tableNames has already left out sqlite_ tables.
        // DropTable is called before the &&, so every match is tried even after an earlier
        // failure, and the result is false if any drop failed.
        if (name.startsWith(prefix, Qt::CaseSensitive) && !IsFixedTable(name))
            dropped = DropTable(name) && dropped;
    }
    return dropped;
}

int LocalDatabase::CountRecords(const QString& table, const QString& condition,
                                const QVariantList& binds, const QString& fields)
{
    if (!IsValidTableName(table))
        return 0;
    // fields is inserted as written. Counting the rows of a subquery means a fields list such as
    // "DISTINCT a" counts distinct values rather than all rows.
    QString inner = u"SELECT "_s + fields + u" FROM "_s + QuotedTableName(table);
    if (!condition.isEmpty())
        inner += u" WHERE "_s + condition;
    Recordset rows = OpenRecordset(u"SELECT COUNT(*) FROM ("_s + inner + u')', binds);
    // A failed query reads as 0, the same as an empty result or an invalid table name.
    return rows.next() ? rows.value(0).toInt() : 0;
}

QString LocalDatabase::LookupValue(const QString& table, const QVariant& key,
                                   const QString& keyColumn, const QString& valueColumn)
{
    if (!IsValidTableName(table) || !validColumns({keyColumn, valueColumn}))
        return {};
    // LIMIT 1 returns one row when several match. No match gives an empty string.
    Recordset rows = OpenRecordset(u"SELECT "_s + QuotedColumnName(valueColumn) + u" FROM "_s
                                       + QuotedTableName(table) + u" WHERE "_s
                                       + QuotedColumnName(keyColumn) + u" = ? LIMIT 1"_s,
                                   {key});
    return rows.next() ? rows.value(0).toString() : QString();
}

Transaction::Transaction(LocalDatabase& db) : db_(db)
{
    // At depth 0 a real transaction opens with BEGIN. At depth n a savepoint named zentrel_sp plus
    // n opens, so the first nested Transaction uses zentrel_sp1.
    if (db_.savepointDepth_ > 0)
        savepoint_ = u"zentrel_sp"_s + QString::number(db_.savepointDepth_);
    active_ = db_.runControl(savepoint_.isEmpty() ? u"BEGIN"_s : u"SAVEPOINT "_s + savepoint_, true);
    // The depth grows only when the statement succeeded. A failed BEGIN leaves the count unchanged
    // and the object inactive.
    if (active_)
        ++db_.savepointDepth_;
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit()
{
    if (!active_)
        return false;
    // A failed COMMIT or RELEASE is followed by a rollback, so the object is inactive after commit
    // either way.
    if (!db_.runControl(savepoint_.isEmpty() ? u"COMMIT"_s : u"RELEASE "_s + savepoint_, true)) {
        rollback();
        return false;
    }
    active_ = false;
    // std::max keeps the depth from dropping below 0.
    db_.savepointDepth_ = std::max(0, db_.savepointDepth_ - 1);
    return true;
}

void Transaction::rollback()
{
    if (!active_)
        return;
    if (savepoint_.isEmpty()) {
        // Rollback errors are ignored, and the test hook is never applied to them.
        db_.runControl(u"ROLLBACK"_s, false);
    } else {
        // ROLLBACK TO keeps the savepoint open; RELEASE closes it.
        db_.runControl(u"ROLLBACK TO "_s + savepoint_, false);
        db_.runControl(u"RELEASE "_s + savepoint_, false);
    }
    active_ = false;
    db_.savepointDepth_ = std::max(0, db_.savepointDepth_ - 1);
}
