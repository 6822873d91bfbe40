// The sign-in and provider pages of a live zentrel-server, read with the client's own
// parsers from wire.

#include "ServerProcess.h"

#include "wire/CompanyRecord.h"
#include "wire/Encoding.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

// Checks the sign-in and provider pages of a running server started with the demo data plus a
// second hosted company. Each test sends requests built with Token and Credentials, then reads the
// answers with the client's own unframing and company-record decoding. Most tests come in pairs: a
// _data slot lists rows of input and expected payload, and the matching slot fetches one row and
// makes one request. All slots share one server, so its state carries over between them. Sign-in
// refusals from the loopback address add up toward its limit, the first zhouqiang sign-in must
// find no recorded time, and initDbRebuildsDerivedRows deletes rows that InitDB.php must restore.
const QString DemoPassword = u"demo2024"_s;
// Company 2's password, passed to addCompany. It is also used as a wrong password for company 1,
// so a password that is valid for one hosted company still fails for the other.
const QString OtherPassword = u"other-secret"_s;

// How the client reads the staff verification reply.
QStringList StaffFields(const QString& payload)
{
    // Given a payload "SUCCESS:<BR>8|+|周强|+|...<BR>", entities are unescaped first so fields split
    // as the client sees them. Skipping 7 past SUCCESS leaves ":<BR>8|+|...", and skipping past
    // the first <BR> leaves "8|+|...<BR>". Every remaining <BR> is then dropped and the |+|
    // separators give the field list.
    QString rest = payload;
    rest.replace(u"&amp;"_s, u"&"_s);
    rest = rest.mid(rest.indexOf(u"SUCCESS"_s) + 7);
    rest = rest.mid(rest.indexOf(u"<BR>"_s) + 4);
    rest.remove(u"<BR>"_s);
    return rest.split(u"|+|"_s);
}

// Returns the token with its RndVal number raised by one, e.g. RndVal=-5 becomes RndVal=-4,
// leaving the rest as Token made it. The sign is part of the capture, so negative numbers are
// changed by arithmetic.
QString WithForgedRndVal(const QString& token)
{
    static const QRegularExpression rnd(u"RndVal=(-?[0-9]+)"_s);
    const QRegularExpressionMatch m = rnd.match(token);
    // replace swaps the whole matched text, so the number may change length (9 to 10) without
    // leaving stray digits.
    return QString(token).replace(m.captured(0), u"RndVal=%1"_s.arg(m.captured(1).toInt() + 1));
}

}  // namespace

// One ServerProcess serves every slot. QtTest runs private slots in declaration order, each _data
// slot just before its test, so later slots see what earlier ones changed in the server.
class ServerSignInTest : public QObject {
    Q_OBJECT

    ServerProcess server;

    // URL of a page in company 1's folder. query is appended as given, so callers pass text that
    // is already encoded.
    QString companyPage(const QString& page, const QString& query) const
    {
        return server.url(u"/task/e000001/"_s + page + u'?' + query);
    }

    // The folder address the server hands out for company 1.
    QString folder() const { return u"http://127.0.0.1:%1/task/e000001/"_s.arg(server.port); }

private Q_SLOTS:
    // Starts with the demo data and a client version of 3.1, which the update-page test reads
    // back. Then adds company 2, giving its company password and an administrator password as two
    // lines; several rows below need both companies hosted.
    void initTestCase()
    {
        QVERIFY(server.start({u"--demo"_s, u"--client-version"_s, u"3.1"_s}));
        QCOMPARE(server.addCompany(2, u"第二公司"_s, OtherPassword.toUtf8() + "\nadmin-pw\n"), 0);
    }

    // stop must report exit code 0, so a server that ended badly fails the run.
    void cleanupTestCase() { QCOMPARE(server.stop(), 0); }

    // Each row is a path and the exact payload expected inside the frame. taskurl.asp answers the
    // same with or without a token, and folder and page names match in any case. An unhosted
    // company number gets one refusal, both for its test page and for a real page carrying a
    // token.
    void framedReplies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("payload");

        // The lookup answer points at the provider root, not at a company folder, and carries this
        // run's port.
        const QString lookup = u"SUCCESS:<<http://127.0.0.1:%1/task/>><BR>"_s.arg(server.port);
        const QString test = u"SUCCESS:PHP服务器畅通<BR>"_s;
        const QString absent = u"ERROR:本服务器上没有此企业<BR>"_s;
        QTest::newRow("lookup with a token") << u"/taskurl.asp?T=12:00:00&"_s + Token(7, u"x"_s) << lookup;
        QTest::newRow("lookup without one") << u"/taskurl.asp?T=1"_s << lookup;
        QTest::newRow("provider test") << u"/task/Test.php"_s << test;
        QTest::newRow("company test, any case") << u"/TASK/E000001/test.PHP"_s << test;
        QTest::newRow("test in a company not hosted") << u"/task/e000003/Test.php"_s << absent;
        QTest::newRow("page of a company not hosted")
            << u"/task/e000003/StaffVal.php?LName=admin&"_s + Token(3, DemoPassword) << absent;
    }

    // Every framed reply, SUCCESS or ERROR, must be 200 with GBK HTML and begin and end with the
    // frame markers the client checks.
    void framedReplies()
    {
        QFETCH(QString, path);
        QFETCH(QString, payload);
        const HttpResult reply = Http(server.url(path));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, "text/html; charset=GBK");
        QVERIFY(reply.body.startsWith("[=START=]<BR>"));
        QVERIFY(reply.body.endsWith("<BR>[=END=]"));
        QCOMPARE(reply.payload(), payload);
    }

    void updatePageCarriesTheVersionBehindTheStartMarker()
    {
        // This page has no [=END=] frame: the client cuts at </title>, and the version is the
        // title text before its first '('. With --client-version 3.1 the title must start "3.1(".
        const QString text = Http(server.url(u"/osmerinsoft/downpage/pro_57.htm?Time=2024-05-01 09:00:00"_s)).text();
        // The client's framed GET with "</title>" as the end marker.
        const std::optional<QString> payload = UnframeGetReply(text, u"</title>"_s);
        QVERIFY(payload);
        // +7 skips the length of "<title>".
        const QString title = payload->mid(payload->indexOf(u"<title>"_s) + 7);
        QCOMPARE(title.section(u'(', 0, 0), u"3.1"_s);
    }

    // Rows cover the server's own address, a name and port it was never told about, and a request
    // with no Host header at all.
    void supportPageForAnyHost_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::newRow("this server") << QByteArray("127.0.0.1");
        QTest::newRow("a name the server does not know") << QByteArray("help.example.com:8443");
        QTest::newRow("no host") << QByteArray();
    }

    void supportPageForAnyHost()
    {
        QFETCH(QByteArray, host);
        const QByteArray hostLine = host.isEmpty() ? QByteArray() : "Host: " + host + "\r\n";
        // Written by hand so the Host header can be left out entirely, which an HTTP client would
        // not allow.
        const QByteArray response =
            RawExchange(server.port, "GET /support.htm?from=login HTTP/1.1\r\n" + hostLine + "Connection: close\r\n\r\n");
        QVERIFY2(response.startsWith("HTTP/1.1 200 "), response.constData());
        // end is the index of the blank line. first(end + 2) keeps the last header's CRLF so the
        // check can require CRLF on both sides of content-type, and lower-casing makes the match
        // case-insensitive. The body starts 4 bytes after end.
        const qsizetype end = response.indexOf("\r\n\r\n");
        QVERIFY(response.first(end + 2).toLower().contains("\r\ncontent-type: text/html; charset=gbk\r\n"));
        // The support page is plain HTML rather than a framed reply, and names the server's
        // ZENTREL_VERSION.
        const QString page = FromGbk(response.sliced(end + 4));
        QVERIFY(page.contains(u"<meta charset=\"GBK\">"_s));
        QVERIFY(page.contains(u"请联系本企业的系统管理员"_s));
        QVERIFY(page.contains(u"服务器版本：zentrel-server "_s + QStringLiteral(ZENTREL_VERSION)));
        QVERIFY(!page.contains(u"[=START=]"_s));
    }

    // Both hosted companies are accepted with their own passwords. A wrong password, an unhosted
    // company, a changed RndVal and an empty query all get one identical refusal.
    void cusVal_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("token of company 1") << Token(1, DemoPassword) << true;
        QTest::newRow("token of company 2") << Token(2, OtherPassword) << true;
        QTest::newRow("wrong company password") << Token(1, OtherPassword) << false;
        QTest::newRow("company not hosted") << Token(3, DemoPassword) << false;
        QTest::newRow("forged RndVal") << WithForgedRndVal(Token(1, DemoPassword)) << false;
        QTest::newRow("no token") << QString() << false;
    }

    void cusVal()
    {
        QFETCH(QString, token);
        QFETCH(bool, accepted);
        const QString payload = Http(server.url(u"/task/taskserver/CusVal.php?"_s + token)).payload();
        if (!accepted) {
            QCOMPARE(payload, u"ERROR:企业ID或密码错误<BR>"_s);
            return;
        }
        // Record fields: 0 is the company number, 2 its folder URL, 6 empty here, and 7 zentrel.
        // For company 1, field 3 is 8, matching the eight logins listed in field 4.
        const std::optional<QStringList> record = DecodeCompanyRecordText(payload);
        QVERIFY(record);
        const int id = (*record)[0].toInt();
        // Ties the reply to the row: the decoded id must be the CID in the token that was sent.
        QCOMPARE(token.contains(u"CID=%1&"_s.arg(id)), true);
        // The folder is e plus the id zero-padded to six digits, e.g. id 2 gives /task/e000002/.
        QCOMPARE((*record)[2], u"http://127.0.0.1:%1/task/e%2/"_s.arg(server.port).arg(id, 6, 10, QLatin1Char('0')));
        QCOMPARE((*record)[6], QString());
        QCOMPARE((*record)[7], u"zentrel"_s);
        if (id == 1) {
            QCOMPARE((*record)[1], u"示范科技有限公司"_s);
            QCOMPARE((*record)[3], u"8"_s);
            QCOMPARE((*record)[4], u";admin;liming;wangfang;zhaolei;chenjing;liuyang;yangli;zhouqiang;"_s);
        }
    }

    // Unlike CusVal.php, a company page accepts only its own company's token: company 2's valid
    // token is refused in company 1's folder.
    void usersAnswersOnlyThisCompanysVerifiedToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("this company") << Token(1, DemoPassword) << true;
        QTest::newRow("another hosted company") << Token(2, OtherPassword) << false;
        QTest::newRow("wrong password") << Token(1, OtherPassword) << false;
        QTest::newRow("forged RndVal") << WithForgedRndVal(Token(1, DemoPassword)) << false;
        QTest::newRow("unauthenticated") << QString() << false;
    }

    void usersAnswersOnlyThisCompanysVerifiedToken()
    {
        QFETCH(QString, token);
        QFETCH(bool, accepted);
        const QString payload = Http(companyPage(u"Users.php"_s, token)).payload();
        // Checked on every row, refused or accepted: the clear company password never appears in
        // the reply.
        QVERIFY(!payload.contains(DemoPassword));
        if (!accepted) {
            QCOMPARE(payload, u"ERROR:企业验证失败<BR>"_s);
            return;
        }
        QVERIFY(payload.startsWith(u"SUCCESS:<<"_s));
        // The record sits between << and >>. open points just past <<, and the length runs up to
        // the first >>.
        const qsizetype open = payload.indexOf(u"<<"_s) + 2;
        const std::optional<QStringList> record = DecodeCompanyRecordText(payload.mid(open, payload.indexOf(u">>"_s) - open));
        QVERIFY(record);
        QCOMPARE((*record)[0], u"1"_s);
        QCOMPARE((*record)[2], folder());
        // Field 6 is MD5: plus the hex digest. The test also requires the client's
        // UnprotectPasswordField to turn it back into the clear password when that password is
        // given.
        QCOMPARE((*record)[6], u"MD5:"_s + MD5Hex(DemoPassword));
        QCOMPARE(UnprotectPasswordField((*record)[6], DemoPassword), DemoPassword);
    }

    // Rows post a staff sign-in, a company token and a record. Only a company 1 record whose
    // password field is the protected digest of the current company password is synced; any other
    // record gets the UL parameter refusal. A bad staff or company credential gets its own
    // refusal, even when the record is good.
    void userModi_data()
    {
        QTest::addColumn<QString>("credentials");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("payload");

        const auto record = [&](const QString& id, const QString& password) {
            return u"<<"_s
                   + EncodeCompanyRecordText({id, u"示范科技有限公司"_s, folder(), u"8"_s, u";admin;"_s,
                                              u"2024-05-01 09:00:00"_s, password, u"zentrel"_s})
                   + u">>"_s;
        };
        // Staff 3 with the demo staff password signs in. Staff 9 with company 2's administrator
        // password is refused in company 1.
        const QString staff = Credentials(3, u"123456"_s);
        const QString token = Token(1, DemoPassword);
        // The one record expected to sync: company 1's name, folder and staff count, with a
        // password field made by ProtectedPasswordField from the MD5 of the demo company password.
        const QString good = record(u"1"_s, ProtectedPasswordField(MD5Hex(DemoPassword)));
        const QString refused = u"ERROR:参数错误：UL<BR>"_s;
        QTest::newRow("protected record") << staff << token << good << u"SUCCESS:企业信息已同步<BR>"_s;
        QTest::newRow("clear password") << staff << token << record(u"1"_s, DemoPassword) << refused;
        QTest::newRow("another company's record")
            << staff << token << record(u"2"_s, ProtectedPasswordField(MD5Hex(DemoPassword))) << refused;
        QTest::newRow("digest of another password")
            << staff << token << record(u"1"_s, ProtectedPasswordField(MD5Hex(OtherPassword))) << refused;
        QTest::newRow("not a record") << staff << token << u"<<hello>>"_s << refused;
        QTest::newRow("wrong staff password")
            << Credentials(3, u"654321"_s) << token << good << u"ERROR:用户验证失败，请重新登录<BR>"_s;
        QTest::newRow("staff of another company")
            << Credentials(9, u"admin-pw"_s) << token << good << u"ERROR:用户验证失败，请重新登录<BR>"_s;
        QTest::newRow("another company's token")
            << staff << Token(2, OtherPassword) << good << u"ERROR:企业验证失败<BR>"_s;
    }

    void userModi()
    {
        QFETCH(QString, credentials);
        QFETCH(QString, token);
        QFETCH(QString, record);
        QFETCH(QString, payload);
        // UserModi.php takes a POST body. The record is form-encoded so its angle brackets and
        // separators arrive intact.
        const QByteArray body = (credentials + u'&' + token + u"&UL="_s + EncodeFormText(record)).toLatin1();
        QCOMPARE(Http(server.url(u"/task/e000001/UserModi.php"_s), body).payload(), payload);
    }

    // The same credentials sent as a GET are refused for the request method.
    void userModiRefusesGet()
    {
        const QString query = Credentials(3, u"123456"_s) + u'&' + Token(1, DemoPassword);
        QCOMPARE(Http(companyPage(u"UserModi.php"_s, query)).payload(), u"ERROR:请求方式错误<BR>"_s);
    }

    // Order matters: zhouqiang has not signed in before this slot, so the first reply's field 9 is
    // the all-zero time, and the second reply shows the time the first sign-in recorded.
    void staffValSignsInAndRecordsTheTime()
    {
        // PSD is the MD5 hex of the password, and the reply must not echo that digest back.
        const QString query = u"LName=zhouqiang&PSD=%1&"_s.arg(MD5Hex(u"123456"_s)) + Token(1, DemoPassword);
        const QString first = Http(companyPage(u"StaffVal.php"_s, query)).payload();
        QVERIFY2(first.startsWith(u"SUCCESS:<BR>"_s), qPrintable(first));
        QVERIFY(!first.contains(MD5Hex(u"123456"_s)));
        // Eleven fields. Those checked are 0 staff number, 1 name, 2 login, 5 departments, 7
        // administrator flag and 9 last sign-in time.
        const QStringList fields = StaffFields(first);
        QCOMPARE(fields.size(), 11);
        QCOMPARE(fields[0], u"8"_s);
        QCOMPARE(fields[1], u"周强"_s);
        QCOMPARE(fields[2], u"zhouqiang"_s);
        QCOMPARE(fields[5], u"技术部、销售部"_s);
        QCOMPARE(fields[7], u"False"_s);
        QCOMPARE(fields[9], u"0000-00-00 00:00:00"_s);
        QCOMPARE(fields[10], u"1"_s);

        const QStringList again = StaffFields(Http(companyPage(u"StaffVal.php"_s, query)).payload());
        QVERIFY(QDateTime::fromString(again[9], u"yyyy-MM-dd HH:mm:ss"_s).isValid());

        const QString admin = u"LName=admin&PSD=%1&"_s.arg(MD5Hex(u"admin123"_s)) + Token(1, DemoPassword);
        // value(7) yields an empty string rather than failing when the reply is short. admin is
        // the administrator and gets True.
        QCOMPARE(StaffFields(Http(companyPage(u"StaffVal.php"_s, admin)).payload()).value(7), u"True"_s);
    }

    // Every refusal here counts towards the sign-in limit of this address: fewer than ten.
    void staffValRefusals_data()
    {
        // Six rows, under the limit. Three wrong sign-ins with a good token get the user refusal,
        // and three bad tokens get the company refusal whatever the login.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("payload");

        const QString badSignIn = u"ERROR:用户名或密码错误<BR>"_s;
        const QString badToken = u"ERROR:企业验证失败<BR>"_s;
        const QString token = Token(1, DemoPassword);
        QTest::newRow("wrong staff password") << u"wangfang"_s << u"1234567"_s << token << badSignIn;
        QTest::newRow("unknown login") << u"nobody"_s << u"123456"_s << token << badSignIn;
        // Sign-in compares logins case-sensitively, although StaffModi.php treats logins differing
        // only in case as the same.
        QTest::newRow("login in another case") << u"WangFang"_s << u"123456"_s << token << badSignIn;
        QTest::newRow("wrong company password") << u"wangfang"_s << u"123456"_s << Token(1, OtherPassword) << badToken;
        QTest::newRow("forged RndVal") << u"wangfang"_s << u"123456"_s << WithForgedRndVal(token) << badToken;
        QTest::newRow("another company's token") << u"wangfang"_s << u"123456"_s << Token(2, OtherPassword) << badToken;
    }

    void staffValRefusals()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, token);
        QFETCH(QString, payload);
        // Only the digest of the password is sent, as the client does.
        const QString query = u"LName=%1&PSD=%2&"_s.arg(login, MD5Hex(password)) + token;
        QCOMPARE(Http(companyPage(u"StaffVal.php"_s, query)).payload(), payload);
    }

    // Behind the trusted proxy, each forwarded address is limited on its own. Distinct wrong
    // digests count, on every page that checks one; past the limit nothing is checked,
    // except a digest that verified lately.
    void guessesArePausedPerAddressWithoutLockingOthersOut()
    {
        ServerProcess own;
        QVERIFY(own.start({u"--demo"_s, u"--trusted-proxy"_s, u"127.0.0.1"_s}));
        const auto ask = [&](const QString& target, const QString& from) {
            // The forwarded list has two entries and only the last one varies between calls, so
            // the limits follow the last entry.
            const QByteArray request = "GET " + target.toLatin1() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                       + "X-Forwarded-For: 192.0.2.9, " + from.toLatin1() + "\r\n\r\n";
            const QByteArray response = RawExchange(own.port, request);
            // The body after the blank line is decoded from GBK and unframed the client's way. A
            // reply that does not unframe becomes an empty string, which fails every comparison
            // below.
            return UnframeGetReply(FromGbk(response.mid(response.indexOf("\r\n\r\n") + 4)), Marker::End)
                .value_or(QString());
        };
        const QString token = Token(1, DemoPassword);
        const auto download = [&](int staff, const QString& password, const QString& from) {
            return ask(u"/task/e000001/DepAllDown.php?"_s + Credentials(staff, password) + u'&' + token, from);
        };
        const QString refused = u"ERROR:用户验证失败，请重新登录<BR>"_s;
        const QString paused = u"ERROR:尝试过于频繁，请稍后再试<BR>"_s;

        QVERIFY(download(1, u"admin123"_s, u"10.0.0.1"_s).startsWith(u"[=DEPART=]"_s));
        // Fifteen repeats of one wrong digest are refused but never paused: only distinct wrong
        // digests count.
        for (int i = 0; i < 15; ++i)
            QCOMPARE(download(3, u"stale"_s, u"10.0.0.1"_s), refused);
        // Nine more distinct digests plus the repeated one make ten. The next distinct guess is
        // paused, and so is the correct password, since nothing is checked past the limit.
        for (int i = 0; i < 9; ++i)
            QCOMPARE(download(3, u"guess%1"_s.arg(i), u"10.0.0.1"_s), refused);
        QCOMPARE(download(3, u"guess9"_s, u"10.0.0.1"_s), paused);
        QCOMPARE(download(3, u"123456"_s, u"10.0.0.1"_s), paused);
        // The administrator digest verified at the start is still served from the paused address,
        // and staff 3 from another forwarded address is unaffected.
        QVERIFY(download(1, u"admin123"_s, u"10.0.0.1"_s).startsWith(u"[=DEPART=]"_s));
        QVERIFY(download(3, u"123456"_s, u"10.0.0.2"_s).startsWith(u"[=DEPART=]"_s));

        const auto signIn = [&](const QString& password, const QString& from) {
            return ask(u"/task/e000001/StaffVal.php?LName=liming&PSD=%1&"_s.arg(MD5Hex(password)) + token, from);
        };
        // StaffVal.php follows the same rule: ten distinct wrong passwords get the sign-in
        // refusal, then the correct one is paused.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(signIn(u"guess%1"_s.arg(i), u"10.0.0.3"_s), u"ERROR:用户名或密码错误<BR>"_s);
        QCOMPARE(signIn(u"123456"_s, u"10.0.0.3"_s), paused);

        // Company-password guesses on CusVal.php are counted the same way, from 10.0.0.4.
        const auto company = [&](const QString& password) {
            return ask(u"/task/TaskServer/CusVal.php?"_s + Token(1, password), u"10.0.0.4"_s);
        };
        for (int i = 0; i < 10; ++i)
            QCOMPARE(company(u"guess%1"_s.arg(i)), u"ERROR:企业ID或密码错误<BR>"_s);
        QCOMPARE(company(u"guess10"_s), paused);
        // The office's own company password verified a moment ago: still served.
        QVERIFY(company(DemoPassword).startsWith(u"1<BR>"_s));
        QCOMPARE(own.stop(), 0);
        QVERIFY(QString::fromUtf8(own.process.readAllStandardError()).contains(u" 10.0.0.4 /task/TaskServer/CusVal.php"_s));
    }

    // InitDB.php needs an administrator. Staff 2 signs in fine but is refused, and a MyID with
    // trailing characters counts as a failed sign-in rather than being read as 1.
    void initDb_data()
    {
        QTest::addColumn<QString>("credentials");
        QTest::addColumn<QString>("payload");
        QTest::newRow("administrator") << Credentials(1, u"admin123"_s) << u"SUCCESS:<BR>"_s;
        QTest::newRow("staff") << Credentials(2, u"123456"_s) << u"ERROR:只有管理员才能执行此操作<BR>"_s;
        QTest::newRow("bad password") << Credentials(1, u"admin124"_s) << u"ERROR:用户验证失败，请重新登录<BR>"_s;
        QTest::newRow("malformed MyID") << u"MyID=1x&PSD=%1"_s.arg(MD5Hex(u"admin123"_s))
                                        << u"ERROR:用户验证失败，请重新登录<BR>"_s;
    }

    void initDb()
    {
        QFETCH(QString, credentials);
        QFETCH(QString, payload);
        QCOMPARE(Http(companyPage(u"InitDB.php"_s, credentials + u'&' + Token(1, DemoPassword))).payload(), payload);
    }

    // The inner block destroys q and db before removeDatabase, as Qt requires, so the connection
    // is no longer in use when it is removed.
    void initDbRebuildsDerivedRows()
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"peek"_s);
            // Opens the server's SQLite file directly while the server keeps running.
            db.setDatabaseName(server.dataDir() + u"/zentrel.db"_s);
            QVERIFY(db.open());
            QSqlQuery q(db);
            const auto count = [&](const QString& table) {
                q.exec(u"SELECT COUNT(*) FROM "_s + table);
                // -1 marks a failed query so it can never equal a real count.
                return q.next() ? q.value(0).toInt() : -1;
            };
            const int members = count(u"task_member"_s);
            const int files = count(u"task_file"_s);
            QVERIFY(members > 40);
            QCOMPARE(files, 1);
            // Removes every member row with a nonzero role and all file rows. InitDB.php must
            // rebuild both to exactly the counts seen before, e.g. one task_file row.
            QVERIFY(q.exec(u"DELETE FROM task_member WHERE role <> 0"_s));
            QVERIFY(q.exec(u"DELETE FROM task_file"_s));

            const QString query = Credentials(1, u"admin123"_s) + u'&' + Token(1, DemoPassword);
            QCOMPARE(Http(companyPage(u"InitDB.php"_s, query)).payload(), u"SUCCESS:<BR>"_s);
            QCOMPARE(count(u"task_member"_s), members);
            QCOMPARE(count(u"task_file"_s), files);
        }
        QSqlDatabase::removeDatabase(u"peek"_s);
    }
};

// QtTest's main without a GUI application. The moc include supplies the Q_OBJECT code for a class
// declared in this .cpp.
QTEST_GUILESS_MAIN(ServerSignInTest)
#include "ServerSignInTest.moc"
