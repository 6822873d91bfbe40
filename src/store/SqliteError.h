#pragma once

#include <QSqlError>
#include <QString>

// SQLite's primary result codes the store reacts to.
inline constexpr int SqliteBusy = 5;
inline constexpr int SqliteLocked = 6;
inline constexpr int SqliteCorrupt = 11;
inline constexpr int SqliteNotADatabase = 26;

inline int SqliteCode(const QSqlError& error)
{
    return error.nativeErrorCode().toInt() & 0xff;
}

// The engine's own words where it gave any.
inline QString SqliteErrorText(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("未知错误") : text;
}
