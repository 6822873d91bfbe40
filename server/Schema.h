#pragma once

class Db;

// The schema version this server writes.
inline constexpr int CurrentSchemaVersion = 1;

// Creates the schema in an empty database or upgrades an older one, in one transaction.
// Throws DbError, also for a database written by a newer server.
void MigrateSchema(Db& db);
