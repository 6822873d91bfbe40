// DepAdd.php, DepDel.php, DepRename.php, DepModiParent.php, Staff_DepModi.php and
// SetManager.php of a live zentrel-server with the demo company, seen through
// DepAllDown.php and Ord.txt.

#include "ServerProcess.h"

#include <QTest>

namespace {

const QString DemoPassword = u"demo2024"_s;

// Demo departments and staff.
enum Dept { Office = 1, Tech = 2, Dev = 3, Sales = 4 };
// Seed IDs of the staff these tests name.
enum Staff { Admin = 1, LiMing = 2, LiuYang = 6 };

}  // namespace

// One server serves every test, started in initTestCase. Tests run in declaration order, and each
// sees what the earlier ones left, so each returns the departments to the seeded state or, in the
// last test, checks the deletion itself.
class ServerDepartmentPagesTest : public QObject {
    Q_OBJECT

    ServerProcess server;

    // Calls page as staff with the demo company token. The query always follows a trailing &, even
    // when it is empty.
    QString call(const QString& page, const QString& query, int staff = Admin,
                 const QString& password = u"admin123"_s) const
    {
        return Http(server.url(u"/task/e000001/"_s + page) + u'?' + Credentials(staff, password) + u'&'
                    + Token(1, DemoPassword) + u'&' + query)
            .payload();
    }

    QString organisation() const { return call(u"DepAllDown.php"_s, QString()); }

    // The lines of one section of the organisation download.
    QStringList section(const QString& marker) const
    {
        // Takes the text after marker up to the next [= or to the end, split on <BR>. Department
        // lines read ID, parent, name and member count, e.g. 1[+]0[+]总经办[+]2.
        const QString all = organisation();
        const qsizetype start = all.indexOf(marker) + marker.size();
        const qsizetype end = all.indexOf(u"[="_s, start);
        // With no later section, a length of -1 takes the rest of the text.
        return all.mid(start, end < 0 ? -1 : end - start).split(u"<BR>"_s, Qt::SkipEmptyParts);
    }
    QStringList departments() const { return section(Marker::Depart); }
    QStringList memberships() const { return section(Marker::DeStaff); }

    QString order() const { return Http(server.url(u"/task/e000001/Ord.txt?"_s + Token(1, DemoPassword))).payload(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.start()); }

    void cleanupTestCase() { QCOMPARE(server.stop(), 0); }

    void refusedAndNothingChanged_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("staff");
        QTest::addColumn<QString>("reply");

        // Replies shared by several rows.
        const QString nested = u"ERROR:不能移到自己或下级部门之下<BR>"_s;
        const QString taken = u"ERROR:该名称已经存在！<BR>"_s;
        const QString noDept = u"ERROR:部门不存在<BR>"_s;
        // Adds a row that runs as the administrator.
        const auto row = [](const char* rule, const QString& page, const QString& query, const QString& reply) {
            QTest::newRow(rule) << page << query << int(Admin) << reply;
        };
        const QString add = u"DepAdd.php"_s, del = u"DepDel.php"_s, rename = u"DepRename.php"_s;
        const QString move = u"DepModiParent.php"_s, member = u"Staff_DepModi.php"_s, manager = u"SetManager.php"_s;
        row("name of spaces only", add, u"Name=   "_s, u"ERROR:部门名称不能为空！<BR>"_s);
        row("name of 101 characters", add, u"Name="_s + EncodeQueryText(QString(101, u'部')),
            u"ERROR:内容过长：Name<BR>"_s);
        row("name with the record separator", add, u"Name="_s + EncodeQueryText(u"a‖b"_s),
            u"ERROR:部门名称不能含有“‖”！<BR>"_s);
        // %FF%FE is no valid GBK sequence, so the parameter itself is rejected.
        row("name not GBK", add, u"Name=%FF%FE"_s, u"ERROR:参数错误：Name<BR>"_s);
        // Spaces around a name are trimmed before the duplicate check, so the padded 销售部 collides
        // with the existing one.
        row("added name taken", add, u"Name="_s + EncodeQueryText(u" 销售部 "_s), taken);
        row("new name taken", rename, u"ID=1&NName="_s + EncodeQueryText(u"技术部"_s), taken);
        row("rename of no department", rename, u"ID=99&NName=x"_s, noDept);
        // ID 0 is the company level, which is no department.
        row("rename of the company", rename, u"ID=0&NName=x"_s, noDept);
        row("number not a number", rename, u"ID=1x&NName=x"_s, u"ERROR:参数错误：ID<BR>"_s);
        row("delete with a sub-department", del, u"ID=2"_s, u"ERROR:该部门还有下级部门，不能删除！<BR>"_s);
        row("delete the company", del, u"ID=0"_s, noDept);
        row("moved under itself", move, u"ID=2&FID=2"_s, nested);
        row("moved under its descendant", move, u"ID=2&FID=3"_s, nested);
        row("moved under no department", move, u"ID=2&FID=99"_s, noDept);
        row("moved from where the member is not", member, u"ID=6&OID=1&NID=2"_s, u"ERROR:该员工不在原部门中<BR>"_s);
        row("staff member moved who does not exist", member, u"ID=99&OID=0&NID=2"_s, u"ERROR:该员工不存在<BR>"_s);
        // A negative NID is a parameter error, not a missing department.
        row("staff member moved into no department", member, u"ID=6&OID=4&NID=-4"_s, u"ERROR:参数错误：NID<BR>"_s);
        row("manager of a department not his", manager, u"ID=6&DID=2&Man=-1"_s, u"ERROR:该员工不是本部门成员<BR>"_s);
        row("manager flag not -1, 0 or 1", manager, u"ID=6&DID=4&Man=2"_s, u"ERROR:参数错误：Man<BR>"_s);
        const QString notAdmin = u"ERROR:只有管理员才能执行此操作<BR>"_s;
        // Every page is tried twice: by a department manager and with a wrong password.
        for (const auto& [page, query] : {std::pair {add, u"Name=x"_s},
                                          {del, u"ID=3"_s},
                                          {rename, u"ID=3&NName=x"_s},
                                          {move, u"ID=3&FID=0"_s},
                                          {member, u"ID=6&OID=4&NID=1"_s},
                                          {manager, u"ID=6&DID=4&Man=-1"_s}}) {
            // 李明 manages 技术部: a manager is no administrator.
            QTest::addRow("%s by a department manager", qPrintable(page)) << page << query << int(LiMing) << notAdmin;
            // A negative staff number marks the wrong-password case: refusedAndNothingChanged
            // signs in as the absolute value with the password wrong.
            QTest::addRow("%s with a wrong password", qPrintable(page))
                << page << query << -int(Admin) << u"ERROR:用户验证失败，请重新登录<BR>"_s;
        }
    }

    void refusedAndNothingChanged()
    {
        QFETCH(QString, page);
        QFETCH(QString, query);
        QFETCH(int, staff);
        QFETCH(QString, reply);
        const QString before = organisation();
        // Admin gets admin123, other staff get 123456, and negative numbers get wrong.
        const QString password = staff == Admin ? u"admin123"_s : staff > 0 ? u"123456"_s : u"wrong"_s;
        QCOMPARE(call(page, query, std::abs(staff), password), reply);
        // The whole download is unchanged, so a refused call leaves no partial change.
        QCOMPARE(organisation(), before);
    }

    void addRenameNestAndMove()
    {
        // "&" reaches the server as the full-width sign the client's encoding makes of it.
        const QString added = call(u"DepAdd.php"_s, u"Name="_s + EncodeQueryText(u" 市场 & 公关#1 "_s));
        const QRegularExpressionMatch m = QRegularExpression(u"^SUCCESS:DepID:([0-9]+)<BR>$"_s).match(added);
        QVERIFY2(m.hasMatch(), qPrintable(added));
        const QString market = m.captured(1);
        // The name is trimmed, & became full-width ＆ and # was kept. The new department is at the
        // top level with 0 members.
        QVERIFY(departments().contains(market + u"[+]0[+]市场 ＆ 公关#1[+]0"_s));

        const QString renamed = u"ID=%1&NName=%2"_s.arg(market, EncodeQueryText(u"市场部"_s));
        QCOMPARE(call(u"DepRename.php"_s, renamed), u"SUCCESS:<BR>"_s);
        // To the name it has: nothing to refuse.
        QCOMPARE(call(u"DepRename.php"_s, renamed), u"SUCCESS:<BR>"_s);
        const QString east =
            call(u"DepAdd.php"_s, u"Name="_s + EncodeQueryText(u"华东区"_s)).section(u':', 2).chopped(4);
        QCOMPARE(call(u"DepModiParent.php"_s, u"ID=%1&FID=%2"_s.arg(east, market)), u"SUCCESS:<BR>"_s);
        // The market moved below the region nested in it would make a cycle.
        QCOMPARE(call(u"DepModiParent.php"_s, u"ID=%1&FID=%2"_s.arg(market, east)),
                 u"ERROR:不能移到自己或下级部门之下<BR>"_s);
        // Moving the market under 开发组 carries 华东区 along, still nested in it.
        QCOMPARE(call(u"DepModiParent.php"_s, u"ID=%1&FID=3"_s.arg(market)), u"SUCCESS:<BR>"_s);
        QVERIFY(departments().contains(market + u"[+]3[+]市场部[+]0"_s));
        QVERIFY(departments().contains(east + u"[+]"_s + market + u"[+]华东区[+]0"_s));

        // A department with a child cannot be deleted, so 华东区 first moves to the top level.
        QCOMPARE(call(u"DepDel.php"_s, u"ID="_s + market), u"ERROR:该部门还有下级部门，不能删除！<BR>"_s);
        QCOMPARE(call(u"DepModiParent.php"_s, u"ID=%1&FID=0"_s.arg(east)), u"SUCCESS:<BR>"_s);
        QCOMPARE(call(u"DepDel.php"_s, u"ID="_s + market), u"SUCCESS:<BR>"_s);
        QCOMPARE(call(u"DepDel.php"_s, u"ID="_s + east), u"SUCCESS:<BR>"_s);
        // The seeded departments return, with their member counts as seeded.
        QCOMPARE(departments(),
                 QStringList({u"1[+]0[+]总经办[+]2"_s, u"2[+]0[+]技术部[+]2"_s, u"3[+]2[+]开发组[+]2"_s,
                              u"4[+]0[+]销售部[+]3"_s}));
    }

    void membersAndManagers()
    {
        const QString ok = u"SUCCESS:<BR>"_s;
        // 刘洋 from 销售部 to 总经办, appointed there, moved to where he is (flag kept), then
        // back to 销售部 (flag gone with the membership).
        QCOMPARE(call(u"Staff_DepModi.php"_s, u"ID=6&OID=4&NID=1"_s), ok);
        QCOMPARE(call(u"SetManager.php"_s, u"ID=6&DID=1&Man=-1"_s), ok);
        QCOMPARE(call(u"Staff_DepModi.php"_s, u"ID=6&OID=1&NID=1"_s), ok);
        // Membership lines read department, staff, manager flag.
        QVERIFY(memberships().contains(u"1[+]6[+]1"_s));
        QVERIFY(!memberships().contains(u"4[+]6[+]0"_s));
        // 销售部's member count falls from 3 to 2.
        QVERIFY(departments().contains(u"4[+]0[+]销售部[+]2"_s));
        QCOMPARE(call(u"Staff_DepModi.php"_s, u"ID=6&OID=1&NID=4"_s), ok);
        QVERIFY(memberships().contains(u"4[+]6[+]0"_s));
        QVERIFY(!memberships().join(u' ').contains(u"1[+]6[+]"_s));

        // From the company level into a second department, and out of it to the company level.
        QCOMPARE(call(u"Staff_DepModi.php"_s, u"ID=6&OID=0&NID=2"_s), ok);
        QVERIFY(memberships().contains(u"2[+]6[+]0"_s));
        QCOMPARE(call(u"Staff_DepModi.php"_s, u"ID=6&OID=2&NID=0"_s), ok);
        QVERIFY(!memberships().contains(u"2[+]6[+]0"_s));

        // Man=1 sets the manager flag and Man=0 clears it, with the membership kept.
        QCOMPARE(call(u"SetManager.php"_s, u"ID=6&DID=4&Man=1"_s), ok);
        QVERIFY(memberships().contains(u"4[+]6[+]1"_s));
        QCOMPARE(call(u"SetManager.php"_s, u"ID=6&DID=4&Man=0"_s), ok);
        QVERIFY(memberships().contains(u"4[+]6[+]0"_s));

        // The company manager's flag, on a row that makes no member of the company level.
        QCOMPARE(call(u"SetManager.php"_s, u"ID=6&DID=0&Man=-1"_s), ok);
        // Setting the flag a second time is accepted as well.
        QCOMPARE(call(u"SetManager.php"_s, u"ID=6&DID=0&Man=-1"_s), ok);
        QVERIFY(memberships().contains(u"0[+]6[+]1"_s));
        QCOMPARE(call(u"SetManager.php"_s, u"ID=6&DID=0&Man=0"_s), ok);
        QVERIFY(!memberships().contains(u"0[+]6[+]1"_s));
        // The administrator's own company-level manager row is untouched.
        QVERIFY(memberships().contains(u"0[+]1[+]1"_s));
    }

    // Last: takes 开发组 out of the demo company.
    void deletionKeepsStaffAndOrder()
    {
        QCOMPARE(call(u"DepDel.php"_s, u"ID=3"_s), u"SUCCESS:<BR>"_s);
        QVERIFY(!organisation().contains(u"开发组"_s));
        QVERIFY(!memberships().join(u' ').contains(u"3[+]"_s));
        // The staff member of the deleted department stays on the staff list.
        QVERIFY(section(Marker::Staff).contains(u"3[+]王芳[+]wangfang"_s));
        // The department part of the order loses 3; the staff part is unchanged.
        QCOMPARE(order(), u"1;2;4||1;2;3;4;5;6;7;8<BR>"_s);
        // 技术资料 is open to 技术部 alone: dropping the entry would open it to everyone.
        QCOMPARE(call(u"DepDel.php"_s, u"ID=2"_s), u"ERROR:该部门在文件夹权限中被引用，不能删除！<BR>"_s);
    }
};

QTEST_GUILESS_MAIN(ServerDepartmentPagesTest)
#include "ServerDepartmentPagesTest.moc"
