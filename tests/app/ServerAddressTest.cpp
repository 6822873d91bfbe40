/*
 * Checks the server-address helpers: normalising the provider site, looking up the provider's task
 * address, testing a company server's Test.php page, and a plain reachability probe. The lookup
 * and test cases run against a local HttpFixture with framed replies and assert on the returned
 * value, the session, the stored parameters, and the prompts and progress captions a TestSession
 * records. One case times a lookup against a page that never answers.
 */
#include "HttpFixture.h"
#include "TestSession.h"

#include "app/ServerAddress.h"
#include "store/Params.h"
#include "wire/Framing.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A port nothing listens on: taken from the system, then released.
quint16 ClosedPort()
{
    // The probe listens on a system-chosen port and is destroyed on return, freeing it; the case
    // relies on nothing taking that port before it is used.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

}  // namespace

class ServerAddressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookupProvider_data();
    void lookupProvider();
    void lookupGivesUpWithinItsTimeOut();
    void testServer_data();
    void testServer();
    void isReachable();
    void providerSite_data();
    void providerSite();
};

void ServerAddressTest::providerSite_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("normal");
    QTest::newRow("as built in") << u"http://127.0.0.1:8080/"_s << u"http://127.0.0.1:8080/"_s;
    QTest::newRow("no trailing slash") << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080/"_s;
    QTest::newRow("host only, spaces") << u" site.example "_s << u"http://site.example/"_s;
    QTest::newRow("with a folder") << u"https://site.example/zentrel"_s << u"https://site.example/zentrel/"_s;
}

void ServerAddressTest::providerSite()
{
    QFETCH(QString, given);
    QFETCH(QString, normal);
    QCOMPARE(NormaliseProviderSite(given), normal);
}

void ServerAddressTest::lookupProvider_data()
{
    QTest::addColumn<QString>("payload");  // empty: the site is down
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("storedAfter");

    QTest::newRow("upper case address: lower-cased and stored")
        << u"SUCCESS:<<HTTP://Provider.Example:8080/TASK/>><BR>"_s << u"http://old/task/"_s
        << u"http://provider.example:8080/task/"_s << u"http://provider.example:8080/task/"_s;
    // When the site fails, the stored value is returned lower-cased but stays stored as it was.
    QTest::newRow("site down: the stored address, lower-cased")
        << QString() << u"HTTP://Stored/Task/"_s << u"http://stored/task/"_s << u"HTTP://Stored/Task/"_s;
    // With neither an answer nor a stored value, the result is the local machine's task folder.
    QTest::newRow("site down, nothing stored: the local machine")
        << QString() << QString() << u"http://127.0.0.1/task/"_s << QString();
    QTest::newRow("no SUCCESS:") << u"<<http://a/task/>><BR>"_s << QString() << u"http://127.0.0.1/task/"_s
                                 << QString();
    // A SUCCESS: answer without the doubled angle brackets counts as no answer, so the stored
    // address is used.
    QTest::newRow("no enclosed value") << u"SUCCESS:http://a/task/<BR>"_s << u"http://stored/task/"_s
                                       << u"http://stored/task/"_s << u"http://stored/task/"_s;
    // A reply led by ERROR: is refused even though it contains a well-formed SUCCESS part.
    QTest::newRow("refused") << u"ERROR:SUCCESS:<<http://a/task/>><BR>"_s << QString()
                             << u"http://127.0.0.1/task/"_s << QString();
}

void ServerAddressTest::lookupProvider()
{
    QFETCH(QString, payload);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(QString, storedAfter);

    TestSession t;
    HttpFixture site;
    // No handler is registered for an empty payload, so the site does not answer the lookup page.
    if (!payload.isEmpty())
        site.on("/taskurl.asp", Framed(payload));
    t.session.providerSite = NormaliseProviderSite(site.url(u""_s));
    if (!stored.isEmpty())
        SetParam(t.db, ParamName::DefaultProvider, stored);

    QCOMPARE(LookupProvider(t.session), expected);
    QCOMPARE(t.session.providerAddress, expected);
    QCOMPARE(GetParam(t.db, ParamName::DefaultProvider), storedAfter);
    QCOMPARE(t.prompter.shown, QStringList());
    // The progress display must have been opened with the lookup caption and be closed by the end.
    QCOMPARE(t.progress.captions.first(), u"正在检测服务商服务器IP地址..."_s);
    QVERIFY(!t.progress.isShowing());
    // The time of day as the T key, then the request token.
    QVERIFY(site.requests().first().query.startsWith("T=07:08:09&TimeRnd=2010.05.06.07.08.09&"));
}

void ServerAddressTest::lookupGivesUpWithinItsTimeOut()
{
    TestSession t;
    HttpFixture site;
    HttpFixture::Reply never;
    never.never = true;
    site.on("/taskurl.asp", never);
    t.session.providerSite = site.url(u"/"_s);
    SetParam(t.db, QStringLiteral("超时设置"), u"60"_s);
    t.session.settings = LoadSettings(t.db);

    QElapsedTimer timer;
    timer.start();
    // About 15000 ms are expected from three five-second attempts; 14000 to 18000 allows for
    // scheduling, and the 60 stored above must not stretch it.
    QCOMPARE(LookupProvider(t.session), FallbackProviderAddress);
    // Three attempts of five seconds, whatever the general time-out setting says.
    QVERIFY2(timer.elapsed() >= 14000 && timer.elapsed() < 18000, QByteArray::number(timer.elapsed()).constData());
    QCOMPARE(site.count("/taskurl.asp"), 3);
}

void ServerAddressTest::testServer_data()
{
    QTest::addColumn<QString>("page");  // path of Test.php on the fixture; empty: no address
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("shown");

    // With no address nothing is requested and a message is shown; the progress display never
    // appears, so captions are checked only for the other rows.
    QTest::newRow("no address") << QString() << QString() << false << QStringList{u"没有服务器网址！"_s};
    QTest::newRow("answers") << u"/task/e000007/Test.php"_s << u"SUCCESS:PHP服务器畅通<BR>"_s << true
                             << QStringList{u"服务器畅通！"_s};
    QTest::newRow("company not hosted") << u"/task/e000007/Test.php"_s << u"ERROR:本服务器上没有此企业<BR>"_s << false
                                        << QStringList{u"网络错误:本服务器上没有此企业"_s};
    // The handler sits at another path, so the company folder's Test.php gets no framed answer and
    // a generic network error is reported.
    QTest::newRow("not our server") << u"/elsewhere/Test.php"_s << QString() << false
                                    << QStringList{u"网络错误:网络错误！"_s};
    // A framed SUCCESS without the expected text gives false and shows no message.
    QTest::newRow("framed, other text") << u"/task/e000007/Test.php"_s << u"SUCCESS:<BR>"_s << false
                                        << QStringList();
}

void ServerAddressTest::testServer()
{
    QFETCH(QString, page);
    QFETCH(QString, payload);
    QFETCH(bool, result);
    QFETCH(QStringList, shown);

    TestSession t;
    HttpFixture server;
    // An empty page registers a handler at an empty path, which no request uses.
    server.on(page.toLatin1(), Framed(payload));
    const QString address = page.isEmpty() ? QString() : server.url(u"/task/e000007/"_s);

    QCOMPARE(TestServer(t.session, address), result);
    QCOMPARE(t.prompter.shown, shown);
    QVERIFY(!t.progress.isShowing());
    if (!page.isEmpty())
        QCOMPARE(t.progress.captions, QStringList{u"正测试内网服务器的可用性...."_s});
}

void ServerAddressTest::isReachable()
{
    QTcpServer listening;
    QVERIFY(listening.listen(QHostAddress::LocalHost));
    const QString port = QString::number(listening.serverPort());

    // Full URLs with a path and bare host:port forms are both accepted.
    QVERIFY(IsReachable(u"http://127.0.0.1:"_s + port + u"/task/e000007/"_s));
    QVERIFY(IsReachable(u"127.0.0.1:"_s + port));
    QVERIFY(!IsReachable(u"http://127.0.0.1:"_s + QString::number(ClosedPort()) + u"/task/"_s));
    // An empty address and a scheme with no host count as unreachable.
    QVERIFY(!IsReachable(QString()));
    QVERIFY(!IsReachable(u"http://"_s));
}

QTEST_GUILESS_MAIN(ServerAddressTest)
#include "ServerAddressTest.moc"
