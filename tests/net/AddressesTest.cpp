/*
 * Tests how the client builds server addresses from a session. One table-driven test turns a typed
 * server address, a company ID and a provider address into the company's folder address. Page URLs
 * are built for the company and for the provider. Once a company address is derived, it is stored
 * on the session and reused. The request token is built from the test clock.
 */
#include "TestSession.h"

#include "app/ServerAddress.h"
#include "net/ServerPages.h"
#include "wire/Md5.h"

#include <QTest>

using namespace Qt::StringLiterals;

class AddressesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalise_data();
    void normalise();
    void companyPageURL();
    void providerPageURLAndToken();
};

// Each row has the address as typed, the company ID, the provider address and the expected result.
// The folder is "e" followed by the company ID's last six digits, zero-padded: 7 gives e000007 and
// 1234567 gives e234567. Only the first "task" path segment counts, and whatever follows it is
// replaced. An empty address falls back to the provider address.
void AddressesTest::normalise_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("companyId");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("expected");
    const QString provider = u"http://prov.example/task/"_s;
    QTest::newRow("bare host") << u"10.0.0.5"_s << 7 << provider << u"http://10.0.0.5/task/e000007/"_s;
    QTest::newRow("other company's folder")
        << u"HTTP://10.0.0.5/app/task/e000005/"_s << 7 << provider << u"http://10.0.0.5/app/task/e000007/"_s;
    QTest::newRow("already normalised")
        << u"http://10.0.0.5/task/e000007/"_s << 7 << provider << u"http://10.0.0.5/task/e000007/"_s;
    QTest::newRow("port, no slash") << u"10.0.0.5:8080/task"_s << 7 << provider
                                    << u"http://10.0.0.5:8080/task/e000007/"_s;
    QTest::newRow("first task folder")
        << u"http://h/task/x/task/y"_s << 7 << provider << u"http://h/task/e000007/"_s;
    // "task" has to be a path segment of its own; a host name that merely ends in "task" gets
    // "/task/" appended.
    QTest::newRow("host ending in task") << u"http://mytask/"_s << 7 << provider
                                         << u"http://mytask/task/e000007/"_s;
    QTest::newRow("seven digits keep the last six")
        << u"10.0.0.5"_s << 1234567 << provider << u"http://10.0.0.5/task/e234567/"_s;
    QTest::newRow("empty: provider folder") << QString() << 7 << provider
                                            << u"http://prov.example/task/e000007/"_s;
    // The whole fallback address is lower-cased, its path included: "Task" becomes "task".
    QTest::newRow("empty: lower case") << QString() << 42 << u"HTTP://Prov:81/Task/"_s
                                       << u"http://prov:81/task/e000042/"_s;
    QTest::newRow("empty, seven digits") << QString() << 1234567 << provider
                                         << u"http://prov.example/task/e234567/"_s;
}

void AddressesTest::normalise()
{
    QFETCH(QString, address);
    QFETCH(int, companyId);
    QFETCH(QString, provider);
    QFETCH(QString, expected);
    QCOMPARE(NormaliseServerAddress(address, companyId, provider), expected);
}

// Before a company ID is set, the URL is the page alone with MyID and PSD appended, and no address
// is stored. Once the ID is 7, the company address is derived from the provider address and
// written to company.ServerAddress.
void AddressesTest::companyPageURL()
{
    TestSession ts;
    Session& s = ts.session;
    s.providerAddress = u"http://127.0.0.1:8080/task/"_s;
    s.staff.StaffID = 12;
    s.staff.StaffPassword = u"pw"_s;

    // PSD is the MD5 hex of the staff password and MyID is the staff ID.
    QCOMPARE(CompanyPageURL(s, u"DepDel.php"_s), u"DepDel.php?MyID=12&PSD="_s + MD5Hex(u"pw"_s));
    QVERIFY(s.company.ServerAddress.isEmpty());

    s.company.CompanyID = 7;
    QCOMPARE(CompanyPageURL(s, u"DepDel.php"_s),
             u"http://127.0.0.1:8080/task/e000007/DepDel.php?MyID=12&PSD="_s + MD5Hex(u"pw"_s));
    QCOMPARE(s.company.ServerAddress, u"http://127.0.0.1:8080/task/e000007/"_s);

    // Once set, the address stays, whatever the provider says later.
    s.providerAddress = u"http://elsewhere/task/"_s;
    // The false argument leaves out the MyID and PSD query. The stored address wins over the
    // changed provider address.
    QCOMPARE(CompanyPageURL(s, u"StaffVal.php"_s, false), u"http://127.0.0.1:8080/task/e000007/StaffVal.php"_s);
}

// Provider pages live in the "taskserver" folder under the lower-cased provider address. The
// token's TimeRnd follows the test session's clock: one second later it moves from ...09 to ...10,
// and RndVal changes with it, so two tokens made at different seconds differ.
void AddressesTest::providerPageURLAndToken()
{
    TestSession ts;
    Session& s = ts.session;
    s.providerAddress = u"http://Prov:81/Task/"_s;
    QCOMPARE(ProviderPageURL(s, u"CusVal.php"_s), u"http://prov:81/task/taskserver/CusVal.php"_s);

    s.company.CompanyID = 7;
    s.company.CompanyPassword = u"abc"_s;
    QCOMPARE(RequestToken(s), u"TimeRnd=2010.05.06.07.08.09&RndVal=981&CID=7&CPSD=900150983CD24FB0D6963F7D28E17F72"_s);
    ts.clock.advanceSecs(1);
    QVERIFY(RequestToken(s).startsWith(u"TimeRnd=2010.05.06.07.08.10&RndVal=980&"_s));
}

QTEST_GUILESS_MAIN(AddressesTest)
#include "AddressesTest.moc"
