/*
 * Checks DownloadOrganisation and DownloadOrder against a scripted server for a signed-in client
 * of company 7, user 12. The organisation page fills the departments, view rights and tree, and
 * the order file supplies the department and staff orders that arrange them. A failed or malformed
 * download must leave the model already held untouched. Queries are checked for the credentials
 * each request carries.
 */
#include "OrgPayload.h"
#include "SignedInClient.h"

#include "org/StaffOrder.h"
#include "wire/Framing.h"
#include "wire/Md5.h"

#include <QTest>

Q_DECLARE_METATYPE(HttpFixture::Reply)

namespace {

const QByteArray OrgPage = "/task/e000007/DepAllDown.php";
const QByteArray OrderFile = "/task/e000007/Ord.txt";

// Departments 5 and 6 under the company, staff 7 and 8 both in 5 with 8 as manager, and view
// rights "7".
const QString Payload = OrgPayload({u"5[+]0[+]Sales[+]2"_s, u"6[+]0[+]North[+]0"_s},
                                   {u"7[+]Wang[+]wang"_s, u"8[+]Li[+]li"_s},
                                   {u"5[+]7[+]0"_s, u"5[+]8[+]1"_s}, u"7"_s);

// A raw reply with the given body and HTTP status, 200 unless stated.
HttpFixture::Reply Body(const QByteArray& body, int status = 200)
{
    HttpFixture::Reply reply;
    reply.body = body;
    reply.status = status;
    return reply;
}

struct Client : SignedInClient {
    // Company 7, user 12 with password "pw"; the company name becomes the tree root's text.
    Client() : SignedInClient({7, u"abc"_s, 12, u"pw"_s}) { session.company.CompanyName = u"公司"_s; }
};

}  // namespace

class OrganisationDownloadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void downloadFillsModelOrderAndTree();
    void failedDownloadKeepsTheModel_data();
    void failedDownloadKeepsTheModel();
    void downloadOrder_data();
    void downloadOrder();
};

void OrganisationDownloadTest::downloadFillsModelOrderAndTree()
{
    Client c;
    c.server.on(OrgPage, Body(FrameReply(Payload)));
    // The order text splits at "||": the department order "6" before it, the staff order "8;7"
    // after it.
    c.server.on(OrderFile, Body(FrameReply(u"6||8;7<BR>"_s)));
    QVERIFY(DownloadOrganisation(c.session));

    const Organisation& org = c.session.organisation;
    // Three entries: the company at index 0, named from the session, then 5 and 6.
    QCOMPARE(org.Departments.size(), 3);
    QCOMPARE(org.Departments[0].DeptName, u"公司"_s);
    QCOMPARE(org.ViewRights, u"7"_s);
    QCOMPARE(org.DeptOrder, u"6"_s);
    QCOMPARE(org.StaffOrder, u"8;7"_s);
    // The orders decide the layout: 6 is placed before 5, and 8 before 7, though the payload lists
    // both the other way round.
    QCOMPARE(Render(org.Tree), (QStringList{u"E0< 公司"_s, u"E6<E0 North"_s, u"E5<E0 Sales"_s, u"S8<E5 Li #li"_s,
                                            u"S7<E5 Wang #wang"_s}));

    const QByteArray orgQuery = c.server.last(OrgPage).query;
    // The password is sent as its MD5 hex digest, not as typed.
    QVERIFY(orgQuery.startsWith("MyID=12&PSD=" + MD5Hex(u"pw"_s).toLatin1() + "&"));
    QVERIFY(orgQuery.contains("&CID=7&"));
    const QByteArray orderQuery = c.server.last(OrderFile).query;
    QVERIFY(orderQuery.contains("CID=7&"));
    // The order file is fetched with the company ID only, without the user's credentials.
    QVERIFY(!orderQuery.contains("MyID"));
}

void OrganisationDownloadTest::failedDownloadKeepsTheModel_data()
{
    QTest::addColumn<HttpFixture::Reply>("reply");

    const QByteArray whole = FrameReply(Payload);
    QTest::newRow("page not found") << Body("Not Found", 404);
    QTest::newRow("refused") << Body(FrameReply(u"ERROR:用户验证失败，请重新登录<BR>"_s));
    // Cut before the membership marker, the text lacks the later sections and must not parse.
    QTest::newRow("cut off before the end marker") << Body(whole.left(whole.indexOf("[=DE_STAFF=]")));
    QTest::newRow("not an organisation") << Body(FrameReply(u"SUCCESS:<BR>"_s));
    QTest::newRow("view rights missing") << Body(FrameReply(Payload.left(Payload.indexOf(u"[=VIEWRIGHT=]"_s))));
}

void OrganisationDownloadTest::failedDownloadKeepsTheModel()
{
    QFETCH(HttpFixture::Reply, reply);
    Client c;
    // The first request gets the full payload, the second the failing reply.
    c.server.on(OrgPage, QList<HttpFixture::Reply>{Body(FrameReply(Payload)), reply});
    QVERIFY(DownloadOrganisation(c.session));
    const Organisation before = c.session.organisation;

    QVERIFY(!DownloadOrganisation(c.session));
    const Organisation& after = c.session.organisation;
    QCOMPARE(after.Departments, before.Departments);
    QCOMPARE(after.ViewRights, before.ViewRights);
    QCOMPARE(Render(after.Tree), Render(before.Tree));
}

void OrganisationDownloadTest::downloadOrder_data()
{
    QTest::addColumn<HttpFixture::Reply>("reply");
    QTest::addColumn<QString>("departments");
    QTest::addColumn<QString>("staff");

    QTest::newRow("stored") << Body(FrameReply(u"3;1||1;4<BR>"_s)) << u"3;1"_s << u"1;4"_s;
    QTest::newRow("none stored") << Body(FrameReply(u"<BR>"_s)) << QString() << QString();
    QTest::newRow("file missing") << Body("Not Found", 404) << QString() << QString();
    QTest::newRow("refused") << Body(FrameReply(u"ERROR:企业验证失败<BR>"_s)) << QString() << QString();
}

void OrganisationDownloadTest::downloadOrder()
{
    QFETCH(HttpFixture::Reply, reply);
    QFETCH(QString, departments);
    QFETCH(QString, staff);
    Client c;
    c.server.on(OrderFile, reply);
    // A stale order is set first, so each row shows what replaces it.
    SetOrderText(c.session.organisation, u"9||9"_s);
    // The returned value is the staff order. Every failure clears both orders to empty rather than
    // keeping "9||9".
    QCOMPARE(DownloadOrder(c.session), staff);
    QCOMPARE(c.session.organisation.DeptOrder, departments);
    QCOMPARE(c.session.organisation.StaffOrder, staff);
}

QTEST_GUILESS_MAIN(OrganisationDownloadTest)
#include "OrganisationDownloadTest.moc"
