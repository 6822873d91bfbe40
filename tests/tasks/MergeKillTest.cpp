// Killed mid-merge: a real process (merge_kill_helper) merges 10,000 downloaded records into
// a local database and is killed with SIGKILL at a random moment of its write. Every round the
// file must pass PRAGMA integrity_check and every table must hold its state from before the
// merge or its state after it, all tables alike (the merge is one transaction).
//
// ZENTREL_KILL_ROUNDS sets the number of rounds (default 30; run 300 by hand), and
// ZENTREL_KILL_SEED the random seed (printed, so a failing round can be replayed).

#include "TaskFixture.h"

#include "store/Params.h"
#include "tasks/TaskSync.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

const QString Table = u"000005"_s;
constexpr int StoredTasks = 2000;
constexpr int MergedTasks = 10000;
// Of the merged records, the first ones change tasks already stored; the rest are new.
constexpr int FirstMergedId = 1001;

// Every table of a database file: its row count and a digest of its rows in rowid order,
// keyed by name; "<schema>" digests the list of tables and indexes themselves.
using FileState = QMap<QString, QString>;

QString RowsDigest(QSqlDatabase& connection, const QString& sql, int* rows)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QSqlQuery query(connection);
    query.setForwardOnly(true);
    *rows = 0;
    if (!query.exec(sql))
        return u"<unreadable: "_s + sql + u'>';
    while (query.next()) {
        ++*rows;
        for (int c = 0; c < query.record().count(); ++c) {
            const QVariant value = query.value(c);
            hash.addData(value.isNull() ? QByteArrayView("\x01N") : QByteArrayView("\x01V"));
            hash.addData(value.toString().toUtf8());
        }
        hash.addData(QByteArrayView("\x02"));
    }
    return QString::fromLatin1(hash.result().toHex());
}

struct Inspection {
    QStringList integrity;  // the rows of PRAGMA integrity_check: {"ok"} when sound
    FileState state;
};

Inspection Inspect(const QString& file)
{
    static int connections = 0;
    const QString name = u"kill-inspect-"_s + QString::number(++connections);
    Inspection inspection;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        connection.setDatabaseName(file);
        if (!connection.open()) {
            inspection.integrity << u"cannot open: "_s + connection.lastError().text();
        } else {
            QSqlQuery check(connection);
            if (!check.exec(u"PRAGMA integrity_check"_s))
                inspection.integrity << u"integrity_check failed: "_s + check.lastError().text();
            while (check.next())
                inspection.integrity << check.value(0).toString();
            check.finish();
            int rows = 0;
            inspection.state.insert(
                u"<schema>"_s,
                RowsDigest(connection, u"SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"_s,
                           &rows));
            QStringList tables;
            QSqlQuery list(connection);
            list.exec(u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"_s);
            while (list.next())
                tables << list.value(0).toString();
            list.finish();
            for (const QString& table : std::as_const(tables)) {
                const QString digest = RowsDigest(
                    connection, u"SELECT * FROM "_s + QuotedTableName(table) + u" ORDER BY rowid"_s, &rows);
                inspection.state.insert(table, QString::number(rows) + u' ' + digest);
            }
            connection.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return inspection;
}

QString Description(int id, int version)
{
    return u"第%1号任务（第%2版）：整理客户反馈的问题清单并输出需求说明，"_s.arg(id).arg(version)
           + (id % 5 == 0 ? u"<+>第二行说明"_s : QString());
}

QString Payload(int firstId, int count, int version)
{
    QString payload;
    payload.reserve(qsizetype(count) * 260);
    const QDateTime base(QDate(2010, 1, 1), QTime(8, 0));
    for (int id = firstId; id < firstId + count; ++id)
        payload += WireTask(id)
                       .set(3, Description(id, version))
                       .set(4, u"执行说明 %1"_s.arg(id % 97))
                       .set(11, base.addSecs(qint64(id) * 613 + version * 86400).toString(u"yyyy-MM-dd HH:mm:ss"_s))
                       .set(12, QString::number((id + version) % 6))
                       .text();
    return payload;
}

int EnvNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

}  // namespace

class MergeKillTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void killedMergeLeavesTheOldOrTheNewState();

private:
    struct Run {
        bool finished = false;   // the helper ended by itself, not killed
        qint64 writeNs = 0;      // from "parsed" to "merged" (the commit), when it finished
    };
    // Copies the prepared database into a folder of its own; its DATA.MDB path.
    QString freshCopy(const QString& name);
    // Runs the helper on folder's database; killAfterNs < 0 lets it finish.
    Run run(const QString& folder, qint64 killAfterNs);

    QTemporaryDir dir_;
    QString templateFile_;
    QString payloadFile_;
    FileState before_;
    FileState after_;
    qint64 writeNs_ = 0;
};

void MergeKillTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    const QString prepared = dir_.filePath(u"prepared"_s);
    QVERIFY(QDir().mkpath(prepared));
    {
        ScriptedPrompter prompter;
        NoProgress progress;
        LocalDatabase db(prompter, progress);
        QVERIFY(db.ConnectDatabase(prepared));
        QVERIFY(SetParam(db, ParamName::Announcement, u"公告"_s));
        const MergeResult stored = MergeTaskRecords(db, Table, Payload(1, StoredTasks, 1), true);
        QVERIFY(stored.ok);
        QCOMPARE(stored.changed, StoredTasks);
    }
    templateFile_ = QDir(prepared).filePath(LocalDatabase::FileName);
    // Closed cleanly: the log is folded into the file, which alone is the state.
    QVERIFY(!QFile::exists(templateFile_ + u"-wal"_s) || QFileInfo(templateFile_ + u"-wal"_s).size() == 0);

    payloadFile_ = dir_.filePath(u"payload.txt"_s);
    QFile payload(payloadFile_);
    QVERIFY(payload.open(QIODevice::WriteOnly));
    payload.write(Payload(FirstMergedId, MergedTasks, 2).toUtf8());
    payload.close();

    const Inspection before = Inspect(templateFile_);
    QCOMPARE(before.integrity, QStringList{u"ok"_s});
    before_ = before.state;

    // An undisturbed run gives the state after the merge and how long its write takes.
    const QString file = freshCopy(u"whole"_s);
    const Run whole = run(QFileInfo(file).absolutePath(), -1);
    QVERIFY(whole.finished);
    writeNs_ = whole.writeNs;
    const Inspection after = Inspect(file);
    QCOMPARE(after.integrity, QStringList{u"ok"_s});
    after_ = after.state;
    QVERIFY(after_.value(Table) != before_.value(Table));
    QVERIFY(after_.value(ParamTableName) != before_.value(ParamTableName));
    QVERIFY(after_.value(Table).startsWith(QString::number(StoredTasks + MergedTasks - (StoredTasks - FirstMergedId + 1)) + u' '));
    qInfo("the undisturbed write took %.0f ms (from \"parsed\" to \"merged\")", double(writeNs_) / 1e6);
}

QString MergeKillTest::freshCopy(const QString& name)
{
    const QString folder = dir_.filePath(name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(LocalDatabase::FileName);
    QFile::copy(templateFile_, file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

MergeKillTest::Run MergeKillTest::run(const QString& folder, qint64 killAfterNs)
{
    Run result;
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(ZENTREL_MERGE_HELPER), {folder, payloadFile_, Table});
    if (!helper.waitForStarted(30000))
        return result;
    QByteArray output;
    while (!output.contains("parsed") && helper.state() == QProcess::Running && helper.waitForReadyRead(60000))
        output += helper.readAllStandardOutput();
    QElapsedTimer writing;
    writing.start();
    if (killAfterNs >= 0) {
        // Busy-waits the last stretch: a sleep alone would round every delay up alike.
        const qint64 sleepUntil = killAfterNs - 2'000'000;
        if (sleepUntil > 0)
            QThread::usleep(quint64(sleepUntil / 1000));
        while (writing.nsecsElapsed() < killAfterNs) {
        }
        ::kill(pid_t(helper.processId()), SIGKILL);
    }
    while (!output.contains("merged") && helper.state() == QProcess::Running && helper.waitForReadyRead(120000))
        output += helper.readAllStandardOutput();
    result.writeNs = writing.nsecsElapsed();
    helper.waitForFinished(120000);
    output += helper.readAllStandardOutput();
    result.finished = helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0 && output.contains("merged");
    return result;
}

void MergeKillTest::killedMergeLeavesTheOldOrTheNewState()
{
    const int rounds = EnvNumber("ZENTREL_KILL_ROUNDS", 30);
    const quint32 seed = quint32(EnvNumber("ZENTREL_KILL_SEED", int(QRandomGenerator::global()->bounded(1 << 30))));
    qInfo("%d rounds, seed %u (ZENTREL_KILL_ROUNDS, ZENTREL_KILL_SEED)", rounds, seed);
    QRandomGenerator random(seed);
    QElapsedTimer elapsed;
    elapsed.start();

    int old = 0, merged = 0, finished = 0;
    for (int round = 0; round < rounds; ++round) {
        // Spread over the whole write and a little beyond its end.
        const qint64 delay = qint64(random.bounded(double(writeNs_) * 1.1));
        const QString file = freshCopy(u"round"_s);
        const Run killed = run(QFileInfo(file).absolutePath(), delay);
        finished += killed.finished ? 1 : 0;

        const Inspection found = Inspect(file);
        const QByteArray where = QByteArray("round ") + QByteArray::number(round) + ", killed after "
                                 + QByteArray::number(double(delay) / 1e6, 'f', 1) + " ms (seed "
                                 + QByteArray::number(seed) + ")";
        QVERIFY2(found.integrity == QStringList{u"ok"_s},
                 (where + ": integrity_check: " + found.integrity.join(u"; "_s).toUtf8()).constData());
        for (auto table = found.state.cbegin(); table != found.state.cend(); ++table)
            QVERIFY2(table.value() == before_.value(table.key()) || table.value() == after_.value(table.key()),
                     (where + ": table " + table.key().toUtf8() + " is in neither state").constData());
        QVERIFY2(found.state == before_ || found.state == after_,
                 (where + ": the tables are not all in one state").constData());
        if (found.state == before_)
            ++old;
        else
            ++merged;
        QVERIFY2(!killed.finished || found.state == after_, (where + ": finished without its merge").constData());
    }
    qInfo("%d rounds in %.1f s: %d left the old state, %d the new one (%d of them finished before the kill)", rounds,
          double(elapsed.elapsed()) / 1000, old, merged, finished);
}

QTEST_GUILESS_MAIN(MergeKillTest)
#include "MergeKillTest.moc"
