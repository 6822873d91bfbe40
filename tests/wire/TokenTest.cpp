/*
 * Tests the request token: TokenRndVal derives a number from a time, RequestToken builds the query
 * text, and IsValidTokenTime is the server check that time and number agree. tokenText feeds the
 * client's own token back through DecodeQuery into that check, so both ends must stay in step. The
 * wire date helpers are checked for parsing and for formatting back to the same text.
 */
#include "wire/Encoding.h"
#include "wire/Token.h"
#include "wire/WireDate.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TokenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rndVal_data();
    void rndVal();
    void tokenText();
    void serverCheck_data();
    void serverCheck();
    void wireDate_data();
    void wireDate();
};

void TokenTest::rndVal_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<int>("value");
    QTest::newRow("2010-05-06 07:08:09") << QDateTime(QDate(2010, 5, 6), QTime(7, 8, 9)) << 981;
    QTest::newRow("2000-01-01 00:00:00") << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << 1024;
    // The derived value can be negative, and serverCheck_data expects the server check to accept
    // it written that way.
    QTest::newRow("negative") << QDateTime(QDate(2999, 12, 31), QTime(23, 59, 59)) << -157;
}

void TokenTest::rndVal()
{
    QFETCH(QDateTime, at);
    QFETCH(int, value);
    QCOMPARE(TokenRndVal(at), value);
}

void TokenTest::tokenText()
{
    const QString token = RequestToken(QDateTime(QDate(2010, 5, 6), QTime(7, 8, 9)), 7, u"abc"_s);
    // The expected text fixes the field order, the dotted zero-padded time and the upper-case hex
    // CPSD value.
    QCOMPARE(token, u"TimeRnd=2010.05.06.07.08.09&RndVal=981&CID=7&CPSD=900150983CD24FB0D6963F7D28E17F72"_s);

    // What the client sends passes the server's check.
    const WireFields fields = DecodeQuery(token.toLatin1());
    QVERIFY(IsValidTokenTime(fields.value(u"TimeRnd"_s), fields.value(u"RndVal"_s)));
}

void TokenTest::serverCheck_data()
{
    QTest::addColumn<QString>("timeRnd");
    QTest::addColumn<QString>("rndVal");
    QTest::addColumn<bool>("valid");
    QTest::newRow("good") << u"2010.05.06.07.08.09"_s << u"981"_s << true;
    QTest::newRow("negative") << u"2999.12.31.23.59.59"_s << u"-157"_s << true;
    QTest::newRow("wrong value") << u"2010.05.06.07.08.09"_s << u"980"_s << false;
    // A plus sign or a leading zero is refused, although the number still equals 981.
    QTest::newRow("plus sign") << u"2010.05.06.07.08.09"_s << u"+981"_s << false;
    QTest::newRow("leading zero") << u"2010.05.06.07.08.09"_s << u"0981"_s << false;
    QTest::newRow("empty value") << u"2010.05.06.07.08.09"_s << QString() << false;
    // The time must have two-digit fields, name a real calendar moment, use ASCII digits only and
    // have nothing after it.
    QTest::newRow("short fields") << u"2010.5.6.7.8.9"_s << u"981"_s << false;
    QTest::newRow("no such day") << u"2010.02.30.00.00.00"_s << u"976"_s << false;
    QTest::newRow("hour 24") << u"2010.05.06.24.00.00"_s << u"966"_s << false;
    QTest::newRow("trailing newline") << u"2010.05.06.07.08.09\n"_s << u"981"_s << false;
    QTest::newRow("full-width digits") << u"２０１０.05.06.07.08.09"_s << u"981"_s << false;
    QTest::newRow("empty") << QString() << QString() << false;
}

void TokenTest::serverCheck()
{
    QFETCH(QString, timeRnd);
    QFETCH(QString, rndVal);
    QFETCH(bool, valid);
    QCOMPARE(IsValidTokenTime(timeRnd, rndVal), valid);
}

void TokenTest::wireDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDateTime>("at");
    QTest::newRow("moment") << u"2024-03-01 10:00:05"_s << true
                            << QDateTime(QDate(2024, 3, 1), QTime(10, 0, 5));
    // UnsetWireDateTime parses as valid into a null QDateTime. Because ok is true, the null value
    // must also format back to UnsetWireDateTime.
    QTest::newRow("unset") << UnsetWireDateTime << true << QDateTime();
    QTest::newRow("date only") << u"2024-03-01"_s << false << QDateTime();
    QTest::newRow("no such day") << u"2024-02-30 10:00:00"_s << false << QDateTime();
    QTest::newRow("empty") << QString() << false << QDateTime();
}

void TokenTest::wireDate()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QDateTime, at);
    // Starting the flag opposite to the expected result proves that ParseWireDateTime writes it in
    // both cases instead of leaving it untouched.
    bool parsed = !ok;
    QCOMPARE(ParseWireDateTime(text, &parsed), at);
    QCOMPARE(parsed, ok);
    if (ok)
        QCOMPARE(FormatWireDateTime(at), text);
}

QTEST_GUILESS_MAIN(TokenTest)
#include "TokenTest.moc"
