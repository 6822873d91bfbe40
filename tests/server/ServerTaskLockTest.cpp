// The lifetime of task locks by the server's own clock: TaskLock.php and TaskModi.php
// called in-process through Site with a clock the test sets, over the demo company.

#include "server/DemoSeed.h"
#include "server/FileStore.h"
#include "server/Schema.h"
#include "server/Site.h"
#include "server/Sqlite.h"
#include "wire/Framing.h"
#include "wire/Gbk.h"
#include "wire/Md5.h"
#include "wire/Token.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <variant>

using namespace Qt::StringLiterals;

// Runs TaskLock.php and TaskModi.php in-process through Site over a temporary database. The clock
// given to Site reads now_, so assigning now_ moves the server's time between calls.
class ServerTaskLockTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<Db> db_;
    // Site reads this field through the lambda made in initTestCase on every call, and it is also
    // the time used to stamp request tokens.
    QDateTime now_ = QDateTime::currentDateTime();
    std::unique_ptr<Site> site_;
    qint64 task_ = 0;  // a demo task with 赵磊 (4) as a participant

    QString call(const QString& page, int staff, const QString& rest)
    {
        // The administrator (staff 1) has its own password, and every other demo staff member
        // shares "123456".
        const QString password = staff == 1 ? u"admin123"_s : u"123456"_s;
        // The token is made from now_, so it stays in step with whatever time the test has set.
        const QString fields = u"MyID=%1&PSD=%2&"_s.arg(staff).arg(MD5Hex(password))
                               + RequestToken(now_, 1, DemoCompanyPassword) + u'&' + rest;
        // TaskModi.php takes its fields in the body, and the other pages take them in the query.
        // The second argument of call below carries the same bytes in one slot or the other.
        const bool post = page == u"TaskModi.php"_s;
        const auto opened = site_->open(post ? "POST" : "GET", ToGbk(u"/task/e000001/"_s + page), *db_);
        // open can answer at once with an HttpReply, for example a refusal. In that case its body
        // is the result and no page runs.
        if (const HttpReply* refusal = std::get_if<HttpReply>(&opened))
            return FromGbk(refusal->body);
        const QByteArray wire = ToGbk(fields);
        const HttpReply reply = site_->call(std::get<Site::PageCall>(opened),
                                            {post ? QByteArrayView() : QByteArrayView(wire),
                                             post ? QByteArrayView(wire) : QByteArrayView(), u"127.0.0.1"_s, {}},
                                            *db_);
        // Strips the reply's framing when UnframeGetReply recognises it, and otherwise returns the
        // decoded body unchanged.
        return UnframeGetReply(FromGbk(reply.body), Marker::End).value_or(FromGbk(reply.body));
    }

    QString lock(int staff) { return call(u"TaskLock.php"_s, staff, u"ID=%1"_s.arg(task_)); }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = Db::Open(dir_.filePath(u"zentrel.db"_s));
        MigrateSchema(*db_);
        SeedDemo(*db_, FileStore(dir_.path()), 10, now_);
        // Picks any task that has staff 4 as a member. value_or(0) turns "none found" into 0,
        // which the next check rejects.
        task_ = db_->prepare("SELECT task_id FROM task_member WHERE company_id = 1 AND staff_id = 4 LIMIT 1")
                    .singleInteger()
                    .value_or(0);
        QVERIFY(task_ > 0);
        SiteSettings settings;
        // With a 45-second lifetime, the lock in lifetime runs out at start+45 or, after a renewal
        // at start+30, at start+75.
        settings.lockSeconds = 45;
        site_ = std::make_unique<Site>(settings, [this] { return now_; });
    }

    void lifetime()
    {
        const QDateTime start = now_;
        const QString heldBy4 = u"ERROR:该任务正被编辑者:4编辑<BR>"_s;
        // Staff 4 takes the lock at start, and it holds until start+45.
        QCOMPARE(lock(4), u"SUCCESS:已锁定<BR>"_s);
        now_ = start.addSecs(44);
        QCOMPARE(lock(1), heldBy4);
        // A save by another staff member is refused while the lock is held, not only a lock
        // request.
        QCOMPARE(call(u"TaskModi.php"_s, 1, u"nID=%1&sR4=x"_s.arg(task_)), u"ERROR:该任务正被编辑者:4编辑，不能保存<BR>"_s);

        // A renewal at 30 s carries the lock past the first lifetime.
        now_ = start.addSecs(30);
        QCOMPARE(lock(4), u"SUCCESS:已锁定<BR>"_s);
        now_ = start.addSecs(74);
        QCOMPARE(lock(1), heldBy4);

        // Without renewal it runs out after 45 s.
        now_ = start.addSecs(75);
        QCOMPARE(lock(1), u"SUCCESS:已锁定<BR>"_s);
        QCOMPARE(lock(4), u"ERROR:该任务正被编辑者:1编辑<BR>"_s);
    }
};

QTEST_GUILESS_MAIN(ServerTaskLockTest)
#include "ServerTaskLockTest.moc"
