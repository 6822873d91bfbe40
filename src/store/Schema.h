#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The tables every DATA.MDB holds. They are created with the file and never dropped;
// TK and 定时器 are the templates that per-user tables are copied from.
struct FixedTable {
    QString name;
    QStringList columns;      // the columns the program relies on
    QString createSql;
    QStringList indexSql;     // created with the table, copied with its structure
};

const QList<FixedTable>& FixedTables();
bool IsFixedTable(const QString& name);
