/*
 * Tests CheckNewVersion against a local HttpFixture that serves the product page, whose title
 * carries the published version. The check compares that version with the running one. Only when
 * it is higher does the check show a prompt and start the updater through the launcher callback it
 * is given. The Launch records capture those launcher calls. The other tests cover an unreachable
 * site, a site that never answers and a launcher that fails.
 */
#include "HttpFixture.h"
#include "TestSession.h"

#include "ui/VersionCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

class VersionCheckTest : public QObject {
    Q_OBJECT

    struct Launch {
        QString program;
        QStringList arguments;
    };

private Q_SLOTS:
    // The version text is the title up to the parenthesis, so "3.1(zentrel)" gives "3.1", which
    // beats the running 3.03 and starts an update. A title that is not a number never updates. A
    // page without a title, or without the START marker, yields an empty version.
    void updatePage_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("versionText");
        QTest::addColumn<bool>("update");

        const auto page = [](const QByteArray& title) {
            return "<html><head><!--[=START=]<BR>--><title>" + title + "</title></head></html>";
        };
        QTest::newRow("same version") << page("3.03(zentrel)") << u"3.03"_s << false;
        QTest::newRow("higher version") << page("3.1(zentrel)") << u"3.1"_s << true;
        QTest::newRow("lower version") << page("2.9(x)") << u"2.9"_s << false;
        QTest::newRow("not a number") << page("beta(x)") << u"beta"_s << false;
        QTest::newRow("no title") << QByteArray("<html><!--[=START=]<BR>--></html>") << QString() << false;
        QTest::newRow("no frame") << QByteArray("<title>9.9(x)</title>") << QString() << false;
    }

    void updatePage()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, versionText);
        QFETCH(bool, update);

        TestSession t;
        HttpFixture site;
        // The page path carries the product number 57, matching the argument passed to
        // CheckNewVersion.
        site.on("/osmerinsoft/downpage/pro_57.htm", HttpFixture::Reply{page});
        t.session.providerSite = site.url(u"/"_s);

        QList<Launch> launches;
        // Running version 3.03, product 57 and install folder /opt/zentrel; the launcher records
        // each call and reports success.
        const VersionCheckResult result = CheckNewVersion(
            t.session, 3.03, 57, u"/opt/zentrel"_s, [&](const QString& program, const QStringList& args) {
                launches << Launch{program, args};
                return true;
            });

        QCOMPARE(result.versionText, versionText);
        QCOMPARE(result.updateStarted, update);
        QCOMPARE(launches.size(), update ? 1 : 0);
        QCOMPARE(t.prompter.shown,
                 update ? QStringList{u"本软件已升级，启动自动升级..."_s} : QStringList());
        if (update) {
            // The updater is started from the install folder with one argument: the archive name,
            // a bar, then this executable's base name.
            const QString self = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
            QCOMPARE(launches.first().program, u"/opt/zentrel/update"_s);
            QCOMPARE(launches.first().arguments, QStringList{u"VRTA_cv.rar|"_s + self});
        }

        const HttpFixture::Request request = site.requests().first();
        // The query must begin with the time, with its space escaped as %20, followed by a TimeRnd
        // key.
        QVERIFY(request.query.startsWith("Time=2010-05-06%2007:08:09&TimeRnd="));
    }

    void unreachablePageChangesNothing()
    {
        TestSession t;
        // Nothing answers on port 1 of the loopback address, so the fetch fails and there is
        // neither a prompt nor a launch.
        t.session.providerSite = u"http://127.0.0.1:1/"_s;
        bool launched = false;
        const VersionCheckResult result = CheckNewVersion(t.session, 3.03, 57, u"/opt"_s,
                                                          [&](const QString&, const QStringList&) {
                                                              launched = true;
                                                              return true;
                                                          });
        QVERIFY(!result.updateStarted);
        QVERIFY(!launched);
        QVERIFY(t.prompter.shown.isEmpty());
    }

    // A reply that never comes must not delay startup past VersionCheckTimeoutSecs plus one
    // second, and the page is requested exactly once, with no retry.
    void silentSiteHoldsTheStartBriefly()
    {
        TestSession t;
        HttpFixture site;
        HttpFixture::Reply silent;
        silent.never = true;
        site.on("/osmerinsoft/downpage/pro_57.htm", silent);
        t.session.providerSite = site.url(u"/"_s);
        QElapsedTimer waited;
        waited.start();
        const VersionCheckResult result =
            CheckNewVersion(t.session, 3.03, 57, u"/opt"_s, [](const QString&, const QStringList&) { return true; });
        QVERIFY(!result.updateStarted);
        QVERIFY2(waited.elapsed() < (VersionCheckTimeoutSecs + 1) * 1000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(site.count("/osmerinsoft/downpage/pro_57.htm"), 1);
    }

    // Version 4.0 beats 3.03, but the launcher returns false, so the result reports that no update
    // started.
    void updaterThatCannotStartKeepsTheProgram()
    {
        TestSession t;
        HttpFixture site;
        site.on("/osmerinsoft/downpage/pro_57.htm",
                HttpFixture::Reply{"<!--[=START=]<BR>--><title>4.0(x)</title>"});
        t.session.providerSite = site.url(u"/"_s);
        const VersionCheckResult result = CheckNewVersion(
            t.session, 3.03, 57, u"/nowhere"_s, [](const QString&, const QStringList&) { return false; });
        QVERIFY(!result.updateStarted);
    }
};

QTEST_GUILESS_MAIN(VersionCheckTest)
#include "VersionCheckTest.moc"
