/*
 * Table-driven Qt tests pin down four SQL text helpers. NormalizeSqlTime turns afternoon and
 * morning markers inside #...# date literals into 24-hour times. RenamedTableSql and
 * RenamedIndexSql rewrite CREATE statements to a new quoted name, and CopiedIndexName derives the
 * index name used for the copy. Each *_data slot lists input and expected rows, and the matching
 * slot fetches one row and compares a single call's result. An empty expected QString stands for a
 * statement the rewrite refuses.
 */
#include "store/SqlText.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class SqlTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalizeSqlTime_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // Traced: hour 3 after the afternoon marker becomes 15, and the marker with its leading
        // space is dropped, so a single space is left between date and time.
        QTest::newRow("afternoon") << u"SELECT * FROM T WHERE d>=#2010-1-1 下午 3:00:00#"_s
                                   << u"SELECT * FROM T WHERE d>=#2010-1-1 15:00:00#"_s;
        QTest::newRow("morning") << u"d=#2010-1-1 上午 9:30:00#"_s << u"d=#2010-1-1 9:30:00#"_s;
        QTest::newRow("two-digit afternoon") << u"#2010-1-1 下午 11:05:00#"_s
                                             << u"#2010-1-1 23:05:00#"_s;
        // Noon and midnight are the 12-hour edge cases: afternoon 12 stays 12, and morning 12
        // becomes 0.
        QTest::newRow("noon") << u"#2010-1-1 下午 12:30:00#"_s << u"#2010-1-1 12:30:00#"_s;
        QTest::newRow("midnight") << u"#2010-1-1 上午 12:30:00#"_s << u"#2010-1-1 0:30:00#"_s;
        // A marker is rewritten only between # delimiters; inside a string literal, or after the
        // closing #, it is left as it is.
        QTest::newRow("afternoon outside a date") << u"SELECT ' 下午 3:00' FROM T"_s
                                                  << u"SELECT ' 下午 3:00' FROM T"_s;
        QTest::newRow("date ends before the time") << u"#2010-1-1# 下午 3:00"_s
                                                   << u"#2010-1-1# 下午 3:00"_s;
        // Only the first afternoon marker is converted, yet the next row expects both markers
        // converted when a morning one comes first, so a change to the scan must keep both rows
        // passing.
        QTest::newRow("only the first afternoon")
            << u"#2010-1-1 下午 3:00:00# AND #2010-1-2 下午 4:00:00#"_s
            << u"#2010-1-1 15:00:00# AND #2010-1-2 下午 4:00:00#"_s;
        QTest::newRow("morning and afternoon")
            << u"#2010-1-1 上午 9:00:00# AND #2010-1-1 下午 5:00:00#"_s
            << u"#2010-1-1 9:00:00# AND #2010-1-1 17:00:00#"_s;
        QTest::newRow("plain") << u"SELECT 1"_s << u"SELECT 1"_s;
    }

    void normalizeSqlTime()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(NormalizeSqlTime(sql), expected);
    }

    void renamedTableSql_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        const QString columns = u" (nID INTEGER PRIMARY KEY AUTOINCREMENT, sTCON TEXT)"_s;
        // Whatever quoting the source name uses, the output has an uppercase keyword and the new
        // name in double quotes, with the column list copied unchanged.
        QTest::newRow("bare") << u"CREATE TABLE TK"_s + columns << u"CREATE TABLE \"000042\""_s + columns;
        QTest::newRow("double quotes, doubled inside") << u"CREATE TABLE \"T\"\"K\""_s + columns
                                                       << u"CREATE TABLE \"000042\""_s + columns;
        QTest::newRow("brackets") << u"CREATE TABLE [参数]"_s + columns << u"CREATE TABLE \"000042\""_s + columns;
        // The lowercase keywords come back as CREATE TABLE.
        QTest::newRow("backticks") << u"create table `TK`"_s + columns << u"CREATE TABLE \"000042\""_s + columns;
        // The schema qualifier is dropped along with the old name.
        QTest::newRow("schema-qualified") << u"CREATE TABLE main.\"TK\""_s + columns
                                          << u"CREATE TABLE \"000042\""_s + columns;
        // A quote that never closes and a TEMP table both give an empty string instead of a
        // statement.
        QTest::newRow("unterminated quote") << u"CREATE TABLE \"TK (a)"_s << QString();
        QTest::newRow("temporary table") << u"CREATE TEMP TABLE TK (a)"_s << QString();
    }

    void renamedTableSql()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(RenamedTableSql(sql, u"000042"_s), expected);
    }

    void renamedIndexSql_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // Both the index name and the table after ON are replaced, and the column list stays as
        // written.
        QTest::newRow("index") << u"CREATE INDEX TK_nID ON TK (nID)"_s
                               << u"CREATE INDEX \"000042_nID\" ON \"000042\" (nID)"_s;
        // A bracketed table name followed directly by '(' gets no space added after the new quoted
        // name.
        QTest::newRow("unique, quoted") << u"CREATE UNIQUE INDEX \"TK_nID\" ON [TK](nID)"_s
                                        << u"CREATE UNIQUE INDEX \"000042_nID\" ON \"000042\"(nID)"_s;
        // Without ON, or with an index name whose quote never closes, the result is empty.
        QTest::newRow("no ON") << u"CREATE INDEX TK_nID TK (nID)"_s << QString();
        QTest::newRow("partial name") << u"CREATE INDEX \"TK_nID ON TK (nID)"_s << QString();
    }

    void renamedIndexSql()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        // The new index name comes from CopiedIndexName, so these rows also depend on that
        // function's result.
        QCOMPARE(RenamedIndexSql(sql, CopiedIndexName(u"TK_nID"_s, u"TK"_s, u"000042"_s), u"000042"_s), expected);
    }

    void copiedIndexName()
    {
        // The source table prefix is swapped for the target: TK_nID with target 000042 gives
        // 000042_nID.
        QCOMPARE(CopiedIndexName(u"TK_nID"_s, u"TK"_s, u"000042"_s), u"000042_nID"_s);
        // An index named otherwise keeps its name behind the target's.
        QCOMPARE(CopiedIndexName(u"byDate"_s, u"TK"_s, u"000042"_s), u"000042_byDate"_s);
    }
};

QTEST_GUILESS_MAIN(SqlTextTest)
#include "SqlTextTest.moc"
