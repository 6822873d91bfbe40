/*
 * Compacts an SQLite file by writing a VACUUM INTO copy and swapping it in for the original,
 * optionally writing a backup copy the same way first. compact uses either the store's own
 * connection or a private FileConnection for another file. It closes that connection before the
 * swap so the log is folded into the file, checks that no log remains, replaces the file and
 * reopens the store. CompactDatabase wraps it with a missing-file check, progress display and the
 * user-facing error message.
 */
#include "store/Compact.h"

#include "base/Progress.h"
#include "base/Prompter.h"
#include "store/Database.h"
#include "store/SqliteError.h"
#include "store/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A connection of its own for a file that is not the store's open database.
class FileConnection {
public:
    explicit FileConnection(const QString& path)
    {
        // The atomic counter gives every FileConnection a distinct name in Qt's connection
        // registry.
        static std::atomic<int> instances{0};
        name_ = u"zentrel-compact-"_s + QString::number(++instances);
        QSqlDatabase connection = QSqlDatabase::addDatabase(u"QSQLITE"_s, name_);
        connection.setDatabaseName(path);
        // An open failure is not reported here. compact checks isOpen on connection() before using
        // it.
        connection.open();
    }
    ~FileConnection() { close(); }
    FileConnection(const FileConnection&) = delete;
    FileConnection& operator=(const FileConnection&) = delete;

    QSqlDatabase connection() const { return QSqlDatabase::database(name_, false); }
    void close()
    {
        if (!QSqlDatabase::contains(name_))
            return;
        {
            QSqlDatabase connection = QSqlDatabase::database(name_, false);
            connection.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

private:
    QString name_;
};

// VACUUM INTO writes a consistent, compacted copy, WAL content included.
bool vacuumInto(const QSqlDatabase& connection, const QString& target, QString* error)
{
    // The target is created through CreatePrivateFile first. If the vacuum then fails it is
    // removed, so no partial copy is left behind.
    if (!CreatePrivateFile(target, error))
        return false;
    QSqlQuery query(connection);
    if (query.prepare(u"VACUUM INTO ?"_s)) {
        query.addBindValue(target);
        if (query.exec())
            return true;
    }
    *error = SqliteErrorText(query.lastError());
    QFile::remove(target);
    return false;
}

bool makeBackupCopy(const QSqlDatabase& connection, const QString& folder, QString* error)
{
    const QDir dir(folder);
    // The backup is written as backup.new and only then swapped over backup, so an existing backup
    // survives a failed copy.
    const QString staging = dir.filePath(u"backup.new"_s);
    if (!vacuumInto(connection, staging, error))
        return false;
    if (ReplaceFile(staging, dir.filePath(u"backup"_s), error))
        return true;
    QFile::remove(staging);
    return false;
}

bool compact(LocalDatabase& db, const QString& path, bool makeBackup, QString* error)
{
    const QFileInfo file(path);
    // Canonical paths compare the real files, so a relative or linked path to the open database
    // still counts as the store's own.
    const bool own =
        db.isOpen() && QFileInfo(db.filePath()).canonicalFilePath() == file.canonicalFilePath();
    // SQLite refuses VACUUM inside a transaction, and closing the connection would end that
    // transaction, so an open one stops the compaction early.
    if (own && db.inTransaction()) {
        *error = u"有未完成的事务"_s;
        return false;
    }
    std::optional<FileConnection> other;
    if (!own)
        other.emplace(path);
    // Fetched per use: a handle kept across the close below would keep the connection alive.
    const auto connection = [&] { return own ? db.connection() : other->connection(); };
    if (!connection().isOpen()) {
        *error = SqliteErrorText(connection().lastError());
        return false;
    }

    if (makeBackup && !makeBackupCopy(connection(), file.absolutePath(), error))
        return false;
    // The copy is built only after any backup succeeded, so a failed backup leaves no ".compact"
    // file beside the database.
    const QString temp = path + u".compact"_s;
    if (!vacuumInto(connection(), temp, error))
        return false;

    // For another file there is nothing to reopen, so reopen reports success.
    const auto reopen = [&] { return !own || db.ConnectDatabase(db.dataDir()); };
    if (own)
        db.close();
    else
        other->close();
    // Closing the last connection folds the log into the file. A log that is still there
    // holds changes the copy may lack, and would be replayed into the new file.
    if (QFileInfo(WalFile(path)).size() > 0 || QFileInfo(JournalFile(path)).size() > 0) {
        *error = u"数据库日志未能合并"_s;
        QFile::remove(temp);
        reopen();
        return false;
    }
    // With the logs empty, any leftover -wal, journal and -shm files are deleted so none of them
    // attaches to the swapped-in file.
    for (const QString& leftover : {WalFile(path), JournalFile(path), ShmFile(path)})
        QFile::remove(leftover);
    if (!ReplaceFile(temp, path, error)) {
        QFile::remove(temp);
        reopen();
        return false;
    }
    // By this point the swap has already happened. A failed reopen is reported, but the compacted
    // file stays in place.
    if (!reopen()) {
        *error = u"无法重新打开数据库"_s;
        return false;
    }
    return true;
}

}  // namespace

bool CompactDatabase(LocalDatabase& db, const QString& path, bool makeBackup)
{
    if (!QFileInfo(path).isFile()) {
        db.prompter().message(u"没有找到要压缩的数据库文件！"_s);
        return false;
    }
    // Progress is closed whether or not compact succeeds.
    db.progress().ShowProgress(u"开始压缩数据库……"_s, 0);
    QString error;
    const bool ok = compact(db, path, makeBackup, &error);
    db.progress().CloseProgress();
    if (!ok)
        db.prompter().message(u"数据库压缩失败（"_s + error + u"）！"_s);
    return ok;
}

bool CompactLocalDatabase(LocalDatabase& db)
{
    // Compacts the store's own file, always keeping a backup.
    return CompactDatabase(db, db.filePath(), true);
}
