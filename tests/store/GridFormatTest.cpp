/*
 * Data-driven QtTest cases for the store's formatting helpers: grid row capacity per column count,
 * turning a settings date pattern into a Qt pattern, CellFormatter text for dates, numbers,
 * booleans and nulls, ARGB colours from stored numbers, and the progress counter text. Each *_data
 * slot fills rows that its matching slot fetches with QFETCH and compares against one free
 * function or one CellFormatter call. The slots share no state, so they can run in any order.
 */
#include "base/Settings.h"
#include "store/GridFormat.h"
#include "store/ProgressText.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestGridFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void capacity_data();
    void capacity();
    void datePattern_data();
    void datePattern();
    void cellText_data();
    void cellText();
    void colourNumber_data();
    void colourNumber();
    void progressCounter_data();
    void progressCounter();
};

void TestGridFormat::capacity_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    // The row names state the tie rounding each expected count must show; the last row expects
    // zero columns to give the same count as one column, 349998.
    QTest::newRow("35 columns: tie rounds up to even") << 35 << 9998;
    QTest::newRow("16 columns: tie rounds down to even") << 16 << 21872;
    QTest::newRow("3 columns: no tie") << 3 << 116664;
    QTest::newRow("no columns behaves as one") << 0 << 349998;
}

void TestGridFormat::capacity()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QCOMPARE(GridRowCapacity(columns), rows);
}

void TestGridFormat::datePattern_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("qt");
    // In the settings form, MM is month before DD and minutes after HH; for example "MM-DD HH:MM"
    // must become "MM-dd HH:mm".
    QTest::newRow("default") << u"MM-DD HH:MM"_s << u"MM-dd HH:mm"_s;
    QTest::newRow("storage") << u"YYYY-MM-DD HH:MM:SS"_s << u"yyyy-MM-dd HH:mm:ss"_s;
    QTest::newRow("chinese literals") << u"MM月DD日 HH:MM"_s << u"MM月dd日 HH:mm"_s;
    // MM directly before SS is also read as minutes.
    QTest::newRow("minutes before seconds") << u"MM:SS"_s << u"mm:ss"_s;
    // Lower-case letters are accepted as well, n stands for minutes, and hh must come out as
    // 24-hour HH.
    QTest::newRow("lower case, n for minutes") << u"yy/m/d hh:nn"_s << u"yy/M/d HH:mm"_s;
    // Latin letters that are not pattern letters, such as T, must be quoted so Qt keeps them
    // literal; non-Latin characters pass through unquoted.
    QTest::newRow("other letters stay literal") << u"DD日T HH点"_s << u"dd日'T' HH点"_s;
    // A lone single quote is doubled, which is how a Qt pattern escapes it.
    QTest::newRow("quote") << u"YYYY'MM"_s << u"yyyy''MM"_s;
    QTest::newRow("names") << u"DDDD, MMM D YY"_s << u"dddd, MMM d yy"_s;
}

void TestGridFormat::datePattern()
{
    QFETCH(QString, setting);
    QFETCH(QString, qt);
    QCOMPARE(QtDatePattern(setting), qt);

    // Cells are formatted without QLocale's pattern parser; they must read the same.
    Settings settings;
    settings.set(DateFormatD1Setting, setting);
    // Day, hour, minute and second are all single digits, so padded and unpadded pattern letters
    // give different text and a wrong mapping shows.
    const QDateTime when(QDate(2010, 3, 5), QTime(9, 7, 8));
    // QLocale::c() fixes the reference to the C locale, so in the "names" row the day and month
    // names CellFormatter writes must match the C locale's.
    QCOMPARE(CellFormatter(settings, false).text(u"D1"_s, when),
             QLocale::c().toString(when, QtDatePattern(setting)));
}

void TestGridFormat::cellText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("shortDates");
    QTest::addColumn<QString>("d2Format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");

    // DateFormatD1Setting + 1 is the setting that the D2 rows read; its default is taken from
    // SettingDefaults, so rows that pass deflt leave it at the stock pattern.
    const QString deflt = SettingDefaults().at(DateFormatD1Setting + 1);
    const QVariant march = u"2010-03-15 09:30:00"_s;
    QTest::newRow("D2 with its setting") << u"D2"_s << march << false << deflt << u"03-15 09:30"_s << false;
    QTest::newRow("D2 own setting")
        << u"D2"_s << march << false << u"YYYY年MM月DD日"_s << u"2010年03月15日"_s << false;
    // With the same default, D2 gives "03-15 09:30" but D6 gives the full "2010-03-15 09:30", so
    // only some field names pick up a date-format setting.
    QTest::newRow("D6 is no named format") << u"D6"_s << march << false << deflt << u"2010-03-15 09:30"_s << false;
    // shortDates switches a field with no named format to the short default pattern.
    QTest::newRow("short dates") << u"nTim"_s << march << true << deflt << u"03-15 09:30"_s << false;
    QTest::newRow("QDateTime value")
        << u"nTim"_s << QVariant(QDateTime(QDate(2010, 3, 15), QTime(9, 30))) << false << deflt
        << u"2010-03-15 09:30"_s << false;
    // Dates at 1900-01-01 00:00 or earlier count as unset and give empty text, while one minute
    // later prints normally.
    QTest::newRow("unset date") << u"D2"_s << QVariant(u"1900-01-01 00:00:00"_s) << false << deflt << QString() << false;
    QTest::newRow("before unset") << u"nTim"_s << QVariant(u"1899-12-30 00:00:00"_s) << false << deflt << QString() << false;
    QTest::newRow("a minute after unset")
        << u"nTim"_s << QVariant(u"1900-01-01 00:01:00"_s) << false << deflt << u"1900-01-01 00:01"_s << false;
    // A string that does not parse as a date is returned as it was.
    QTest::newRow("invalid date stays text")
        << u"sTCON"_s << QVariant(u"2010-13-45 09:30:00"_s) << false << deflt << u"2010-13-45 09:30:00"_s << false;
    QTest::newRow("text") << u"sTCON"_s << QVariant(u"it's 50% 任务"_s) << false << deflt << u"it's 50% 任务"_s << false;
    // The C1 field pads to two digits with the sign kept in front, so -5 gives "-05", while the
    // longer cTim field prints a plain "5".
    QTest::newRow("C field pads") << u"C1"_s << QVariant(qlonglong(5)) << false << deflt << u"05"_s << true;
    QTest::newRow("C field negative") << u"C1"_s << QVariant(qlonglong(-5)) << false << deflt << u"-05"_s << true;
    QTest::newRow("longer C field plain") << u"cTim"_s << QVariant(5) << false << deflt << u"5"_s << true;
    // A double is numeric and printed with two decimals even under a date field name: 3.14159
    // gives "3.14".
    QTest::newRow("double") << u"D2"_s << QVariant(3.14159) << false << deflt << u"3.14"_s << true;
    // A true boolean prints as the check mark and a false one as empty text; neither counts as
    // numeric.
    QTest::newRow("bool true") << u"b"_s << QVariant(true) << false << deflt << u"√"_s << false;
    QTest::newRow("bool false") << u"b"_s << QVariant(false) << false << deflt << QString() << false;
    // A null LongLong variant gives empty text and is not marked numeric.
    QTest::newRow("null") << u"iSTA"_s << QVariant(QMetaType(QMetaType::LongLong)) << false << deflt << QString()
                          << false;
}

void TestGridFormat::cellText()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(bool, shortDates);
    QFETCH(QString, d2Format);
    QFETCH(QString, text);
    QFETCH(bool, numeric);

    Settings settings;
    settings.set(DateFormatD1Setting + 1, d2Format);
    // isNumber starts as the opposite of the expected flag, so the comparison proves text() wrote
    // the flag rather than leaving it as it was.
    bool isNumber = !numeric;
    QCOMPARE(CellFormatter(settings, shortDates).text(field, value, &isNumber), text);
    QCOMPARE(isNumber, numeric);
}

void TestGridFormat::colourNumber_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<quint32>("argb");
    // The stored number is read as blue-green-red with red in the low byte, and alpha is always
    // FF; zero must give 0xFF010101 rather than pure black.
    QTest::newRow("zero is near black") << qint64(0) << 0xFF010101u;
    QTest::newRow("red is the low byte") << qint64(255) << 0xFFFF0000u;
    QTest::newRow("blue is the high byte") << qint64(0xFF0000) << 0xFF0000FFu;
    // Worked case: 0x123456 gives red 0x56, green 0x34 and blue 0x12, so 0xFF563412.
    QTest::newRow("mixed") << qint64(0x123456) << 0xFF563412u;
}

void TestGridFormat::colourNumber()
{
    QFETCH(qint64, number);
    QFETCH(quint32, argb);
    QCOMPARE(ColourFromNumber(number), argb);
}

void TestGridFormat::progressCounter_data()
{
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    // The text stays empty until done/total reaches 0.1 %: 1 of 1001 is just below, 1 of 1000 is
    // exactly there.
    QTest::newRow("nothing done") << qint64(5000) << qint64(0) << qint64(1000) << QString();
    QTest::newRow("just below 0.1 %") << qint64(5000) << qint64(1) << qint64(1001) << QString();
    // The text is elapsed/remaining/projected total(done/total): 10 s for 1 of 1000 projects 10000
    // s, 2:46:40, leaving 2:46:30.
    QTest::newRow("exactly 0.1 %") << qint64(10000) << qint64(1) << qint64(1000)
                                   << u"0:00:10/2:46:30/2:46:40(1/1000)"_s;
    // 60.5 s for half projects 121 s; elapsed shows in whole seconds as 0:01:00 and remaining as
    // 0:01:01, so the parts add up to 0:02:01.
    QTest::newRow("half") << qint64(60500) << qint64(500) << qint64(1000)
                          << u"0:01:00/0:01:01/0:02:01(500/1000)"_s;
    // Hours do not wrap at a day: one hour for 1 of 30 projects 30:00:00.
    QTest::newRow("hours beyond a day") << qint64(3600000) << qint64(1) << qint64(30)
                                        << u"1:00:00/29:00:00/30:00:00(1/30)"_s;
    // A total of zero gives empty text instead of a division by zero.
    QTest::newRow("no total") << qint64(5000) << qint64(3) << qint64(0) << QString();
}

void TestGridFormat::progressCounter()
{
    QFETCH(qint64, elapsed);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QCOMPARE(ProgressCounterText(elapsed, done, total), text);
}

QTEST_GUILESS_MAIN(TestGridFormat)
#include "GridFormatTest.moc"
