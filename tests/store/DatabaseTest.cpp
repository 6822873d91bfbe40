/*
 * Tests LocalDatabase against real SQLite files through the Store and TestSession fixtures.
 * Connecting creates the fixed tables in a private WAL file, keeps existing tables, and moves
 * damaged files aside. Failures go to the prompter. Values are bound, table names are checked and
 * quoted, and tables are dropped by exact prefix or copied by structure. Transaction objects nest,
 * and failStatementAfter makes a chosen later statement fail so that rollbacks can be seen.
 */
#include "StoreFixture.h"
#include "TestSession.h"

#include "store/SqlText.h"
#include "store/TableNames.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The tables every connected store holds; fixedPlus adds the ones a test creates.
const QStringList FixedTableNames = {u"参数"_s, u"列表设置"_s, u"模板"_s, u"TK"_s, u"定时器"_s};

// Returns the first column of each result row as text, so query output can be compared in one
// check.
QStringList column(LocalDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    QStringList values;
    Recordset rows = db.OpenRecordset(sql, binds);
    while (rows.next())
        values << rows.value(0).toString();
    return values;
}

QSet<QString> tableSet(LocalDatabase& db)
{
    // An unreadable table list becomes a marker name, so the comparison fails rather than matching
    // an empty set.
    const QStringList names = db.tableNames().value_or(QStringList{u"<unreadable>"_s});
    return {names.begin(), names.end()};
}

QSet<QString> fixedPlus(const QStringList& more)
{
    QSet<QString> set(FixedTableNames.begin(), FixedTableNames.end());
    for (const QString& name : more)
        set.insert(name);
    return set;
}

// A valid database whose table pages were overwritten, header and schema intact.
QByteArray corruptDatabaseBytes()
{
    // 200 rows of 200 characters make the table span several pages. If the file cannot be built
    // the result is empty, and the size check in damagedFileIsMovedAsideAndReplaced then fails.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"x.db"_s);
    QStringList statements = {u"CREATE TABLE t (a TEXT)"_s};
    for (int i = 0; i < 200; ++i)
        statements << u"INSERT INTO t VALUES ('%1')"_s.arg(QString(200, QChar(u'a' + i % 26)));
    if (!RunOnFile(file, statements))
        return {};
    QByteArray bytes = FileBytes(file);
    const qsizetype page = 4096;
    // Overwrites bytes 4096 up to 16384, or up to the file's end, leaving the first 4096 bytes
    // untouched.
    for (qsizetype i = page; i < qMin(bytes.size(), 4 * page); ++i)
        bytes[i] = char(0x5a);
    return bytes;
}

}  // namespace

class TestDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void createsFixedTablesPrivately()
    {
        Store store;
        QVERIFY(store.connect());
        QVERIFY(store.prompter.shown.isEmpty());
        QCOMPARE(tableSet(store.db), fixedPlus({}));

        // TK must get exactly these 20 columns in this order.
        QCOMPARE(column(store.db, u"SELECT name FROM pragma_table_info('TK')"_s),
                 QStringList({u"nID"_s, u"sSID"_s, u"sTCON"_s, u"sECON"_s, u"sCCON"_s, u"D1"_s,
                              u"D2"_s, u"D3"_s, u"D4"_s, u"D5"_s, u"D6"_s, u"iSTA"_s, u"sCLS"_s,
                              u"iVI"_s, u"sR1"_s, u"sR2"_s, u"sR3"_s, u"sR4"_s, u"sR5"_s,
                              u"sR6"_s}));
        // Ordered by name, this shows that 模板's D1 is TEXT while D2 and D3 are REAL.
        QCOMPARE(column(store.db,
                        u"SELECT type FROM pragma_table_info('模板') WHERE name IN ('D1', 'D2', 'D3') "
                        "ORDER BY name"_s),
                 QStringList({u"TEXT"_s, u"REAL"_s, u"REAL"_s}));
        // WAL journal mode with synchronous level 1.
        QCOMPARE(column(store.db, u"PRAGMA journal_mode"_s), QStringList{u"wal"_s});
        QCOMPARE(column(store.db, u"PRAGMA synchronous"_s), QStringList{u"1"_s});

        // The log holds table data too, so it must be as private as the file.
        QVERIFY(store.db.insertRow(u"参数"_s, {{u"Var"_s, u"x"_s}, {u"Con"_s, u"1"_s}}));
        QCOMPARE(FileMode(store.path()), 0600u);
        QCOMPARE(FileMode(store.path(u"DATA.MDB-wal"_s)), 0600u);
        // No temporary or leftover "DATA.MDB." files may remain beside the database.
        QCOMPARE(FilesStartingWith(store.dir.path(), u"DATA.MDB."_s), QStringList());
    }

    void reopensExistingFileAndAddsMissingTables()
    {
        Store store;
        // A file holding only 参数 with one row and a task table must keep both and gain the missing
        // fixed tables.
        QVERIFY(RunOnFile(store.path(), {u"CREATE TABLE \"参数\" (Var TEXT UNIQUE, Con TEXT)"_s,
                                         u"INSERT INTO \"参数\" VALUES ('企业ID号', '5')"_s,
                                         u"CREATE TABLE \"000042\" (nID INTEGER)"_s}));
        QVERIFY(store.connect());
        QVERIFY(store.prompter.shown.isEmpty());
        QCOMPARE(tableSet(store.db), fixedPlus({u"000042"_s}));
        QCOMPARE(store.db.LookupValue(u"参数"_s, u"企业ID号"_s, u"Var"_s, u"Con"_s), u"5"_s);
    }

    // Another database's log is copied to DATA.MDB-wal before DATA.MDB exists.
    // wal_autocheckpoint=0 keeps foreign_rows only in that log, and the copy is taken while the
    // writer is still open. Connecting must not replay it: only fixed tables, and an intact file.
    void leftoverLogIsNotReplayedIntoNewFile()
    {
        Store store;
        QTemporaryDir other;
        const QString file = other.filePath(u"other.db"_s);
        const QString name = u"writer"_s;
        {
            QSqlDatabase writer = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            writer.setDatabaseName(file);
            QVERIFY(writer.open());
            QSqlQuery query(writer);
            for (const QString& sql : {u"PRAGMA journal_mode=WAL"_s, u"PRAGMA wal_autocheckpoint=0"_s,
                                       u"CREATE TABLE foreign_rows (a TEXT)"_s,
                                       u"INSERT INTO foreign_rows VALUES ('x')"_s})
                QVERIFY2(query.exec(sql), qPrintable(sql));
            QVERIFY(QFile::copy(file + u"-wal"_s, store.path(u"DATA.MDB-wal"_s)));
            writer.close();
        }
        // Called after the block, once no QSqlDatabase handle to the connection is left.
        QSqlDatabase::removeDatabase(name);

        QVERIFY(store.connect());
        QVERIFY(store.prompter.shown.isEmpty());
        QCOMPARE(tableSet(store.db), fixedPlus({}));
        QCOMPARE(column(store.db, u"PRAGMA quick_check"_s), QStringList{u"ok"_s});
    }

    void connectFailure_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("missing folder") << u"missing"_s;
        QTest::newRow("folder is a file") << u"file"_s;
        QTest::newRow("DATA.MDB is a folder") << u"mdb folder"_s;
    }

    void connectFailure()
    {
        QFETCH(QString, layout);
        Store store;
        QString dataDir = store.dir.path();
        // Three layouts: the data folder is missing, it is a plain file, or DATA.MDB is a folder.
        // Each must fail with one message, leave the database closed, create no sidecar files and
        // leave the folder in place.
        if (layout == u"missing"_s) {
            dataDir = store.path(u"nope"_s);
        } else if (layout == u"file"_s) {
            dataDir = store.path(u"plain"_s);
            QFile plain(dataDir);
            QVERIFY(plain.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir(store.dir.path()).mkdir(LocalDatabase::FileName));
        }

        QVERIFY(!store.db.ConnectDatabase(dataDir));
        QCOMPARE(store.prompter.shown, QStringList{u"无法建立数据库连接！"_s});
        QVERIFY(!store.db.isOpen());
        QCOMPARE(FilesStartingWith(store.dir.path(), u"DATA.MDB."_s), QStringList());
        if (layout == u"mdb folder"_s)
            QVERIFY(QFileInfo(store.path()).isDir());
    }

    void damagedFileIsMovedAsideAndReplaced_data()
    {
        QTest::addColumn<QByteArray>("original");
        // A file that is no database, one with damaged table pages, and a database whose TK lacks
        // the expected columns.
        QTest::newRow("not a database") << QByteArray(4096, 'x').prepend("no database here ");
        QTest::newRow("damaged pages") << corruptDatabaseBytes();
        QTemporaryDir dir;
        const QString foreign = dir.filePath(u"f.db"_s);
        QVERIFY(RunOnFile(foreign, {u"CREATE TABLE \"TK\" (nID INTEGER)"_s,
                                    u"INSERT INTO \"TK\" VALUES (7)"_s}));
        QTest::newRow("fixed table without its columns") << FileBytes(foreign);
    }

    void damagedFileIsMovedAsideAndReplaced()
    {
        QFETCH(QByteArray, original);
        QVERIFY(original.size() > 1000);
        Store store;
        QFile file(store.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(original);
        file.close();

        QVERIFY(store.connect());
        // The original must be kept byte for byte under one name starting "DATA.MDB.damaged-". The
        // single message names that file, and a fresh database with only the fixed tables takes
        // its place.
        const QStringList aside = FilesStartingWith(store.dir.path(), u"DATA.MDB.damaged-"_s);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(FileBytes(store.path(aside.first())), original);
        QCOMPARE(store.prompter.shown.size(), 1);
        const QString message = store.prompter.shown.first();
        QVERIFY2(message.startsWith(u"数据库打开错误("_s) && message.endsWith(u")！"_s)
                     && message.contains(aside.first()),
                 qPrintable(message));

        QCOMPARE(tableSet(store.db), fixedPlus({}));
        QVERIFY(store.db.insertRow(u"TK"_s, {{u"nID"_s, 1}}));
        QCOMPARE(store.db.CountRecords(u"TK"_s), 1);
    }

    void valuesAreBoundNeverSpliced_data()
    {
        QTest::addColumn<QString>("value");
        // Quotes, LIKE wildcards, full-width quotes and SQL text. They must all round-trip as
        // plain values.
        QTest::newRow("quote") << u"it's"_s;
        QTest::newRow("percent") << u"100%"_s;
        QTest::newRow("underscore") << u"a_b"_s;
        QTest::newRow("chinese") << u"任务说明：“引号”"_s;
        QTest::newRow("injection") << u"x'); DROP TABLE \"TK\"; --"_s;
    }

    void valuesAreBoundNeverSpliced()
    {
        QFETCH(QString, value);
        TestSession s;
        QVERIFY(s.connected);
        LocalDatabase& db = s.db;
        // Rows a wildcard reading of the value would also match.
        for (const QString& decoy : {u"100x"_s, u"axb"_s, u"it"_s})
            QVERIFY(db.insertRow(u"参数"_s, {{u"Var"_s, decoy}, {u"Con"_s, u"decoy"_s}}));

        QVERIFY(db.insertRow(u"参数"_s, {{u"Var"_s, value}, {u"Con"_s, value + u"1"_s}}));
        QCOMPARE(db.LookupValue(u"参数"_s, value, u"Var"_s, u"Con"_s), value + u"1"_s);
        QVERIFY(db.updateRows(u"参数"_s, {{u"Con"_s, value + u"2"_s}}, u"Var = ?"_s, {value}));
        QCOMPARE(column(db, u"SELECT Con FROM \"参数\" WHERE Var = ?"_s, {value}),
                 QStringList{value + u"2"_s});
        // The update and the delete hit only the exact value; all three decoys remain.
        QCOMPARE(db.CountRecords(u"参数"_s, u"Con = ?"_s, {u"decoy"_s}), 3);
        QVERIFY(db.ExecuteSql(u"DELETE FROM \"参数\" WHERE Var = ?"_s, {value}));
        QCOMPARE(db.CountRecords(u"参数"_s), 3);
        QVERIFY(db.TableExists(u"TK"_s));
        QVERIFY(s.prompter.shown.isEmpty());
    }

    void tableNameChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("exists");
        // Existence is case-sensitive and takes "_" and "%" literally. sqlite_sequence, the empty
        // name, a double quote and a control character are invalid. Valid names are quoted in
        // double quotes, invalid ones give an empty string, and inserting into them fails.
        QTest::newRow("TK") << u"TK"_s << true << true;
        QTest::newRow("lower case") << u"tk"_s << true << false;
        QTest::newRow("mixed case") << u"Tk"_s << true << false;
        QTest::newRow("LIKE pattern _") << u"T_"_s << true << false;
        QTest::newRow("LIKE pattern %") << u"T%"_s << true << false;
        QTest::newRow("chinese") << u"参数"_s << true << true;
        QTest::newRow("engine table") << u"sqlite_sequence"_s << false << false;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("double quote") << u"a\"b"_s << false << false;
        QTest::newRow("control character") << u"a\nb"_s << false << false;
    }

    void tableNameChecks()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QFETCH(bool, exists);
        TestSession s;
        QCOMPARE(IsValidTableName(name), valid);
        QCOMPARE(QuotedTableName(name), valid ? u'"' + name + u'"' : QString());
        QCOMPARE(s.db.TableExists(name), exists);
        if (!valid)
            QVERIFY(!s.db.insertRow(name, {{u"a"_s, 1}}));
    }

    void prefixDropIsExactAndSparesFixedTables()
    {
        TestSession s;
        LocalDatabase& db = s.db;
        // Task numbers are padded to six digits (42 gives "000042", 123456 stays as it is). A
        // department's table is "D_5_3", and a schedule's is "T_5_000042".
        const QStringList tasks = {TaskTableName(42), TaskTableName(7), TaskTableName(123456),
                                   DeptTaskTableName(5, 3)};
        QCOMPARE(tasks, QStringList({u"000042"_s, u"000007"_s, u"123456"_s, u"D_5_3"_s}));
        QCOMPARE(ScheduleTableName(5, 42), u"T_5_000042"_s);
        for (const QString& name : tasks)
            QVERIFY(db.CopyTableStructure(u"TK"_s, name));
        QVERIFY(db.CopyTableStructure(u"定时器"_s, ScheduleTableName(5, 42)));

        // "t_" matches nothing, because matching is case-sensitive and "_" is literal. An empty
        // prefix drops nothing.
        db.DropTablesByPrefix(u"t_"_s);
        db.DropTablesByPrefix(QString());
        QCOMPARE(tableSet(db), fixedPlus(tasks + QStringList{u"T_5_000042"_s}));

        // "0" drops 000042 and 000007. "T" then drops T_5_000042, but spares TK and the other
        // fixed tables.
        db.DropTablesByPrefix(u"0"_s);
        QCOMPARE(tableSet(db), fixedPlus({u"123456"_s, u"D_5_3"_s, u"T_5_000042"_s}));
        db.DropTablesByPrefix(u"T"_s);
        QCOMPARE(tableSet(db), fixedPlus({u"123456"_s, u"D_5_3"_s}));

        // A fixed table cannot be dropped, and dropping a table that does not exist counts as
        // success.
        QVERIFY(!db.DropTable(u"TK"_s));
        QVERIFY(db.TableExists(u"TK"_s));
        QVERIFY(db.DropTable(u"nosuch"_s));
        QVERIFY(s.prompter.shown.isEmpty());
    }

    void dropTableGivesUpOnHeldTableInBoundedTime()
    {
        TestSession s;
        LocalDatabase& db = s.db;
        QVERIFY(db.CopyTableStructure(u"TK"_s, u"000042"_s));
        for (int id = 1; id <= 3; ++id)
            QVERIFY(db.insertRow(u"000042"_s, {{u"nID"_s, id}}));
        {
            // The open cursor keeps the table in use. DropTable must give up after between 1 and
            // 10 seconds and leave the table there, and it succeeds once the recordset has gone
            // out of scope.
            Recordset reading = db.OpenRecordset(u"SELECT nID FROM \"000042\""_s);
            QVERIFY(reading.next());
            QElapsedTimer waited;
            waited.start();
            QVERIFY(!db.DropTable(u"000042"_s));
            QVERIFY2(waited.elapsed() >= 1000 && waited.elapsed() < 10000,
                     qPrintable(QString::number(waited.elapsed())));
            QVERIFY(db.TableExists(u"000042"_s));
        }
        QVERIFY(db.DropTable(u"000042"_s));
        QVERIFY(!db.TableExists(u"000042"_s));
    }

    void copyTableStructureKeepsAutoincrementAndIndexes()
    {
        TestSession s;
        LocalDatabase& db = s.db;
        // Rows 1 and 2 are inserted, 2 is deleted, and the next insert gets 3. That shows the copy
        // keeps AUTOINCREMENT.
        QVERIFY(db.CopyTableStructure(u"模板"_s, u"M_1"_s));
        QVERIFY(db.insertRow(u"M_1"_s, {{u"sTCON"_s, u"a"_s}}));
        QVERIFY(db.insertRow(u"M_1"_s, {{u"sTCON"_s, u"b"_s}}));
        QVERIFY(db.ExecuteSql(u"DELETE FROM \"M_1\" WHERE nID = 2"_s));
        QVERIFY(db.insertRow(u"M_1"_s, {{u"sTCON"_s, u"c"_s}}));
        // Without AUTOINCREMENT the freed number 2 would be handed out again.
        QCOMPARE(column(db, u"SELECT nID FROM \"M_1\" ORDER BY nID"_s),
                 QStringList({u"1"_s, u"3"_s}));

        QVERIFY(db.CopyTableStructure(u"TK"_s, u"000042"_s));
        QCOMPARE(column(db, u"SELECT name FROM pragma_table_info('000042')"_s),
                 column(db, u"SELECT name FROM pragma_table_info('TK')"_s));
        // The plan must use an index named 000042_nID, so the indexes are copied under the new
        // table's name.
        Recordset plan =
            db.OpenRecordset(u"EXPLAIN QUERY PLAN SELECT * FROM \"000042\" WHERE nID IN (?, -?)"_s, {5, 5});
        QVERIFY(plan.next());
        const QString detail = plan.value(u"detail"_s).toString();
        QVERIFY2(detail.contains(u"INDEX 000042_nID"_s), qPrintable(detail));

        // A missing source fails and creates no target.
        QVERIFY(!db.CopyTableStructure(u"nosuch"_s, u"X"_s));
        QVERIFY(!db.TableExists(u"X"_s));
        QVERIFY(s.prompter.shown.isEmpty());
    }

    void copyTableStructureLeavesExistingTable()
    {
        TestSession s;
        LocalDatabase& db = s.db;
        // An existing target keeps its own columns and rows, and the copy still reports success.
        QVERIFY(db.ExecuteSql(u"CREATE TABLE \"000042\" (old TEXT)"_s));
        QVERIFY(db.insertRow(u"000042"_s, {{u"old"_s, u"kept"_s}}));
        QVERIFY(db.CopyTableStructure(u"TK"_s, u"000042"_s));
        QCOMPARE(column(db, u"SELECT name FROM pragma_table_info('000042')"_s),
                 QStringList{u"old"_s});
        QCOMPARE(column(db, u"SELECT old FROM \"000042\""_s), QStringList{u"kept"_s});
    }

    void openErrorIsReported()
    {
        TestSession s;
        Recordset rows = s.db.OpenRecordset(u"SELECT * FROM nosuch WHERE d = ?"_s, {u"2010-01-01"_s});
        QVERIFY(!rows.isOpen());
        QVERIFY(!rows.next());
        // The message quotes the SQL with "?" rather than the bound value. A failed ExecuteSql
        // sets lastError but adds no second message.
        QCOMPARE(s.prompter.shown, QStringList{u"数据库打开错误(SELECT * FROM nosuch WHERE d = ?)！"_s});
        QVERIFY(!s.db.ExecuteSql(u"DELETE FROM nosuch"_s));
        QVERIFY(!s.db.lastError().isEmpty());
        QCOMPARE(s.prompter.shown.size(), 1);
    }

    void lookupAndCount()
    {
        TestSession s;
        LocalDatabase& db = s.db;
        // Row "c" stores an empty QString. The counts below show it is stored as '' rather than
        // NULL.
        for (const auto& [name, value] : {std::pair{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}, {u"c"_s, QString()}})
            QVERIFY(db.insertRow(u"参数"_s, {{u"Var"_s, name}, {u"Con"_s, value}}));
        QVERIFY(db.insertRow(u"定时器"_s, {{u"Tit"_s, u"周报"_s}}));

        // A key that is not found gives an empty string, and 定时器 is looked up by its integer ID.
        QCOMPARE(db.LookupValue(u"参数"_s, u"zzz"_s, u"Var"_s, u"Con"_s), QString());
        QCOMPARE(db.LookupValue(u"参数"_s, u"b"_s, u"Var"_s, u"Con"_s), u"2"_s);
        QCOMPARE(db.LookupValue(u"定时器"_s, 1, u"ID"_s, u"Tit"_s), u"周报"_s);
        QCOMPARE(db.CountRecords(u"参数"_s), 3);
        QCOMPARE(db.CountRecords(u"参数"_s, u"Con <> ?"_s, {QString()}), 2);
        QCOMPARE(db.CountRecords(u"参数"_s, u"Con = ''"_s), 1);
        // The last argument replaces what is counted; DISTINCT Con finds "1", "2" and "".
        QCOMPARE(db.CountRecords(u"参数"_s, {}, {}, u"DISTINCT Con"_s), 3);
        QVERIFY(s.prompter.shown.isEmpty());
        QCOMPARE(db.CountRecords(u"nosuch"_s), 0);

        // A misspelt column is an error, never its own name read back as a value.
        QCOMPARE(db.LookupValue(u"定时器"_s, 1, u"ID"_s, u"NoSuchColumn"_s), QString());
        QVERIFY(s.prompter.shown.last().startsWith(u"数据库打开错误("_s));
    }

    void nestedTransactions()
    {
        TestSession s;
        LocalDatabase& db = s.db;
        const auto insert = [&](int id) { return db.insertRow(u"TK"_s, {{u"nID"_s, id}}); };
        {
            // QueryFile reads the file through its own connection, so even a committed inner unit
            // is hidden until the outer one commits. An inner unit that ends without commit rolls
            // back only its own insert of 3.
            Transaction outer(db);
            QVERIFY(outer.isActive());
            QVERIFY(insert(1));
            {
                Transaction inner(db);
                QVERIFY(insert(2));
                QVERIFY(inner.commit());
            }
            // A committed inner unit is still invisible to anyone else until the outer commits.
            QCOMPARE(QueryFile(db.filePath(), u"SELECT COUNT(*) FROM TK"_s).toInt(), 0);
            {
                Transaction dropped(db);
                QVERIFY(insert(3));
            }
            QVERIFY(db.inTransaction());
            QVERIFY(outer.commit());
        }
        QVERIFY(!db.inTransaction());
        QCOMPARE(column(db, u"SELECT nID FROM TK ORDER BY nID"_s), QStringList({u"1"_s, u"2"_s}));

        {
            // Rolling back the outer unit also discards the committed inner insert of 4.
            Transaction outer(db);
            Transaction inner(db);
            QVERIFY(insert(4));
            QVERIFY(inner.commit());
            outer.rollback();
        }
        QCOMPARE(db.CountRecords(u"TK"_s), 2);
    }

    void failedStatementRollsBackWholeTransaction()
    {
        TestSession s;
        LocalDatabase& db = s.db;
        {
            Transaction merge(db);
            // Inside the transaction the third insert fails, and rows 1 and 2 are still visible
            // there. Once merge ends without commit, none remain.
            db.failStatementAfter(3);
            bool all = true;
            for (int id = 1; id <= 5 && all; ++id)
                all = db.insertRow(u"TK"_s, {{u"nID"_s, id}});
            QVERIFY(!all);
            QCOMPARE(db.CountRecords(u"TK"_s), 2);
        }
        QCOMPARE(db.CountRecords(u"TK"_s), 0);

        // Outside a transaction only the second insert fails, and its neighbours are kept: true,
        // false, true.
        db.failStatementAfter(2);
        QList<bool> results;
        for (int id = 1; id <= 3; ++id)
            results << db.insertRow(u"TK"_s, {{u"nID"_s, id}});
        QCOMPARE(results, QList<bool>({true, false, true}));
        QCOMPARE(db.CountRecords(u"TK"_s), 2);
    }

    // The seam can fail BEGIN, SAVEPOINT, COMMIT and RELEASE too, never a rollback.
    void failedTransactionControl()
    {
        TestSession s;
        LocalDatabase& db = s.db;
        // With the second argument true, transaction control statements count as well. Here BEGIN
        // is the first statement, so the transaction never starts and no failure is left pending.
        db.failStatementAfter(1, true);
        {
            Transaction begin(db);
            QVERIFY(!begin.isActive());
            QVERIFY(!db.failurePending());
        }
        QVERIFY(!db.inTransaction());

        // BEGIN, the insert, then COMMIT fails: the insert is rolled back.
        db.failStatementAfter(3, true);
        {
            Transaction merge(db);
            QVERIFY(db.insertRow(u"TK"_s, {{u"nID"_s, 1}}));
            QVERIFY(!merge.commit());
        }
        QVERIFY(!db.inTransaction());
        QCOMPARE(db.CountRecords(u"TK"_s), 0);

        // A savepoint's RELEASE fails: only the inner unit is gone.
        db.failStatementAfter(5, true);
        {
            Transaction outer(db);
            QVERIFY(db.insertRow(u"TK"_s, {{u"nID"_s, 1}}));
            {
                Transaction inner(db);
                QVERIFY(db.insertRow(u"TK"_s, {{u"nID"_s, 2}}));
                QVERIFY(!inner.commit());
            }
            QVERIFY(db.inTransaction());
            QVERIFY(outer.commit());
        }
        QCOMPARE(column(db, u"SELECT nID FROM TK"_s), QStringList{u"1"_s});
        QVERIFY(!db.failurePending());
        QCOMPARE(db.lastError(), u"disk I/O error (failed on purpose by the test hook)"_s);
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "DatabaseTest.moc"
