/*
 * Exercises the sign-in flow against one loopback HttpFixture that plays both the provider and
 * company 7's server. The flow covers downloading the company record, verifying the company
 * through the company's server and then the provider, uploading the record, verifying the staff,
 * the combined SignIn, and UpdateCompany. Each test builds a Client and registers a framed canned
 * reply per page path with server.on. It then calls the function under test and checks the
 * requests the fixture recorded, the prompter's messages and opened pages, the progress captions,
 * and the parameters left in the database. A path with no reply registered stands for a server
 * that is down.
 */
#include "HttpFixture.h"
#include "TestSession.h"

#include "app/CompanyRecord.h"
#include "app/SignIn.h"
#include "net/Requests.h"
#include "store/Params.h"
#include "wire/CompanyRecord.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"
#include "wire/Md5.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Request paths the fixture matches exactly. The e000007 folder is the company folder for ID 7,
// the same six-digit padding CusValReply uses.
const QByteArray UsersPage = "/task/e000007/Users.php";
const QByteArray CusValPage = "/task/taskserver/CusVal.php";
const QByteArray StaffValPage = "/task/e000007/StaffVal.php";
const QByteArray UserModiPage = "/task/e000007/UserModi.php";
const QByteArray InitDbPage = "/task/e000007/InitDB.php";

// The example reply of a staff verification: staff 5 "Wang", administrator.
const QString WangReply = u"SUCCESS:<BR>5|+|Wang|+|wang|+|a|+|b|+|c|+|d|+|True|+|2010-1-1|+|2010-1-1|+|1<BR>"_s;

// Company 7 as the servers know it; position 6 as given.
QString RecordText(const QString& passwordField, const QString& address = u"HTTP://Intranet:81/TASK/"_s)
{
    // The record has eight positions. The second name differs from the provider's, so later checks
    // can tell which record a session took, and position 2 is a bare root with upper-case letters.
    return EncodeCompanyRecordText({u"7"_s, u"示范&amp;公司"_s, address, u"2"_s, u"wang;li"_s,
                                    u"2024-05-01 09:00:00"_s, passwordField, u"zentrel"_s});
}

QString UsersReply(const QString& password)
{
    // Position 6 is the protected form of the digest of the given password, so passing a different
    // password makes the company's server hold a mismatching record.
    return u"SUCCESS:<<"_s + RecordText(ProtectedPasswordField(MD5Hex(password))) + u">><BR>"_s;
}

// What the provider answers: the record with "<BR>" after every position, position 6 empty.
QString CusValReply(int id = 7)
{
    // The second arg pads the ID to six digits: 7 gives e000007 and 8 gives e000008. The login
    // names already carry their enclosing semicolons, and position 6 is empty, so a provider
    // record never brings a company password.
    return u"%1<BR>示范科技<BR>http://Provider.example/task/e%2/<BR>2<BR>;wang;li;<BR>2024-05-01 09:00:00<BR><BR>zentrel<BR>"_s
        .arg(id)
        .arg(id, 6, 10, QLatin1Char('0'));
}

// A client and one loopback server that plays the provider and company 7's server.
struct Client {
    TestSession ts;
    // A reference into ts, so a test can set the session directly and still see what the
    // TestSession's database and prompter recorded.
    Session& session = ts.session;
    HttpFixture server;

    // The provider lives at /task/ on the same fixture, which is why CusVal.php sits under
    // /task/taskserver/ beside the company folder.
    Client() { session.providerAddress = server.url(u"/task/"_s); }

    // Builds the record a user would type: company 7 with the given password, its address on the
    // fixture's company folder.
    CompanyRecord typed(const QString& password = u"pw"_s) const
    {
        CompanyRecord record;
        record.info.CompanyID = 7;
        record.info.CompanyPassword = password;
        record.info.ServerAddress = server.url(u"/task/e000007/"_s);
        return record;
    }
};

// Keeps the request order, so a caller can compare the sequence of pages asked, not just their
// set.
QStringList PathsOf(const QList<HttpFixture::Request>& requests)
{
    QStringList paths;
    for (const HttpFixture::Request& r : requests)
        paths << QString::fromLatin1(r.path);
    return paths;
}

}  // namespace

class SignInTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void downloadCompanyRecord_data();
    void downloadCompanyRecord();
    void downloadNeedsAnAddress();
    void verifyCompany_data();
    void verifyCompany();
    void providerVerificationSteps();
    void providerIsAskedWithTheTypedCompany();
    void uploadCarriesOnlyTheDigest();
    void uploadFailures_data();
    void uploadFailures();
    void uploadWithoutCompanySendsNothing();
    void verifyStaff_data();
    void verifyStaff();
    void unregisteredLoginNameAsksNothing();
    void refusalOffersTheTestPage_data();
    void refusalOffersTheTestPage();
    void loginNameTravelsEncoded();
    void signIn_data();
    void signIn();
    void signInNeedsEveryField_data();
    void signInNeedsEveryField();
    void updateCompany_data();
    void updateCompany();
};

// The password column is what the stored record ends up with. It is the typed password only when
// the record's digest matches it. A clear password in position 6, a refusal, a record without <<
// >> or one with too few positions all leave it empty, and the last three also give ID 0.
void SignInTest::downloadCompanyRecord_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("password");

    QTest::newRow("digest of the typed password") << UsersReply(u"pw"_s) << 7 << u"pw"_s;
    QTest::newRow("digest of another password") << UsersReply(u"old"_s) << 7 << QString();
    QTest::newRow("clear password is never taken")
        << u"SUCCESS:<<"_s + RecordText(u"pw"_s) + u">><BR>"_s << 7 << QString();
    QTest::newRow("refused") << u"ERROR:企业验证失败<BR>"_s << 0 << QString();
    QTest::newRow("no enclosed record") << u"SUCCESS:"_s + RecordText(u"x"_s) + u"<BR>"_s << 0 << QString();
    QTest::newRow("too few positions") << u"SUCCESS:<<7‖a‖b>><BR>"_s << 0 << QString();
}

// The session already holds company 7 and password pw, the values the query is checked against.
void SignInTest::downloadCompanyRecord()
{
    QFETCH(QString, payload);
    QFETCH(int, id);
    QFETCH(QString, password);
    Client c;
    c.server.on(UsersPage, Framed(payload));
    c.session.company.CompanyID = 7;
    c.session.company.CompanyPassword = u"pw"_s;

    CompanyRecord typed = c.typed();
    // The address as a user might type it: the company folder is found from it.
    typed.info.ServerAddress = c.server.url(u"/TASK/e000005/"_s);
    const CompanyRecord stored = DownloadCompanyRecord(c.session, typed);

    QCOMPARE(c.server.count(UsersPage), 1);
    // The query carries the company ID and the digest of the typed password, never the password
    // itself. The request reaches the e000007 folder although the typed address names e000005
    // under upper-case TASK.
    QVERIFY(c.server.last(UsersPage).query.contains("&CID=7&CPSD=" + MD5Hex(u"pw"_s).toLatin1()));
    QCOMPARE(stored.info.CompanyID, id);
    QCOMPARE(stored.info.CompanyPassword, password);
    if (id == 0)
        return;
    QCOMPARE(stored.info.CompanyName, u"示范&公司"_s);
    QCOMPARE(stored.info.ServerAddress, u"http://intranet:81/task/e000007/"_s);
    // The record's position 4 is wang;li; the stored names are wrapped in semicolons so each name
    // can be matched as ;name;.
    QCOMPARE(stored.info.LoginNames, u";wang;li;"_s);
    QCOMPARE(stored.staffCount, u"2"_s);
    QCOMPARE(stored.changedAt, u"2024-05-01 09:00:00"_s);
    QCOMPARE(stored.tag, u"zentrel"_s);
}

// With no server address there is nothing to ask, so the download returns an empty record without
// sending a request.
void SignInTest::downloadNeedsAnAddress()
{
    Client c;
    CompanyRecord typed = c.typed();
    typed.info.ServerAddress.clear();
    QCOMPARE(DownloadCompanyRecord(c.session, typed).info.CompanyID, 0);
    QVERIFY(c.server.requests().isEmpty());
}

// Result 0 means the company's server confirmed the company and only Users.php was asked. Result 1
// means the provider confirmed it after the company's server failed or was skipped, and its
// address is taken. Result -1 means failure with the refusal message shown. A missing password
// fails before any request, and a provider reply for company 8 is refused even though it parses.
void SignInTest::verifyCompany_data()
{
    QTest::addColumn<QString>("usersPayload");
    QTest::addColumn<QString>("cusValPayload");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("providerOnly");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("shown");

    const QStringList both = {QString::fromLatin1(UsersPage), QString::fromLatin1(CusValPage)};
    const QString provided = u"http://provider.example/task/e000007/"_s;
    const QStringList refused = {u"企业验证错误：企业ID/密码错误或服务器不畅通！"_s};

    QTest::newRow("company's server agrees")
        << UsersReply(u"pw"_s) << CusValReply() << u"pw"_s << false << 0
        << QStringList{QString::fromLatin1(UsersPage)} << u"typed"_s << QStringList();
    QTest::newRow("company's server holds another password, provider knows")
        << UsersReply(u"old"_s) << CusValReply() << u"pw"_s << false << 1 << both << provided << QStringList();
    QTest::newRow("company's server down, provider knows")
        << QString() << CusValReply() << u"pw"_s << false << 1 << both << provided << QStringList();
    QTest::newRow("provider only") << UsersReply(u"pw"_s) << CusValReply() << u"pw"_s << true << 1
                                   << QStringList{QString::fromLatin1(CusValPage)} << provided << QStringList();
    QTest::newRow("provider refuses") << UsersReply(u"old"_s) << u"ERROR:企业ID或密码错误<BR>"_s << u"pw"_s << false
                                      << -1 << both << QString() << refused;
    QTest::newRow("provider knows another company")
        << QString() << CusValReply(8) << u"pw"_s << false << -1 << both << QString() << refused;
    QTest::newRow("provider answers garbage")
        << QString() << u"<html>busy</html>"_s << u"pw"_s << false << -1 << both << QString() << refused;
    QTest::newRow("no password") << UsersReply(u""_s) << CusValReply() << QString() << false << -1 << QStringList()
                                 << QString() << QStringList{u"企业验证错误：企业ID或密码缺失！"_s};
}

void SignInTest::verifyCompany()
{
    QFETCH(QString, usersPayload);
    QFETCH(QString, cusValPayload);
    QFETCH(QString, password);
    QFETCH(bool, providerOnly);
    QFETCH(int, result);
    QFETCH(QStringList, asked);
    QFETCH(QString, address);
    QFETCH(QStringList, shown);

    Client c;
    if (!usersPayload.isEmpty())
        c.server.on(UsersPage, Framed(usersPayload));
    c.server.on(CusValPage, Framed(cusValPayload));
    c.session.company.CompanyID = 7;
    c.session.company.CompanyPassword = password;
    // LoginPara starts with the marker typed in its first field, so the test can see whether
    // verification rewrites the stored address.
    SetParam(c.ts.db, ParamName::LoginPara, u"typed;s;c;7;li;1;0"_s);

    CompanyRecord record = c.typed(password);
    const CompanyRecord before = record;
    QCOMPARE(int(VerifyCompany(c.session, record, providerOnly)), result);

    QStringList paths = PathsOf(c.server.requests());
    paths.removeDuplicates();  // a server that is down is asked three times
    QCOMPARE(paths, asked);
    QCOMPARE(c.ts.prompter.shown, shown);
    // The progress display is hidden again after every outcome, including failures.
    QCOMPARE(c.ts.progress.isShowing(), false);
    // On failure the record keeps the typed ID and address and the stored parameter is untouched.
    if (result == -1) {
        QCOMPARE(record.info.CompanyID, before.info.CompanyID);
        QCOMPARE(record.info.ServerAddress, before.info.ServerAddress);
        QCOMPARE(GetParam(c.ts.db, ParamName::LoginPara), u"typed;s;c;7;li;1;0"_s);
        return;
    }
    QCOMPARE(record.info.CompanyID, 7);
    QCOMPARE(record.info.CompanyPassword, u"pw"_s);
    QCOMPARE(record.info.LoginNames, u";wang;li;"_s);
    if (result == 0) {
        // The address the server was reached by, not the one it names itself by.
        QCOMPARE(record.info.ServerAddress, before.info.ServerAddress);
        QCOMPARE(GetParam(c.ts.db, ParamName::LoginPara), u"typed;s;c;7;li;1;0"_s);
    } else {
        QCOMPARE(record.info.ServerAddress, address);
        // Only the first field of LoginPara is replaced by the provider's address; the remaining
        // six fields stay as they were.
        QCOMPARE(GetParam(c.ts.db, ParamName::LoginPara), address + u";s;c;7;li;1;0"_s);
    }
}

void SignInTest::providerVerificationSteps()
{
    Client c;
    c.server.on(UsersPage, Framed(UsersReply(u"old"_s)));
    c.server.on(CusValPage, Framed(CusValReply()));
    CompanyRecord record = c.typed();
    QCOMPARE(VerifyCompany(c.session, record, false), VerifiedByProvider);
    // Five captions in order: one for the company check, three for the download stages on the
    // company's server, then one for the provider check. The provider caption comes last because
    // the provider is asked only after the download fails to confirm the password.
    QCOMPARE(c.ts.progress.captions, (QStringList{u"企业信息验证..."_s, u"企业信息下载：正从内网(专用)服务器下载企业信息...."_s,
                                                  u"企业信息下载：正在解析企业信息...."_s,
                                                  u"企业信息下载：正在提取企业信息...."_s, u"服务商网站验证企业信息..."_s}));
}

void SignInTest::providerIsAskedWithTheTypedCompany()
{
    Client c;
    c.server.on(CusValPage, Framed(CusValReply().replace(u"示范科技"_s, u"A&amp;B"_s)));
    c.session.company.CompanyID = 3;
    c.session.company.CompanyPassword = u"other"_s;

    // The session starts with company 3 and another password, so the query shows the provider is
    // asked with the arguments, not the session.
    const CompanyRecord known = FetchProviderRecord(c.session, 7, u"pw"_s);

    QVERIFY(c.server.last(CusValPage).query.contains("&CID=7&CPSD=" + MD5Hex(u"pw"_s).toLatin1()));
    // FetchProviderRecord also writes the typed ID and password into the session.
    QCOMPARE(c.session.company.CompanyID, 7);
    QCOMPARE(c.session.company.CompanyPassword, u"pw"_s);
    QCOMPARE(known.info.CompanyID, 7);
    QCOMPARE(known.info.CompanyName, u"A&B"_s);
    QCOMPARE(known.info.ServerAddress, u"http://provider.example/task/e000007/"_s);
    // The provider's position 6 is empty, so the fetched record has no password even though one
    // was typed.
    QVERIFY(known.info.CompanyPassword.isEmpty());
}

void SignInTest::uploadCarriesOnlyTheDigest()
{
    Client c;
    c.server.on(UserModiPage, Framed(u"SUCCESS:企业信息已同步<BR>"_s));
    // The decoded record holds the clear password in position 6, the case the upload must not send
    // as is.
    std::optional<CompanyRecord> record = DecodeCompanyRecord(RecordText(u"pw"_s));
    QVERIFY(record);
    record->info.ServerAddress = c.server.url(u"/task/e000007/"_s);
    c.session.company = record->info;
    c.session.staff.StaffID = 5;
    c.session.staff.StaffPassword = u"spw"_s;

    // An empty string is the success result; failures return a message.
    QCOMPARE(UploadCompanyRecord(c.session, *record), QString());

    const HttpFixture::Request sent = c.server.last(UserModiPage);
    QCOMPARE(sent.method, QByteArray("POST"));
    const WireFields fields = DecodeForm(sent.body);
    QCOMPARE(fields.value(u"MyID"_s), u"5"_s);
    QCOMPARE(fields.value(u"PSD"_s), MD5Hex(u"spw"_s));
    QCOMPARE(fields.value(u"CPSD"_s), MD5Hex(u"pw"_s));
    const QString ul = fields.value(u"UL"_s);
    QVERIFY(ul.startsWith(u"<<"_s) && ul.endsWith(u">>"_s));
    // UL is the record enclosed in << >> with positions split on the double bar. Eight positions
    // arrive, position 6 replaced by MD5: plus the digest, and the name sent decoded.
    const QStringList positions = ul.mid(2, ul.size() - 4).split(u"‖"_s);
    QCOMPARE(positions.size(), 8);
    QCOMPARE(positions[0], u"7"_s);
    QCOMPARE(positions[1], u"示范&公司"_s);
    QCOMPARE(positions[3], u"2"_s);
    QCOMPARE(positions[4], u";wang;li;"_s);
    QCOMPARE(positions[5], u"2024-05-01 09:00:00"_s);
    QCOMPARE(positions[6], u"MD5:"_s + MD5Hex(u"pw"_s));
    QCOMPARE(positions[7], u"zentrel"_s);
}

void SignInTest::uploadFailures_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("error");
    QTest::newRow("refused") << u"ERROR:用户验证失败，请重新登录<BR>"_s << u"用户验证失败，请重新登录"_s;
    // A reply without the SUCCESS: prefix counts as a network error even when it is not an ERROR:
    // reply. A refusal returns its text stripped of the ERROR: prefix and the trailing <BR>.
    QTest::newRow("no SUCCESS: is no success") << u"OK<BR>"_s << RequestError::Network;
}

void SignInTest::uploadFailures()
{
    QFETCH(QString, payload);
    QFETCH(QString, error);
    Client c;
    c.server.on(UserModiPage, Framed(payload));
    CompanyRecord record = c.typed();
    c.session.company = record.info;
    QCOMPARE(UploadCompanyRecord(c.session, record), error);
}

void SignInTest::uploadWithoutCompanySendsNothing()
{
    Client c;
    // The session has an address but company ID 0, so the upload gives up with the network error
    // before any request.
    CompanyRecord record = c.typed();
    c.session.company.ServerAddress = record.info.ServerAddress;
    QCOMPARE(UploadCompanyRecord(c.session, record), RequestError::Network);
    QVERIFY(c.server.requests().isEmpty());
}

// The administrator flag is the eighth field of the staff record. True and -1 count as
// administrator, False and 0 do not, and &amp; inside another field does not break the split on
// |+|. A reply with no record, or eleven fields whose staff number is empty, gives the network
// error and leaves the staff ID 0.
void SignInTest::verifyStaff_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("staffId");
    QTest::addColumn<bool>("admin");

    QTest::newRow("administrator Wang") << WangReply << QString() << 5 << true;
    QTest::newRow("False") << QString(WangReply).replace(u"True"_s, u"False"_s) << QString() << 5 << false;
    QTest::newRow("number 0") << QString(WangReply).replace(u"True"_s, u"0"_s) << QString() << 5 << false;
    QTest::newRow("number -1") << QString(WangReply).replace(u"True"_s, u"-1"_s) << QString() << 5 << true;
    QTest::newRow("&amp; in a field")
        << QString(WangReply).replace(u"|+|a|+|"_s, u"|+|a&amp;b|+|"_s) << QString() << 5 << true;
    QTest::newRow("refused") << u"ERROR:用户名或密码错误<BR>"_s << u"用户名或密码错误"_s << 0 << false;
    QTest::newRow("short reply: field 0 is the message") << u"请稍后再试<BR>"_s << u"请稍后再试"_s << 0 << false;
    QTest::newRow("SUCCESS without a record") << u"SUCCESS:<BR>"_s << RequestError::Network << 0 << false;
    QTest::newRow("eleven fields without a staff number")
        << QString(WangReply).replace(u"<BR>5|+|"_s, u"<BR>|+|"_s) << RequestError::Network << 0 << false;
}

void SignInTest::verifyStaff()
{
    QFETCH(QString, payload);
    QFETCH(QString, error);
    QFETCH(int, staffId);
    QFETCH(bool, admin);

    Client c;
    c.server.on(StaffValPage, Framed(payload));
    c.session.company.CompanyID = 7;
    c.session.company.CompanyPassword = u"pw"_s;
    c.session.company.ServerAddress = c.server.url(u"/task/e000007/"_s);
    // The typed name appears in the company's login names, so the check before the request passes.
    // The queued No answers the test-page offer that follows a refusal.
    c.session.company.LoginNames = u";li;WANG;"_s;
    c.ts.prompter.yesNo.enqueue(false);
    StaffInfo staff;
    staff.LoginName = u"WANG"_s;
    staff.StaffPassword = u"spw"_s;
    staff.RememberPassword = true;

    QCOMPARE(VerifyStaff(c.session, staff), error);

    const HttpFixture::Request sent = c.server.last(StaffValPage);
    // The query begins with the typed name and the password digest, followed by a TimeRnd field.
    QVERIFY(sent.query.startsWith("LName=WANG&PSD=" + MD5Hex(u"spw"_s).toLatin1() + "&TimeRnd="));
    QCOMPARE(c.ts.progress.isShowing(), false);
    QCOMPARE(staff.StaffID, staffId);
    QCOMPARE(staff.IsAdmin, admin);
    QVERIFY(staff.RememberPassword);
    if (error.isEmpty()) {
        QCOMPARE(staff.StaffName, u"Wang"_s);
        // On success the server's spelling of the login name replaces the typed one; on failure
        // the typed name stays. The remember flag survives either way.
        QCOMPARE(staff.LoginName, u"wang"_s);
        QVERIFY(c.ts.prompter.shown.isEmpty());
    } else {
        QCOMPARE(staff.LoginName, u"WANG"_s);
        // The failure prompt joins a fixed prefix, the server's message and the test-page question
        // on a new line.
        QCOMPARE(c.ts.prompter.shown, QStringList{u"员工验证错误："_s + error + u"\n需要打开测试页？"_s});
    }
}

void SignInTest::unregisteredLoginNameAsksNothing()
{
    Client c;
    c.session.company.CompanyID = 7;
    c.session.company.ServerAddress = c.server.url(u"/task/e000007/"_s);
    // li is not a ;-enclosed entry of ;lily;, so the name check matches whole names rather than
    // substrings.
    c.session.company.LoginNames = u";lily;"_s;
    StaffInfo staff;
    staff.LoginName = u"li"_s;
    staff.StaffPassword = u"spw"_s;

    QCOMPARE(VerifyStaff(c.session, staff), u"您的员工登录名不存在！"_s);
    // The message shows the company's name list and the typed name joined by a bar, and no request
    // is sent.
    QCOMPARE(c.ts.prompter.shown, QStringList{u"错误信息：;lily;|li"_s});
    QVERIFY(c.server.requests().isEmpty());
    QCOMPARE(staff.StaffID, 0);
}

void SignInTest::refusalOffersTheTestPage_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes opens the request") << true;
    QTest::newRow("No opens nothing") << false;
}

// A Yes opens only the company folder's Test.php. The opened address carries neither password, nor
// its digest, nor the query field names.
void SignInTest::refusalOffersTheTestPage()
{
    QFETCH(bool, yes);
    Client c;
    c.server.on(StaffValPage, Framed(u"ERROR:用户名或密码错误<BR>"_s));
    c.session.company.CompanyID = 7;
    c.session.company.ServerAddress = c.server.url(u"/task/e000007/"_s);
    c.session.company.LoginNames = u";li;"_s;
    c.ts.prompter.yesNo.enqueue(yes);
    StaffInfo staff;
    staff.LoginName = u"li"_s;
    staff.StaffPassword = u"spw"_s;

    VerifyStaff(c.session, staff);

    if (!yes) {
        QVERIFY(c.ts.prompter.opened.isEmpty());
        return;
    }
    // The server's test page: no login, digest or token ever reaches a browser's history.
    QCOMPARE(c.ts.prompter.opened, QStringList{c.server.url(u"/task/e000007/Test.php"_s)});
    for (const QString& secret : {u"spw"_s, MD5Hex(u"spw"_s), u"LName"_s, u"PSD"_s, u"CPSD"_s})
        QVERIFY(!c.ts.prompter.opened.constFirst().contains(secret));
}

void SignInTest::loginNameTravelsEncoded()
{
    Client c;
    c.server.on(StaffValPage, Framed(WangReply));
    c.session.company.CompanyID = 7;
    c.session.company.ServerAddress = c.server.url(u"/task/e000007/"_s);
    c.session.company.LoginNames = u";李&明;"_s;
    StaffInfo staff;
    // The login name holds an ASCII ampersand, which would split the query into another field if
    // sent as is.
    staff.LoginName = u"李&明"_s;
    staff.StaffPassword = u"spw"_s;

    QCOMPARE(VerifyStaff(c.session, staff), QString());
    const WireFields fields = DecodeQuery(c.server.last(StaffValPage).query);
    // The ampersand arrives as its fullwidth form, so the query keeps one LName field.
    QCOMPARE(fields.value(u"LName"_s), u"李＆明"_s);
    QCOMPARE(fields.value(u"PSD"_s), MD5Hex(u"spw"_s));
}

// A matching digest on the company's server signs in without an upload. An old digest sends
// verification to the provider and then uploads the record. A staff refusal fails without
// uploading.
void SignInTest::signIn_data()
{
    QTest::addColumn<QString>("usersPayload");
    QTest::addColumn<QString>("staffPayload");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("uploaded");

    QTest::newRow("through the company's server") << UsersReply(u"pw"_s) << WangReply << true << false;
    QTest::newRow("through the provider, then stored") << UsersReply(u"old"_s) << WangReply << true << true;
    QTest::newRow("staff refused") << UsersReply(u"pw"_s) << u"ERROR:用户名或密码错误<BR>"_s << false << false;
}

void SignInTest::signIn()
{
    QFETCH(QString, usersPayload);
    QFETCH(QString, staffPayload);
    QFETCH(bool, signedIn);
    QFETCH(bool, uploaded);

    Client c;
    c.server.on(UsersPage, Framed(usersPayload));
    // The provider names the same folder, so the staff is asked where the test answers.
    c.server.on(CusValPage, Framed(CusValReply().replace(u"http://Provider.example/"_s, c.server.url(u"/"_s))));
    c.server.on(StaffValPage, Framed(staffPayload));
    c.server.on(UserModiPage, Framed(u"SUCCESS:企业信息已同步<BR>"_s));
    // The stored company ID already matches, so signing in does not trigger the discard of another
    // company's data.
    SetParam(c.ts.db, ParamName::CompanyId, u"7"_s);
    c.ts.prompter.yesNo.enqueue(false);

    CompanyInfo company = c.typed().info;
    StaffInfo staff;
    staff.LoginName = u"wang"_s;
    staff.StaffPassword = u"spw"_s;
    staff.AutoLogin = true;

    QCOMPARE(SignIn(c.session, company, staff), signedIn);
    QCOMPARE(c.server.count(UserModiPage), uploaded ? 1 : 0);
    if (!signedIn) {
        QCOMPARE(c.session.staff.StaffID, 0);
        QCOMPARE(staff.StaffID, 0);
        return;
    }
    QCOMPARE(c.session.company.CompanyID, 7);
    // The company name shows which record the session adopted: the provider's when it verified,
    // otherwise the company server's decoded name.
    QCOMPARE(c.session.company.CompanyName, uploaded ? u"示范科技"_s : u"示范&公司"_s);
    QCOMPARE(c.session.company.ServerAddress, c.server.url(u"/task/e000007/"_s));
    QCOMPARE(c.session.staff.StaffID, 5);
    QVERIFY(c.session.staff.IsAdmin);
    QVERIFY(c.session.staff.AutoLogin);
    // SignIn writes the adopted company back into the caller's variable as well as the session.
    QCOMPARE(company.CompanyName, c.session.company.CompanyName);
    QCOMPARE(staff.StaffID, 5);
    QCOMPARE(GetParam(c.ts.db, ParamName::CompanyId), u"7"_s);
    if (uploaded) {
        // The upload authenticates as the staff member just verified.
        const WireFields fields = DecodeForm(c.server.last(UserModiPage).body);
        // Before sign-in the session held no staff ID, so MyID 5 shows the upload used the staff
        // member just verified.
        QCOMPARE(fields.value(u"MyID"_s), u"5"_s);
        QCOMPARE(fields.value(u"PSD"_s), MD5Hex(u"spw"_s));
    }
}

// Rows cover an ID of 0, a negative ID and each empty text field.
void SignInTest::signInNeedsEveryField_data()
{
    QTest::addColumn<int>("companyId");
    QTest::addColumn<QString>("companyPassword");
    QTest::addColumn<QString>("loginName");
    QTest::addColumn<QString>("staffPassword");
    QTest::newRow("company ID 0") << 0 << u"pw"_s << u"wang"_s << u"spw"_s;
    QTest::newRow("negative company ID") << -7 << u"pw"_s << u"wang"_s << u"spw"_s;
    QTest::newRow("no company password") << 7 << QString() << u"wang"_s << u"spw"_s;
    QTest::newRow("no login name") << 7 << u"pw"_s << QString() << u"spw"_s;
    QTest::newRow("no staff password") << 7 << u"pw"_s << u"wang"_s << QString();
}

void SignInTest::signInNeedsEveryField()
{
    QFETCH(int, companyId);
    QFETCH(QString, companyPassword);
    QFETCH(QString, loginName);
    QFETCH(QString, staffPassword);
    Client c;
    CompanyInfo company = c.typed().info;
    company.CompanyID = companyId;
    company.CompanyPassword = companyPassword;
    StaffInfo staff;
    staff.LoginName = loginName;
    staff.StaffPassword = staffPassword;

    // Every row fails before any request and without a message.
    QVERIFY(!SignIn(c.session, company, staff));
    QVERIFY(c.server.requests().isEmpty());
    QVERIFY(c.ts.prompter.shown.isEmpty());
}

// The initDb column counts both the InitDB and UserModi requests. When the provider confirms, each
// is sent once whether or not the store succeeds. When it refuses, neither is sent and the refusal
// message is shown.
void SignInTest::updateCompany_data()
{
    QTest::addColumn<QString>("cusValPayload");
    QTest::addColumn<QString>("userModiPayload");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("initDb");

    QTest::newRow("stored") << CusValReply() << u"SUCCESS:企业信息已同步<BR>"_s << QStringList{u"更新成功！"_s} << 1;
    QTest::newRow("not stored") << CusValReply() << u"ERROR:用户验证失败，请重新登录<BR>"_s
                                << QStringList{u"更新失败！"_s} << 1;
    QTest::newRow("provider refuses") << u"ERROR:企业ID或密码错误<BR>"_s << QString()
                                      << QStringList{u"企业验证错误：企业ID/密码错误或服务器不畅通！"_s} << 0;
}

void SignInTest::updateCompany()
{
    QFETCH(QString, cusValPayload);
    QFETCH(QString, userModiPayload);
    QFETCH(QStringList, shown);
    QFETCH(int, initDb);

    Client c;
    c.server.on(CusValPage, Framed(QString(cusValPayload).replace(u"http://Provider.example/"_s, c.server.url(u"/"_s))));
    c.server.on(InitDbPage, Framed(u"SUCCESS:<BR>"_s));
    c.server.on(UserModiPage, Framed(userModiPayload));
    c.session.company = c.typed().info;
    // The session's address points at an unreachable host; Users.php is never asked, so the update
    // goes straight to the provider.
    c.session.company.ServerAddress = u"http://elsewhere.invalid/task/e000007/"_s;
    c.session.staff.StaffID = 5;
    c.session.staff.StaffPassword = u"spw"_s;

    UpdateCompany(c.session);

    QCOMPARE(c.ts.prompter.shown, shown);
    QCOMPARE(c.server.count(UsersPage), 0);
    QCOMPARE(c.server.count(InitDbPage), initDb);
    QCOMPARE(c.server.count(UserModiPage), initDb);
    if (initDb)
        QCOMPARE(c.session.company.ServerAddress, c.server.url(u"/task/e000007/"_s));
}

QTEST_GUILESS_MAIN(SignInTest)
#include "SignInTest.moc"
