/*
 * Describes the fixed tables of the local store: each entry holds a name, the columns the program
 * relies on, a CREATE statement and index statements. The list is built once in a function-local
 * static and returned by reference. IsFixedTable scans it for an exact, case-sensitive name.
 */
#include "store/Schema.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList taskColumns()
{
    // 模板 and TK share this list of twenty columns, so any change here must agree with both CREATE
    // statements below.
    return {u"nID"_s,  u"sSID"_s, u"sTCON"_s, u"sECON"_s, u"sCCON"_s, u"D1"_s,  u"D2"_s,
            u"D3"_s,   u"D4"_s,   u"D5"_s,    u"D6"_s,    u"iSTA"_s,  u"sCLS"_s, u"iVI"_s,
            u"sR1"_s,  u"sR2"_s,  u"sR3"_s,   u"sR4"_s,   u"sR5"_s,   u"sR6"_s};
}

}  // namespace

const QList<FixedTable>& FixedTables()
{
    static const QList<FixedTable> tables = {
        {u"参数"_s, {u"Var"_s, u"Con"_s},
         u"CREATE TABLE \"参数\" (Var TEXT UNIQUE, Con TEXT)"_s, {}},
        {u"列表设置"_s, {u"TName"_s, u"Ord"_s, u"Con"_s, u"Des"_s},
         u"CREATE TABLE \"列表设置\" (TName TEXT, Ord INTEGER, Con TEXT, Des TEXT)"_s, {}},
        // Template durations D2/D3 are days, so they are numbers rather than date-times.
        {u"模板"_s, taskColumns(),
         u"CREATE TABLE \"模板\" (nID INTEGER PRIMARY KEY AUTOINCREMENT, sSID TEXT, sTCON TEXT, "
         "sECON TEXT, sCCON TEXT, D1 TEXT, D2 REAL, D3 REAL, D4 TEXT, D5 TEXT, D6 TEXT, "
         "iSTA INTEGER, sCLS TEXT, iVI INTEGER, sR1 TEXT, sR2 TEXT, sR3 TEXT, sR4 TEXT, "
         "sR5 TEXT, sR6 TEXT)"_s,
         {}},
        // Merges look records up by nID IN (?, -?), which needs the index to stay linear.
        {u"TK"_s, taskColumns(),
         u"CREATE TABLE \"TK\" (nID INTEGER, sSID TEXT, sTCON TEXT, sECON TEXT, sCCON TEXT, "
         "D1 TEXT, D2 TEXT, D3 TEXT, D4 TEXT, D5 TEXT, D6 TEXT, iSTA INTEGER, sCLS TEXT, "
         "iVI INTEGER, sR1 TEXT, sR2 TEXT, sR3 TEXT, sR4 TEXT, sR5 TEXT, sR6 TEXT)"_s,
         {u"CREATE INDEX \"TK_nID\" ON \"TK\" (nID)"_s}},
        {u"定时器"_s, {u"ID"_s, u"MID"_s, u"Tit"_s, u"cTim"_s, u"cUnit"_s, u"nTim"_s},
         u"CREATE TABLE \"定时器\" (ID INTEGER PRIMARY KEY AUTOINCREMENT, MID INTEGER, "
         "Tit TEXT, cTim INTEGER, cUnit TEXT, nTim TEXT)"_s,
         {}},
    };
    return tables;
}

bool IsFixedTable(const QString& name)
{
    for (const FixedTable& table : FixedTables()) {
        if (table.name == name)
            return true;
    }
    return false;
}
