// The k-th database statement fails: for the merge of a download, the local write of a save,
// the company change and the deletion sync, statement 1, 2, ... k of the operation fails in
// turn (transaction control included) until a run needs fewer than k. Every failed run must
// leave the whole database as it was, and the next run without the failure must reach the
// state of a run that never failed.

#include "SignedInClient.h"
#include "TaskFixture.h"

#include "app/RememberCompany.h"
#include "store/Params.h"
#include "tasks/TaskSave.h"
#include "tasks/TaskSync.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const QString OwnTable = u"000005"_s;
const QByteArray DelList = ScriptedFolder + "TaskDelList.php";

// The whole content of DATA.MDB: the schema, then every table with all its rows. Read on
// the store's connection but past its statement count, so it never uses up a failure.
QStringList WholeState(LocalDatabase& db)
{
    QStringList state;
    QSqlQuery schema(db.connection());
    schema.exec(u"SELECT type, name, sql FROM sqlite_master ORDER BY type, name"_s);
    QStringList tables;
    while (schema.next()) {
        state << schema.value(0).toString() + u' ' + schema.value(1).toString() + u": "_s + schema.value(2).toString();
        if (schema.value(0).toString() == u"table"_s)
            tables << schema.value(1).toString();
    }
    for (const QString& table : std::as_const(tables)) {
        QSqlQuery rows(db.connection());
        rows.exec(u"SELECT * FROM "_s + QuotedTableName(table) + u" ORDER BY rowid"_s);
        while (rows.next()) {
            QStringList values;
            for (int c = 0; c < rows.record().count(); ++c)
                values << (rows.value(c).isNull() ? u"<null>"_s : rows.value(c).toString());
            state << table + u": "_s + values.join(u'|');
        }
    }
    return state;
}

using Setup = std::function<void(SignedInClient&)>;
using Operation = std::function<bool(SignedInClient&)>;

// Runs the operation once undisturbed, then with its k-th statement failing for k = 1, 2, ...
// Returns the number of statements a whole run takes.
int EveryStatementFails(const Setup& setup, const Operation& operation)
{
    auto fresh = [&] {
        auto client = std::make_unique<SignedInClient>();
        setup(*client);
        return client;
    };
    const auto reference = fresh();
    const QStringList before = WholeState(reference->t.db);
    if (!operation(*reference)) {
        QTest::qFail("the undisturbed run failed", __FILE__, __LINE__);
        return 0;
    }
    const QStringList done = WholeState(reference->t.db);
    if (done == before) {
        QTest::qFail("the undisturbed run changed nothing", __FILE__, __LINE__);
        return 0;
    }

    for (int k = 1; k < 1000; ++k) {
        const auto client = fresh();
        LocalDatabase& db = client->t.db;
        const QByteArray where = "statement " + QByteArray::number(k) + " failing";
        db.failStatementAfter(k, true);
        const bool ok = operation(*client);
        const bool reached = !db.failurePending();
        db.failStatementAfter(0);
        if (!reached) {
            // This run needed fewer than k statements: it is the undisturbed run again.
            if (!QTest::qVerify(ok, "ok", where.constData(), __FILE__, __LINE__)
                || !QTest::qCompare(WholeState(db), done, "state", "done", __FILE__, __LINE__))
                return 0;
            return k - 1;
        }
        if (!QTest::qVerify(!db.inTransaction(), "!inTransaction", where.constData(), __FILE__, __LINE__))
            return 0;
        if (ok) {
            // A failure the operation could do without must not show in what it left.
            if (!QTest::qCompare(WholeState(db), done, where.constData(), "done", __FILE__, __LINE__))
                return 0;
            continue;
        }
        if (!QTest::qCompare(WholeState(db), before, where.constData(), "before", __FILE__, __LINE__))
            return 0;
        const bool again = operation(*client);
        if (!QTest::qVerify(again, "the next run", where.constData(), __FILE__, __LINE__)
            || !QTest::qCompare(WholeState(db), done, "the next run", "done", __FILE__, __LINE__))
            return 0;
    }
    QTest::qFail("the operation never completed", __FILE__, __LINE__);
    return 0;
}

TaskValues SavedTask(int id, const QString& due)
{
    TaskValues task;
    task[nIDColumn] = QString::number(id);
    task[sSIDColumn] = u"0|5;1|12;2|5;"_s;
    task[sTCONColumn] = u"保存的任务 'x' 50%"_s;
    task[D1Column] = u"2024-3-1 9:05"_s;
    task[D3Column] = due;
    task[iSTAColumn] = u"1.执行中"_s;
    task[iVIColumn] = u"2.很重要"_s;
    task[sCLSColumn] = u"本职工作"_s;
    task[sR5Column] = EmptyDocumentList;
    return task;
}

}  // namespace

class StatementFailureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void merge_data();
    void merge();
    void saveLocalWrite_data();
    void saveLocalWrite();
    void companyChange_data();
    void companyChange();
    void deletionSync_data();
    void deletionSync();
};

void StatementFailureTest::merge_data()
{
    QTest::addColumn<QString>("stored");   // merged before; empty: the table does not exist yet
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("recordUpdates");

    QTest::newRow("into a table not yet made") << QString() << Records({WireTask(1), WireTask(2)}) << true;
    QTest::newRow("changed and new records, numbers noted")
        << Records({WireTask(1), WireTask(2), WireTask(3)})
        << Records({WireTask(1).set(3, u"新描述 '%_"_s), WireTask(2).set(12, u"3"_s), WireTask(4), WireTask(5)})
        << true;
    QTest::newRow("moved deadline, reminded afresh")
        << Records({WireTask(1), WireTask(2)})
        << Records({WireTask(1).set(8, u"2010-05-20 18:00:00"_s), WireTask(2).set(11, u"2010-05-03 09:00:00"_s)})
        << false;
}

void StatementFailureTest::merge()
{
    QFETCH(QString, stored);
    QFETCH(QString, payload);
    QFETCH(bool, recordUpdates);

    const int statements = EveryStatementFails(
        [&](SignedInClient& c) {
            if (!stored.isEmpty()) {
                QVERIFY(MergeTaskRecords(c.t.db, OwnTable, stored, true).ok);
                QVERIFY(c.t.db.ExecuteSql(u"UPDATE \"000005\" SET sR1 = '3', sR2 = '2'"_s));
            }
        },
        [&](SignedInClient& c) { return MergeTaskRecords(c.t.db, OwnTable, payload, recordUpdates).ok; });
    qInfo("every one of the %d statements failed in turn", statements);
    QVERIFY(statements > 3);
}

void StatementFailureTest::saveLocalWrite_data()
{
    QTest::addColumn<bool>("stored");  // task 7 is in the table already
    QTest::addColumn<QString>("due");

    QTest::newRow("new local copy") << false << u"2010-05-10 18:00"_s;
    QTest::newRow("changed copy, same deadline") << true << u"2010-05-10 18:00"_s;
    QTest::newRow("changed copy, deadline moved") << true << u"2010-05-12 18:00"_s;
}

void StatementFailureTest::saveLocalWrite()
{
    QFETCH(bool, stored);
    QFETCH(QString, due);

    const int statements = EveryStatementFails(
        [&](SignedInClient& c) {
            QVERIFY(MergeTaskRecords(c.t.db, OwnTable, Records({WireTask(3), stored ? WireTask(7) : WireTask(8)}), false)
                        .ok);
            QVERIFY(c.t.db.ExecuteSql(u"UPDATE \"000005\" SET sR2 = '2'"_s));
        },
        [&](SignedInClient& c) { return SaveRecLocal(c.session, 5, SavedTask(7, due)); });
    qInfo("every one of the %d statements failed in turn", statements);
    QVERIFY(statements > 3);
}

void StatementFailureTest::companyChange_data()
{
    QTest::addColumn<QString>("storedCompany");
    QTest::addColumn<bool>("compactionFails");

    QTest::newRow("another company") << u"5"_s << false;
    QTest::newRow("another company, compaction fails") << u"5"_s << true;
    QTest::newRow("first sign-in on this computer") << QString() << false;
}

void StatementFailureTest::companyChange()
{
    QFETCH(QString, storedCompany);
    QFETCH(bool, compactionFails);

    int compactionFailures = 0;
    const int statements = EveryStatementFails(
        [&](SignedInClient& c) {
            c.session.company.CompanyID = 7;
            for (const QString& table : {u"000042"_s, u"000007"_s, u"D_5_3"_s, u"T_5_000042"_s})
                QVERIFY(c.t.db.CopyTableStructure(u"TK"_s, table));
            QVERIFY(c.t.db.ExecuteSql(u"INSERT INTO \"000042\" (nID, sTCON) VALUES (3, '旧任务')"_s));
            QVERIFY(SetParam(c.t.db, ParamName::Announcement, u"旧公告"_s));
            if (!storedCompany.isEmpty())
                QVERIFY(SetParam(c.t.db, ParamName::CompanyId, storedCompany));
            // A folder where the backup copy is staged makes the compaction fail.
            if (compactionFails)
                QVERIFY(QDir(c.t.dir.path()).mkpath(u"backup.new/x"_s));
        },
        [&](SignedInClient& c) {
            const bool ok = RememberCompany(c.session);
            if (ok && !c.t.prompter.shown.filter(u"数据库压缩失败"_s).isEmpty())
                ++compactionFailures;
            return ok;
        });
    qInfo("every one of the %d statements failed in turn", statements);
    QVERIFY(statements > 1);
    // The compaction after the change is no part of it: failing, it leaves the new state.
    QCOMPARE(compactionFailures > 0, compactionFails);
}

void StatementFailureTest::deletionSync_data()
{
    QTest::addColumn<QString>("storedWatermark");  // empty: taken from the oldest task
    QTest::addColumn<QString>("reply");

    QTest::newRow("two deleted") << u"2024-02-01 10:00:00"_s << u"SUCCESS:2024-03-01 10:00:00|15|16|<BR>"_s;
    QTest::newRow("first sync, one deleted") << QString() << u"SUCCESS:2024-03-01 10:00:00|17|<BR>"_s;
    QTest::newRow("none deleted, the watermark moves") << u"2024-02-01 10:00:00"_s
                                                       << u"SUCCESS:2024-03-01 10:00:00|<BR>"_s;
}

void StatementFailureTest::deletionSync()
{
    QFETCH(QString, storedWatermark);
    QFETCH(QString, reply);

    const int statements = EveryStatementFails(
        [&](SignedInClient& c) {
            c.server.on(DelList, Framed(reply));
            QVERIFY(MergeTaskRecords(c.t.db, OwnTable, Records({WireTask(15), WireTask(16), WireTask(17)}), false).ok);
            if (!storedWatermark.isEmpty())
                QVERIFY(SetParam(c.t.db, DeletionWatermarkParam(5), storedWatermark));
        },
        [&](SignedInClient& c) { return SyncDeletedTasks(c.session, 5).ok; });
    qInfo("every one of the %d statements failed in turn", statements);
    QVERIFY(statements > 2);
}

QTEST_GUILESS_MAIN(StatementFailureTest)
#include "StatementFailureTest.moc"
