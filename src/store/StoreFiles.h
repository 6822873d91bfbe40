#pragma once

#include <QString>

// File steps of the store that must never leave a half-written DATA.MDB behind.

// Creates an empty file readable and writable by the owner only, replacing a stale
// leftover of an interrupted run. SQLite keeps the mode when it fills the file.
bool CreatePrivateFile(const QString& path, QString* error);

// Renames from to to in one step, replacing to when it exists (never copy and delete).
bool ReplaceFile(const QString& from, const QString& to, QString* error);

// SQLite's companions of a database file. The logs hold changes of that file only: they
// move with it, and one left beside another file would be replayed into it.
inline QString WalFile(const QString& path) { return path + QStringLiteral("-wal"); }
inline QString JournalFile(const QString& path) { return path + QStringLiteral("-journal"); }
inline QString ShmFile(const QString& path) { return path + QStringLiteral("-shm"); }
