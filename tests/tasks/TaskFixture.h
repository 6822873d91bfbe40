#pragma once

// Downloaded task records and local task tables for the task tests.

#include "TestSession.h"

#include "org/Organisation.h"
#include "store/Database.h"
#include "store/SqlText.h"
#include "store/TableNames.h"
#include "tasks/TaskRecord.h"
#include "wire/Framing.h"

#include <QStringList>

using namespace Qt::StringLiterals;

// One record as TaskView.php sends it; positions are set by number.
struct WireTask {
    QStringList positions;

    explicit WireTask(int id)
        : positions{QString::number(id), u"0|5;1|7;2|5;"_s, u"5"_s, u"描述"_s, QString(), QString(),
                    u"2010-05-01 09:00:00"_s, u"2010-05-01 09:00:00"_s, u"2010-05-10 18:00:00"_s,
                    u"0000-00-00 00:00:00"_s, u"0000-00-00 00:00:00"_s, u"2010-05-01 09:00:00"_s, u"0"_s,
                    u"本职工作"_s, u"1"_s, u"0"_s, QString(), QString(), QString(), u"||||||"_s, QString()}
    {
    }
    WireTask& set(int position, const QString& value)
    {
        positions[position] = value;
        return *this;
    }
    QString text() const { return positions.join(Separator::TaskField) + Separator::TaskRecordEnd; }
};

inline QString Records(const QList<WireTask>& tasks)
{
    QString payload;
    for (const WireTask& task : tasks)
        payload += task.text();
    return payload;
}

// Every row of a table, oldest first, each as its values joined by "|"; for comparing whole tables.
inline QStringList Dump(LocalDatabase& db, const QString& table)
{
    QStringList rows;
    Recordset records = db.OpenRecordset(u"SELECT * FROM "_s + QuotedTableName(table) + u" ORDER BY rowid"_s);
    while (records.next()) {
        QStringList values;
        for (int c = 0; c < records.columnCount(); ++c)
            values << (records.value(c).isNull() ? u"<null>"_s : records.value(c).toString());
        rows << values.join(u'|');
    }
    return rows;
}

// A column of the row holding task id; an invalid QVariant when there is none.
inline QVariant Column(LocalDatabase& db, const QString& table, int id, const QString& column)
{
    Recordset row = db.OpenRecordset(u"SELECT "_s + column + u" FROM "_s + QuotedTableName(table) + u" WHERE nID = ?"_s,
                                     {id});
    return row.next() ? row.value(0) : QVariant();
}

inline QList<int> TaskIds(LocalDatabase& db, const QString& table)
{
    QList<int> ids;
    Recordset rows = db.OpenRecordset(u"SELECT nID FROM "_s + QuotedTableName(table) + u" ORDER BY nID"_s);
    while (rows.next())
        ids << rows.value(0).toInt();
    return ids;
}

// The company list of the organisation model: staff (id, name) pairs.
inline void SetStaff(Organisation& org, const QList<std::pair<int, QString>>& staff)
{
    org.Departments = {DepartmentRec{}};
    for (const auto& [id, name] : staff) {
        MemberRec member;
        member.StaffID = id;
        member.MemberName = name;
        org.Departments[0].Members << member;
    }
}

// Staff 5 of company 1, signed in with an empty schedule table; returns the table's name.
inline QString SignInWithSchedule(TestSession& t)
{
    t.session.company.CompanyID = 1;
    t.session.staff.StaffID = 5;
    const QString table = ScheduleTableName(1, 5);
    t.db.CopyTableStructure(u"定时器"_s, table);
    return table;
}

// A daily entry of the signed-in user's schedule due at nTim, with a template of its own
// described "描述 " + title; returns the entry's ID.
inline int AddRoutineEntry(TestSession& t, const QString& title, const QString& nTim)
{
    const QString table = ScheduleTableName(t.session.company.CompanyID, t.session.staff.StaffID);
    t.db.insertRow(u"模板"_s, {{u"sTCON"_s, u"描述 "_s + title}, {u"sSID"_s, u"0|5;1|7;2|5;"_s}, {u"iVI"_s, 1},
                               {u"sCLS"_s, u"例行工作"_s}, {u"D2"_s, 0.5}, {u"D3"_s, 2}});
    Recordset added = t.db.OpenRecordset(u"SELECT MAX(nID) FROM 模板"_s);
    t.db.insertRow(table, {{u"MID"_s, added.next() ? added.value(0) : QVariant()}, {u"Tit"_s, title},
                           {u"cTim"_s, 1}, {u"cUnit"_s, u"天"_s}, {u"nTim"_s, nTim}});
    Recordset entry = t.db.OpenRecordset(u"SELECT MAX(ID) FROM "_s + QuotedTableName(table));
    return entry.next() ? entry.value(0).toInt() : 0;
}
