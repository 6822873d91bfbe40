#pragma once

#include <QString>

// Names and statements as SQL text. Values never appear here: they are always bound.

// A name the program may use as a table name (then always written quoted).
bool IsValidTableName(const QString& name);
QString QuotedTableName(const QString& name);
// A column name written so that a misspelt one is an error, never a text value.
QString QuotedColumnName(const QString& name);

// Rewrites the first Chinese afternoon time inside a date literal to 24-hour form and
// drops morning markers: "#2010-1-1 下午 3:00:00#" -> "#2010-1-1 15:00:00#". For statements
// that carry such a literal; the program's own bind their dates instead.
QString NormalizeSqlTime(const QString& sql);

// A stored CREATE TABLE statement for the target table; empty when it has another shape.
// The stored name may be quoted in any of SQLite's ways or schema-qualified.
QString RenamedTableSql(const QString& sql, const QString& target);
// A stored CREATE [UNIQUE] INDEX statement under indexName on the target table; empty when
// it has another shape.
QString RenamedIndexSql(const QString& sql, const QString& indexName, const QString& target);
// Index names are global to the file, so copies take the target's name in place of the
// source's ("TK_nID" becomes "000042_nID").
QString CopiedIndexName(const QString& indexName, const QString& source, const QString& target);
