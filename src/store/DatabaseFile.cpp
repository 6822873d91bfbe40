/*
 * Opens, creates, checks and recovers the local SQLite file. ConnectDatabase first releases any
 * earlier connection, then creates the file if it is missing and passes it to openAndCheck.
 * openAndCheck runs a quick check, verifies each fixed table's columns, adds any fixed tables that
 * are absent and sets the journal mode. A Damaged result moves the file and its logs aside under a
 * timestamped name, builds a fresh file and checks it once more. Any other failure ends in
 * failConnect's message. The main connection is registered under connectionName_, and close()
 * unregisters it and resets savepointDepth_.
 */
#include "store/Database.h"

#include "base/Prompter.h"
#include "store/Schema.h"
#include "store/SqliteError.h"
#include "store/StoreFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

using namespace Qt::Literals::StringLiterals;

namespace {

// Only these two codes count as damage. Any other error makes openAndCheck report Unusable, so the
// file stays where it is.
bool isDamage(const QSqlError& error)
{
    const int code = SqliteCode(error);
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
    // A statement that ran but produced no row gives empty text rather than a null QVariant.
    return query.next() ? query.value(0) : QVariant(QString());
}

// All or nothing, so a crash never leaves a file with half of the fixed tables.
bool createTables(QSqlDatabase& connection, const QList<FixedTable>& tables, QSqlError* error)
{
    QSqlQuery query(connection);
    // A single explicit transaction around every CREATE, so a failure part way removes the tables
    // already made.
    if (!query.exec(u"BEGIN"_s)) {
        *error = query.lastError();
        return false;
    }
    for (const FixedTable& table : tables) {
        // Each table's CREATE runs before its index statements, because an index needs its table.
        QStringList statements = table.indexSql;
        statements.prepend(table.createSql);
        for (const QString& sql : statements) {
            if (!query.exec(sql)) {
                *error = query.lastError();
                // The rollback's own result is ignored, so *error keeps the statement that failed.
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
        // synchronous reads back as a number, NORMAL as 1 and FULL as 2. A mode whose level did
        // not take falls through to the next choice.
        if (scalar(connection, u"PRAGMA synchronous"_s, error).toInt() == choice.level)
            return true;
    }
    return false;
}

// Moves a damaged file and its companions aside under one free name; empty on failure.
QString moveAside(const QString& path, QString* error)
{
    const QString stem = path + u".damaged-"_s
                         + QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss"_s);
    QString aside = stem;
    // The suffix -2, -3 and so on is added while either the name or its WAL companion already
    // exists, so one aside name serves all the companion files.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(WalFile(aside)); ++n)
        aside = stem + u'-' + QString::number(n);
    // Only moving the main file must succeed. The WAL and journal are moved best-effort, and the
    // shared-memory file is simply removed.
    if (!ReplaceFile(path, aside, error))
        return {};
    QString ignored;
    for (const auto& log : {WalFile, JournalFile}) {
        if (QFileInfo::exists(log(path)))
            ReplaceFile(log(path), log(aside), &ignored);
    }
    QFile::remove(ShmFile(path));
    return aside;
}

}  // namespace

bool LocalDatabase::ConnectDatabase(const QString& dataDir)
{
    // Releases any earlier connection first, so connectionName_ is free for openAndCheck to
    // register again.
    close();
    dataDir_ = dataDir;
    if (dataDir.isEmpty() || !QFileInfo(dataDir).isDir())
        return failConnect();
    const QString path = filePath();
    QString error;
    // An existing file goes straight to the check. Only a missing one is created.
    if (!QFileInfo::exists(path) && !createDatabaseFile(path, &error))
        return failConnect();

    const OpenResult result = openAndCheck(path, &error);
    if (result == OpenResult::Opened)
        return true;
    // The connection must be gone before the file can be renamed. An Unusable file is left
    // untouched.
    close();
    if (result == OpenResult::Unusable)
        return failConnect();

    QString moveError;
    const QString aside = moveAside(path, &moveError);
    if (aside.isEmpty())
        return failConnect();
    prompter_.message(u"数据库打开错误(数据库文件已损坏：%1。原文件已改名为 %2 保留，并新建了数据库)！"_s
                          .arg(error, QFileInfo(aside).fileName()));
    // Only one retry: if the fresh file also fails, nothing more is moved aside.
    if (createDatabaseFile(path, &error) && openAndCheck(path, &error) == OpenResult::Opened)
        return true;
    close();
    return failConnect();
}

bool LocalDatabase::failConnect()
{
    prompter_.message(u"无法建立数据库连接！"_s);
    return false;
}

bool LocalDatabase::createDatabaseFile(const QString& path, QString* error)
{
    // Built beside the real name and renamed into place, so DATA.MDB is never half made.
    const QString temp = path + u".new"_s;
    if (!CreatePrivateFile(temp, error))
        return false;
    // A separate connection name, so building the file never disturbs the main connection.
    const QString name = connectionName_ + u"-create"_s;
    bool ok = false;
    {
        // The inner scope destroys this handle before removeDatabase, which Qt expects to have no
        // live copies.
        QSqlDatabase connection = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        connection.setDatabaseName(temp);
        QSqlError sqlError;
        ok = connection.open() && createTables(connection, FixedTables(), &sqlError);
        if (!ok)
            *error = SqliteErrorText(connection.isOpen() ? sqlError : connection.lastError());
        connection.close();
    }
    QSqlDatabase::removeDatabase(name);
    // Logs left without their database would be replayed into the new file.
    for (const QString& orphan : {WalFile(path), JournalFile(path), ShmFile(path)})
        QFile::remove(orphan);
    if (ok && ReplaceFile(temp, path, error))
        return true;
    // On any failure the partial ".new" file is deleted, and the real name is never touched.
    QFile::remove(temp);
    return false;
}

LocalDatabase::OpenResult LocalDatabase::openAndCheck(const QString& path, QString* error)
{
    // This stays registered even on failure; ConnectDatabase calls close() to release it.
    QSqlDatabase connection = QSqlDatabase::addDatabase(u"QSQLITE"_s, connectionName_);
    connection.setDatabaseName(path);
    if (!connection.open()) {
        *error = SqliteErrorText(connection.lastError());
        return OpenResult::Unusable;
    }
    QSqlError sqlError;
    const auto failure = [&] {
        *error = SqliteErrorText(sqlError);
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
    // Releases the check statement before the column queries run on the same connection.
    check.finish();
    // Anything but a single "ok" row counts as damage. At most the first three problems are kept
    // as the error text.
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
            // Case-insensitive match; extra columns in the file are accepted.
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
    // Limits the file to its owner's read and write.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return OpenResult::Opened;
}

void LocalDatabase::close()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    {
        // false keeps database() from reopening a closed connection just to close it.
        QSqlDatabase connection = QSqlDatabase::database(connectionName_, false);
        connection.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    // Closing discards any open transaction, so the nesting count starts again from zero.
    savepointDepth_ = 0;
}

bool LocalDatabase::isOpen() const
{
    return QSqlDatabase::contains(connectionName_)
           && QSqlDatabase::database(connectionName_, false).isOpen();
}

QString LocalDatabase::filePath() const
{
    // For example, a dataDir of "/d" gives "/d/DATA.MDB". With no folder set, the result is empty
    // text.
    return dataDir_.isEmpty() ? QString() : QDir(dataDir_).filePath(FileName);
}

QSqlDatabase LocalDatabase::connection() const
{
    return QSqlDatabase::database(connectionName_, false);
}
