// The server's rules that need no socket: stored-text mapping, names and numbers, routes,
// password storage, the sign-in limit and the command line.

#include "server/GuessLimiter.h"
#include "server/PasswordHash.h"
#include "server/Routes.h"
#include "server/ServerOptions.h"
#include "server/TextRules.h"
#include "server/VerifiedDigests.h"
#include "wire/Md5.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Needed so Route::Kind can be a QTest data column and be compared with QCOMPARE.
Q_DECLARE_METATYPE(Route::Kind)

class ServerRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // WireSafe turns anything that the client would read as a marker into a full-width look-alike;
    // other text is kept as it is.
    void wireSafe_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        // "<+>" is not a marker, so it and the '&' pass through unchanged.
        QTest::newRow("plain text and a lone <+>") << u"会议 a<+>b & c"_s << u"会议 a<+>b & c"_s;
        // "<BR>" is matched in any letter case and always comes out as the upper-case full-width
        // form.
        QTest::newRow("line break, any case") << u"a<BR>b<br>c<bR>"_s << u"a＜BR＞b＜BR＞c＜BR＞"_s;
        // Only the '<' of "<|" is changed, which is enough to break both "<|>" and "<||>".
        QTest::newRow("record separator") << u"x<|>y<||>"_s << u"x＜|>y＜||>"_s;
        QTest::newRow("field separators") << u"[+]|+|(+)"_s << u"［+］｜+｜（+）"_s;
        // "[=END=]" loses only its opening bracket, while "<<a>>" has both brackets of each pair
        // replaced.
        QTest::newRow("markers") << u"[=END=] <<a>>"_s << u"［=END=] ＜＜a＞＞"_s;
        // Only the ASCII colon after ERROR and SUCCESS becomes full-width.
        QTest::newRow("outcomes") << u"ERROR:x SUCCESS:y"_s << u"ERROR：x SUCCESS：y"_s;
        // Runs of upload brackets shrink to a single one on each side, so no pair of them remains.
        QTest::newRow("upload brackets") << u"【【【a】】】】"_s << u"【a】"_s;
        // "<|" and "|+|" overlap in this input; the expected text holds neither, whichever is
        // replaced first.
        QTest::newRow("separator made by a replacement") << u"<|+|"_s << u"＜｜+｜"_s;
    }

    void wireSafe()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QCOMPARE(WireSafe(text), stored);
        // A second pass must change nothing, so text already stored stays the same when it is
        // saved again.
        QCOMPARE(WireSafe(stored), stored);
        // Checks every stored result against each marker in any letter case, including ones the
        // row itself does not feature.
        for (const QString& marker : {u"<BR>"_s, u"<|"_s, u"[+]"_s, u"|+|"_s, u"(+)"_s, u"[="_s, u"<<"_s, u">>"_s,
                                     u"ERROR:"_s, u"SUCCESS:"_s, u"【【"_s, u"】】"_s})
            QVERIFY2(!stored.contains(marker, Qt::CaseInsensitive), qPrintable(marker));
    }

    // CheckName and CheckLogin return an empty optional when the text is accepted; asName and
    // asLogin say which of the two should accept it.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asName");
        QTest::addColumn<bool>("asLogin");
        QTest::newRow("chinese") << u"王芳"_s << true << true;
        // 100 characters is the longest name or login accepted; 101 fails both.
        QTest::newRow("hundred characters") << QString(100, u'字') << true << true;
        QTest::newRow("hundred and one") << QString(101, u'字') << false << false;
        QTest::newRow("blank") << u"  "_s << false << false;
        QTest::newRow("record separator") << u"a‖b"_s << false << false;
        // A login is stricter than a name: spaces, either ampersand, quotes, ';', '|' and digits
        // alone are refused for logins only.
        QTest::newRow("space inside") << u"li ming"_s << true << false;
        QTest::newRow("ampersand") << u"a&b"_s << true << false;
        QTest::newRow("full-width ampersand") << u"a＆b"_s << true << false;
        QTest::newRow("quote") << u"o'neil"_s << true << false;
        QTest::newRow("semicolon") << u"a;b"_s << true << false;
        QTest::newRow("bar") << u"a|b"_s << true << false;
        QTest::newRow("digits only") << u"12345"_s << true << false;
        QTest::newRow("digits and letters") << u"li2"_s << true << true;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, asName);
        QFETCH(bool, asLogin);
        QCOMPARE(!CheckName(name).has_value(), asName);
        QCOMPARE(!CheckLogin(name).has_value(), asLogin);
    }

    // ParseWireNumber accepts ASCII digits with an optional leading minus that fit in 32 bits, and
    // nothing else.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << u"0"_s << true << 0;
        QTest::newRow("negative") << u"-42"_s << true << -42;
        QTest::newRow("int max") << u"2147483647"_s << true << INT_MAX;
        QTest::newRow("int min") << u"-2147483648"_s << true << INT_MIN;
        // One past INT_MAX is refused rather than wrapped to a negative number.
        QTest::newRow("past 32 bits") << u"2147483648"_s << false << 0;
        QTest::newRow("far past") << u"99999999999999999999"_s << false << 0;
        QTest::newRow("plus sign") << u"+5"_s << false << 0;
        QTest::newRow("trailing letters") << u"5x"_s << false << 0;
        QTest::newRow("space") << u" 5"_s << false << 0;
        QTest::newRow("empty") << QString() << false << 0;
        // The full-width five is a digit to Unicode but is still refused.
        QTest::newRow("full-width digits") << u"５"_s << false << 0;
    }

    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const std::optional<qint32> parsed = ParseWireNumber(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
    }

    void routes_data()
    {
        // company is 0 for every route that is not within a company folder.
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Route::Kind>("kind");
        QTest::addColumn<int>("company");
        QTest::addColumn<QString>("page");
        using K = Route::Kind;
        QTest::newRow("lookup") << QByteArray("/taskurl.asp") << K::ProviderLookup << 0 << QString();
        QTest::newRow("update page") << QByteArray("/osmerinsoft/downpage/pro_57.htm") << K::UpdatePage << 0 << QString();
        // Path matching ignores letter case, and any product number routes to the update page.
        QTest::newRow("other product") << QByteArray("/OsmerinSoft/DownPage/PRO_3.HTM") << K::UpdatePage << 0 << QString();
        // The page name is handed on in lower case.
        QTest::newRow("provider page") << QByteArray("/task/taskserver/CusVal.php") << K::ProviderPage << 0 << u"cusval.php"_s;
        QTest::newRow("provider test") << QByteArray("/task/Test.php") << K::ProviderTest << 0 << QString();
        QTest::newRow("support page") << QByteArray("/Support.htm") << K::SupportPage << 0 << QString();
        // The support page is found only at the root.
        QTest::newRow("support page in a folder") << QByteArray("/task/support.htm") << K::NotFound << 0 << QString();
        QTest::newRow("company page") << QByteArray("/task/e000012/StaffVal.php") << K::CompanyPage << 12 << u"staffval.php"_s;
        // A company folder is 'e' and exactly six digits, in any case; "E999999" gives company
        // 999999.
        QTest::newRow("folder in capitals") << QByteArray("/TASK/E999999/X.PHP") << K::CompanyPage << 999999 << u"x.php"_s;
        // %2E is decoded into a '.' before the page name is taken.
        QTest::newRow("encoded letters") << QByteArray("/task/e000001/Test%2Ephp") << K::CompanyPage << 1 << u"test.php"_s;
        QTest::newRow("seven digits") << QByteArray("/task/e0000001/Test.php") << K::NotFound << 0 << QString();
        // Parent and current segments, plain or encoded, encoded slashes, backslashes, NUL, broken
        // escapes and empty segments all end in NotFound.
        QTest::newRow("dot dot") << QByteArray("/task/e000001/../Test.php") << K::NotFound << 0 << QString();
        QTest::newRow("encoded dot dot") << QByteArray("/task/e000001/%2e%2e/Test.php") << K::NotFound << 0 << QString();
        QTest::newRow("dot segment") << QByteArray("/task/./Test.php") << K::NotFound << 0 << QString();
        QTest::newRow("encoded slash") << QByteArray("/task/e000001%2FTest.php") << K::NotFound << 0 << QString();
        QTest::newRow("backslash") << QByteArray("/task/e000001\\Test.php") << K::NotFound << 0 << QString();
        QTest::newRow("encoded NUL") << QByteArray("/task/Test.php%00") << K::NotFound << 0 << QString();
        QTest::newRow("broken escape") << QByteArray("/task/Test.php%G1") << K::NotFound << 0 << QString();
        QTest::newRow("double slash") << QByteArray("/task//Test.php") << K::NotFound << 0 << QString();
        QTest::newRow("root") << QByteArray("/") << K::NotFound << 0 << QString();
        QTest::newRow("no slash") << QByteArray("taskurl.asp") << K::NotFound << 0 << QString();
        // 32 hex characters in mixed case; routes() expects the ticket back in lower case.
        const QByteArray ticket = "0123456789abcdef0123456789ABCDEF";
        QTest::newRow("piece file") << "/task/e000001/dl/" + ticket + "/5_0.rar" << K::PieceFile << 1 << QString();
        // sliced(1) drops the first character, leaving 31; the next row adds 'g' to reach 32
        // characters that are not all hex.
        QTest::newRow("piece ticket too short") << "/task/e000001/dl/" + ticket.sliced(1) + "/5_0.rar" << K::NotFound << 0
                                                << QString();
        QTest::newRow("piece ticket not hex") << "/task/e000001/dl/" + ticket.sliced(1) + "g/5_0.rar" << K::NotFound << 0
                                              << QString();
        // "5_0.rar" is file 5, piece 0; a file number of 0 is refused while piece 0 is accepted.
        QTest::newRow("piece of file 0") << "/task/e000001/dl/" + ticket + "/0_0.rar" << K::NotFound << 0 << QString();
        QTest::newRow("piece not a number") << "/task/e000001/dl/" + ticket + "/5_x.rar" << K::NotFound << 0 << QString();
        QTest::newRow("piece of no company") << "/task/dl/" + ticket + "/5_0.rar" << K::NotFound << 0 << QString();
    }

    void routes()
    {
        QFETCH(QByteArray, path);
        QFETCH(Route::Kind, kind);
        QFETCH(int, company);
        QFETCH(QString, page);
        const Route route = ResolveRoute(path);
        QCOMPARE(route.kind, kind);
        QCOMPARE(route.companyId, company);
        // The page name is compared only for the two kinds that carry one.
        if (kind == Route::Kind::CompanyPage || kind == Route::Kind::ProviderPage)
            QCOMPARE(route.page, page);
        if (kind == Route::Kind::PieceFile) {
            // The ticket comes back in lower case, and "5_0.rar" gives file 5 and piece 0.
            QCOMPARE(route.ticket, u"0123456789abcdef0123456789abcdef"_s);
            QCOMPARE(route.fileId, 5);
            QCOMPARE(route.piece, 0);
        }
    }

    void passwordHash()
    {
        const QString digest = MD5Hex(u"demo2024"_s);
        // The stored form starts with the algorithm and the iteration count, here 50, and never
        // holds the MD5 digest itself.
        const QString stored = HashDigest(digest, 50);
        QVERIFY(stored.startsWith(u"pbkdf2-sha256$50$"_s));
        QVERIFY(!stored.contains(digest, Qt::CaseInsensitive));
        QVERIFY(VerifyDigest(digest, stored));
        // The digest is matched whatever the letter case of its hex.
        QVERIFY(VerifyDigest(digest.toLower(), stored));
        QVERIFY(!VerifyDigest(MD5Hex(u"demo2025"_s), stored));
        QVERIFY(!VerifyDigest(digest.left(31), stored));
        // The iteration count in the stored text is used for the check: changing 50 to 51 makes
        // the same digest fail.
        QVERIFY(!VerifyDigest(digest, QString(stored).replace(u"$50$"_s, u"$51$"_s)));
        // Text that is not in the pbkdf2 form is never accepted, even when it holds the digest.
        QVERIFY(!VerifyDigest(digest, u"plain:"_s + digest));
        // A fresh salt each time: equal passwords are not visible as equal hashes.
        QVERIFY(HashDigest(digest, 50) != stored);
    }

    void verifiedDigestsFollowTheStoredHash()
    {
        VerifiedDigests digests;
        const QString digest = MD5Hex(u"123456"_s);
        const QString stored = HashDigest(digest, 50);
        // The second call with the same digest and stored hash is expected to pass as the first.
        QVERIFY(digests.verify(1, 3, digest, stored));
        QVERIFY(digests.verify(1, 3, digest, stored));
        QVERIFY(!digests.verify(1, 3, MD5Hex(u"654321"_s), stored));
        // Once the password changes, the remembered check no longer counts.
        const QString changed = HashDigest(MD5Hex(u"new-one"_s), 50);
        // The remembered check follows the stored hash, so an old digest fails against a changed
        // one.
        QVERIFY(!digests.verify(1, 3, digest, changed));
    }

    void guessLimits()
    {
        using namespace std::chrono;
        GuessLimiter limiter({}, u"10.0.0.9"_s);
        // A fixed time point; the limiter is given the time on each call, so the test needs no
        // real clock.
        const auto t0 = GuessLimiter::Clock::time_point{} + hours(1);
        // One stale digest, however often: one guess.
        for (int i = 0; i < 50; ++i)
            limiter.recordWrong(u"10.0.0.1"_s, u"e000001"_s, u"STALE"_s, t0 + seconds(i));
        QVERIFY(!limiter.blocked(u"10.0.0.1"_s, u"e000001"_s, t0 + seconds(50)));
        // Ten distinct ones in a minute pause the address, for any account, for that minute.
        for (int i = 0; i < 9; ++i)
            limiter.recordWrong(u"10.0.0.1"_s, u"e000001/%1"_s.arg(i), u"D%1"_s.arg(i), t0 + seconds(50));
        QVERIFY(limiter.blocked(u"10.0.0.1"_s, u"e000001/3"_s, t0 + seconds(51)));
        QVERIFY(!limiter.blocked(u"10.0.0.2"_s, u"e000001/3"_s, t0 + seconds(51)));
        QVERIFY(!limiter.blocked(u"10.0.0.1"_s, u"e000001/3"_s, t0 + seconds(111)));
        // Twenty at one account from one address in ten minutes, slower than the address
        // limit, pause that account there only.
        for (int i = 0; i < 20; ++i)
            limiter.recordWrong(u"10.0.0.3"_s, u"e000001/5"_s, u"G%1"_s.arg(i), t0 + seconds(25 * i));
        QVERIFY(limiter.blocked(u"10.0.0.3"_s, u"e000001/5"_s, t0 + seconds(480)));
        QVERIFY(!limiter.blocked(u"10.0.0.3"_s, u"e000001/6"_s, t0 + seconds(480)));
        QVERIFY(!limiter.blocked(u"10.0.0.4"_s, u"e000001/5"_s, t0 + seconds(480)));
        // The trusted proxy's own address is never paused as a whole.
        for (int i = 0; i < 30; ++i)
            limiter.recordWrong(u"10.0.0.9"_s, u"e000001/%1"_s.arg(i), u"P%1"_s.arg(i), t0);
        QVERIFY(!limiter.blocked(u"10.0.0.9"_s, u"e000001/99"_s, t0 + seconds(1)));
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("none") << QStringList() << true;
        // A bracketed IPv6 listen address with port 0 and a proxy given as an IP address are
        // accepted.
        QTest::newRow("everything") << QStringList{u"--listen"_s, u"[::1]:0"_s, u"--data"_s, u"d"_s, u"--demo"_s,
                                                   u"--lock-seconds"_s, u"45"_s, u"--public-url"_s,
                                                   u"http://Tasks.Example.com:9000/"_s, u"--client-version"_s,
                                                   u"3.1"_s, u"--kdf-iterations"_s, u"1"_s, u"--max-file-mb"_s,
                                                   u"20"_s, u"--allow-remote"_s, u"--trusted-proxy"_s, u"::1"_s}
                                    << true;
        // The trusted proxy must be an address; a host name is refused.
        QTest::newRow("trusted proxy by name") << QStringList{u"--trusted-proxy"_s, u"proxy.local"_s} << false;
        QTest::newRow("add company") << QStringList{u"--add-company"_s, u"5"_s, u"--name"_s, u"五金"_s} << true;
        QTest::newRow("listen without port") << QStringList{u"--listen"_s, u"127.0.0.1"_s} << false;
        // Ports above 65535 are refused; lock seconds must lie between 45 and 3600.
        QTest::newRow("port too high") << QStringList{u"--listen"_s, u"127.0.0.1:65536"_s} << false;
        QTest::newRow("lock too short") << QStringList{u"--lock-seconds"_s, u"44"_s} << false;
        QTest::newRow("lock too long") << QStringList{u"--lock-seconds"_s, u"3601"_s} << false;
        // At least one key-derivation iteration is required.
        QTest::newRow("no iterations") << QStringList{u"--kdf-iterations"_s, u"0"_s} << false;
        // The client version may not hold markup characters.
        QTest::newRow("version text") << QStringList{u"--client-version"_s, u"3.03<b>"_s} << false;
        // The public URL may carry only a host and port, with no path beyond "/".
        QTest::newRow("public url with a path") << QStringList{u"--public-url"_s, u"http://h/app/"_s} << false;
        // Company numbers run from 1 to 999999, six digits at most.
        QTest::newRow("company 0") << QStringList{u"--add-company"_s, u"0"_s, u"--name"_s, u"x"_s} << false;
        QTest::newRow("seven digits") << QStringList{u"--add-company"_s, u"1000000"_s, u"--name"_s, u"x"_s} << false;
        // --add-company and --name each need the other.
        QTest::newRow("company without name") << QStringList{u"--add-company"_s, u"5"_s} << false;
        QTest::newRow("name alone") << QStringList{u"--name"_s, u"x"_s} << false;
        QTest::newRow("value missing") << QStringList{u"--data"_s} << false;
        QTest::newRow("unknown") << QStringList{u"--verbose"_s} << false;
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, accepted);
        const auto parsed = ParseServerOptions(arguments);
        // ParseServerOptions gives ServerOptions on success and something else in the variant on
        // refusal.
        QCOMPARE(std::holds_alternative<ServerOptions>(parsed), accepted);
    }

    void publicUrlKeepsHostAndPort()
    {
        const auto parsed = ParseServerOptions({u"--public-url"_s, u"HTTP://Tasks.Example.com:9000/"_s});
        // Scheme and host are matched in any case; the host is kept in lower case with its port,
        // without scheme or slash.
        QCOMPARE(std::get<ServerOptions>(parsed).publicHostPort, u"tasks.example.com:9000"_s);
    }

    void loopback_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        // Any address in 127/8 counts as loopback, as do ::1 and "localhost" in any letter case.
        QTest::newRow("127.0.0.1") << u"127.0.0.1"_s << true;
        QTest::newRow("127.1.2.3") << u"127.1.2.3"_s << true;
        QTest::newRow("::1") << u"::1"_s << true;
        QTest::newRow("localhost") << u"LocalHost"_s << true;
        // The wildcard addresses listen everywhere, so they are not loopback.
        QTest::newRow("any") << u"0.0.0.0"_s << false;
        QTest::newRow("any v6") << u"::"_s << false;
        QTest::newRow("lan") << u"192.168.1.5"_s << false;
        QTest::newRow("name") << u"tasks.example.com"_s << false;
        // A name that merely starts with "127." is not treated as an address.
        QTest::newRow("127 as a name prefix") << u"127.0.0.1.example.com"_s << false;
    }

    void loopback()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(IsLoopbackHost(host), loopback);
    }
};

QTEST_GUILESS_MAIN(ServerRulesTest)
#include "ServerRulesTest.moc"
