/*
 * Holds the SQL of each schema version as raw text and brings a database up to a target version by
 * running the missing scripts in order. MigrateSchema reads the stored version from schema_version
 * (0 when that table is absent), runs Steps[version] through Steps[targetVersion - 1], then
 * records the new version, all under one Transaction. Scripts are only ever appended: a database
 * already past a version never reruns its script, so an edit to an earlier script would not reach
 * it. The tables are STRICT, and references between them use composite keys that start with
 * company_id, which is why each referenced table declares UNIQUE (company_id, id).
 */
#include "server/Schema.h"

#include "server/Sqlite.h"

#include <iterator>
#include <string>

namespace {

// Every table carries company_id, and every reference to a company's row goes through
// (company_id, id), so the database itself refuses a reference across companies.
// Date-times are local "YYYY-MM-DD HH:MM:SS" text (NULL: unset); expiry moments are
// seconds since the epoch.
const char* const SchemaV1 = R"sql(
CREATE TABLE schema_version (
  version INTEGER NOT NULL
) STRICT;

CREATE TABLE company (
  id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 999999),
  name TEXT NOT NULL,
  pw_hash TEXT NOT NULL,
  capacity_mb INTEGER NOT NULL DEFAULT 1024 CHECK (capacity_mb BETWEEN 1 AND 999999),
  announcement TEXT NOT NULL DEFAULT '',
  announcement_by INTEGER,
  announcement_at TEXT,
  order_text TEXT NOT NULL DEFAULT '',
  changed_at TEXT NOT NULL,
  FOREIGN KEY (id, announcement_by) REFERENCES staff (company_id, id)
) STRICT;

CREATE TABLE staff (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  company_id INTEGER NOT NULL REFERENCES company (id),
  name TEXT NOT NULL,
  login TEXT NOT NULL,
  login_key TEXT NOT NULL,
  pw_hash TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '',
  memo TEXT NOT NULL DEFAULT '',
  is_admin INTEGER NOT NULL DEFAULT 0 CHECK (is_admin IN (0, 1)),
  active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),
  created_at TEXT NOT NULL,
  last_signin_at TEXT,
  UNIQUE (company_id, id)
) STRICT;
CREATE UNIQUE INDEX staff_active_login ON staff (company_id, login_key) WHERE active = 1;

CREATE TABLE department (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  company_id INTEGER NOT NULL REFERENCES company (id),
  parent_id INTEGER NOT NULL DEFAULT 0 CHECK (parent_id >= 0 AND parent_id <> id),
  name TEXT NOT NULL,
  UNIQUE (company_id, id),
  UNIQUE (company_id, name)
) STRICT;

CREATE TABLE membership (
  company_id INTEGER NOT NULL,
  dept_id INTEGER NOT NULL CHECK (dept_id >= 0),
  staff_id INTEGER NOT NULL,
  is_manager INTEGER NOT NULL DEFAULT 0 CHECK (is_manager IN (0, 1)),
  PRIMARY KEY (company_id, dept_id, staff_id),
  FOREIGN KEY (company_id, staff_id) REFERENCES staff (company_id, id),
  CHECK (dept_id > 0 OR is_manager = 1)
) STRICT;
CREATE INDEX membership_staff ON membership (company_id, staff_id);

CREATE TABLE view_right (
  company_id INTEGER NOT NULL,
  holder_id INTEGER NOT NULL,
  owner_id INTEGER NOT NULL CHECK (owner_id <> holder_id),
  PRIMARY KEY (company_id, holder_id, owner_id),
  FOREIGN KEY (company_id, holder_id) REFERENCES staff (company_id, id),
  FOREIGN KEY (company_id, owner_id) REFERENCES staff (company_id, id)
) STRICT;
CREATE INDEX view_right_owner ON view_right (company_id, owner_id);

CREATE TABLE task (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  company_id INTEGER NOT NULL,
  sSID TEXT NOT NULL DEFAULT '',
  sTCON TEXT NOT NULL DEFAULT '',
  sECON TEXT NOT NULL DEFAULT '',
  sCCON TEXT NOT NULL DEFAULT '',
  D1 TEXT NOT NULL,
  D2 TEXT,
  D3 TEXT,
  D4 TEXT,
  D5 TEXT,
  D6 TEXT NOT NULL,
  iSTA INTEGER NOT NULL DEFAULT 0 CHECK (iSTA BETWEEN 0 AND 5),
  sCLS TEXT NOT NULL DEFAULT '',
  iVI INTEGER NOT NULL DEFAULT 0 CHECK (iVI BETWEEN 0 AND 3),
  sR3 TEXT NOT NULL DEFAULT '',
  sR4 TEXT NOT NULL DEFAULT '',
  sR5 TEXT NOT NULL DEFAULT '',
  sR6 TEXT NOT NULL DEFAULT '',
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE (company_id, id),
  FOREIGN KEY (company_id, created_by) REFERENCES staff (company_id, id)
) STRICT;
CREATE INDEX task_changed ON task (company_id, D6, id);

CREATE TABLE task_member (
  company_id INTEGER NOT NULL,
  task_id INTEGER NOT NULL,
  staff_id INTEGER NOT NULL,
  role INTEGER NOT NULL CHECK (role BETWEEN 0 AND 3),
  PRIMARY KEY (company_id, task_id, staff_id, role),
  FOREIGN KEY (company_id, task_id) REFERENCES task (company_id, id) ON DELETE CASCADE,
  FOREIGN KEY (company_id, staff_id) REFERENCES staff (company_id, id)
) STRICT;
CREATE INDEX task_member_staff ON task_member (company_id, staff_id, task_id);

CREATE TABLE task_file (
  company_id INTEGER NOT NULL,
  task_id INTEGER NOT NULL,
  file_id INTEGER NOT NULL,
  PRIMARY KEY (company_id, task_id, file_id),
  FOREIGN KEY (company_id, task_id) REFERENCES task (company_id, id) ON DELETE CASCADE
) STRICT;
CREATE INDEX task_file_file ON task_file (company_id, file_id);

CREATE TABLE task_deleted (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES company (id),
  sSID TEXT NOT NULL,
  sTCON TEXT NOT NULL,
  sECON TEXT NOT NULL,
  sCCON TEXT NOT NULL,
  D1 TEXT NOT NULL,
  D2 TEXT,
  D3 TEXT,
  D4 TEXT,
  D5 TEXT,
  D6 TEXT NOT NULL,
  iSTA INTEGER NOT NULL,
  sCLS TEXT NOT NULL,
  iVI INTEGER NOT NULL,
  sR3 TEXT NOT NULL,
  sR4 TEXT NOT NULL,
  sR5 TEXT NOT NULL,
  sR6 TEXT NOT NULL,
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  deleted_at TEXT NOT NULL,
  deleted_by INTEGER NOT NULL,
  FOREIGN KEY (company_id, deleted_by) REFERENCES staff (company_id, id)
) STRICT;
CREATE INDEX task_deleted_at ON task_deleted (company_id, deleted_at);

CREATE TABLE task_lock (
  task_id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  holder_id INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  FOREIGN KEY (company_id, task_id) REFERENCES task (company_id, id) ON DELETE CASCADE,
  FOREIGN KEY (company_id, holder_id) REFERENCES staff (company_id, id)
) STRICT;
CREATE INDEX task_lock_holder ON task_lock (company_id, holder_id);

CREATE TABLE folder (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  company_id INTEGER NOT NULL REFERENCES company (id),
  parent_id INTEGER NOT NULL DEFAULT 0 CHECK (parent_id >= 0 AND parent_id <> id),
  name TEXT NOT NULL,
  UNIQUE (company_id, id)
) STRICT;
CREATE INDEX folder_parent ON folder (company_id, parent_id);

CREATE TABLE folder_right (
  company_id INTEGER NOT NULL,
  folder_id INTEGER NOT NULL,
  entry INTEGER NOT NULL CHECK (entry <> 0),
  PRIMARY KEY (company_id, folder_id, entry),
  FOREIGN KEY (company_id, folder_id) REFERENCES folder (company_id, id) ON DELETE CASCADE
) STRICT;
CREATE INDEX folder_right_entry ON folder_right (company_id, entry);

CREATE TABLE file (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  company_id INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('library', 'attachment')),
  folder_id INTEGER NOT NULL DEFAULT 0 CHECK (folder_id >= 0),
  name TEXT NOT NULL,
  size INTEGER NOT NULL CHECK (size >= 0),
  uploader_id INTEGER NOT NULL,
  uploaded_at TEXT NOT NULL,
  form TEXT NOT NULL CHECK (form IN ('piece', 'fragment')),
  sha256 TEXT NOT NULL,
  UNIQUE (company_id, id),
  FOREIGN KEY (company_id, uploader_id) REFERENCES staff (company_id, id)
) STRICT;
CREATE INDEX file_folder ON file (company_id, kind, folder_id);

CREATE TABLE upload (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  company_id INTEGER NOT NULL,
  staff_id INTEGER NOT NULL,
  page TEXT NOT NULL,
  upload_key TEXT NOT NULL,
  expected_size INTEGER NOT NULL CHECK (expected_size >= 0),
  expected_count INTEGER NOT NULL CHECK (expected_count >= 1),
  started_at INTEGER NOT NULL,
  UNIQUE (company_id, staff_id, page, upload_key),
  FOREIGN KEY (company_id, staff_id) REFERENCES staff (company_id, id)
) STRICT;

CREATE TABLE upload_chunk (
  upload_id INTEGER NOT NULL REFERENCES upload (id) ON DELETE CASCADE,
  company_id INTEGER NOT NULL REFERENCES company (id),
  chunk_index INTEGER NOT NULL CHECK (chunk_index >= 1),
  size INTEGER NOT NULL CHECK (size >= 0),
  PRIMARY KEY (upload_id, chunk_index)
) STRICT;

CREATE TABLE download_ticket (
  token TEXT PRIMARY KEY,
  company_id INTEGER NOT NULL,
  file_id INTEGER NOT NULL,
  staff_id INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  FOREIGN KEY (company_id, file_id) REFERENCES file (company_id, id) ON DELETE CASCADE,
  FOREIGN KEY (company_id, staff_id) REFERENCES staff (company_id, id)
) STRICT;
CREATE INDEX download_ticket_staff ON download_ticket (company_id, staff_id);
)sql";

// Version 2: who left a task's roles and when, so that the tables clients keep of other
// people and departments lose the task; and the keys of generated tasks, so that the retry
// of a post whose reply was lost creates nothing.
const char* const SchemaV2 = R"sql(
CREATE TABLE task_removal (
  company_id INTEGER NOT NULL,
  task_id INTEGER NOT NULL,
  staff_id INTEGER NOT NULL,
  removed_at TEXT NOT NULL,
  FOREIGN KEY (company_id, task_id) REFERENCES task (company_id, id) ON DELETE CASCADE,
  FOREIGN KEY (company_id, staff_id) REFERENCES staff (company_id, id)
) STRICT;
CREATE INDEX task_removal_staff ON task_removal (company_id, staff_id, removed_at);
CREATE INDEX task_removal_at ON task_removal (company_id, removed_at);
CREATE INDEX task_removal_task ON task_removal (company_id, task_id);

CREATE TABLE task_auto_key (
  company_id INTEGER NOT NULL,
  staff_id INTEGER NOT NULL,
  auto_key TEXT NOT NULL,
  task_id INTEGER NOT NULL,
  created_d6 TEXT NOT NULL,
  PRIMARY KEY (company_id, staff_id, auto_key),
  FOREIGN KEY (company_id, staff_id) REFERENCES staff (company_id, id)
) STRICT;
)sql";

// Version 3: a checksum of every staged chunk, taken on receipt, so that assembly refuses a
// chunk a crash lost or damaged on disk (the uploads staged without one start again); and
// the uploads completed lately, so that the retry of a last chunk whose reply was lost gets
// that reply again instead of storing the file twice.
const char* const SchemaV3 = R"sql(
DELETE FROM upload_chunk;
DELETE FROM upload;
ALTER TABLE upload_chunk ADD COLUMN checksum TEXT NOT NULL DEFAULT '';

CREATE TABLE upload_done (
  company_id INTEGER NOT NULL,
  staff_id INTEGER NOT NULL,
  page TEXT NOT NULL,
  upload_key TEXT NOT NULL,
  last_checksum TEXT NOT NULL,
  reply TEXT NOT NULL,
  done_at INTEGER NOT NULL,
  PRIMARY KEY (company_id, staff_id, page, upload_key),
  FOREIGN KEY (company_id, staff_id) REFERENCES staff (company_id, id)
) STRICT;
CREATE INDEX upload_done_at ON upload_done (company_id, done_at);
)sql";

// Step i brings a database of version i to version i + 1; an empty one starts at 0.
const char* const Steps[] = {SchemaV1, SchemaV2, SchemaV3};
// There is exactly one script per version, so adding SchemaV4 without raising
// CurrentSchemaVersion, or the reverse, stops the build here.
static_assert(std::size(Steps) == CurrentSchemaVersion);

}  // namespace

// For example, a version-1 database with the default target 3 runs Steps[1] and Steps[2]
// (SchemaV2, then SchemaV3) and its row becomes 3. An empty database runs all three scripts and
// gets a new row holding 3.
void MigrateSchema(Db& db, int targetVersion)
{
    // Only the commit() at the end commits the scripts and the version write. An early return or a
    // throw never reaches it.
    Transaction tx(db);
    // The presence of the table, not its content, tells a fresh database from an existing one.
    // exists is true when the query finds the schema_version entry in sqlite_schema.
    const bool exists = db.prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'schema_version'")
                            .singleInteger()
                            .has_value();
    qint64 version = 0;
    if (exists) {
        // If the table exists but holds no row, the version reads as 0 and is refused below as
        // invalid rather than rebuilt. A value above CurrentSchemaVersion is refused before it
        // could index Steps past its end.
        version = db.prepare("SELECT version FROM schema_version").singleInteger().value_or(0);
        if (version > CurrentSchemaVersion)
            throw DbError("the database was written by a newer server (schema version "
                          + std::to_string(version) + ")");
        if (version < 1)
            throw DbError("the database holds no valid schema version");
    }
    // This also covers a target below the stored version: nothing runs, and the database is never
    // downgraded. A database already at the target returns without writing anything.
    if (version >= targetVersion)
        return;
    // step doubles as the index into Steps. Each script runs whole through exec, so it may hold
    // many statements. SchemaV3, for example, empties upload and upload_chunk first, then adds the
    // NOT NULL checksum column. That column can only be added to an existing table with a default,
    // hence the ''.
    for (qint64 step = version; step < targetVersion; ++step)
        db.exec(Steps[step]);
    // A version of 0 means SchemaV1 has just created schema_version empty, so its single row is
    // inserted. Otherwise the existing row is updated, which keeps the table at one row, as the
    // read above expects.
    if (version == 0)
        db.prepare("INSERT INTO schema_version (version) VALUES (?)").bind(1, targetVersion).run();
    else
        db.prepare("UPDATE schema_version SET version = ?").bind(1, targetVersion).run();
    // Reached only after every script and the version write have succeeded.
    tx.commit();
}
