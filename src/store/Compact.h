#pragma once

#include <QString>

class LocalDatabase;

// Compacts the database file at path into a fresh copy and swaps it in; with makeBackup
// the previous file is kept as "backup" in the data folder. On failure the original stays.
bool CompactDatabase(LocalDatabase& db, const QString& path, bool makeBackup);
bool CompactLocalDatabase(LocalDatabase& db);
