#pragma once

#include <QString>

class Db;

// task_member and task_file are derived from a task's sSID and sR5 and rebuilt in the
// transaction of every task write.

// Replaces the derived rows of one task; entries naming no staff member of the company
// are left out.
void RebuildDerivedRows(Db& db, int companyId, qint64 taskId, const QString& roleList, const QString& documentList);
