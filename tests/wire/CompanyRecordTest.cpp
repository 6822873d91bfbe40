/*
 * Tests the company record codec. DecodeCompanyRecordText splits record text into eight positions,
 * separated either by ‖ or by the provider's <BR> layout, and unescapes HTML entities. Text that
 * is not a full record with a non-zero numeric ID decodes to nullopt. EncodeCompanyRecordText must
 * produce text that decodes back to the same list. UnprotectPasswordField returns the typed
 * password only when the stored field holds its MD5 digest.
 */
#include "wire/CompanyRecord.h"
#include "wire/Md5.h"

#include <QTest>

using namespace Qt::StringLiterals;

class CompanyRecordTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decode_data();
    void decode();
    void encodeThenDecode();
    void passwordField_data();
    void passwordField();
};

void CompanyRecordTest::decode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("positions");  // empty: not a record

    // The expected positions for both layouts: &amp; comes back as &, and the empty seventh field
    // stays an empty string instead of being dropped.
    const QStringList eight{u"7"_s, u"A&B"_s, u"http://h/task/e000007/"_s, u"2"_s, u";a;b;"_s,
                            u"2024-05-01 09:00:00"_s, u""_s, u"x"_s};
    QTest::newRow("record text") << u"7‖A&amp;B‖http://h/task/e000007/‖2‖;a;b;‖2024-05-01 09:00:00‖‖x"_s << eight;
    QTest::newRow("provider layout, <BR> between fields")
        << u"7<BR>A&amp;B<BR>http://h/task/e000007/<BR>2<BR>;a;b;<BR>2024-05-01 09:00:00<BR><BR>x"_s << eight;
    // Seven fields, a zero ID, a non-numeric ID and a refusal message all yield nullopt.
    QTest::newRow("seven positions") << u"7‖a‖b‖c‖d‖e‖f"_s << QStringList();
    QTest::newRow("ID zero") << u"0‖a‖b‖c‖d‖e‖f‖g"_s << QStringList();
    QTest::newRow("ID not a number") << u"x‖a‖b‖c‖d‖e‖f‖g"_s << QStringList();
    QTest::newRow("refusal") << u"ERROR:企业验证失败"_s << QStringList();
}

void CompanyRecordTest::decode()
{
    QFETCH(QString, text);
    QFETCH(QStringList, positions);
    const std::optional<QStringList> decoded = DecodeCompanyRecordText(text);
    QCOMPARE(decoded.has_value(), !positions.isEmpty());
    if (decoded)
        QCOMPARE(*decoded, positions);
}

// The round trip uses a Chinese name, an address with a port and a protected password field, so
// encoding must keep colons, semicolons and non-ASCII text intact.
void CompanyRecordTest::encodeThenDecode()
{
    const QStringList positions{u"12"_s, u"示范科技有限公司"_s, u"http://h:1/task/e000012/"_s, u"1"_s,
                                u";admin;"_s, u"2024-05-01 09:00:00"_s, ProtectedPasswordField(MD5Hex(u"pw"_s)),
                                u"zentrel"_s};
    QCOMPARE(DecodeCompanyRecordText(EncodeCompanyRecordText(positions)), positions);
}

// The typed password comes back only when the field is "MD5:" plus that password's digest. A
// lower-case digest also matches once it is wrapped by ProtectedPasswordField. A digest of another
// password, a plain password or an empty field each give an empty string.
void CompanyRecordTest::passwordField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("password");

    QTest::newRow("protected digest of the typed password")
        << u"MD5:"_s + MD5Hex(u"demo2024"_s) << u"demo2024"_s << u"demo2024"_s;
    QTest::newRow("lower-case digest is wrapped upper-case")
        << ProtectedPasswordField(MD5Hex(u"demo2024"_s).toLower()) << u"demo2024"_s << u"demo2024"_s;
    QTest::newRow("another password's digest") << u"MD5:"_s + MD5Hex(u"other"_s) << u"demo2024"_s << QString();
    QTest::newRow("a clear password is not trusted") << u"demo2024"_s << u"demo2024"_s << QString();
    QTest::newRow("empty") << QString() << u"demo2024"_s << QString();
}

void CompanyRecordTest::passwordField()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, password);
    QCOMPARE(UnprotectPasswordField(field, typed), password);
}

QTEST_GUILESS_MAIN(CompanyRecordTest)
#include "CompanyRecordTest.moc"
