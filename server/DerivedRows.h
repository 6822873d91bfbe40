#pragma once

#include <QList>
#include <QString>

class Db;

// task_member and task_file are derived from a task's sSID and sR5 and rebuilt in the
// transaction of every task write.

struct RoleEntry {
    int role = 0;
    qint64 staffId = 0;
    friend bool operator==(const RoleEntry&, const RoleEntry&) = default;
};

// The well-formed entries "role|staff;" of a role list (role 0-3, staff ID above 0).
QList<RoleEntry> RoleEntries(const QString& roleList);

// The document IDs of a document list: its first "|||" section, IDs joined by "|".
QList<qint64> DocumentIds(const QString& documentList);

// Replaces the derived rows of one task; entries naming no staff member of the company
// are left out.
void RebuildDerivedRows(Db& db, int companyId, qint64 taskId, const QString& roleList, const QString& documentList);
