/*
 * Tests for the parameter-table helpers on a TestSession database: LoadSettings with defaults and
 * stored overrides, SetParam and GetParam, editing single fields of the semicolon-separated login
 * parameter, and removing it. Each test opens its own session, so no rows carry over, and
 * s.prompter.shown records any message a helper would show.
 */
#include "TestSession.h"

#include "base/Settings.h"
#include "store/Params.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class TestParams : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyTableGivesDefaultSettings()
    {
        TestSession s;
        const Settings settings = LoadSettings(s.db);
        QStringList texts;
        // settings.text() is read for every index from 0 to SettingCount - 1, so the list below
        // follows setting index order.
        for (int i = 0; i < SettingCount; ++i)
            texts << settings.text(i);
        const QString format = u"MM-DD HH:MM"_s;
        // Fourteen defaults are expected, and all five date-format settings share "MM-DD HH:MM".
        QCOMPARE(texts, QStringList({u"60"_s, u"180"_s, u"0"_s, u"60"_s, format, format, format,
                                     format, format, u"0"_s, u"5"_s, u"5"_s, u"9"_s, u"2"_s}));
        QVERIFY(s.prompter.shown.isEmpty());
    }

    void storedSettingsWinUnlessEmpty()
    {
        TestSession s;
        // A stored empty value counts as unset, so the download interval falls back to its default
        // 60; the font size, never stored, gives its default 9.
        QVERIFY(SetParam(s.db, u"下载间隔"_s, QString()));
        QVERIFY(SetParam(s.db, u"最大天数"_s, u"90"_s));
        QVERIFY(SetParam(s.db, u"提醒次数"_s, u"3"_s));
        const Settings settings = LoadSettings(s.db);
        QCOMPARE(settings.text(DownloadIntervalSetting), u"60"_s);
        QCOMPARE(settings.text(MaxDaysSetting), u"90"_s);
        QCOMPARE(settings.text(ReminderCountSetting), u"3"_s);
        QCOMPARE(settings.text(FontSizeSetting), u"9"_s);
    }

    void setParamKeepsOneRowPerName()
    {
        TestSession s;
        LocalDatabase& db = s.db;
        QCOMPARE(GetParam(db, u"最大文档量_5"_s, u"none"_s), u"none"_s);
        QVERIFY(SetParam(db, u"最大文档量_5"_s, u"it's 100%"_s));
        // Quotes, percent and underscore must survive as given, and a second SetParam for one name
        // must replace the row, not add one.
        QVERIFY(SetParam(db, u"最大文档量_5"_s, u"O'Brien_\"x\""_s));
        QVERIFY(SetParam(db, u"最大文档量_6"_s, u"20"_s));
        QCOMPARE(db.CountRecords(ParamTableName, u"Var = ?"_s, {u"最大文档量_5"_s}), 1);
        QCOMPARE(GetParam(db, u"最大文档量_5"_s), u"O'Brien_\"x\""_s);
        QCOMPARE(GetParam(db, u"最大文档量_6"_s), u"20"_s);

        // After an empty value is set, GetParam returns the caller's default instead.
        QVERIFY(SetParam(db, u"最大文档量_5"_s, QString()));
        QCOMPARE(GetParam(db, u"最大文档量_5"_s, u"none"_s), u"none"_s);
        QCOMPARE(db.CountRecords(ParamTableName), 2);
        QVERIFY(s.prompter.shown.isEmpty());
    }

    void setLoginParaField_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // The stored value has seven ';'-separated fields; SetLoginParaField replaces one by
        // index, and an index out of range, a value containing ';' or an empty stored value leave
        // it unchanged.
        const QString seven = u"5;pw;公司;zhang;hash;1;0"_s;
        QTest::newRow("middle field") << seven << 3 << u"li"_s << u"5;pw;公司;li;hash;1;0"_s;
        QTest::newRow("last field") << seven << 6 << u"1"_s << u"5;pw;公司;zhang;hash;1;1"_s;
        QTest::newRow("past the last field") << seven << 7 << u"x"_s << seven;
        QTest::newRow("negative index") << seven << -1 << u"x"_s << seven;
        QTest::newRow("value with separator") << seven << 3 << u"a;b"_s << seven;
        QTest::newRow("nothing remembered") << QString() << 0 << u"x"_s << QString();
    }

    void setLoginParaField()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        TestSession s;
        if (!stored.isEmpty())
            QVERIFY(SetParam(s.db, ParamName::LoginPara, stored));
        // The return value must be true exactly when the stored text changed.
        QCOMPARE(SetLoginParaField(s.db, index, value), expected != stored);
        QCOMPARE(GetParam(s.db, ParamName::LoginPara), expected);
    }

    void removeLoginParaForgetsOnlyTheLogin()
    {
        TestSession s;
        QVERIFY(SetParam(s.db, ParamName::LoginPara, u"5;pw;公司;zhang;hash;1;0"_s));
        QVERIFY(SetParam(s.db, ParamName::CompanyId, u"5"_s));
        // Only the LoginPara row goes; the company id stays readable.
        QVERIFY(RemoveLoginPara(s.db));
        QCOMPARE(s.db.CountRecords(ParamTableName, u"Var = ?"_s, {ParamName::LoginPara}), 0);
        QCOMPARE(GetParam(s.db, ParamName::CompanyId), u"5"_s);
    }
};

QTEST_GUILESS_MAIN(TestParams)
#include "ParamsTest.moc"
