// Routine generation against a running zentrel-server with the demo company: 王芳 (3) keeps
// a schedule whose tasks go to 赵磊 (4).

#include "DemoServer.h"
#include "TaskDownloadSteps.h"
#include "TaskFixture.h"

#include "store/SqlText.h"
#include "store/TableNames.h"
#include "tasks/RoutineTasks.h"

#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// Forwards one request per connection to the server; while dropReplies is set, the
// server's answer is read in full (so the server has committed) and the client's
// connection is cut instead of answered.
class LosingProxy : public QObject {
public:
    // Listens on a free local port picked by the system, and relays each accepted connection on
    // its own.
    explicit LosingProxy(quint16 target) : target_(target)
    {
        listener_.listen(QHostAddress::LocalHost);
        connect(&listener_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = listener_.nextPendingConnection())
                relay(client);
        });
    }

    // Port to put into the client's server address so that its requests pass through this proxy.
    quint16 port() const { return listener_.serverPort(); }
    // Set to false to forward the server's replies instead of cutting the client off.
    bool dropReplies = true;
    // Counts the replies that were read from the server but never passed on to the client.
    int dropped = 0;

private:
    // A request counts as complete once the blank line after the headers has arrived and the body
    // holds Content-Length bytes; with headers ending at index 100 and a length of 20, at least
    // 124 bytes are needed.
    static bool RequestComplete(const QByteArray& data)
    {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        // Lowercased so the header name matches in any case; the offsets still fit the original
        // data because only ASCII letters change.
        const QByteArray headers = data.left(end).toLower();
        const qsizetype at = headers.indexOf("content-length:");
        // 15 is the length of "content-length:". The value runs up to that line's CR, and a
        // missing header means there is no body.
        const qsizetype length = at < 0 ? 0 : headers.mid(at + 15, headers.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        return data.size() >= end + 4 + length;
    }

    void relay(QTcpSocket* client)
    {
        // Per-client buffer, freed when the client socket is destroyed, which happens after it
        // disconnects.
        auto* request = new QByteArray;
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QObject::destroyed, this, [request] { delete request; });
        connect(client, &QTcpSocket::readyRead, this, [this, client, request] {
            request->append(client->readAll());
            // A partial request waits for more data, and only a complete one is sent on.
            if (!RequestComplete(*request))
                return;
            // Each request gets a fresh connection to the server, parented to the proxy.
            auto* server = new QTcpSocket(this);
            auto* reply = new QByteArray;
            // Becomes null if the client is gone by the time the server has answered.
            QPointer<QTcpSocket> to(client);
            connect(server, &QTcpSocket::connected, server, [server, request] { server->write(*request); });
            connect(server, &QTcpSocket::readyRead, server, [server, reply] { reply->append(server->readAll()); });
            // The reply is taken as whole only when the server closes the connection, so the
            // server has finished the request before the client is answered or cut.
            connect(server, &QTcpSocket::disconnected, this, [this, server, reply, to] {
                reply->append(server->readAll());
                if (to) {
                    // Either way, the client's connection is closed afterwards.
                    if (dropReplies)
                        ++dropped;
                    else
                        to->write(*reply);
                    to->disconnectFromHost();
                }
                // The reply buffer is freed here, and the server socket is deleted later because
                // this runs inside one of its own signals.
                delete reply;
                server->deleteLater();
            });
            server->connectToHost(QHostAddress::LocalHost, target_);
        });
    }

    QTcpServer listener_;
    quint16 target_;
};

// One server is started for the whole test case and one client signs in once; server tasks and
// templates stay between tests, so each test uses its own description.
class RoutineServerTest : public QObject {
    Q_OBJECT

    DemoServer server_;
    SignedInClient wang_;

    QString scheduleTable() { return ScheduleTableName(1, 3); }

    // Server-side rows of the description: D1, D2, D3 of each.
    QList<QStringList> serverTasks(const QString& description)
    {
        // Reads the server's database file directly, through the connection opened in
        // initTestCase.
        QSqlQuery query(QSqlDatabase::database(u"server"_s));
        // Ordered by id, so a duplicate post shows up as a second row.
        query.prepare(u"SELECT D1, D2, D3 FROM task WHERE sTCON = ? ORDER BY id"_s);
        query.addBindValue(description);
        query.exec();
        QList<QStringList> rows;
        while (query.next())
            rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
        return rows;
    }

    // Inserts a routine template with the given role list, then returns the highest nID as the new
    // row's, or 0 when nothing is read back.
    int addTemplate(const QString& roles, const QString& description)
    {
        wang_.t.db.insertRow(u"模板"_s, {{u"sSID"_s, roles}, {u"sTCON"_s, description}, {u"sCLS"_s, u"例行工作"_s},
                                       {u"iVI"_s, 1}, {u"D2"_s, 0.5}, {u"D3"_s, 2}});
        Recordset last = wang_.t.db.OpenRecordset(u"SELECT MAX(nID) FROM 模板"_s);
        return last.next() ? last.value(0).toInt() : 0;
    }

    // Adds a schedule entry that repeats every 1 天 from due, and returns the highest ID as the new
    // entry's.
    int addEntry(int templateId, const QDateTime& due)
    {
        wang_.t.db.insertRow(scheduleTable(), {{u"MID"_s, templateId}, {u"Tit"_s, u"例行"_s}, {u"cTim"_s, 1},
                                             {u"cUnit"_s, u"天"_s}, {u"nTim"_s, StoredTaskDate(due)}});
        Recordset last = wang_.t.db.OpenRecordset(u"SELECT MAX(ID) FROM "_s + QuotedTableName(scheduleTable()));
        return last.next() ? last.value(0).toInt() : 0;
    }

    QString entryTime(int id)
    {
        Recordset row =
            wang_.t.db.OpenRecordset(u"SELECT nTim FROM "_s + QuotedTableName(scheduleTable()) + u" WHERE ID=?"_s, {id});
        // An empty string stands for a missing entry.
        return row.next() ? row.value(0).toString() : QString();
    }

    // Yesterday 09:00 to the second, as the schedule stores it.
    static QDateTime yesterdayNine()
    {
        // Seconds are zero, which matches the precision of the stored time.
        return QDateTime(QDate::currentDate().addDays(-1), QTime(9, 0));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.start());
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"server"_s);
        db.setDatabaseName(server_.dataDir() + u"/zentrel.db"_s);
        // Lets reads wait up to 5000 ms while the server holds a write lock, instead of failing at
        // once.
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
        QVERIFY(db.open());

        QVERIFY(wang_.signIn(server_.site(), u"wangfang"_s));
        // The user's schedule table gets the columns of the timer table.
        QVERIFY(wang_.t.db.CopyTableStructure(u"定时器"_s, scheduleTable()));
    }

    // Empties the schedule after each test, so the next test's ScheduleNextDue sees only its own
    // entries.
    void cleanup() { wang_.t.db.ExecuteSql(u"DELETE FROM "_s + QuotedTableName(scheduleTable())); }

    void cleanupTestCase()
    {
        // Closed before removal, so that no handle still uses the connection.
        QSqlDatabase::database(u"server"_s).close();
        QSqlDatabase::removeDatabase(u"server"_s);
        server_.stop();
    }

    void dueEntryRaisesOneTask()
    {
        const QString description = u"例行：周报汇总"_s;
        const int templateId = addTemplate(u"0|3;1|4;2|3;"_s, description);
        const QDateTime due = yesterdayNine();
        const int id = addEntry(templateId, due);

        // The entry from yesterday is the only one, so it is picked and is already due.
        const RoutineSchedule before = ScheduleNextDue(wang_.session);
        QVERIFY(before.timerActive);
        QCOMPARE(before.nextDueId, id);
        QVERIFY(RoutineTaskDue(before, wang_.t.clock.now()));

        const RoutineSchedule after = GenerateDueRoutineTask(wang_.session, before.nextDueId);
        // D2 is 12 h after due and D3 60 h after it (12 + 48), matching the template's D2 of 0.5
        // and D3 of 2 read as days.
        const QList<QStringList> expected = {{StoredTaskDate(due), StoredTaskDate(due.addSecs(12 * 3600)),
                                              StoredTaskDate(due.addSecs(60 * 3600))}};
        QCOMPARE(serverTasks(description), expected);
        // The task was made without any prompt to the user.
        QCOMPARE(wang_.t.prompter.shown, QStringList());

        // The entry moved to the first 09:00 after now and the tick waits for it.
        const QDateTime next = ParseTaskDate(entryTime(id));
        QCOMPARE(next, NextRunTime(due, 1, u"天"_s, wang_.t.clock.now()));
        QVERIFY(next > wang_.t.clock.now());
        QCOMPARE(after.nextDueId, id);
        QCOMPARE(after.nextDueTime, next);
        QVERIFY(after.timerActive);
        QVERIFY(!RoutineTaskDue(after, wang_.t.clock.now()));

        // A post whose reply was lost is sent again with the same key: the server hands back
        // the same task.
        QCOMPARE(CreateTaskFromTemplate(wang_.session, templateId, due, RoutineAutoKey(id, due)).outcome,
                 RoutinePost::Created);
        QCOMPARE(serverTasks(description), expected);
    }

    void replyLostAfterCommitRaisesOneTask()
    {
        const QString description = u"例行：月度盘点"_s;
        const int templateId = addTemplate(u"0|3;1|4;2|3;"_s, description);
        const QDateTime due = yesterdayNine();
        const int id = addEntry(templateId, due);
        const QString storedDue = entryTime(id);

        const QString direct = wang_.session.company.ServerAddress;
        const QUrl serverUrl(direct);
        // The proxy forwards to the server's real port.
        LosingProxy proxy(static_cast<quint16>(serverUrl.port()));
        QUrl viaProxy = serverUrl;
        viaProxy.setPort(proxy.port());
        // From here on, the session's posts pass through the proxy.
        wang_.session.company.ServerAddress = viaProxy.toString();

        // The server took the task but its answer never arrived (the network layer may send
        // the post once more on its own): the entry stays due.
        const RoutineSchedule lost = GenerateDueRoutineTask(wang_.session, id);
        // At least one, because a retry by the network layer is cut as well.
        QVERIFY(proxy.dropped >= 1);
        // One row despite the retries, since the server matched them by key.
        QCOMPARE(serverTasks(description).size(), 1);
        // Without an answer, the entry keeps its time and is tried again.
        QCOMPARE(entryTime(id), storedDue);
        QVERIFY(RoutineTaskDue(lost, wang_.t.clock.now()));

        // The next tick posts the same task again and gets the existing one back.
        proxy.dropReplies = false;
        const RoutineSchedule answered = GenerateDueRoutineTask(wang_.session, id);
        // Restored before the checks, because a failing check returns at once and would leave the
        // session pointed at the proxy.
        wang_.session.company.ServerAddress = direct;
        QCOMPARE(serverTasks(description).size(), 1);
        // The answer, though it is for the existing task, moves the entry on.
        QVERIFY(entryTime(id) != storedDue);
        QVERIFY(!RoutineTaskDue(answered, wang_.t.clock.now()));
        QCOMPARE(wang_.t.prompter.shown, QStringList());
    }

    void refusedEntryMovesOnAndLaterEntriesRun()
    {
        // Staff 9999 is no member of the company: the server refuses the task, and would
        // refuse it forever. The entry due after it must still run.
        const QString refusedText = u"例行：无效执行人"_s;
        // Staff 9999 is set as role 1, which the server refuses.
        const int refusedId = addEntry(addTemplate(u"0|3;1|9999;2|3;"_s, refusedText), yesterdayNine());
        const QString laterText = u"例行：日报"_s;
        // Set one hour after the refused entry, so the refused one is due first.
        const int laterId = addEntry(addTemplate(u"0|3;1|4;2|3;"_s, laterText), yesterdayNine().addSecs(3600));

        QString refusal;
        // The refusal text comes back through the pointer.
        RoutineSchedule after = GenerateDueRoutineTask(wang_.session, ScheduleNextDue(wang_.session).nextDueId, &refusal);
        QVERIFY(serverTasks(refusedText).isEmpty());
        QVERIFY2(refusal.startsWith(u"例行："_s) && refusal.contains(u"sSID"_s), qPrintable(refusal));
        // The refused entry is moved past now anyway, so it cannot block the schedule.
        QVERIFY(ParseTaskDate(entryTime(refusedId)) > wang_.t.clock.now());
        // The reason is also kept with the entry and can be read later by the entry's ID.
        QVERIFY(RoutineRefusal(wang_.session, refusedId).contains(u"sSID"_s));
        // Never a message box: nobody asked for this work.
        QCOMPARE(wang_.t.prompter.shown, QStringList());

        // The later entry is now next, and it is still due.
        QCOMPARE(after.nextDueId, laterId);
        QVERIFY(RoutineTaskDue(after, wang_.t.clock.now()));
        refusal.clear();
        after = GenerateDueRoutineTask(wang_.session, after.nextDueId, &refusal);
        QCOMPARE(serverTasks(laterText).size(), 1);
        QVERIFY(refusal.isEmpty());
        QVERIFY(!RoutineTaskDue(after, wang_.t.clock.now()));

        // A template that is gone moves on the same way, with its own reason.
        const int orphanId = addEntry(99999, yesterdayNine());
        after = GenerateDueRoutineTask(wang_.session, orphanId, &refusal);
        QVERIFY(ParseTaskDate(entryTime(orphanId)) > wang_.t.clock.now());
        // The part after the full-width colon is the reason.
        QCOMPARE(RoutineRefusal(wang_.session, orphanId).section(u'：', 1), u"例行工作的任务模板不存在"_s);
    }

    void emptyScheduleStopsTheTimer()
    {
        // cleanup left the schedule empty.
        const RoutineSchedule schedule = ScheduleNextDue(wang_.session);
        QVERIFY(!schedule.timerActive);
        QVERIFY(!RoutineTaskDue(schedule, wang_.t.clock.now()));
        // Even a direct call with an ID that is not in the schedule leaves the timer off.
        QCOMPARE(GenerateDueRoutineTask(wang_.session, 1).timerActive, false);
    }
};

QTEST_GUILESS_MAIN(RoutineServerTest)
#include "RoutineServerTest.moc"
