// Task rules of the server that need no socket: reading request dates, the task clock and
// the upgrade of an older database.

#include "server/DemoSeed.h"
#include "server/FileStore.h"
#include "server/RequestDates.h"
#include "server/Schema.h"
#include "server/Sqlite.h"
#include "server/TaskClock.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Returns every schema object as "type name: sql", sorted by name, so two databases can be
// compared entry by entry. COALESCE is needed because SQLite stores no SQL text for automatic
// indexes.
QStringList SchemaText(Db& db)
{
    QStringList text;
    Statement rows = db.prepare("SELECT type || ' ' || name || ': ' || COALESCE(sql, '') FROM sqlite_schema ORDER BY name");
    while (rows.step())
        text << rows.text(0);
    return text;
}

}  // namespace

class ServerTaskRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestDates_data()
    {
        QTest::addColumn<QString>("text");
        // "<refused>" means ParseRequestDate returned nullopt, and "<unset>" means it returned an
        // invalid QDateTime.
        QTest::addColumn<QString>("read");  // "<unset>", "<refused>" or the moment

        QTest::newRow("wire form") << u"2024-03-01 10:00:05"_s << u"2024-03-01 10:00:05"_s;
        QTest::newRow("date only") << u"2024-3-1"_s << u"2024-03-01 00:00:00"_s;
        QTest::newRow("slashes, hours and minutes") << u"2024/03/01 9:05"_s << u"2024-03-01 09:05:00"_s;
        QTest::newRow("afternoon before the time") << u"2024-3-1 下午 3:04:05"_s << u"2024-03-01 15:04:05"_s;
        // The morning marker turns hour 12 into 0, so 上午 12:30 reads as 00:30.
        QTest::newRow("morning twelve is midnight") << u"2024-3-1 上午 12:30:00"_s << u"2024-03-01 00:30:00"_s;
        QTest::newRow("PM after the time") << u"2024-3-1 12:00:00 pm"_s << u"2024-03-01 12:00:00"_s;
        // The all-zero wire date, 1900-1-1 and any date before 1900 all read as unset, not
        // refused.
        QTest::newRow("unset wire date") << u"0000-00-00 00:00:00"_s << u"<unset>"_s;
        QTest::newRow("1900-1-1") << u"1900-1-1"_s << u"<unset>"_s;
        QTest::newRow("before 1900") << u"1899-12-30 00:00:00"_s << u"<unset>"_s;
        QTest::newRow("mixed separators") << u"2024-03/01"_s << u"<refused>"_s;
        QTest::newRow("no such day") << u"2024-02-30"_s << u"<refused>"_s;
        // Hour 13 together with a half-day marker is refused instead of being taken as 13:00.
        QTest::newRow("hour past a half day") << u"2024-3-1 下午 13:00"_s << u"<refused>"_s;
        QTest::newRow("two half-day markers") << u"2024-3-1 下午 3:00 PM"_s << u"<refused>"_s;
        QTest::newRow("words") << u"昨天"_s << u"<refused>"_s;
        QTest::newRow("empty") << QString() << u"<refused>"_s;
    }
    void requestDates()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        const std::optional<QDateTime> at = ParseRequestDate(text);
        // A returned QDateTime that is not valid is the unset date. Only a valid one is formatted
        // with StoredServerDate.
        QCOMPARE(!at ? u"<refused>"_s : !at->isValid() ? u"<unset>"_s : StoredServerDate(*at), read);
    }

    void taskClockNeverGoesBack()
    {
        QTemporaryDir dir;
        const std::unique_ptr<Db> db = Db::Open(dir.filePath(u"zentrel.db"_s));
        MigrateSchema(*db);
        // Company 1 gets one task stamped 10:00 and one deleted task stamped 11:00. Company 2 gets
        // staff but no tasks.
        db->exec("INSERT INTO company (id, name, pw_hash, changed_at) VALUES (1, 'a', 'x', ''), (2, 'b', 'x', '');"
                 "INSERT INTO staff (id, company_id, name, login, login_key, pw_hash, created_at) "
                 "  VALUES (1, 1, 'a', 'a', 'a', 'x', ''), (2, 2, 'b', 'b', 'b', 'x', '');"
                 "INSERT INTO task (company_id, D1, D6, created_by, created_at) "
                 "  VALUES (1, '2024-03-01 10:00:00', '2024-03-01 10:00:00', 1, '');"
                 "INSERT INTO task_deleted (id, company_id, sSID, sTCON, sECON, sCCON, D1, D6, iSTA, sCLS, iVI, sR3, "
                 "  sR4, sR5, sR6, created_by, created_at, deleted_at, deleted_by) "
                 "  VALUES (50, 1, '', '', '', '', '', '', 0, '', 0, '', '', '', '', 1, '', '2024-03-01 11:00:00', 1);");
        // before is 09:00 on the same day, earlier than both of company 1's stamps.
        const QDateTime before(QDate(2024, 3, 1), QTime(9, 0));
        // A clock set back answers the latest stamp of the company, deletions included.
        QCOMPARE(TaskClockNow(*db, 1, before), u"2024-03-01 11:00:00"_s);
        // A day later the given time is past every stamp, so it comes back unchanged.
        QCOMPARE(TaskClockNow(*db, 1, before.addDays(1)), u"2024-03-02 09:00:00"_s);
        // Another company's stamps do not count.
        QCOMPARE(TaskClockNow(*db, 2, before), u"2024-03-01 09:00:00"_s);
    }

    void upgradeFromVersion1()
    {
        QTemporaryDir dir;
        // A database built straight to the current version serves as the reference for the
        // upgraded one.
        const std::unique_ptr<Db> fresh = Db::Open(dir.filePath(u"fresh.db"_s));
        MigrateSchema(*fresh);

        const std::unique_ptr<Db> db = Db::Open(dir.filePath(u"zentrel.db"_s));
        // Stops the migration at version 1 so the demo data is seeded into the old layout.
        MigrateSchema(*db, 1);
        QCOMPARE(db->prepare("SELECT version FROM schema_version").singleInteger().value_or(0), 1);
        SeedDemo(*db, FileStore(dir.path()), 10, QDateTime::currentDateTime());
        const qint64 tasks = db->prepare("SELECT count(*) FROM task").singleInteger().value_or(0);
        QVERIFY(tasks > 0);

        // The upgrade must reach CurrentSchemaVersion and match the fresh schema text exactly. It
        // must also keep every task, pass integrity_check and leave foreign_key_check with no
        // rows.
        MigrateSchema(*db);
        QCOMPARE(db->prepare("SELECT version FROM schema_version").singleInteger().value_or(0), CurrentSchemaVersion);
        QCOMPARE(SchemaText(*db), SchemaText(*fresh));
        QCOMPARE(db->prepare("SELECT count(*) FROM task").singleInteger().value_or(0), tasks);
        QCOMPARE(db->prepare("PRAGMA integrity_check").singleText().value_or(QString()), u"ok"_s);
        QVERIFY(!db->prepare("PRAGMA foreign_key_check").step());
        // Starting again on an upgraded database changes nothing.
        MigrateSchema(*db);
        QCOMPARE(SchemaText(*db), SchemaText(*fresh));

        // A database one version ahead of this code makes MigrateSchema throw DbError.
        db->exec("UPDATE schema_version SET version = version + 1");
        QVERIFY_THROWS_EXCEPTION(DbError, MigrateSchema(*db));
    }
};

QTEST_GUILESS_MAIN(ServerTaskRulesTest)
#include "ServerTaskRulesTest.moc"
