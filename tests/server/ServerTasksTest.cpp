// TaskView.php, TaskViewDep.php and TaskDelList.php of a live zentrel-server: the record
// layout, the watermark, the view rule and the deletion list.

#include "ServerProcess.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Company 1 requests are tokened with DemoPassword and any other company with SecondPassword (see
// page). SecondAdminPassword is the password of company 2's administrator, set when initTestCase
// creates the company.
const QString DemoPassword = u"demo2024"_s;
const QString SecondPassword = u"second-secret"_s;
const QString SecondAdminPassword = u"admin-pw"_s;
// A watermark later than every change the tests seed, so a permitted view lists no task and its
// payload is just "<BR>", which viewRule relies on.
const QString FarFuture = u"2030-01-01 00:00:00"_s;

// Task numbers of a download payload, in the order sent; "ERROR:..." for a refusal.
QStringList TaskNumbers(const QString& payload)
{
    // A refusal is returned whole, so a failing QCOMPARE shows the server's message rather than a
    // mismatched list.
    if (payload.startsWith(u"ERROR:"_s))
        return {payload};
    QStringList numbers;
    // Each record ends with "<||>", so the split always leaves one trailing piece after the last
    // record, and the loop stops one short of it; for example "5<|>a<||>7<|>b<||><BR>" gives
    // "5<|>a", "7<|>b", "<BR>" and yields {"5", "7"}, while a bare "<BR>" yields an empty list.
    const QStringList records = payload.split(u"<||>"_s);
    for (qsizetype i = 0; i + 1 < records.size(); ++i)
        numbers << records.at(i).section(u"<|>"_s, 0, 0);
    return numbers;
}

}  // namespace

// Qt runs the private slots in declaration order against one server started in initTestCase, and
// rows a slot adds stay for later slots: goldenUploadIsStored changes the task 950001 that
// recordMatchesTheGoldenReply inserts.
class ServerTasksTest : public QObject {
    Q_OBJECT

    ServerProcess server;
    // Company 2, laid out by the test: its administrator, departments A > B and C, staff X
    // (in B), Y (in C) and Z (in B, no longer active), and tasks t1..t4.
    qint64 admin2 = 0, deptA = 0, deptB = 0, deptC = 0, staffX = 0, staffY = 0, staffZ = 0;
    // Each field holds the id returned by the INSERT of its row, and stays 0 until initTestCase
    // sets it.
    qint64 t1 = 0, t2 = 0, t3 = 0, t4 = 0;

    // Statements on the server's database through a connection of the test's own.
    qint64 Sql(const QString& sql)
    {
        // This is the named connection opened in initTestCase on the server's own database file,
        // with a busy timeout so that its writes can wait out the server's locks.
        QSqlDatabase db = QSqlDatabase::database(u"server"_s);
        QSqlQuery query(db);
        if (!query.exec(sql))
            qWarning() << query.lastError().text() << sql;
        // A SELECT yields the first column of its first row and an INSERT its new row id. A failed
        // statement only logs a warning and yields 0 from the invalid variant, so a broken setup
        // shows up later as a wrong id.
        return query.next() ? query.value(0).toLongLong() : query.lastInsertId().toLongLong();
    }

    // roles goes into sSID, rest is raw SQL for the fifteen columns sTCON through sR6, and changed
    // becomes D6. Every member pair adds a task_member row with that role number.
    qint64 AddTask(const QString& roles, const QList<std::pair<qint64, int>>& members, const QString& changed,
                   const QString& rest = u"'', '', '', '2024-02-01 08:00:00', NULL, NULL, NULL, NULL, 0, '', 0, '', '', '', ''"_s)
    {
        // The values are spliced in as SQL text without escaping, which lets t4's rest use
        // expressions such as || and char(). The multi-argument arg fills %1 to %3 in one pass,
        // and the second arg then puts admin2 into %4 as created_by.
        const qint64 id = Sql(u"INSERT INTO task (company_id, sSID, sTCON, sECON, sCCON, D1, D2, D3, D4, D5, iSTA, "
                               "sCLS, iVI, sR3, sR4, sR5, sR6, D6, created_by, created_at) VALUES (2, '%1', %2, '%3', %4, "
                               "'2024-02-01 08:00:00')"_s.arg(roles, rest, changed).arg(admin2));
        for (const auto& [staff, role] : members)
            Sql(u"INSERT INTO task_member (company_id, task_id, staff_id, role) VALUES (2, %1, %2, %3)"_s.arg(id).arg(staff).arg(role));
        return id;
    }

    // The name is also used as the login and login_key. The staff member joins exactly one
    // department, with active stored as 1 or 0.
    qint64 AddStaff(const QString& name, qint64 dept, bool active)
    {
        const qint64 id = Sql(u"INSERT INTO staff (company_id, name, login, login_key, pw_hash, created_at, active) "
                               "VALUES (2, '%1', '%1', '%1', 'x', '2024-01-01 00:00:00', %2)"_s.arg(name).arg(active ? 1 : 0));
        Sql(u"INSERT INTO membership (company_id, dept_id, staff_id) VALUES (2, %1, %2)"_s.arg(dept).arg(id));
        return id;
    }

    // The company number is zero-padded to six digits, so company 2 maps to "/task/e000002/". The
    // staff credentials, the company token and the caller's query are joined with '&'.
    QString page(int company, const QString& name, qint64 staff, const QString& password, const QString& query) const
    {
        const QString companyPassword = company == 1 ? DemoPassword : SecondPassword;
        return server.url(u"/task/e%1/"_s.arg(company, 6, 10, QChar(u'0')) + name + u'?' + Credentials(int(staff), password)
                          + u'&' + Token(company, companyPassword) + u'&' + query);
    }

    // This always asks as company 2's administrator. The watermark is encoded because it may hold
    // a space or non-ASCII text, while subject and highest go in as plain SID and TID numbers.
    QString view(qint64 subject, int highest, const QString& since)
    {
        return Http(page(2, u"TaskView.php"_s, admin2, SecondAdminPassword,
                         u"SID=%1&TID=%2&DD=%3"_s.arg(subject).arg(highest).arg(EncodeQueryText(since))))
            .payload();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        // The company password and then the administrator password are passed as
        // newline-terminated lines, and the call must return 0.
        QCOMPARE(server.addCompany(2, u"第二公司"_s, SecondPassword.toUtf8() + '\n' + SecondAdminPassword.toUtf8() + '\n'), 0);
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"server"_s);
        db.setDatabaseName(server.dataDir() + u"/zentrel.db"_s);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
        QVERIFY(db.open());

        // At this point the administrator made by addCompany is the company's only staff member,
        // so the first row returned is its id.
        admin2 = Sql(u"SELECT id FROM staff WHERE company_id = 2"_s);
        // A parent_id of 0 makes A and C top-level departments; B is a child of A, so views of A
        // also reach X and Z in B.
        deptA = Sql(u"INSERT INTO department (company_id, parent_id, name) VALUES (2, 0, 'A')"_s);
        deptB = Sql(u"INSERT INTO department (company_id, parent_id, name) VALUES (2, %1, 'B')"_s.arg(deptA));
        deptC = Sql(u"INSERT INTO department (company_id, parent_id, name) VALUES (2, 0, 'C')"_s);
        staffX = AddStaff(u"x"_s, deptB, true);
        staffY = AddStaff(u"y"_s, deptC, true);
        staffZ = AddStaff(u"z"_s, deptB, false);
        // Besides checking that the setup worked, this checks that ids follow insertion order,
        // which the ordering expectations in the watermark rows depend on.
        QVERIFY(admin2 > 0 && staffZ > staffY);

        // Roles 0 and 2 go to the administrator and role 1 to the given staff member; with an
        // administrator 5 and an executor 7, this gives "0|5;1|7;2|5;".
        const auto roles = [this](qint64 executor) { return u"0|%1;1|%2;2|%1;"_s.arg(admin2).arg(executor); };
        // The change times are chosen so that t2 at 09:00 comes before t1 and t4, which share
        // 10:00, and t3 falls on the next midnight; the watermark and department rows are built
        // around these times.
        t1 = AddTask(roles(staffX), {{admin2, 0}, {staffX, 1}, {admin2, 2}}, u"2024-03-01 10:00:00"_s);
        t2 = AddTask(roles(staffY), {{admin2, 0}, {staffY, 1}, {admin2, 2}}, u"2024-03-01 09:00:00"_s);
        t3 = AddTask(roles(staffZ), {{admin2, 0}, {staffZ, 1}, {admin2, 2}}, u"2024-03-02 00:00:00"_s);
        // Only the administrator holds t4, and it fills every column. Its sTCON mixes CRLF, a lone
        // CR and a lone LF, and recordLayout expects each of them as one "<+>".
        t4 = AddTask(roles(admin2), {{admin2, 0}, {admin2, 1}, {admin2, 2}}, u"2024-03-01 10:00:00"_s,
                     u"'一' || char(13, 10) || '二' || char(13) || '三' || char(10) || '四', '', '确认', "
                     "'2024-02-01 08:00:00', NULL, '2024-03-05 18:00:00', NULL, NULL, 2, '本职工作', 3, 'r3', '备注', "
                     "'12|||%1|||a.txt', 'r6'"_s.arg(admin2));
        // Both deleted rows store the same time in D6 and deleted_at, 10:00 on 1 March and 08:00
        // on 2 March. deletionList's watermarks are placed around these times.
        for (const auto& [id, at] : {std::pair{900001, "2024-03-01 10:00:00"}, std::pair{900002, "2024-03-02 08:00:00"}})
            Sql(u"INSERT INTO task_deleted (id, company_id, sSID, sTCON, sECON, sCCON, D1, D6, iSTA, sCLS, iVI, sR3, sR4, "
                 "sR5, sR6, created_by, created_at, deleted_at, deleted_by) VALUES (%1, 2, '', '', '', '', "
                 "'2024-02-01 08:00:00', '%2', 0, '', 0, '', '', '', '', %3, '', '%2', %3)"_s.arg(id).arg(QLatin1StringView(at)).arg(admin2));
    }

    void cleanupTestCase()
    {
        // The test's connection is closed and removed before the server is stopped.
        QSqlDatabase::database(u"server"_s).close();
        QSqlDatabase::removeDatabase(u"server"_s);
        QCOMPARE(server.stop(), 0);
    }

    void recordLayout()
    {
        const HttpResult reply = Http(page(2, u"TaskView.php"_s, admin2, SecondAdminPassword,
                                           u"SID=%1&TID=0&DD=2024-03-01%2010:00:00"_s.arg(admin2)));
        // The raw body carries a "[=END=]" marker after the payload's closing "<BR>", and the last
        // record ends right before them.
        QVERIFY(reply.text().endsWith(u"<||><BR>[=END=]"_s));
        // NULL date columns come back as "0000-00-00 00:00:00", and the third field matches the
        // task's created_by.
        const QString expected =
            u"%1<|>0|%2;1|%2;2|%2;<|>%2<|>一<+>二<+>三<+>四<|><|>确认<|>2024-02-01 08:00:00<|>0000-00-00 00:00:00<|>"
            "2024-03-05 18:00:00<|>0000-00-00 00:00:00<|>0000-00-00 00:00:00<|>2024-03-01 10:00:00<|>2<|>本职工作<|>3<|>"
            "0<|><|>r3<|>备注<|>12|||%2|||a.txt<|>r6<||>"_s.arg(t4).arg(admin2);
        // Prefixing "<||>" ties the match to the start of a record, so a longer record that merely
        // ends the same way cannot match.
        QVERIFY2(reply.payload().contains(u"<||>"_s + expected), qPrintable(reply.payload()));
    }

    // The record layout both ends read from the same golden reply (the client's decoding of
    // it is tested beside its task record).
    void recordMatchesTheGoldenReply()
    {
        // Only 950101 gets a staff row and a task_member row. The task's roles also name 950102
        // and 950103, and its sTCON carries "&", "%" and a CRLF that must survive the round trip
        // unchanged.
        Sql(u"INSERT INTO staff (id, company_id, name, login, login_key, pw_hash, created_at) "
            "VALUES (950101, 2, '黄金', 'golden', 'golden', 'x', '2024-01-01 00:00:00')"_s);
        Sql(u"INSERT INTO task (id, company_id, sSID, sTCON, sECON, sCCON, D1, D2, D3, D4, D5, D6, iSTA, sCLS, iVI, "
            "sR3, sR4, sR5, sR6, created_by, created_at) VALUES (950001, 2, '0|950101;1|950102;2|950101;3|950103;', "
            "'整理需求' || char(13, 10) || '第二行 & 50%', '已开始', '', '2024-02-01 08:00:00', '2024-02-02 09:00:00', "
            "'2024-03-05 18:00:00', NULL, NULL, '2024-03-01 10:00:00', 1, '本职工作', 2, '', '备注', "
            "'12|13|||950101|950102|||a.txt' || char(13, 10) || '说明.doc', '', 950101, '2024-02-01 08:00:00')"_s);
        Sql(u"INSERT INTO task_member (company_id, task_id, staff_id, role) VALUES (2, 950001, 950101, 0)"_s);
        // ZENTREL_GOLDEN_DIR is a string macro defined at build time, and it is concatenated with
        // the file name as a literal.
        QFile golden(QStringLiteral(ZENTREL_GOLDEN_DIR "/TaskView.reply"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        const HttpResult reply = Http(page(2, u"TaskView.php"_s, admin2, SecondAdminPassword,
                                           u"SID=950101&TID=0&DD=2000-01-01"_s));
        // The whole raw body is compared byte for byte, so the golden reply must list only task
        // 950001 for 950101 since 2000-01-01.
        QCOMPARE(reply.body, golden.readAll());
    }

    // The golden body the client's test produces byte for byte: what the server stores of it.
    void goldenUploadIsStored()
    {
        QFile golden(QStringLiteral(ZENTREL_GOLDEN_DIR "/TaskModi.body"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        // Only the credentials prefix is converted to Latin-1; the golden bytes are appended
        // unchanged.
        const QByteArray body = (Credentials(int(admin2), SecondAdminPassword) + u'&' + Token(2, SecondPassword) + u'&')
                                    .toLatin1()
                                + golden.readAll();
        const HttpResult reply = Http(server.url(u"/task/e000002/TaskModi.php"_s), body);
        // The reply names task 950001, so the upload modifies the row inserted by the previous
        // slot instead of creating a new one.
        QVERIFY2(reply.payload().startsWith(u"SUCCESS:任务号:950001<BR>D6:"_s), qPrintable(reply.payload()));
        QSqlQuery row(QSqlDatabase::database(u"server"_s));
        QVERIFY(row.exec(u"SELECT sTCON, sECON, D2, D3, D4, iSTA, iVI, sSID, sR4, sR5 FROM task WHERE id = 950001"_s));
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toString(), u"整理需求\r\n第二行 & 50%"_s);
        QCOMPARE(row.value(1).toString(), u"已开始"_s);
        QCOMPARE(row.value(2).toString(), u"2024-02-02 09:00:00"_s);
        QCOMPARE(row.value(3).toString(), u"2024-03-05 18:00:00"_s);
        // An absent D4 must be stored as NULL, not as an empty string or a zero date.
        QVERIFY(row.value(4).isNull());
        QCOMPARE(row.value(5).toInt(), 1);
        QCOMPARE(row.value(6).toInt(), 2);
        QCOMPARE(row.value(7).toString(), u"0|950101;1|950102;2|950101;3|950103;"_s);
        QCOMPARE(row.value(8).toString(), u"备注"_s);
        // The CRLF inside sR5 is stored as is.
        QCOMPARE(row.value(9).toString(), u"12|13|||950101|950102|||a.txt\r\n说明.doc"_s);
    }

    void watermark_data()
    {
        QTest::addColumn<int>("subject");  // 0: the administrator; 1: X
        QTest::addColumn<int>("highest");  // 0, or the task this many tasks after t1 ... counted from t1
        QTest::addColumn<QString>("since");
        QTest::addColumn<QList<int>>("tasks");  // indexes 1..4 of t1..t4

        // A change made exactly at the watermark's second counts, so t1 and t4 come back and t2 at
        // 09:00 does not. Tasks come in change-time order, with the tie at 10:00 listed as t1
        // before t4.
        QTest::newRow("the watermark's own second again") << 0 << 0 << u"2024-03-01 10:00:00"_s << QList<int>{1, 4, 3};
        QTest::newRow("one second later") << 0 << 0 << u"2024-03-01 10:00:01"_s << QList<int>{3};
        // With TID set to t1, every task numbered above t1 comes back even though all of them
        // changed before the watermark. t1 itself is neither above the number nor late enough.
        QTest::newRow("numbers above the highest held") << 0 << 1 << u"2024-03-02 00:00:01"_s << QList<int>{2, 4, 3};
        // A date alone stands for its midnight, and an unset watermark returns every task of the
        // subject, ordered as in the rows above.
        QTest::newRow("date only") << 0 << 0 << u"2024-3-1"_s << QList<int>{2, 1, 4, 3};
        QTest::newRow("unset watermark") << 0 << 0 << u"0000-00-00 00:00:00"_s << QList<int>{2, 1, 4, 3};
        QTest::newRow("nothing since") << 0 << 0 << FarFuture << QList<int>{};
        // X sees only t1, the one task that lists X as a member.
        QTest::newRow("only the subject's tasks") << 1 << 0 << u"2024-01-01"_s << QList<int>{1};
    }

    void watermark()
    {
        QFETCH(int, subject);
        QFETCH(int, highest);
        QFETCH(QString, since);
        QFETCH(QList<int>, tasks);

        // Index 0 is a placeholder, so the data rows can name tasks by their numbers 1 to 4.
        const qint64 ids[] = {0, t1, t2, t3, t4};
        QStringList expected;
        for (const int task : tasks)
            expected << QString::number(ids[task]);
        const QString payload = view(subject ? staffX : admin2, highest ? int(t1) : 0, since);
        QCOMPARE(TaskNumbers(payload), expected);
        // Even an empty list ends with "<BR>".
        QVERIFY(payload.endsWith(u"<BR>"_s));
    }

    void departmentTasks_data()
    {
        QTest::addColumn<int>("dept");  // 0 A, 1 B, 2 C
        QTest::addColumn<QString>("since");
        QTest::addColumn<QList<int>>("tasks");

        // Z, in B, is no longer active: t3 belongs to no department.
        QTest::newRow("with sub-departments") << 0 << u"2024-01-01"_s << QList<int>{1};
        QTest::newRow("the sub-department") << 1 << u"2024-01-01"_s << QList<int>{1};
        QTest::newRow("another department") << 2 << u"2024-01-01"_s << QList<int>{2};
        // 2024-03-01 is taken as that day's midnight, so t2, changed at 09:00 that day, is kept;
        // in the next row, 2 March midnight is after that change and excludes it.
        QTest::newRow("date means its midnight") << 2 << u"2024-03-01"_s << QList<int>{2};
        QTest::newRow("changed before") << 2 << u"2024-03-02"_s << QList<int>{};
    }

    void departmentTasks()
    {
        QFETCH(int, dept);
        QFETCH(QString, since);
        QFETCH(QList<int>, tasks);

        const qint64 depts[] = {deptA, deptB, deptC};
        const qint64 ids[] = {0, t1, t2, t3, t4};
        QStringList expected;
        for (const int task : tasks)
            expected << QString::number(ids[task]);
        // Unlike view, since goes in unencoded, which works only because these dates have no
        // spaces.
        const QString payload = Http(page(2, u"TaskViewDep.php"_s, admin2, SecondAdminPassword,
                                          u"DID=%1&TID=0&DD=%2"_s.arg(depts[dept]).arg(since)))
                                    .payload();
        QCOMPARE(TaskNumbers(payload), expected);
    }

    // The demo company: 1 张建国 (administrator), 2 李明 (manages 技术部), 3 王芳 (开发组, may
    // view 赵磊), 4 赵磊, 5 陈静 (manages 销售部), 6 刘洋, 7 杨丽 (may view 李明 and 陈静),
    // 8 周强 (技术部 and 销售部); departments 1 总经办, 2 技术部 > 3 开发组, 4 销售部.
    void viewRule_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<int>("viewer");
        QTest::addColumn<int>("subject");
        QTest::addColumn<bool>("allowed");

        const QString staff = u"TaskView.php"_s;
        const QString dept = u"TaskViewDep.php"_s;
        // The demo administrator signs in with admin123 and every other demo staff member with
        // 123456, as viewRule does.
        QTest::newRow("own tasks") << staff << 4 << 4 << true;
        QTest::newRow("view right") << staff << 3 << 4 << true;
        QTest::newRow("view right is one way") << staff << 4 << 3 << false;
        QTest::newRow("manager of a parent department") << staff << 2 << 3 << true;
        QTest::newRow("manager elsewhere") << staff << 2 << 6 << false;
        // 陈静 manages 销售部, which is the second of 周强's two departments.
        QTest::newRow("member of two departments, second one") << staff << 5 << 8 << true;
        QTest::newRow("administrator") << staff << 1 << 6 << true;
        QTest::newRow("view rights of yangli") << staff << 7 << 5 << true;
        QTest::newRow("no right of yangli") << staff << 7 << 3 << false;
        QTest::newRow("member to manager") << staff << 6 << 5 << false;
        QTest::newRow("own department") << dept << 2 << 2 << true;
        QTest::newRow("sub-department") << dept << 2 << 3 << true;
        QTest::newRow("other department") << dept << 2 << 4 << false;
        QTest::newRow("member without management") << dept << 4 << 3 << false;
        // 杨丽's rights over 李明 do not extend to 李明's department.
        QTest::newRow("staff rights are not department rights") << dept << 7 << 2 << false;
        QTest::newRow("administrator's department view") << dept << 1 << 4 << true;
    }

    void viewRule()
    {
        QFETCH(QString, pageName);
        QFETCH(int, viewer);
        QFETCH(int, subject);
        QFETCH(bool, allowed);

        const QString key = pageName == u"TaskView.php"_s ? u"SID"_s : u"DID"_s;
        // With FarFuture as the watermark, a permitted view returns just "<BR>", so the comparison
        // shows only whether the right was granted.
        const QString payload = Http(page(1, pageName, viewer, viewer == 1 ? u"admin123"_s : u"123456"_s,
                                          u"%1=%2&TID=0&DD=%3"_s.arg(key).arg(subject).arg(EncodeQueryText(FarFuture))))
                                    .payload();
        QCOMPARE(payload, allowed ? u"<BR>"_s : u"ERROR:没有查看权限<BR>"_s);
    }

    void deletionList_data()
    {
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("numbers");

        // The reply is "SUCCESS:", the server's current time, "|" and then each deleted number
        // followed by "|". A deletion made at the watermark's own second is included.
        QTest::newRow("the watermark's own second") << u"2024-03-01 10:00:00"_s << u"900001|900002|"_s;
        QTest::newRow("one second later") << u"2024-03-01 10:00:01"_s << u"900002|"_s;
        // The Chinese morning marker before the time and AM after it both read as 08:00 on 2
        // March, which still includes 900002.
        QTest::newRow("morning, slashes") << u"2024/3/2 上午 8:00"_s << u"900002|"_s;
        QTest::newRow("AM after the time") << u"2024-3-2 8:00:00 AM"_s << u"900002|"_s;
        // The afternoon marker turns 8:00 into 20:00, after both deletions, so the list after the
        // time's "|" is empty.
        QTest::newRow("evening") << u"2024-03-02 下午 8:00:00"_s << QString();
        QTest::newRow("1900-1-1") << u"1900-1-1"_s << u"900001|900002|"_s;
        QTest::newRow("unset") << u"0000-00-00 00:00:00"_s << u"900001|900002|"_s;
    }

    void deletionList()
    {
        QFETCH(QString, since);
        QFETCH(QString, numbers);

        const QString payload = Http(page(2, u"TaskDelList.php"_s, admin2, SecondAdminPassword,
                                          u"LD="_s + EncodeQueryText(since)))
                                    .payload();
        static const QRegularExpression layout(u"^SUCCESS:(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\\|(.*)<BR>$"_s);
        const QRegularExpressionMatch m = layout.match(payload);
        QVERIFY2(m.hasMatch(), qPrintable(payload));
        QCOMPARE(m.captured(2), numbers);
        const QDateTime now = QDateTime::fromString(m.captured(1), u"yyyy-MM-dd HH:mm:ss"_s);
        // The time in the reply is read as local time and must lie within a minute of the test's
        // own clock.
        QVERIFY(qAbs(now.secsTo(QDateTime::currentDateTime())) < 60);
    }

    void deletionListIsPerCompany()
    {
        // Company 1's staff member 4 asks from 1900 on, so every deletion of that company is
        // listed, and neither of company 2's rows may appear.
        const QString payload = Http(page(1, u"TaskDelList.php"_s, 4, u"123456"_s, u"LD=1900-1-1"_s)).payload();
        QVERIFY(payload.startsWith(u"SUCCESS:"_s));
        QVERIFY(!payload.contains(u"90000"_s));
        // The demo's deleted task.
        QCOMPARE(payload.count(u'|'), 2);
    }

    // refusals asks as company 1's administrator, so admin2 and deptA, which belong to company 2,
    // are unknown to it.
    void refusals_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("payload");

        QTest::newRow("staff not a number") << u"TaskView.php"_s << u"SID=a&TID=0&DD=2024-1-1"_s << u"ERROR:参数错误：SID<BR>"_s;
        QTest::newRow("staff of another company") << u"TaskView.php"_s << u"SID=%1&TID=0&DD=2024-1-1"_s
                                                  << u"ERROR:该员工不存在<BR>"_s;
        QTest::newRow("highest number not a number") << u"TaskView.php"_s << u"SID=1&TID=x&DD=2024-1-1"_s
                                                     << u"ERROR:参数错误：TID<BR>"_s;
        // The non-ASCII date is sent unencoded, and the row after it leaves out DD entirely; both
        // get the same date-format refusal.
        QTest::newRow("watermark not a date") << u"TaskView.php"_s << u"SID=1&TID=0&DD=昨天"_s << u"ERROR:日期格式错误<BR>"_s;
        QTest::newRow("no watermark") << u"TaskView.php"_s << u"SID=1&TID=0"_s << u"ERROR:日期格式错误<BR>"_s;
        QTest::newRow("department of another company") << u"TaskViewDep.php"_s << u"DID=%2&TID=0&DD=2024-1-1"_s
                                                       << u"ERROR:部门不存在<BR>"_s;
        QTest::newRow("deletion watermark not a date") << u"TaskDelList.php"_s << u"LD=x"_s << u"ERROR:日期格式错误<BR>"_s;
    }

    void refusals()
    {
        QFETCH(QString, pageName);
        QFETCH(QString, query);
        QFETCH(QString, payload);
        // %1 receives admin2 and %2 deptA; for queries without those markers, Qt's arg only warns
        // and returns the text unchanged.
        const QString url = page(1, pageName, 1, u"admin123"_s, query.arg(admin2).arg(deptA));
        QCOMPARE(Http(url).payload(), payload);
    }

    void requestChecks()
    {
        // A wrong password is refused before the SID or the watermark is looked at.
        const QString wrongPassword = page(1, u"TaskView.php"_s, 4, u"wrong"_s, u"SID=4&TID=0&DD=2024-1-1"_s);
        QCOMPARE(Http(wrongPassword).payload(), u"ERROR:用户验证失败，请重新登录<BR>"_s);
        const QString url = page(1, u"TaskDelList.php"_s, 4, u"123456"_s, u"LD=2024-1-1"_s);
        // Passing a body, as goldenUploadIsStored does when it posts, even an empty one here,
        // makes TaskDelList.php refuse the request method.
        QCOMPARE(Http(url, QByteArray()).payload(), u"ERROR:请求方式错误<BR>"_s);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. Because the Q_OBJECT class is
// declared in this source file, the .moc include that follows is required.
QTEST_GUILESS_MAIN(ServerTasksTest)
#include "ServerTasksTest.moc"
