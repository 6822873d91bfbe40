// The organisation, staff order, announcement and logo of a live zentrel-server with the
// demo seed.

#include "ServerProcess.h"

#include <QFile>
#include <QTest>

namespace {

const QString DemoPassword = u"demo2024"_s;
const QString OtherPassword = u"other-secret"_s;
const QString CredentialsRefused = u"ERROR:用户验证失败，请重新登录<BR>"_s;
const QString TokenRefused = u"ERROR:企业验证失败<BR>"_s;

QByteArray DemoLogo()
{
    // ZENTREL_DEMO_LOGO names the seed logo; an unreadable file gives empty bytes, which
    // initTestCase rejects first.
    QFile file(QStringLiteral(ZENTREL_DEMO_LOGO));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// One server, given a second company at start, serves all slots; the database handle is opened
// after the start and closed before the stop.
class ServerOrganisationTest : public QObject {
    Q_OBJECT

    ServerProcess server;
    // Optional, so it can be opened only once the server runs and reset before it stops.
    std::optional<ServerDatabase> db;

    QString page(const QString& name, const QString& query, int company = 1) const
    {
        // The company ID is padded to six digits: 1 gives e000001, 99 gives e000099.
        return server.url(u"/task/e%1/"_s.arg(company, 6, 10, QChar(u'0')) + name + u'?' + query);
    }

    // A page of company 1 as a demo staff member calls it (staff IDs follow the seed's order).
    QString asStaff(const QString& name, int staffId, const QString& password) const
    {
        return page(name, Credentials(staffId, password) + u'&' + Token(1, DemoPassword));
    }

    // BtnUp.php as 李明 (staff 2, no administrator) posts it.
    QString postAnnouncement(const QString& text) const
    {
        const QString fields = Credentials(2, u"123456"_s) + u'&' + Token(1, DemoPassword) + u"&Btn="_s;
        // The fields go in a POST body converted to GBK; BtnUp.php refuses them as a query string
        // (see announcementUpload).
        return Http(server.url(u"/task/e000001/BtnUp.php"_s), ToGbk(fields + EncodeFormText(text))).payload();
    }

    QString storedAnnouncement() const
    {
        return db->value(u"SELECT announcement FROM company WHERE id = 1"_s).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(!DemoLogo().isEmpty());
        QVERIFY(server.start());
        // The second company gets its company password and an administrator password, one per
        // line; 0 means success.
        QCOMPARE(server.addCompany(2, u"第二公司"_s, OtherPassword.toUtf8() + "\nadmin-pw\n"), 0);
        QVERIFY(db.emplace(server).isOpen());
    }

    void cleanupTestCase()
    {
        db.reset();
        QCOMPARE(server.stop(), 0);
    }

    void organisationLayout()
    {
        const HttpResult admin = Http(asStaff(u"DepAllDown.php"_s, 1, u"admin123"_s));
        QCOMPARE(admin.contentType, QByteArray("text/html; charset=GBK"));
        // Sections follow in fixed order. For the administrator the view rights list is empty.
        QCOMPARE(admin.payload(),
                 u"[=DEPART=]<BR>"
                 "1[+]0[+]总经办[+]2<BR>2[+]0[+]技术部[+]2<BR>3[+]2[+]开发组[+]2<BR>4[+]0[+]销售部[+]3<BR>"
                 "[=STAFF=]<BR>"
                 "1[+]张建国[+]admin<BR>2[+]李明[+]liming<BR>3[+]王芳[+]wangfang<BR>4[+]赵磊[+]zhaolei<BR>"
                 "5[+]陈静[+]chenjing<BR>6[+]刘洋[+]liuyang<BR>7[+]杨丽[+]yangli<BR>8[+]周强[+]zhouqiang<BR>"
                 "[=DE_STAFF=]<BR>"
                 "0[+]1[+]1<BR>1[+]1[+]0<BR>1[+]7[+]0<BR>2[+]2[+]1<BR>2[+]8[+]0<BR>3[+]3[+]0<BR>3[+]4[+]0<BR>"
                 "4[+]5[+]1<BR>4[+]6[+]0<BR>4[+]8[+]0<BR>"
                 "[=VIEWRIGHT=]<BR><BR>"_s);
        QVERIFY(Http(asStaff(u"DepAllDown.php"_s, 7, u"123456"_s)).payload().endsWith(u"[=VIEWRIGHT=]<BR>2;5<BR>"_s));
        // Page names match regardless of case, as depalldown.PHP is served.
        QVERIFY(Http(asStaff(u"depalldown.PHP"_s, 3, u"123456"_s)).payload().endsWith(u"[=VIEWRIGHT=]<BR>4<BR>"_s));
    }

    void orderAndAnnouncement()
    {
        // Needs only the token. The second company has no departments or staff, so its reply is a
        // bare <BR>.
        QCOMPARE(Http(page(u"Ord.txt"_s, Token(1, DemoPassword))).payload(), u"1;2;3;4||1;2;3;4;5;6;7;8<BR>"_s);
        QCOMPARE(Http(page(u"Ord.txt"_s, Token(2, OtherPassword), 2)).payload(), u"<BR>"_s);
        QCOMPARE(Http(asStaff(u"BtnDown.php"_s, 2, u"123456"_s)).payload(),
                 u"SUCCESS:欢迎使用示范科技任务管理平台，请及时处理分配给您的任务。<+>"
                 "会议通知：本周五下午3点在三楼会议室召开月度工作会议，请各部门负责人准时参加。<BR>"_s);
    }

    void announcementUpload()
    {
        // 4,000 characters count a line break as one.
        const QString full = QString(1999, u'公') + u"\r\n"_s + QString(2000, u'告');
        QCOMPARE(postAnnouncement(full), u"SUCCESS:<BR>"_s);
        QCOMPARE(storedAnnouncement(), full);
        QCOMPARE(db->value(u"SELECT announcement_by FROM company WHERE id = 1"_s).toInt(), 2);
        // The stored time must lie within a minute of now.
        QVERIFY(qAbs(QDateTime::fromString(db->value(u"SELECT announcement_at FROM company WHERE id = 1"_s).toString(),
                                           u"yyyy-MM-dd HH:mm:ss"_s)
                         .secsTo(QDateTime::currentDateTime()))
                < 60);

        // The framing markers in the text come back as full-width look-alikes, and the line break
        // is sent as <+> but stored as CRLF.
        QCOMPARE(postAnnouncement(u"放假通知<BR>[=END=]\r\n十月一日起"_s), u"SUCCESS:<BR>"_s);
        QCOMPARE(Http(asStaff(u"BtnDown.php"_s, 3, u"123456"_s)).payload(),
                 u"SUCCESS:放假通知＜BR＞［=END=]<+>十月一日起<BR>"_s);
        // As a GET the same fields are refused, and the stored text stays the one from the
        // previous POST.
        QCOMPARE(Http(asStaff(u"BtnUp.php"_s, 2, u"123456"_s) + u"&Btn=x"_s).payload(), u"ERROR:请求方式错误<BR>"_s);
        QCOMPARE(storedAnnouncement(), u"放假通知＜BR＞［=END=]\r\n十月一日起"_s);
    }

    void announcementRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("payload");
        const QString tooLong = u"ERROR:公告内容过长，最多4000个字<BR>"_s;
        const QString blank = u"ERROR:公告内容不能为空<BR>"_s;
        QTest::newRow("4,001 characters") << QString(4001, u'长') << tooLong;
        // 3,000 + 1,000 characters plus one counted line break give 4,001.
        QTest::newRow("4,001 characters with line breaks") << QString(3000, u'长') + u"\r\n"_s + QString(1000, u'长')
                                                            << tooLong;
        QTest::newRow("only spaces") << u"   "_s << blank;
        QTest::newRow("only line breaks and spaces") << u" \r\n \r\n"_s << blank;
        QTest::newRow("empty") << QString() << blank;
    }

    void announcementRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, payload);
        // A refused text must leave the stored announcement unchanged.
        const QString before = storedAnnouncement();
        QCOMPARE(postAnnouncement(text), payload);
        QCOMPARE(storedAnnouncement(), before);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("payload");

        const QString token = Token(1, DemoPassword);
        for (const QString& name : {u"DepAllDown.php"_s, u"BtnDown.php"_s}) {
            QTest::addRow("%s without credentials", qPrintable(name)) << page(name, token) << CredentialsRefused;
            QTest::addRow("%s with a wrong password", qPrintable(name))
                << page(name, Credentials(2, u"654321"_s) + u'&' + token) << CredentialsRefused;
            QTest::addRow("%s with another company's token", qPrintable(name))
                << page(name, Credentials(2, u"123456"_s) + u'&' + Token(2, OtherPassword)) << TokenRefused;
            // Both the URL and the token name company 99, which is not hosted, so that reply comes
            // first.
            QTest::addRow("%s of a company not hosted here", qPrintable(name))
                << page(name, Credentials(2, u"123456"_s) + u'&' + Token(99, DemoPassword), 99)
                << u"ERROR:本服务器上没有此企业<BR>"_s;
        }
        QTest::newRow("Ord.txt without a token") << page(u"Ord.txt"_s, QString()) << TokenRefused;
        QTest::newRow("Ord.txt with a wrong company password") << page(u"Ord.txt"_s, Token(1, u"x"_s)) << TokenRefused;
    }

    void refusals()
    {
        QFETCH(QString, url);
        QFETCH(QString, payload);
        QCOMPARE(Http(url).payload(), payload);
    }

    void logo()
    {
        // The logo needs no credentials.
        const HttpResult demo = Http(page(u"logo.jpg"_s, u"x=1"_s));
        QCOMPARE(demo.status, 200);
        QCOMPARE(demo.contentType, QByteArray("image/jpeg"));
        QCOMPARE(demo.body, DemoLogo());

        // The administrator replaces the file on the server.
        const QString stored = server.dataDir() + u"/companies/e000001/logo.jpg"_s;
        QFile file(stored);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The length is given because the bytes contain a NUL, which would end a C string.
        file.write("\xff\xd8new\0logo\xff\xd9", 12);
        file.close();
        // An upper-case name is also served, and the bytes just written come back.
        QCOMPARE(Http(page(u"LOGO.JPG"_s, QString())).body, QByteArray("\xff\xd8new\0logo\xff\xd9", 12));

        QVERIFY(QFile::remove(stored));
        // After removal company 1, company 2 with no logo and the unhosted 99 all get 404.
        for (const int company : {1, 2, 99}) {
            const HttpResult absent = Http(page(u"logo.jpg"_s, QString(), company));
            QCOMPARE(absent.status, 404);
            QVERIFY(absent.body.contains("Not Found"));
        }
    }
};

QTEST_GUILESS_MAIN(ServerOrganisationTest)
#include "ServerOrganisationTest.moc"
