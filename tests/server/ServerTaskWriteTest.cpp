// TaskModi.php, TaskLock.php, TaskUnlock.php and TaskDel.php of a live zentrel-server with
// the demo company: who may change what, states, lost updates, retried generated tasks,
// departed staff, locks and deletion; and the tasks participants left, as TaskDelList.php
// lists them.

#include "ServerProcess.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

// Passed with company 1 to Token for every request in this class.
const QString DemoPassword = u"demo2024"_s;
using Fields = QList<std::pair<QString, QString>>;

// Demo staff: 1 administrator, 2 李明 (in no task below), 3 originator, 4 executor,
// 5 confirmer, 6 informed.
enum Staff { Admin = 1, Stranger = 2, Originator = 3, Executor = 4, Confirmer = 5, Informed = 6 };
// "role|staff;" pairs: role 0 is staff 3, role 1 (executor) staff 4, role 2 (confirmer) staff 5
// and role 3 staff 6. The refused rows below show that a task without role 1 or role 2 is
// rejected.
const QString Roles = u"0|3;1|4;2|5;3|6;"_s;

QString PasswordOf(int staff)
{
    return staff == Admin ? u"admin123"_s : u"123456"_s;
}

}  // namespace

// Drives a live server started with --demo. Replies are checked against its database through a
// second Qt SQL connection named "server", which some tests also write to directly, for example to
// set D6, expiries or staff activity.
class ServerTaskWriteTest : public QObject {
    Q_OBJECT

    ServerProcess server;
    // Tasks participants left: in A, 赵磊 (4) and 刘洋 (6) gave way to 周强 (8); in B, raised by
    // the administrator, 刘洋 gave way to 赵磊. Each with the D6 of that change.
    qint64 taskA = 0, taskB = 0;
    // The D6 replies of the changes in participantsLeave, which removalsListed uses as watermarks.
    QString leftA, leftB;

    QString base(const QString& page) const { return server.url(u"/task/e000001/"_s + page); }

    QString get(const QString& page, int staff, const QString& query) const
    {
        // Credentials, token and the page's own query are sent in one query string.
        return Http(base(page) + u'?' + Credentials(staff, PasswordOf(staff)) + u'&' + Token(1, DemoPassword) + u'&'
                    + query)
            .payload();
    }

    // encoded: bytes appended to the body as they are.
    QString modi(int staff, qint64 id, const Fields& fields, const QByteArray& encoded = {}) const
    {
        // An nID of 0 raises a new task. Each value passes through EncodeFormText, and the whole
        // body is converted to GBK, while encoded is appended untouched so tests can send bytes
        // that no text would produce.
        QString body = Credentials(staff, PasswordOf(staff)) + u'&' + Token(1, DemoPassword) + u"&nID="_s
                       + QString::number(id);
        for (const auto& [key, value] : fields)
            body += u'&' + key + u'=' + EncodeFormText(value);
        return Http(base(u"TaskModi.php"_s), ToGbk(body) + encoded).payload();
    }

    static QRegularExpressionMatch Saved(const QString& payload)
    {
        // The only success form of TaskModi.php: the task number and the new D6 in "yyyy-MM-dd
        // HH:mm:ss".
        static const QRegularExpression saved(u"^SUCCESS:任务号:([0-9]+)<BR>D6:(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)<BR>$"_s);
        return saved.match(payload);
    }

    static qint64 NumberOf(const QString& payload)
    {
        const QRegularExpressionMatch m = Saved(payload);
        // Any error reply yields 0, so checks such as id > 0 catch refusals.
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }

    // An error reply gives an empty string, because a failed match captures nothing.
    static QString ChangedAtOf(const QString& payload) { return Saved(payload).captured(2); }

    QString storedChangedAt(qint64 id) const
    {
        return Stored(u"SELECT D6 FROM task WHERE id = %1"_s.arg(id)).toString();
    }

    // A save from an editor holding the stored copy.
    QString change(int staff, qint64 id, const Fields& fields) const
    {
        // BaseD6 goes first and carries the stored D6, so the save passes the lost-update check
        // that lostUpdates covers.
        return modi(staff, id, Fields{{u"BaseD6"_s, storedChangedAt(id)}} + fields);
    }

    qint64 create(const QString& text = u"任务"_s, const Fields& more = {})
    {
        // Staff 3, as originator, raises with Roles and a start date. The result is the task
        // number, or 0 when refused.
        Fields fields{{u"sTCON"_s, text}, {u"sSID"_s, Roles}, {u"D1"_s, u"2024-05-01 09:00:00"_s}};
        fields.append(more);
        return NumberOf(modi(Originator, 0, fields));
    }

    static QVariant Stored(const QString& sql)
    {
        // Returns the first column of the first row, or a null QVariant when the query fails or
        // has no rows.
        QSqlQuery query(QSqlDatabase::database(u"server"_s));
        query.exec(sql);
        return query.next() ? query.value(0) : QVariant();
    }

    void participantsLeave()
    {
        // Runs only once, because the rows of removalsListed share these two tasks.
        if (taskA)
            return;
        taskA = create(u"有人离开"_s);
        // A's executor 4 and informed 6 are replaced by a single executor 8, so both 4 and 6 have
        // left A.
        leftA = ChangedAtOf(change(Originator, taskA, {{u"sSID"_s, u"0|3;1|8;2|5;"_s}}));
        // In B the administrator is both originator and confirmer, and 6 is executor until the
        // next change puts 4 in that place.
        taskB = NumberOf(modi(Admin, 0, {{u"sTCON"_s, u"有人离开"_s}, {u"sSID"_s, u"0|1;1|6;2|1;"_s}}));
        leftB = ChangedAtOf(change(Admin, taskB, {{u"sSID"_s, u"0|1;1|4;2|1;"_s}}));
    }

    // The numbers TaskDelList.php lists for caller, or its error.
    QString deletionList(int staff, const QString& query) const
    {
        const QString payload = get(u"TaskDelList.php"_s, staff, query);
        // A success is "SUCCESS:<stamp>|n|n|…<BR>". Putting "|" in front surrounds every number
        // with bars, so "|12|40|" contains "|12|" but not "|2|".
        static const QRegularExpression layout(u"^SUCCESS:\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\|((?:\\d+\\|)*)<BR>$"_s);
        const QRegularExpressionMatch m = layout.match(payload);
        return m.hasMatch() ? u'|' + m.captured(1) : payload;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The lock lifetime of 45 seconds is what locks checks the stored expiry against.
        QVERIFY(server.start({u"--demo"_s, u"--lock-seconds"_s, u"45"_s}));
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"server"_s);
        db.setDatabaseName(server.dataDir() + u"/zentrel.db"_s);
        // The server writes the same file, so reads here wait up to 5 seconds on a busy database
        // instead of failing.
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
        QVERIFY(db.open());
    }

    void cleanupTestCase()
    {
        // The named connection is closed and removed before the server stops, which must then exit
        // with code 0.
        QSqlDatabase::database(u"server"_s).close();
        QSqlDatabase::removeDatabase(u"server"_s);
        QCOMPARE(server.stop(), 0);
    }

    void newTask()
    {
        // The text carries a line break and "%+&" to test the form encoding. D1 and D6 are sent
        // too, yet both must come back stamped with the current time.
        const QString reply = modi(Originator, 0,
                                   {{u"sTCON"_s, u"第一行\r\n第二行 50%+&"_s}, {u"sSID"_s, Roles}, {u"D1"_s, u"1900-01-01 00:00:00"_s},
                                    {u"iSTA"_s, u"1"_s}, {u"sR1"_s, u"1"_s}, {u"D6"_s, u"2001-01-01"_s}});
        const qint64 id = NumberOf(reply);
        QVERIFY2(id > 0, qPrintable(reply));
        QCOMPARE(ChangedAtOf(reply), storedChangedAt(id));
        // The executor downloads it: line breaks as "<+>", D1 and D6 stamped now.
        const QString record = get(u"TaskView.php"_s, Executor, u"SID=4&TID=0&DD=2000-01-01"_s)
                                   .split(u"<||>"_s)
                                   .filter(QRegularExpression(u"^%1<\\|>"_s.arg(id)))
                                   .value(0);
        const QStringList positions = record.split(u"<|>"_s);
        QCOMPARE(positions.size(), 21);
        // The line break is sent back as "<+>".
        QCOMPARE(positions.at(3), u"第一行<+>第二行 50%+&"_s);
        const QDateTime now = QDateTime::currentDateTime();
        // Positions 6 and 11 hold the server's current time, within a minute, in place of the 1900
        // and 2001 values sent.
        for (const int position : {6, 11})
            QVERIFY(qAbs(QDateTime::fromString(positions.at(position), u"yyyy-MM-dd HH:mm:ss"_s).secsTo(now)) < 60);
        QCOMPARE(positions.at(11), storedChangedAt(id));
        QCOMPARE(positions.at(12), u"1"_s);
        // Roles lists four people, so four member rows.
        QCOMPARE(Stored(u"SELECT count(*) FROM task_member WHERE task_id = %1"_s.arg(id)).toInt(), 4);
    }

    void newTaskRefused_data()
    {
        QTest::addColumn<int>("caller");
        QTest::addColumn<QString>("roles");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");  // empty: created

        const QString badRoles = u"ERROR:参数错误：sSID<BR>"_s;
        // A caller who is not in role 0 is refused unless the caller is the administrator, as the
        // next row shows.
        QTest::newRow("caller not the originator") << int(Executor) << Roles << QString() << QString() << badRoles;
        QTest::newRow("administrator for others") << int(Admin) << Roles << QString() << QString() << QString();
        QTest::newRow("no confirmer") << int(Originator) << u"0|3;1|4;"_s << QString() << QString() << badRoles;
        QTest::newRow("no executor") << int(Originator) << u"0|3;2|4;"_s << QString() << QString() << badRoles;
        QTest::newRow("unknown staff") << int(Originator) << u"0|3;1|4;2|999;"_s << QString() << QString() << badRoles;
        // State 6 is out of range, while whoMayChangeWhat shows 5 is accepted.
        QTest::newRow("state out of range") << int(Originator) << Roles << u"iSTA"_s << u"6"_s << u"ERROR:参数错误：iSTA<BR>"_s;
        QTest::newRow("importance not a number") << int(Originator) << Roles << u"iVI"_s << u"x"_s << u"ERROR:参数错误：iVI<BR>"_s;
        QTest::newRow("no date") << int(Originator) << Roles << u"D2"_s << u"明天"_s << u"ERROR:日期格式错误<BR>"_s;
        QTest::newRow("text too long") << int(Originator) << Roles << u"sECON"_s << QString(20001, u'a')
                                       << u"ERROR:内容过长：sECON<BR>"_s;
        // Roles holds 4 entries, and 1,998 more make 2,002, above the 2,000 limit.
        QTest::newRow("more than 2000 participants") << int(Originator) << Roles + u"1|4;"_s.repeated(1998)
                                                     << QString() << QString() << u"ERROR:内容过长：sSID<BR>"_s;
        // Demo file 1 is 王芳's (staff 3) attachment on a task of staff 2, 3 and 4; file 2 a
        // library document.
        const QString badAttachment = u"ERROR:附件不存在或无权引用<BR>"_s;
        // The first part of the value names the file. Confirmer 5 may not reference file 1, which
        // belongs to staff 3, but staff 3 may.
        QTest::newRow("attachment of someone else") << int(Confirmer) << u"0|5;1|4;2|6;"_s << u"sR5"_s
                                                    << u"1|||3|||x.txt"_s << badAttachment;
        QTest::newRow("own attachment") << int(Originator) << Roles << u"sR5"_s << u"1|||3|||x.txt"_s << QString();
        QTest::newRow("library document") << int(Originator) << Roles << u"sR5"_s << u"2|||1|||x.txt"_s << badAttachment;
        QTest::newRow("no such attachment") << int(Originator) << Roles << u"sR5"_s << u"99999|||3|||x.txt"_s << badAttachment;
        // The limit counts characters: 100 two-byte characters pass, while 101 single-byte ones do
        // not.
        QTest::newRow("generator key of 100 characters") << int(Originator) << Roles << u"AutoKey"_s << QString(100, u'键')
                                                         << QString();
        QTest::newRow("generator key too long") << int(Originator) << Roles << u"AutoKey"_s << QString(101, u'k')
                                                << u"ERROR:内容过长：AutoKey<BR>"_s;
    }

    void newTaskRefused()
    {
        QFETCH(int, caller);
        QFETCH(QString, roles);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, error);

        const qint64 before = Stored(u"SELECT count(*) FROM task"_s).toLongLong();
        // Titling each task with its data tag makes a stray task traceable to its row.
        Fields fields{{u"sSID"_s, roles}, {u"sTCON"_s, QString::fromLatin1(QTest::currentDataTag())}};
        if (!key.isEmpty())
            fields.append({key, value});
        const QString reply = modi(caller, 0, fields);
        if (error.isEmpty()) {
            QVERIFY2(NumberOf(reply) > 0, qPrintable(reply));
        } else {
            QCOMPARE(reply, error);
            // A refused post must create no task.
            QCOMPARE(Stored(u"SELECT count(*) FROM task"_s).toLongLong(), before);
        }
    }

    // Bytes that are not GBK, and NUL, never reach a stored text: neither a new task nor a
    // change of one is saved.
    void textNotGbkIsRefused_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QString>("stored");  // empty: refused
        QTest::newRow("0xFF") << "%FF"_ba << QString();
        QTest::newRow("0x80") << "%80"_ba << QString();
        // 0x81 begins a two-byte GBK character, but the body ends right after it.
        QTest::newRow("lead byte cut off") << "abc%81"_ba << QString();
        QTest::newRow("raw byte not GBK") << "a\xFF"_ba << QString();
        QTest::newRow("NUL") << "%00"_ba << QString();
        QTest::newRow("chinese") << "%D6%D0%CE%C4"_ba << u"中文"_s;
    }

    void textNotGbkIsRefused()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(QString, stored);
        // Each row starts from a fresh task titled 原文 and records its D6 before either post.
        const qint64 id = create(u"原文"_s);
        const QString changedAt = storedChangedAt(id);
        const qint64 tasks = Stored(u"SELECT count(*) FROM task"_s).toLongLong();
        const QString textOf = u"SELECT sTCON FROM task WHERE id = %1"_s;

        const QString created = modi(Originator, 0, {{u"sSID"_s, Roles}}, "&sTCON=" + encoded);
        // The administrator changes the same task with the recorded D6 so that only the text
        // decides the outcome.
        const QString changed = modi(Admin, id, {{u"BaseD6"_s, changedAt}}, "&sTCON=" + encoded);
        if (stored.isEmpty()) {
            QCOMPARE(created, u"ERROR:参数错误：sTCON<BR>"_s);
            QCOMPARE(changed, u"ERROR:参数错误：sTCON<BR>"_s);
            QCOMPARE(Stored(u"SELECT count(*) FROM task"_s).toLongLong(), tasks);
            QCOMPARE(Stored(textOf.arg(id)).toString(), u"原文"_s);
            // A refused change must not touch the stored text or stamp D6 again.
            QCOMPARE(storedChangedAt(id), changedAt);
        } else {
            QCOMPARE(Stored(textOf.arg(NumberOf(created))).toString(), stored);
            QCOMPARE(NumberOf(changed), id);
            QCOMPARE(Stored(textOf.arg(id)).toString(), stored);
        }
    }

    void generatedTaskRetried()
    {
        const auto generated = [](const QString& key) {
            return Fields{{u"sTCON"_s, u"例行"_s}, {u"sSID"_s, Roles}, {u"AutoKey"_s, key}};
        };
        // Generated tasks are told apart by the caller together with this AutoKey value.
        const QString due = u"7-20261214090000"_s;
        const qint64 before = Stored(u"SELECT count(*) FROM task"_s).toLongLong();
        const QString first = modi(Originator, 0, generated(due));
        const qint64 id = NumberOf(first);
        QVERIFY2(id > 0, qPrintable(first));
        // The retry of a post whose reply was lost: the same number and D6, nothing created.
        QCOMPARE(modi(Originator, 0, generated(due)), first);
        QCOMPARE(Stored(u"SELECT count(*) FROM task"_s).toLongLong(), before + 1);

        // Keys are the caller's own, and another due time is another task.
        const qint64 admins = NumberOf(modi(Admin, 0, generated(due)));
        const qint64 nextDay = NumberOf(modi(Originator, 0, generated(u"7-20261215090000"_s)));
        QVERIFY(admins > 0 && nextDay > 0);
        // The same key from the administrator, and another key from the originator, each create a
        // task of their own.
        QCOMPARE(QSet<qint64>({id, admins, nextDay}).size(), 3);

        // Raised twice on purpose: two tasks.
        const qint64 once = create(u"手工"_s);
        const qint64 twice = create(u"手工"_s);
        QVERIFY(once > 0 && twice > 0 && once != twice);

        // A 0x81 lead byte followed by a space is not GBK, so the key itself is refused.
        QCOMPARE(modi(Originator, 0, {{u"sSID"_s, Roles}}, "&AutoKey=%81%20"), u"ERROR:参数错误：AutoKey<BR>"_s);
    }

    // The role/field/state matrix: a fresh task per row, one field sent by one caller,
    // sometimes with more fields.
    void whoMayChangeWhat_data()
    {
        QTest::addColumn<int>("caller");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // "<unchanged>" means the save succeeds but the column keeps its value.
        QTest::addColumn<QString>("stored");  // column value afterwards, or the error reply
        QTest::addColumn<Fields>("task");     // more fields of the fresh task
        QTest::addColumn<Fields>("with");     // more fields sent along

        const auto row = [](const char* tag, int caller, const QString& key, const QString& value, const QString& stored,
                            const Fields& task = {}, const Fields& with = {}) {
            QTest::newRow(tag) << caller << key << value << stored << task << with;
        };
        const QString same = u"<unchanged>"_s;
        const QString notAllowed = u"ERROR:无权设置该执行状态<BR>"_s;
        const Fields submitted{{u"iSTA"_s, u"2"_s}};
        const Fields completed{{u"iSTA"_s, u"3"_s}};
        row("title: administrator", Admin, u"sTCON"_s, u"新"_s, u"新"_s);
        // Field names match whatever their case.
        row("title: key in any case", Admin, u"STCON"_s, u"新"_s, u"新"_s);
        // A field the caller may not set is dropped silently: the reply is still SUCCESS.
        row("title: originator ignored", Originator, u"sTCON"_s, u"新"_s, same);
        row("start: nobody", Admin, u"D1"_s, u"2030-01-01"_s, same);
        row("due: originator", Originator, u"D2"_s, u"2030-1-2 8:00"_s, u"2030-01-02 08:00:00"_s);
        row("due: executor ignored", Executor, u"D2"_s, u"2030-1-2"_s, same);
        row("category: confirmer ignored", Confirmer, u"sCLS"_s, u"x"_s, same);
        row("execution note: executor", Executor, u"sECON"_s, u"做了"_s, u"做了"_s);
        row("execution note: confirmer ignored", Confirmer, u"sECON"_s, u"做了"_s, same);
        row("executed at: executor", Executor, u"D4"_s, u"2030-01-03"_s, u"2030-01-03 00:00:00"_s);
        row("executed at: originator ignored", Originator, u"D4"_s, u"2030-01-03"_s, same);
        // The originator may date the execution only while also submitting (state 2), and the next
        // row shows an execution date already stored is kept then.
        row("executed at: originator submitting", Originator, u"D4"_s, u"2030-01-03"_s, u"2030-01-03 00:00:00"_s, {},
            submitted);
        row("executed at: originator submitting, dated before", Originator, u"D4"_s, u"2030-01-03"_s, same,
            {{u"D4"_s, u"2030-01-01"_s}}, submitted);
        row("executed at: originator completing", Originator, u"D4"_s, u"2030-01-03"_s, same, {}, completed);
        // When the informed member sends the stored state 2 again, the execution date is still
        // taken.
        row("executed at: submitted state sent again", Informed, u"D4"_s, u"2030-01-03"_s, u"2030-01-03 00:00:00"_s,
            submitted, submitted);
        row("confirmation: confirmer", Confirmer, u"sCCON"_s, u"好"_s, u"好"_s);
        row("confirmation: executor ignored", Executor, u"sCCON"_s, u"好"_s, same);
        row("confirmed at: confirmer", Confirmer, u"D5"_s, u"2030-01-04"_s, u"2030-01-04 00:00:00"_s);
        row("confirmed at: originator completing", Originator, u"D5"_s, u"2030-01-04"_s, u"2030-01-04 00:00:00"_s, {},
            completed);
        row("confirmed at: originator completing, dated before", Originator, u"D5"_s, u"2030-01-04"_s, same,
            {{u"D5"_s, u"2030-01-01"_s}}, completed);
        row("confirmed at: executor submitting", Executor, u"D5"_s, u"2030-01-04"_s, same, {}, submitted);
        row("remark: informed", Informed, u"sR4"_s, u"看过"_s, u"看过"_s);
        row("remark: stranger refused", Stranger, u"sR4"_s, u"看过"_s, u"ERROR:您不是该任务的相关人员，无权修改<BR>"_s);
        // Role 0 cannot be handed to someone else: "0|2" is stored as "0|3", while the other roles
        // change as sent.
        row("roles: originators stay", Originator, u"sSID"_s, u"0|2;1|6;2|5;"_s, u"0|3;1|6;2|5;"_s);
        row("roles: executor ignored", Executor, u"sSID"_s, u"0|3;1|6;2|5;"_s, same);
        row("roles: no confirmer", Originator, u"sSID"_s, u"0|3;1|6;"_s, u"ERROR:参数错误：sSID<BR>"_s);
        row("state: originator any", Originator, u"iSTA"_s, u"5"_s, u"5"_s);
        row("state: executor starts", Executor, u"iSTA"_s, u"1"_s, u"1"_s);
        row("state: executor submits", Executor, u"iSTA"_s, u"2"_s, u"2"_s);
        row("state: executor completes", Executor, u"iSTA"_s, u"3"_s, notAllowed);
        row("state: confirmer completes", Confirmer, u"iSTA"_s, u"3"_s, u"3"_s);
        row("state: confirmer cancels", Confirmer, u"iSTA"_s, u"4"_s, notAllowed);
        // Sending the state already stored is no state change, so any participant may send it.
        row("state: informed sends the stored one", Informed, u"iSTA"_s, u"0"_s, u"0"_s);
        row("state: informed", Informed, u"iSTA"_s, u"1"_s, notAllowed);
        // A refused state stops the whole save, including the date sent with it.
        row("state: refused, no date either", Informed, u"D4"_s, u"2030-01-03"_s, notAllowed, {}, submitted);
        row("state: administrator", Admin, u"iSTA"_s, u"4"_s, u"4"_s);
    }

    void whoMayChangeWhat()
    {
        QFETCH(int, caller);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QFETCH(Fields, task);
        QFETCH(Fields, with);

        // A fresh task per row keeps rows independent, and task lets a row seed fields such as an
        // earlier D4.
        const qint64 id = create(QString::fromUtf8(QTest::currentDataTag()), task);
        QVERIFY(id > 0);
        // NULL reads as '' so the values before and after compare as text.
        const QString column = u"CASE WHEN %1 IS NULL THEN '' ELSE %1 END"_s.arg(key.toLower());
        const QString query = u"SELECT %1 FROM task WHERE id = %2"_s.arg(column).arg(id);
        const QString before = Stored(query).toString();
        const QString changedBefore = storedChangedAt(id);

        const QString reply = change(caller, id, Fields{{key, value}} + with);
        // An error must leave both the column and D6 as they were.
        if (stored.startsWith(u"ERROR:"_s)) {
            QCOMPARE(reply, stored);
            QCOMPARE(Stored(query).toString(), before);
            QCOMPARE(storedChangedAt(id), changedBefore);
            return;
        }
        // The reply's D6 is the stamp now stored.
        QCOMPARE(reply, u"SUCCESS:任务号:%1<BR>D6:%2<BR>"_s.arg(id).arg(storedChangedAt(id)));
        QCOMPARE(Stored(query).toString(), stored == u"<unchanged>"_s ? before : stored);
        if (key == u"sSID"_s) {
            // Rebuilds the member rows in the "role|staff;" form, ordered by role and staff.
            // group_concat leaves off the final ";", hence the one added, and the result must
            // equal the stored sSID.
            QCOMPARE(Stored(u"SELECT group_concat(role || '|' || staff_id, ';') FROM (SELECT * FROM task_member "
                            "WHERE task_id = %1 ORDER BY role, staff_id)"_s.arg(id)).toString() + u';',
                     Stored(query).toString());
        }
    }

    // 杨丽 (7, executor) and 周强 (8, informed) leave after the task is raised.
    void departedStaff_data()
    {
        QTest::addColumn<bool>("newTask");
        QTest::addColumn<QString>("roles");
        QTest::addColumn<QString>("stored");  // sSID afterwards, or the error reply

        const QString refused = u"ERROR:参数错误：sSID<BR>"_s;
        // Staff who have since left may stay in the roles they already had.
        QTest::newRow("kept as they were") << false << u"0|3;1|7;2|5;3|8;"_s << u"0|3;1|7;2|5;3|8;"_s;
        QTest::newRow("departed executor counts") << false << u"0|3;1|7;2|5;"_s << u"0|3;1|7;2|5;"_s;
        QTest::newRow("replaced by an active colleague") << false << u"0|3;1|4;2|5;"_s << u"0|3;1|4;2|5;"_s;
        // Departed staff 8 moving from role 3 to role 2 is refused, as is adding departed staff as
        // a new executor.
        QTest::newRow("departed given another role") << false << u"0|3;1|7;2|5;2|8;"_s << refused;
        QTest::newRow("departed added as executor") << false << u"0|3;1|4;1|8;2|5;"_s << refused;
        QTest::newRow("new task") << true << u"0|3;1|7;2|5;"_s << refused;
    }

    void departedStaff()
    {
        QFETCH(bool, newTask);
        QFETCH(QString, roles);
        QFETCH(QString, stored);

        const auto setActive = [](int active) {
            QSqlQuery(QSqlDatabase::database(u"server"_s)).exec(u"UPDATE staff SET active = %1 WHERE id IN (7, 8)"_s.arg(active));
        };
        // The task is raised while 7 and 8 are still active.
        const qint64 id = NumberOf(modi(Originator, 0, {{u"sSID"_s, u"0|3;1|7;2|5;3|8;"_s}}));
        QVERIFY(id > 0);
        setActive(0);
        // Reactivates 7 and 8 whenever the row ends, even after a failed check, so later tests see
        // them active.
        const auto rejoin = qScopeGuard([&] { setActive(1); });

        const QString reply = newTask ? modi(Originator, 0, {{u"sSID"_s, roles}}) : change(Originator, id, {{u"sSID"_s, roles}});
        if (stored.startsWith(u"ERROR:"_s)) {
            QCOMPARE(reply, stored);
            // A refused change leaves sSID as raised.
            QCOMPARE(Stored(u"SELECT sSID FROM task WHERE id = %1"_s.arg(id)).toString(), u"0|3;1|7;2|5;3|8;"_s);
        } else {
            QCOMPARE(NumberOf(reply), id);
            QCOMPARE(Stored(u"SELECT sSID FROM task WHERE id = %1"_s.arg(id)).toString(), stored);
        }
    }

    // BaseD6 against a stored D6 of 2024-05-01 10:00:00.
    void lostUpdates_data()
    {
        // "<absent>" means the BaseD6 key is not sent at all.
        QTest::addColumn<QString>("base");  // "<absent>": no BaseD6 key
        QTest::addColumn<QString>("error");  // empty: saved

        const QString changed = u"ERROR:该任务已被同事修改，请重新打开后再修改<BR>"_s;
        QTest::newRow("absent") << u"<absent>"_s << u"ERROR:参数错误：BaseD6<BR>"_s;
        QTest::newRow("empty") << QString() << u"ERROR:参数错误：BaseD6<BR>"_s;
        QTest::newRow("not a date") << u"昨天"_s << u"ERROR:日期格式错误<BR>"_s;
        QTest::newRow("a second older") << u"2024-05-01 09:59:59"_s << changed;
        // The unset date counts as older than any stored D6.
        QTest::newRow("unset") << u"0000-00-00 00:00:00"_s << changed;
        // Read as 09:59:00, one minute before the stored stamp.
        QTest::newRow("minutes only, older") << u"2024-5-1 9:59"_s << changed;
        QTest::newRow("the stored one") << u"2024-05-01 10:00:00"_s << QString();
        // The client's own way of writing the same moment is accepted.
        QTest::newRow("the stored one as the client writes it") << u"2024/5/1 上午 10:00:00"_s << QString();
        QTest::newRow("newer") << u"2024-05-01 10:00:01"_s << QString();
    }

    void lostUpdates()
    {
        QFETCH(QString, base);
        QFETCH(QString, error);

        const qint64 id = create(QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(id > 0);
        const QString stamp = u"2024-05-01 10:00:00"_s;
        // Pins D6 so every row compares against 10:00:00.
        QSqlQuery(QSqlDatabase::database(u"server"_s)).exec(u"UPDATE task SET D6 = '%1' WHERE id = %2"_s.arg(stamp).arg(id));
        Fields fields{{u"sR4"_s, u"改"_s}};
        if (base != u"<absent>"_s)
            fields.prepend({u"BaseD6"_s, base});
        const QString reply = modi(Executor, id, fields);
        if (error.isEmpty()) {
            QCOMPARE(NumberOf(reply), id);
            // Fixed-width stamps compare correctly as strings, and the saved one must be later
            // than the pin.
            QVERIFY(storedChangedAt(id) > stamp);
            QCOMPARE(Stored(u"SELECT sR4 FROM task WHERE id = %1"_s.arg(id)).toString(), u"改"_s);
        } else {
            QCOMPARE(reply, error);
            QCOMPARE(storedChangedAt(id), stamp);
            QCOMPARE(Stored(u"SELECT sR4 FROM task WHERE id = %1"_s.arg(id)).toString(), QString());
        }
    }

    void savesInARowAndAColleaguesStaleCopy()
    {
        const qint64 id = create(u"接连保存"_s);
        const QString loaded = u"2024-05-01 10:00:00"_s;
        // Pins D6 to a moment the first save's stamp will pass.
        QSqlQuery(QSqlDatabase::database(u"server"_s)).exec(u"UPDATE task SET D6 = '%1' WHERE id = %2"_s.arg(loaded).arg(id));

        // The originator saves twice, each time from the D6 the previous reply gave.
        const QString first = modi(Originator, id, {{u"BaseD6"_s, loaded}, {u"sR4"_s, u"一"_s}});
        QCOMPARE(NumberOf(first), id);
        // Each save starts from the D6 the previous reply returned, as an editor does.
        const QString second = modi(Originator, id, {{u"BaseD6"_s, ChangedAtOf(first)}, {u"sR4"_s, u"二"_s}});
        QCOMPARE(NumberOf(second), id);
        QCOMPARE(ChangedAtOf(second), storedChangedAt(id));
        // Within one second too, every change of the task gets a later stamp: a copy of the
        // first save is older than the second.
        QVERIFY(ChangedAtOf(second) > ChangedAtOf(first));
        // The executor's copy as of the first save is now stale, even if both saves fell in the
        // same second.
        QCOMPARE(modi(Executor, id, {{u"BaseD6"_s, ChangedAtOf(first)}, {u"sECON"_s, u"同一秒"_s}}),
                 u"ERROR:该任务已被同事修改，请重新打开后再修改<BR>"_s);

        // The executor still edits the copy loaded before both.
        QCOMPARE(modi(Executor, id, {{u"BaseD6"_s, loaded}, {u"sECON"_s, u"旧"_s}}),
                 u"ERROR:该任务已被同事修改，请重新打开后再修改<BR>"_s);
        // Only the originator's second remark survives; neither refused save wrote its text.
        QCOMPARE(Stored(u"SELECT sECON || sR4 FROM task WHERE id = %1"_s.arg(id)).toString(), u"二"_s);

        // After downloading the current copy the save goes through.
        const QString record = get(u"TaskView.php"_s, Executor, u"SID=4&TID=0&DD=2000-01-01"_s)
                                   .split(u"<||>"_s)
                                   .filter(QRegularExpression(u"^%1<\\|>"_s.arg(id)))
                                   .value(0);
        // Position 11 of a freshly downloaded record is the current D6, and it lets the save
        // through.
        QCOMPARE(NumberOf(modi(Executor, id, {{u"BaseD6"_s, record.split(u"<|>"_s).value(11)}, {u"sECON"_s, u"新"_s}})), id);
    }

    // Demo: 2 李明 manages 技术部 (2) above 开发组 (3: 王芳 3, 赵磊 4); 王芳 may view 赵磊's
    // tasks; 陈静 (5) manages 销售部 (4: 5, 刘洋 6, 周强 8); 总经办 is 1.
    void removalsListed_data()
    {
        QTest::addColumn<int>("caller");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QChar>("task");
        // "before" sends LD 2000-01-01, "at" sends the change's own D6, and "after" sends one
        // second later.
        QTest::addColumn<QString>("since");  // "before", "at" or "after" the change
        QTest::addColumn<QString>("listed");  // "yes", "no" or the error reply

        QTest::newRow("own table") << 4 << u"SID=4"_s << QChar(u'A') << u"before"_s << u"yes"_s;
        QTest::newRow("own table by default") << 4 << QString() << QChar(u'A') << u"before"_s << u"yes"_s;
        // A change stamped in the very second of LD is still listed.
        QTest::newRow("in the watermark's second") << 4 << u"SID=4"_s << QChar(u'A') << u"at"_s << u"yes"_s;
        QTest::newRow("before the watermark") << 4 << u"SID=4"_s << QChar(u'A') << u"after"_s << u"no"_s;
        // Staff 3 may view staff 4's tasks and so sees the table of staff 4.
        QTest::newRow("colleague with a view right") << 3 << u"SID=4"_s << QChar(u'A') << u"before"_s << u"yes"_s;
        QTest::newRow("colleague without a view right") << 6 << u"SID=4"_s << QChar(u'A') << u"before"_s << u"no"_s;
        // Staff 5 is still A's confirmer, so nothing is listed for 5.
        QTest::newRow("still a participant") << 5 << u"SID=5"_s << QChar(u'A') << u"before"_s << u"no"_s;
        QTest::newRow("joined, not left") << 8 << u"SID=8"_s << QChar(u'A') << u"before"_s << u"no"_s;
        // Staff 6 of department 4 left B, and its manager 5 sees that for DID=4.
        QTest::newRow("department left") << 5 << u"DID=4"_s << QChar(u'B') << u"before"_s << u"yes"_s;
        QTest::newRow("department left, before the watermark") << 5 << u"DID=4"_s << QChar(u'B') << u"after"_s << u"no"_s;
        // Staff 4 of department 3 joined B instead of leaving, so neither department 3 nor
        // department 2 above it lists B.
        QTest::newRow("department joined") << 2 << u"DID=3"_s << QChar(u'B') << u"before"_s << u"no"_s;
        QTest::newRow("department through a sub-department") << 2 << u"DID=2"_s << QChar(u'B') << u"before"_s << u"no"_s;
        QTest::newRow("department without a view right") << 6 << u"DID=4"_s << QChar(u'B') << u"before"_s << u"no"_s;
        QTest::newRow("staff not a number") << 4 << u"SID=x"_s << QChar(u'A') << u"before"_s << u"ERROR:参数错误：SID<BR>"_s;
        QTest::newRow("no such staff") << 4 << u"SID=99999"_s << QChar(u'A') << u"before"_s << u"ERROR:参数错误：SID<BR>"_s;
        QTest::newRow("no such department") << 5 << u"DID=99999"_s << QChar(u'B') << u"before"_s
                                            << u"ERROR:参数错误：DID<BR>"_s;
        QTest::newRow("department empty") << 5 << u"DID="_s << QChar(u'B') << u"before"_s << u"ERROR:参数错误：DID<BR>"_s;
    }

    void removalsListed()
    {
        QFETCH(int, caller);
        QFETCH(QString, query);
        QFETCH(QChar, task);
        QFETCH(QString, since);
        QFETCH(QString, listed);

        // The two tasks are set up by the first row and shared by the rest.
        participantsLeave();
        const qint64 id = task == u'A' ? taskA : taskB;
        const QString left = task == u'A' ? leftA : leftB;
        QVERIFY(id > 0 && !left.isEmpty());
        // For left "2024-05-01 10:00:00", "after" sends "2024-05-01 10:00:01".
        const QString at = since == u"before"_s ? u"2000-01-01 00:00:00"_s
                           : since == u"at"_s   ? left
                                                : QDateTime::fromString(left, u"yyyy-MM-dd HH:mm:ss"_s)
                                                    .addSecs(1)
                                                    .toString(u"yyyy-MM-dd HH:mm:ss"_s);
        // A row with an empty query sends LD alone, and the server then uses the caller's own
        // table.
        const QString numbers = deletionList(caller, u"LD="_s + EncodeQueryText(at) + (query.isEmpty() ? QString() : u'&' + query));
        if (listed.startsWith(u"ERROR:"_s)) {
            QCOMPARE(numbers, listed);
            return;
        }
        QVERIFY2(numbers.startsWith(u'|'), qPrintable(numbers));
        // Numbers are matched between bars so that one number cannot match inside another.
        QCOMPARE(numbers.contains(u"|%1|"_s.arg(id)), listed == u"yes"_s);
        // The company's deletions are listed whatever the table.
        if (since == u"before"_s) {
            // Whatever table is asked for, the company's lowest deleted task number must also
            // appear.
            const qint64 deleted = Stored(u"SELECT min(id) FROM task_deleted WHERE company_id = 1"_s).toLongLong();
            QVERIFY(numbers.contains(u"|%1|"_s.arg(deleted)));
        }
    }

    void removalUndoneByRejoining()
    {
        // Staff 6 starts as executor of a task raised and confirmed by the administrator.
        const qint64 id = NumberOf(modi(Admin, 0, {{u"sTCON"_s, u"回来"_s}, {u"sSID"_s, u"0|1;1|6;2|1;"_s}}));
        QVERIFY(id > 0);
        const QString listed = u"|%1|"_s.arg(id);
        const QString query = u"LD=2000-01-01&"_s;
        // Replacing 6 with 4 as executor counts as 6 leaving, seen both by staff 6 and by
        // department 4.
        QCOMPARE(NumberOf(change(Admin, id, {{u"sSID"_s, u"0|1;1|4;2|1;"_s}})), id);
        QVERIFY(deletionList(6, query + u"SID=6"_s).contains(listed));
        QVERIFY(deletionList(5, query + u"DID=4"_s).contains(listed));

        // Bringing 6 back, even in another role, removes the task from both lists.
        QCOMPARE(NumberOf(change(Admin, id, {{u"sSID"_s, u"0|1;1|4;2|1;3|6;"_s}})), id);
        QVERIFY(!deletionList(6, query + u"SID=6"_s).contains(listed));
        QVERIFY(!deletionList(5, query + u"DID=4"_s).contains(listed));
        // A role exchanged for another is no removal.
        QCOMPARE(NumberOf(change(Admin, id, {{u"sSID"_s, u"0|1;1|6;2|1;3|4;"_s}})), id);
        // After leaving, rejoining and this swap, staff 6 has one removal row, and staff 4, moved
        // from executor to informed, has none.
        QCOMPARE(Stored(u"SELECT count(*) FROM task_removal WHERE task_id = %1 AND staff_id = 6"_s.arg(id)).toInt(), 1);
        QCOMPARE(Stored(u"SELECT count(*) FROM task_removal WHERE task_id = %1 AND staff_id = 4"_s.arg(id)).toInt(), 0);
    }

    void locks()
    {
        const qint64 id = create(u"锁"_s);
        const QString task = u"ID=%1"_s.arg(id);
        const QString lock = u"TaskLock.php"_s;
        const QString unlock = u"TaskUnlock.php"_s;
        QCOMPARE(get(lock, Executor, task), u"SUCCESS:已锁定<BR>"_s);
        // expires_at is in seconds since the epoch and must be the current time plus the 45-second
        // lifetime, within 2 seconds.
        const qint64 expires = Stored(u"SELECT expires_at FROM task_lock WHERE task_id = %1"_s.arg(id)).toLongLong();
        QVERIFY(qAbs(expires - QDateTime::currentSecsSinceEpoch() - 45) <= 2);

        // The holder asking again renews the lock.
        QCOMPARE(get(lock, Executor, task), u"SUCCESS:已锁定<BR>"_s);
        // Every other staff member, the administrator too, is refused with the holder's number, 4.
        QCOMPARE(get(lock, Confirmer, task), u"ERROR:该任务正被编辑者:4编辑<BR>"_s);
        QCOMPARE(get(lock, Admin, task), u"ERROR:该任务正被编辑者:4编辑<BR>"_s);
        QCOMPARE(get(lock, Stranger, task), u"ERROR:您不是该任务的相关人员<BR>"_s);
        QCOMPARE(get(lock, Executor, u"ID=99999"_s), u"ERROR:没找到记录！<BR>"_s);
        // While the lock is held, saves, deletion and unlocking by anyone but the holder are all
        // refused.
        QCOMPARE(change(Originator, id, {{u"sR4"_s, u"x"_s}}), u"ERROR:该任务正被编辑者:4编辑，不能保存<BR>"_s);
        QCOMPARE(get(u"TaskDel.php"_s, Originator, task), u"ERROR:该任务正被编辑者:4编辑，不能删除<BR>"_s);
        QCOMPARE(get(unlock, Confirmer, task), u"ERROR:该任务由编辑者:4锁定，未解锁<BR>"_s);
        // The holder's own save goes through.
        QCOMPARE(NumberOf(change(Executor, id, {{u"sECON"_s, u"x"_s}})), id);

        // Without renewal the lock runs out.
        QSqlQuery(QSqlDatabase::database(u"server"_s))
            .exec(u"UPDATE task_lock SET expires_at = %1 WHERE task_id = %2"_s.arg(QDateTime::currentSecsSinceEpoch() - 1).arg(id));
        // An expired lock is taken by the next caller.
        QCOMPARE(get(lock, Confirmer, task), u"SUCCESS:已锁定<BR>"_s);
        QCOMPARE(get(unlock, Confirmer, task), u"SUCCESS:解锁成功<BR>"_s);
        QCOMPARE(get(lock, Executor, task), u"SUCCESS:已锁定<BR>"_s);
        QCOMPARE(get(unlock, Executor, task), u"SUCCESS:解锁成功<BR>"_s);
        // Unlocking task 0, where nothing is held, still reports success.
        QCOMPARE(get(unlock, Executor, u"ID=0"_s), u"SUCCESS:解锁成功<BR>"_s);
        QCOMPARE(Stored(u"SELECT count(*) FROM task_lock WHERE task_id = %1"_s.arg(id)).toInt(), 0);
    }

    void deletion()
    {
        const qint64 id = create(u"删"_s);
        const QString task = u"ID=%1"_s.arg(id);
        // Only the originator or the administrator may delete.
        QCOMPARE(get(u"TaskDel.php"_s, Executor, task), u"ERROR:只有发起人或管理员可以删除任务<BR>"_s);
        QCOMPARE(get(u"TaskLock.php"_s, Originator, task), u"SUCCESS:已锁定<BR>"_s);
        // The originator's own lock does not stop the deletion, and the lock row goes with the
        // task.
        QCOMPARE(get(u"TaskDel.php"_s, Originator, task), u"SUCCESS:<BR>"_s);
        QCOMPARE(Stored(u"SELECT count(*) FROM task WHERE id = %1"_s.arg(id)).toInt(), 0);
        QCOMPARE(Stored(u"SELECT count(*) FROM task_lock WHERE task_id = %1"_s.arg(id)).toInt(), 0);
        // The deleted task's text and the deleter (staff 3) are kept in task_deleted.
        QCOMPARE(Stored(u"SELECT sTCON || '/' || deleted_by FROM task_deleted WHERE id = %1"_s.arg(id)).toString(), u"删/3"_s);
        QVERIFY(get(u"TaskDelList.php"_s, Executor, u"LD=2000-01-01"_s).contains(u"|%1|"_s.arg(id)));
        // A second deletion and a later save both report the task as gone.
        QCOMPARE(get(u"TaskDel.php"_s, Originator, task), u"ERROR:任务不存在或已被删除<BR>"_s);
        QCOMPARE(change(Originator, id, {{u"sR4"_s, u"x"_s}}), u"ERROR:任务不存在或已被删除<BR>"_s);

        const qint64 other = create(u"管理员删"_s);
        // The administrator may delete a task it did not raise.
        QCOMPARE(get(u"TaskDel.php"_s, Admin, u"ID=%1"_s.arg(other)), u"SUCCESS:<BR>"_s);
    }
};

QTEST_MAIN(ServerTaskWriteTest)
#include "ServerTaskWriteTest.moc"
