#include "store/Database.h"

#include "app/Prompter.h"
#include "store/Schema.h"
#include "store/StoreFiles.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QTimer>

#include <algorithm>
#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

// SQLite's primary result codes: the first two mean the file itself is broken.
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;

constexpr int DropWaitMs = 2000;
constexpr int DropRetryMs = 50;

int primaryCode(const QSqlError& error)
{
    return error.nativeErrorCode().toInt() & 0xff;
}

QString errorText(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? u"未知错误"_s : text;
}

bool isDamage(const QSqlError& error)
{
    const int code = primaryCode(error);
    return code == SqliteCorrupt || code == SqliteNotADatabase;
}

// First value of a one-row statement; a null QVariant when it failed.
QVariant scalar(QSqlDatabase& connection, const QString& sql, QSqlError* error)
{
    QSqlQuery query(connection);
    if (!query.exec(sql)) {
        *error = query.lastError();
        return {};
    }
    return query.next() ? query.value(0) : QVariant(QString());
}

// All or nothing, so a crash never leaves a file with half of the fixed tables.
bool createTables(QSqlDatabase& connection, const QList<FixedTable>& tables, QSqlError* error)
{
    QSqlQuery query(connection);
    if (!query.exec(u"BEGIN"_s)) {
        *error = query.lastError();
        return false;
    }
    for (const FixedTable& table : tables) {
        QStringList statements = table.indexSql;
        statements.prepend(table.createSql);
        for (const QString& sql : statements) {
            if (!query.exec(sql)) {
                *error = query.lastError();
                query.exec(u"ROLLBACK"_s);
                return false;
            }
        }
    }
    if (query.exec(u"COMMIT"_s))
        return true;
    *error = query.lastError();
    query.exec(u"ROLLBACK"_s);
    return false;
}

// WAL with NORMAL survives a killed process; DELETE with FULL where WAL is unavailable.
bool configureJournal(QSqlDatabase& connection, QSqlError* error)
{
    const struct {
        QString mode;
        QString synchronous;
        int level;
    } choices[] = {{u"wal"_s, u"NORMAL"_s, 1}, {u"delete"_s, u"FULL"_s, 2}};
    for (const auto& choice : choices) {
        if (scalar(connection, u"PRAGMA journal_mode="_s + choice.mode, error).toString().toLower()
                != choice.mode)
            continue;
        scalar(connection, u"PRAGMA synchronous="_s + choice.synchronous, error);
        if (scalar(connection, u"PRAGMA synchronous"_s, error).toInt() == choice.level)
            return true;
    }
    return false;
}

// Token end of the identifier starting at pos (quoted in any of SQLite's ways or bare).
qsizetype identifierEnd(const QString& sql, qsizetype pos)
{
    if (pos >= sql.size())
        return -1;
    const QChar open = sql.at(pos);
    const QChar close = open == u'[' ? u']' : open;
    if (open == u'"' || open == u'[' || open == u'`' || open == u'\'') {
        for (qsizetype i = pos + 1; i < sql.size(); ++i) {
            if (sql.at(i) != close)
                continue;
            if (close != u']' && i + 1 < sql.size() && sql.at(i + 1) == close) {
                ++i;
                continue;
            }
            return i + 1;
        }
        return -1;
    }
    qsizetype i = pos;
    while (i < sql.size()
           && (sql.at(i).isLetterOrNumber() || sql.at(i) == u'_' || sql.at(i) == u'$'
               || sql.at(i).unicode() > 127))
        ++i;
    return i > pos ? i : -1;
}

// End of a possibly schema-qualified name starting at pos.
qsizetype qualifiedNameEnd(const QString& sql, qsizetype pos)
{
    const qsizetype end = identifierEnd(sql, pos);
    if (end > 0 && end < sql.size() && sql.at(end) == u'.')
        return identifierEnd(sql, end + 1);
    return end;
}

qsizetype skipSpaces(const QString& sql, qsizetype pos)
{
    while (pos < sql.size() && sql.at(pos).isSpace())
        ++pos;
    return pos;
}

// The stored CREATE TABLE statement with the table renamed; empty when it has another shape.
QString renamedTableSql(const QString& sql, const QString& target)
{
    static const QString head = u"CREATE TABLE "_s;
    if (!sql.startsWith(head, Qt::CaseInsensitive))
        return {};
    const qsizetype end = qualifiedNameEnd(sql, head.size());
    return end < 0 ? QString() : head + QuotedTableName(target) + sql.mid(end);
}

// The stored CREATE INDEX statement under a new name on the target table.
QString renamedIndexSql(const QString& sql, const QString& indexName, const QString& target)
{
    static const QString heads[] = {u"CREATE INDEX "_s, u"CREATE UNIQUE INDEX "_s};
    for (const QString& head : heads) {
        if (!sql.startsWith(head, Qt::CaseInsensitive))
            continue;
        const qsizetype nameEnd = qualifiedNameEnd(sql, head.size());
        if (nameEnd < 0)
            return {};
        const qsizetype on = skipSpaces(sql, nameEnd);
        if (sql.mid(on, 2).compare(u"ON"_s, Qt::CaseInsensitive) != 0)
            return {};
        const qsizetype tableEnd = qualifiedNameEnd(sql, skipSpaces(sql, on + 2));
        if (tableEnd < 0)
            return {};
        return head + QuotedTableName(indexName) + u" ON "_s + QuotedTableName(target)
               + sql.mid(tableEnd);
    }
    return {};
}

// Index names are global to the file, so copies take the target's name in place of the
// source's ("TK_nID" becomes "000042_nID").
QString copiedIndexName(const QString& indexName, const QString& source, const QString& target)
{
    if (indexName.startsWith(source + u'_'))
        return target + indexName.mid(source.size());
    return target + u'_' + indexName;
}

QString quotedColumns(const QStringList& columns, const QString& suffix, const QString& separator)
{
    QStringList parts;
    for (const QString& column : columns)
        parts << QuotedTableName(column) + suffix;
    return parts.join(separator);
}

bool validColumns(const QStringList& columns)
{
    return std::all_of(columns.begin(), columns.end(), IsValidTableName);
}

void waitWithEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Moves a damaged file and its companions aside under one free name; empty on failure.
QString moveAside(const QString& path, QString* error)
{
    const QString stem = path + u".damaged-"_s
                         + QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss"_s);
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(WalFile(aside)); ++n)
        aside = stem + u'-' + QString::number(n);
    if (!ReplaceFile(path, aside, error))
        return {};
    QString ignored;
    if (QFileInfo::exists(WalFile(path)))
        ReplaceFile(WalFile(path), WalFile(aside), &ignored);
    QFile::remove(ShmFile(path));
    return aside;
}

}  // namespace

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
    static std::atomic<int> instances{0};
    connectionName_ = u"zentrel-store-"_s + QString::number(++instances);
}

LocalDatabase::~LocalDatabase()
{
    Close();
}

bool LocalDatabase::ConnectDatabase(const QString& dataDir)
{
    Close();
    dataDir_ = dataDir;
    if (dataDir.isEmpty() || !QFileInfo(dataDir).isDir())
        return failConnect();
    const QString path = FilePath();
    QString error;
    if (!QFileInfo::exists(path) && !createDatabaseFile(path, &error))
        return failConnect();

    const OpenResult result = openAndCheck(path, &error);
    if (result == OpenResult::Opened)
        return true;
    Close();
    if (result == OpenResult::Unusable)
        return failConnect();

    QString moveError;
    const QString aside = moveAside(path, &moveError);
    if (aside.isEmpty())
        return failConnect();
    prompter_.Message(u"数据库打开错误(数据库文件已损坏：%1。原文件已改名为 %2 保留，并新建了数据库)！"_s
                          .arg(error, QFileInfo(aside).fileName()));
    if (createDatabaseFile(path, &error) && openAndCheck(path, &error) == OpenResult::Opened)
        return true;
    Close();
    return failConnect();
}

bool LocalDatabase::failConnect()
{
    prompter_.Message(u"无法建立数据库连接！"_s);
    return false;
}

bool LocalDatabase::createDatabaseFile(const QString& path, QString* error)
{
    // Built beside the real name and renamed into place, so DATA.MDB is never half made.
    const QString temp = path + u".new"_s;
    if (!CreatePrivateFile(temp, error))
        return false;
    const QString name = connectionName_ + u"-create"_s;
    bool ok = false;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        connection.setDatabaseName(temp);
        QSqlError sqlError;
        ok = connection.open() && createTables(connection, FixedTables(), &sqlError);
        if (!ok)
            *error = errorText(connection.isOpen() ? sqlError : connection.lastError());
        connection.close();
    }
    QSqlDatabase::removeDatabase(name);
    // A log left without its database would be replayed into the new file.
    QFile::remove(WalFile(path));
    QFile::remove(ShmFile(path));
    if (ok && ReplaceFile(temp, path, error))
        return true;
    QFile::remove(temp);
    return false;
}

LocalDatabase::OpenResult LocalDatabase::openAndCheck(const QString& path, QString* error)
{
    QSqlDatabase connection = QSqlDatabase::addDatabase(u"QSQLITE"_s, connectionName_);
    connection.setDatabaseName(path);
    if (!connection.open()) {
        *error = errorText(connection.lastError());
        return OpenResult::Unusable;
    }
    QSqlError sqlError;
    const auto failure = [&] {
        *error = errorText(sqlError);
        return isDamage(sqlError) ? OpenResult::Damaged : OpenResult::Unusable;
    };

    QSqlQuery check(connection);
    if (!check.exec(u"PRAGMA quick_check"_s)) {
        sqlError = check.lastError();
        return failure();
    }
    QStringList problems;
    while (check.next())
        problems << check.value(0).toString();
    check.finish();
    if (problems != QStringList{u"ok"_s}) {
        *error = problems.mid(0, 3).join(u"; "_s);
        return OpenResult::Damaged;
    }

    QList<FixedTable> missing;
    for (const FixedTable& table : FixedTables()) {
        QSqlQuery columns(connection);
        columns.prepare(u"SELECT name FROM pragma_table_info(?)"_s);
        columns.addBindValue(table.name);
        if (!columns.exec()) {
            sqlError = columns.lastError();
            return failure();
        }
        QStringList present;
        while (columns.next())
            present << columns.value(0).toString().toLower();
        if (present.isEmpty()) {
            missing << table;
            continue;
        }
        for (const QString& column : table.columns) {
            if (!present.contains(column.toLower())) {
                *error = u"表 %1 缺少列 %2"_s.arg(table.name, column);
                return OpenResult::Damaged;
            }
        }
    }
    if (!missing.isEmpty() && !createTables(connection, missing, &sqlError))
        return failure();
    if (!configureJournal(connection, &sqlError))
        return failure();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return OpenResult::Opened;
}

void LocalDatabase::Close()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    {
        QSqlDatabase connection = QSqlDatabase::database(connectionName_, false);
        connection.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    savepointDepth_ = 0;
}

bool LocalDatabase::IsOpen() const
{
    return QSqlDatabase::contains(connectionName_)
           && QSqlDatabase::database(connectionName_, false).isOpen();
}

QString LocalDatabase::FilePath() const
{
    return dataDir_.isEmpty() ? QString() : QDir(dataDir_).filePath(FileName);
}

QSqlDatabase LocalDatabase::Connection() const
{
    return QSqlDatabase::database(connectionName_, false);
}

bool LocalDatabase::prepareAndRun(QSqlQuery& query, const QString& sql, const QVariantList& binds)
{
    if (failCountdown_ > 0 && --failCountdown_ == 0) {
        lastError_ = u"statement failed on purpose (test hook)"_s;
        return false;
    }
    // Qt binds a null QString as NULL, which "= ''" never matches; text here is never NULL.
    static const QString emptyText = u""_s;
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant& value : binds) {
            const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
            query.addBindValue(nullText ? QVariant(emptyText) : value);
        }
        ok = query.exec();
    }
    if (!ok)
        lastError_ = errorText(query.lastError());
    return ok;
}

bool LocalDatabase::runControl(const QString& sql)
{
    QSqlQuery query(Connection());
    if (query.exec(sql))
        return true;
    lastError_ = errorText(query.lastError());
    return false;
}

bool LocalDatabase::ExecuteSql(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query(Connection());
    return prepareAndRun(query, NormalizeSqlTime(sql), binds);
}

Recordset LocalDatabase::OpenRecordset(const QString& sql, const QVariantList& binds)
{
    const QString normalized = NormalizeSqlTime(sql);
    QSqlQuery query(Connection());
    query.setForwardOnly(true);
    if (!prepareAndRun(query, normalized, binds)) {
        prompter_.Message(u"数据库打开错误("_s + normalized + u")！"_s);
        return {};
    }
    return Recordset(std::move(query));
}

bool LocalDatabase::InsertRow(const QString& table, const QVariantMap& values)
{
    const QStringList columns = values.keys();
    if (!IsValidTableName(table) || !validColumns(columns))
        return false;
    QString sql = u"INSERT INTO "_s + QuotedTableName(table);
    if (columns.isEmpty()) {
        sql += u" DEFAULT VALUES"_s;
    } else {
        QStringList marks(columns.size(), u"?"_s);
        sql += u" ("_s + quotedColumns(columns, {}, u", "_s) + u") VALUES ("_s
               + marks.join(u", "_s) + u')';
    }
    QSqlQuery query(Connection());
    return prepareAndRun(query, sql, values.values());
}

bool LocalDatabase::UpdateRows(const QString& table, const QVariantMap& values,
                               const QString& condition, const QVariantList& binds)
{
    const QStringList columns = values.keys();
    if (!IsValidTableName(table) || !validColumns(columns))
        return false;
    if (columns.isEmpty())
        return true;
    QString sql = u"UPDATE "_s + QuotedTableName(table) + u" SET "_s
                  + quotedColumns(columns, u" = ?"_s, u", "_s);
    if (!condition.isEmpty())
        sql += u" WHERE "_s + condition;
    QSqlQuery query(Connection());
    return prepareAndRun(query, sql, values.values() + binds);
}

bool LocalDatabase::TableExists(const QString& name)
{
    if (!IsValidTableName(name))
        return false;
    // "=" compares exactly; LIKE would ignore case.
    QSqlQuery query(Connection());
    return prepareAndRun(query, u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"_s,
                         {name})
           && query.next();
}

QStringList LocalDatabase::TableNames()
{
    QSqlQuery query(Connection());
    query.setForwardOnly(true);
    QStringList names;
    if (!prepareAndRun(query,
                       u"SELECT name FROM sqlite_master WHERE type = 'table' "
                       "AND name NOT GLOB 'sqlite_*' ORDER BY name"_s,
                       {}))
        return names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

bool LocalDatabase::CopyTableStructure(const QString& source, const QString& target)
{
    if (!IsValidTableName(source) || !IsValidTableName(target))
        return false;
    if (TableExists(target))
        return true;

    QStringList statements;
    {
        QSqlQuery query(Connection());
        query.setForwardOnly(true);
        if (!prepareAndRun(query,
                           u"SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ? "
                           "AND type IN ('table', 'index') AND sql IS NOT NULL "
                           "ORDER BY type DESC"_s,
                           {source}))
            return false;
        while (query.next()) {
            const QString sql = query.value(2).toString();
            const QString copy = query.value(0).toString() == u"table"_s
                                     ? renamedTableSql(sql, target)
                                     : renamedIndexSql(
                                           sql,
                                           copiedIndexName(query.value(1).toString(), source, target),
                                           target);
            if (copy.isEmpty()) {
                lastError_ = u"无法复制的表结构："_s + sql;
                return false;
            }
            statements << copy;
        }
    }
    if (statements.isEmpty()) {
        lastError_ = u"没有表 "_s + source;
        return false;
    }

    Transaction transaction(*this);
    for (const QString& sql : statements) {
        QSqlQuery query(Connection());
        if (!prepareAndRun(query, sql, {}))
            return false;
    }
    return transaction.commit();
}

bool LocalDatabase::DropTable(const QString& name)
{
    if (!IsValidTableName(name) || IsFixedTable(name))
        return false;
    if (!TableExists(name))
        return true;
    // A reader still open on the table makes SQLite refuse the drop for a moment.
    const QDeadlineTimer deadline(DropWaitMs);
    for (;;) {
        QSqlQuery query(Connection());
        if (prepareAndRun(query, u"DROP TABLE "_s + QuotedTableName(name), {}))
            return true;
        const int code = primaryCode(query.lastError());
        if ((code != SqliteBusy && code != SqliteLocked) || deadline.hasExpired())
            return false;
        waitWithEvents(DropRetryMs);
    }
}

void LocalDatabase::DropTablesByPrefix(const QString& prefix)
{
    if (prefix.isEmpty())
        return;
    for (const QString& name : TableNames()) {
        if (name.startsWith(prefix, Qt::CaseSensitive) && !IsFixedTable(name))
            DropTable(name);
    }
}

int LocalDatabase::CountRecords(const QString& table, const QString& condition,
                                const QVariantList& binds, const QString& fields)
{
    if (!IsValidTableName(table))
        return 0;
    QString inner = u"SELECT "_s + fields + u" FROM "_s + QuotedTableName(table);
    if (!condition.isEmpty())
        inner += u" WHERE "_s + condition;
    Recordset rows = OpenRecordset(u"SELECT COUNT(*) FROM ("_s + inner + u')', binds);
    return rows.next() ? rows.value(0).toInt() : 0;
}

QString LocalDatabase::LookupValue(const QString& table, const QVariant& key,
                                   const QString& keyColumn, const QString& valueColumn)
{
    if (!IsValidTableName(table) || !IsValidTableName(keyColumn) || !IsValidTableName(valueColumn))
        return {};
    Recordset rows = OpenRecordset(u"SELECT "_s + QuotedTableName(valueColumn) + u" FROM "_s
                                       + QuotedTableName(table) + u" WHERE "_s
                                       + QuotedTableName(keyColumn) + u" = ? LIMIT 1"_s,
                                   {key});
    return rows.next() ? rows.value(0).toString() : QString();
}

Transaction::Transaction(LocalDatabase& db) : db_(db)
{
    if (db_.savepointDepth_ > 0)
        savepoint_ = u"zentrel_sp"_s + QString::number(db_.savepointDepth_);
    active_ = db_.runControl(savepoint_.isEmpty() ? u"BEGIN"_s : u"SAVEPOINT "_s + savepoint_);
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
    if (!db_.runControl(savepoint_.isEmpty() ? u"COMMIT"_s : u"RELEASE "_s + savepoint_)) {
        rollback();
        return false;
    }
    active_ = false;
    db_.savepointDepth_ = std::max(0, db_.savepointDepth_ - 1);
    return true;
}

void Transaction::rollback()
{
    if (!active_)
        return;
    if (savepoint_.isEmpty()) {
        db_.runControl(u"ROLLBACK"_s);
    } else {
        // ROLLBACK TO keeps the savepoint open; RELEASE closes it.
        db_.runControl(u"ROLLBACK TO "_s + savepoint_);
        db_.runControl(u"RELEASE "_s + savepoint_);
    }
    active_ = false;
    db_.savepointDepth_ = std::max(0, db_.savepointDepth_ - 1);
}

bool IsValidTableName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u"sqlite_"_s, Qt::CaseInsensitive))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == u'"' || c.category() == QChar::Other_Control;
    });
}

QString QuotedTableName(const QString& name)
{
    return IsValidTableName(name) ? u'"' + name + u'"' : QString();
}

QString NormalizeSqlTime(const QString& sql)
{
    QString text = sql;
    // Midnight is "上午 12" in the 12-hour form.
    text.replace(u" 上午 12:"_s, u" 0:"_s);
    text.replace(u" 上午 "_s, u" "_s);
    const qsizetype marker = text.indexOf(u" 下午 "_s);
    if (marker < 0)
        return text;
    const qsizetype colon = text.indexOf(u':', marker);
    const qsizetype hash = text.indexOf(u'#', marker);
    // Only a clock time that still lies inside a #date# literal is rewritten.
    if (colon < 0 || hash < 0 || colon > hash)
        return text;
    bool ok = false;
    const int hour = text.mid(colon - 2, 2).trimmed().toInt(&ok);
    if (!ok)
        return text;
    const int hour24 = hour == 12 ? 12 : hour + 12;
    return text.left(marker + 1) + QString::number(hour24) + text.mid(colon);
}

QString TaskTableName(int staffId)
{
    return u"%1"_s.arg(staffId, 6, 10, QLatin1Char('0'));
}

QString ScheduleTableName(int companyId, int staffId)
{
    return u"T_"_s + QString::number(companyId) + u'_' + TaskTableName(staffId);
}

QString DeptTaskTableName(int companyId, int deptId)
{
    return u"D_"_s + QString::number(companyId) + u'_' + QString::number(deptId);
}
