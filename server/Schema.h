#pragma once

class Db;

// The schema version this server writes.
inline constexpr int CurrentSchemaVersion = 3;

// Creates the schema in an empty database or upgrades an older one to targetVersion (a
// lower one only to build an old database in tests), in one transaction. Throws DbError,
// also for a database written by a newer server.
void MigrateSchema(Db& db, int targetVersion = CurrentSchemaVersion);
