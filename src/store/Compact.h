#pragma once

#include <QString>

class LocalDatabase;

// Compacts the database file at path into a fresh copy and swaps it in; with makeBackup
// the previous content is kept as "backup" in the file's folder. The copy is built as
// path + ".compact" beside it. On failure the original stays and the store stays usable.
// When path is the store's open database its connection is closed for the swap and reopened.
bool CompactDatabase(LocalDatabase& db, const QString& path, bool makeBackup);
bool CompactLocalDatabase(LocalDatabase& db);
