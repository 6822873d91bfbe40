#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class Prompter;
class Progress;

// A forward-only result. Fields are read by column name or position.
class Recordset {
public:
    Recordset() = default;
    explicit Recordset(QSqlQuery query);

    bool isOpen() const { return open_; }
    // Moves to the next row; false past the last one. Call before the first row.
    bool next();
    QVariant value(const QString& column) const;
    QVariant value(int column) const { return query_.value(column); }
    int columnCount() const;
    QString columnName(int column) const;
    int columnIndex(const QString& column) const;

private:
    QSqlQuery query_;
    bool open_ = false;
};

// The local store: one SQLite connection for the process to DATA.MDB in the data folder.
// Every value is bound; table names come only from the program and are checked before use.
class LocalDatabase {
public:
    static inline const QString FileName = QStringLiteral("DATA.MDB");

    LocalDatabase(Prompter& prompter, Progress& progress);
    ~LocalDatabase();
    LocalDatabase(const LocalDatabase&) = delete;
    LocalDatabase& operator=(const LocalDatabase&) = delete;

    // Opens DATA.MDB in the folder, creating it with the fixed tables when missing.
    // A damaged file is moved aside (never deleted) and a new one created.
    // Failure shows "无法建立数据库连接！" and returns false.
    bool ConnectDatabase(const QString& dataDir);
    void close();
    bool isOpen() const;
    QString dataDir() const { return dataDir_; }
    QString filePath() const;
    QSqlDatabase connection() const;
    Prompter& prompter() const { return prompter_; }
    Progress& progress() const { return progress_; }

    // The engine's text for the last statement that failed.
    QString lastError() const { return lastError_; }
    // True while a Transaction is open; the file cannot be compacted then.
    bool inTransaction() const { return savepointDepth_ > 0; }

    // Runs one statement with the values bound in order. No message; false on error.
    // A null QString is bound as the empty text; bind QVariant() for NULL.
    bool ExecuteSql(const QString& sql, const QVariantList& binds = {});
    // On failure shows "数据库打开错误(" + sql + ")！" and returns a closed Recordset.
    Recordset OpenRecordset(const QString& sql, const QVariantList& binds = {});
    bool insertRow(const QString& table, const QVariantMap& values);
    bool updateRows(const QString& table, const QVariantMap& values, const QString& condition,
                    const QVariantList& binds = {});

    bool TableExists(const QString& name);
    // Every table's name, sorted; nothing when the list could not be read.
    std::optional<QStringList> tableNames();
    // Creates target with the source's CREATE statement; true when target exists afterwards.
    bool CopyTableStructure(const QString& source, const QString& target);
    // Waits a bounded time for a busy table, except inside a Transaction, where no event may
    // run; false when it could not be dropped.
    bool DropTable(const QString& name);
    // Exact, case-sensitive prefix; false when a table could not be listed or dropped.
    bool DropTablesByPrefix(const QString& prefix);
    // Number of rows of "SELECT fields FROM table [WHERE condition]"; 0 on error.
    int CountRecords(const QString& table, const QString& condition = {},
                     const QVariantList& binds = {}, const QString& fields = QStringLiteral("*"));
    // valueColumn of the first row whose keyColumn equals key; empty text when none.
    QString LookupValue(const QString& table, const QVariant& key, const QString& keyColumn,
                        const QString& valueColumn);

    // Test seam: the n-th statement from now fails as an engine error would (false, with an
    // error text; nothing of it runs); 1 is the next one, 0 turns it off. Every statement run
    // for a caller counts; with transactionControl also BEGIN, SAVEPOINT, COMMIT and RELEASE
    // do. A rollback never fails.
    void failStatementAfter(int n, bool transactionControl = false)
    {
        failCountdown_ = n;
        failControl_ = transactionControl;
    }
    // The statement set to fail has not been reached yet.
    bool failurePending() const { return failCountdown_ > 0; }

private:
    friend class Transaction;
    friend class PreparedQuery;
    enum class OpenResult { Opened, Damaged, Unusable };

    bool prepareAndRun(QSqlQuery& query, const QString& sql, const QVariantList& binds);
    bool failOnPurpose();
    // failable: the test seam may fail it (BEGIN, SAVEPOINT, COMMIT, RELEASE; never a rollback).
    bool runControl(const QString& sql, bool failable);
    bool createDatabaseFile(const QString& path, QString* error);
    OpenResult openAndCheck(const QString& path, QString* error);
    bool failConnect();

    Prompter& prompter_;
    Progress& progress_;
    QString connectionName_;
    QString dataDir_;
    QString lastError_;
    int failCountdown_ = 0;
    bool failControl_ = false;
    int savepointDepth_ = 0;
};

// A unit of work that commits all or nothing. Nested transactions become savepoints,
// so a write that happens inside another's transaction never commits the outer one.
class Transaction {
public:
    explicit Transaction(LocalDatabase& db);
    ~Transaction();  // rolls back unless committed
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isActive() const { return active_; }
    bool commit();
    void rollback();

private:
    LocalDatabase& db_;
    QString savepoint_;
    bool active_ = false;
};
