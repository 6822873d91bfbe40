#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

class LocalDatabase;
struct sqlite3;
struct sqlite3_stmt;

// One statement prepared once and run many times on the store's connection, inside its
// transactions. Merges of thousands of records use it: through QSqlQuery each run cost about
// ten microseconds of bookkeeping (the row layout is rebuilt on every run), more than SQLite
// spends on the row itself. Every run counts for FailStatementAfter like any other statement.
// Values bind as ExecuteSql binds them: a null QString is the empty text, QVariant() NULL.
class PreparedQuery {
public:
    PreparedQuery(LocalDatabase& db, const QString& sql);
    ~PreparedQuery();
    PreparedQuery(const PreparedQuery&) = delete;
    PreparedQuery& operator=(const PreparedQuery&) = delete;

    bool isPrepared() const { return stmt_ != nullptr; }
    // Runs with the values bound in order; false on error (the text is in LastError()).
    bool exec(const QVariantList& binds);
    // The rows of the last run: false past the last one (or on error).
    bool next();
    // A column of the current row: qint64, double, QString, QByteArray or null.
    QVariant value(int column) const;
    // Ends reading the rows of the last run, so the statement holds no lock meanwhile.
    void finish();

private:
    bool step();
    // Resets the statement and lets go of the values bound.
    void release();

    LocalDatabase& db_;
    sqlite3* handle_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    QVariantList binds_;       // the values of the last run, which texts are bound from
    bool rowPending_ = false;  // exec stepped onto a row that next() has not yet reported
    bool onRow_ = false;
};
