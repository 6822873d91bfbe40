/*
 * Wraps one raw sqlite3 statement taken from the Qt connection's native handle. The constructor
 * prepares it once as persistent. exec resets it, binds the values and steps onto the first row;
 * rowPending_ holds that row back so the first next() reports it without stepping again. Later
 * next() calls step on. Once a step ends the run, release resets the statement and drops the kept
 * values. Errors go into the database's lastError_. Calls run as exec, then next and value, then
 * finish.
 */
#include "store/PreparedQuery.h"

#include "store/Database.h"

#include <QSqlDriver>

#include <sqlite3.h>

PreparedQuery::PreparedQuery(LocalDatabase& db, const QString& sql) : db_(db)
{
    const QVariant handle = db.connection().driver()->handle();
    // Only a SQLite driver hands out a sqlite3*; with any other driver stmt_ stays null, so
    // isPrepared is false and exec returns false.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    handle_ = *static_cast<sqlite3* const*>(handle.constData());
    if (!handle_)
        return;
    // The length is given in bytes, so a text of 10 UTF-16 units passes 20.
    if (sqlite3_prepare16_v3(handle_, sql.utf16(), int(sql.size() * sizeof(char16_t)), SQLITE_PREPARE_PERSISTENT,
                             &stmt_, nullptr)
        != SQLITE_OK) {
        db_.lastError_ = QString::fromUtf8(sqlite3_errmsg(handle_));
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

bool PreparedQuery::exec(const QVariantList& binds)
{
    // These are cleared first, so a failed run leaves next() and value() reporting nothing.
    rowPending_ = onRow_ = false;
    if (!stmt_ || db_.failOnPurpose())
        return false;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // Kept until the next run: texts bind in place, without a copy (SQLITE_STATIC).
    binds_ = binds;
    int rc = SQLITE_OK;
    for (int i = 0; rc == SQLITE_OK && i < binds_.size(); ++i) {
        const QVariant& value = binds_.at(i);
        const int index = i + 1;
        switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(stmt_, index);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
            // A null integer QVariant binds NULL rather than 0.
            rc = value.isNull() ? sqlite3_bind_null(stmt_, index) : sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // The bytes are a local copy, so SQLite must copy them too (SQLITE_TRANSIENT).
            rc = sqlite3_bind_blob(stmt_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QString: {
            // constData() of a null QString points at an empty text, so it binds as '' (never
            // NULL); it stays valid while binds_ holds the value.
            const QString& text = *static_cast<const QString*>(value.constData());
            rc = sqlite3_bind_text16(stmt_, index, text.constData(), int(text.size() * sizeof(char16_t)), SQLITE_STATIC);
            break;
        }
        default: {
            // utf16() of a null QString points at an empty text, so it binds as '' (never NULL).
            const QString text = value.toString();
            // Other types are converted to a temporary string, which SQLite copies for the same
            // reason.
            rc = sqlite3_bind_text16(stmt_, index, text.utf16(), int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK) {
        db_.lastError_ = QString::fromUtf8(sqlite3_errmsg(handle_));
        return false;
    }
    if (!step())
        return false;
    // When the first step lands on a row, that row is handed out by the next next() call without a
    // further step.
    rowPending_ = onRow_;
    return true;
}

bool PreparedQuery::step()
{
    const int rc = sqlite3_step(stmt_);
    onRow_ = rc == SQLITE_ROW;
    if (onRow_)
        return true;
    if (rc != SQLITE_DONE)
        db_.lastError_ = QString::fromUtf8(sqlite3_errmsg(handle_));
    // Through with this run: nothing reads its values any more.
    release();
    return rc == SQLITE_DONE;
}

void PreparedQuery::release()
{
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    binds_ = {};
}

bool PreparedQuery::next()
{
    if (rowPending_) {
        rowPending_ = false;
        return true;
    }
    if (!stmt_ || !onRow_)
        return false;
    return step() && onRow_;
}

QVariant PreparedQuery::value(int column) const
{
    // Asking for a column with no current row, or one out of range, gives a null QVariant.
    if (!onRow_ || column < 0 || column >= sqlite3_column_count(stmt_))
        return {};
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, column);
    case SQLITE_TEXT: {
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, column));
        // bytes16 counts bytes, so it is halved to get UTF-16 units.
        return QString::fromUtf16(text, sqlite3_column_bytes16(stmt_, column) / qsizetype(sizeof(char16_t)));
    }
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, column)),
                          sqlite3_column_bytes(stmt_, column));
    default:
        return {};
    }
}

void PreparedQuery::finish()
{
    rowPending_ = onRow_ = false;
    release();
}

PreparedQuery::~PreparedQuery()
{
    // sqlite3_finalize does nothing on a null statement, which covers a failed prepare.
    sqlite3_finalize(stmt_);
}
