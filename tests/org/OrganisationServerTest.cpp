// The demo company's organisation as a running zentrel-server sends it to each staff member.

#include "DemoServer.h"
#include "OrgPayload.h"
#include "SignedInClient.h"

#include "org/Rights.h"

#include <QTest>

namespace {

// Collects the display text of each box item, in order.
QStringList Texts(const QList<OrgBoxItem>& items)
{
    QStringList texts;
    for (const OrgBoxItem& item : items)
        texts << item.text;
    return texts;
}

}  // namespace

class OrganisationServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void demoOrganisation_data();
    void demoOrganisation();

private:
    // One demo server serves every row; initTestCase starts it once before any row runs.
    DemoServer server_;
};

void OrganisationServerTest::initTestCase()
{
    QVERIFY(server_.start());
}

// Columns: the sign-in, the view rights the server sends for it, and the texts expected in the
// department and colleague boxes.
void OrganisationServerTest::demoOrganisation_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("viewRights");
    QTest::addColumn<QStringList>("departmentBox");
    QTest::addColumn<QStringList>("staffBox");

    const QStringList all{u"总经办"_s, u"技术部"_s, u"开发组"_s, u"销售部"_s};
    // The company manager sees all four departments and every colleague except the signed-in user.
    QTest::newRow("administrator and company manager")
        << u"admin"_s << u"admin123"_s << QString() << all
        << QStringList{u"李明"_s, u"王芳"_s, u"赵磊"_s, u"陈静"_s, u"刘洋"_s, u"杨丽"_s, u"周强"_s};
    // A department manager sees that department and its sub-department, and only their staff other
    // than the signed-in user.
    QTest::newRow("manager of 技术部") << u"liming"_s << u"123456"_s << QString()
                                       << QStringList{u"技术部"_s, u"开发组"_s}
                                       << QStringList{u"王芳"_s, u"赵磊"_s, u"周强"_s};
    // Explicit view rights "2;5" leave the department box empty and list exactly staff 2 and 5.
    QTest::newRow("explicit rights") << u"yangli"_s << u"123456"_s << u"2;5"_s << QStringList{}
                                     << QStringList{u"李明"_s, u"陈静"_s};
    // With no rights and no managed department, both boxes are empty.
    QTest::newRow("plain member") << u"liuyang"_s << u"123456"_s << QString() << QStringList{} << QStringList{};
}

void OrganisationServerTest::demoOrganisation()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, viewRights);
    QFETCH(QStringList, departmentBox);
    QFETCH(QStringList, staffBox);

    SignedInClient c;
    QVERIFY(c.signIn(server_.site(), login, password));
    Session& session = c.session;
    const Organisation& org = session.organisation;
    // The seed stores fixed orders, the same for every sign-in.
    QCOMPARE(org.DeptOrder, u"1;2;3;4"_s);
    QCOMPARE(org.StaffOrder, u"1;2;3;4;5;6;7;8"_s);
    QCOMPARE(org.ViewRights, viewRights);
    // Staff and department numbers follow the seed's order.
    QCOMPARE(Render(org.Tree),
             (QStringList{u"E0< 示范科技有限公司"_s,
                          u"E1<E0 总经办"_s, u"S1<E1 张建国 #admin"_s, u"S7<E1 杨丽 #yangli"_s,
                          u"E2<E0 技术部"_s, u"S2<E2 李明 #liming"_s, u"S8<E2 周强 #zhouqiang"_s,
                          u"E3<E2 开发组"_s, u"S3<E3 王芳 #wangfang"_s, u"S4<E3 赵磊 #zhaolei"_s,
                          u"E4<E0 销售部"_s, u"S5<E4 陈静 #chenjing"_s, u"S6<E4 刘洋 #liuyang"_s,
                          u"E4_2<E4 周强 #zhouqiang"_s}));
    // Flags are read from the company entry, whose member list holds all staff.
    const QList<MemberRec>& everyone = org.Departments[0].Members;
    QVERIFY(everyone[FindStaffIndex(org, 1)].IsCompanyManager);
    // Staff 2 and 5 manage departments but not the company.
    for (const int manager : {2, 5}) {
        QVERIFY(everyone[FindStaffIndex(org, manager)].IsManager);
        QVERIFY(!everyone[FindStaffIndex(org, manager)].IsCompanyManager);
    }
    QCOMPARE(Texts(ViewableDepartments(session)), departmentBox);
    QCOMPARE(Texts(ViewableColleagues(session)), staffBox);
}

QTEST_GUILESS_MAIN(OrganisationServerTest)
#include "OrganisationServerTest.moc"
