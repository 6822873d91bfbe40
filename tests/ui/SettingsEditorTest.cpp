// The settings dialog's rules: the range checks refuse before anything is written, a save
// reaches the settings in use and the table alike, all or nothing, and the capacity answer.

#include "SignedInClient.h"
#include "TestSession.h"

#include "store/Params.h"
#include "ui/DocumentSpace.h"
#include "ui/SettingsEditor.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Edits = QList<QPair<int, QString>>;

// Every setting row of the parameter table.
int StoredSettings(LocalDatabase& db)
{
    // Counts rows for the setting names only, so other parameters in the table never add to the
    // total; 0 means no setting was written.
    int rows = 0;
    for (const QString& name : SettingNames())
        rows += db.CountRecords(ParamTableName, u"Var = ?"_s, {name});
    return rows;
}

QStringList Texts(const Settings& settings)
{
    // One text per setting index, in index order, so two Settings compare element by element.
    QStringList texts;
    for (int i = 0; i < SettingCount; ++i)
        texts << settings.text(i);
    return texts;
}

}  // namespace

// Registers the list of index and text pairs with the meta-type system, which QTest::addColumn and
// QFETCH need for a type of their own.
Q_DECLARE_METATYPE(Edits)

class SettingsEditorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ranges_data();
    void ranges();
    void saveStoresEverySetting();
    void failedSaveChangesNothing();
    void capacityAnswer_data();
    void capacityAnswer();
    void capacityReply_data();
    void capacityReply();
};

void SettingsEditorTest::ranges_data()
{
    QTest::addColumn<Edits>("edits");
    QTest::addColumn<QString>("refusal");  // empty: saved

    const QString interval = u"下载间隔超范围！"_s;
    const QString days = u"允许天数超范围！"_s;
    const QString timeout = u"网络连接超时设置超范围！"_s;
    // Each range is tried at both bounds and one step past each: interval 30 to 3000, days 30 to
    // 365, timeout 10 to 60.
    QTest::newRow("interval 20 refused") << Edits{{DownloadIntervalSetting, u"20"_s}} << interval;
    QTest::newRow("interval 30 saved") << Edits{{DownloadIntervalSetting, u"30"_s}} << QString();
    QTest::newRow("interval 3000 saved") << Edits{{DownloadIntervalSetting, u"3000"_s}} << QString();
    QTest::newRow("interval 3001 refused") << Edits{{DownloadIntervalSetting, u"3001"_s}} << interval;
    QTest::newRow("days 29 refused") << Edits{{MaxDaysSetting, u"29"_s}} << days;
    QTest::newRow("days 365 saved") << Edits{{MaxDaysSetting, u"365"_s}} << QString();
    QTest::newRow("days 366 refused") << Edits{{MaxDaysSetting, u"366"_s}} << days;
    QTest::newRow("timeout 9 refused") << Edits{{TimeoutSetting, u"9"_s}} << timeout;
    QTest::newRow("timeout 10 saved") << Edits{{TimeoutSetting, u"10"_s}} << QString();
    QTest::newRow("timeout 60 saved") << Edits{{TimeoutSetting, u"60"_s}} << QString();
    QTest::newRow("timeout 61 refused") << Edits{{TimeoutSetting, u"61"_s}} << timeout;
    // Text that is no number, and an empty box, fail the same check as an out-of-range number,
    // with that setting's own message.
    QTest::newRow("no number refused") << Edits{{DownloadIntervalSetting, u"一分钟"_s}} << interval;
    QTest::newRow("empty refused") << Edits{{MaxDaysSetting, QString()}} << days;
    // Each would be read as another number than the one shown: 30, 1, 45.
    QTest::newRow("number with a unit refused") << Edits{{TimeoutSetting, u"30秒"_s}} << timeout;
    QTest::newRow("exponent refused") << Edits{{DownloadIntervalSetting, u"1e2"_s}} << interval;
    QTest::newRow("fraction refused") << Edits{{MaxDaysSetting, u"45.5"_s}} << days;
    // Spaces around a number are trimmed: " 45 " is stored as "45", as the trimmed comparison in
    // ranges requires.
    QTest::newRow("spaces around a number saved") << Edits{{DownloadIntervalSetting, u" 45 "_s}} << QString();
    // Timeout 5 and days 400 are both out of range, yet the days message is the one shown, so the
    // days check comes before the timeout check.
    QTest::newRow("first failure shown") << Edits{{TimeoutSetting, u"5"_s}, {MaxDaysSetting, u"400"_s}} << days;
    // The reminder lead has no range check here: -1 is saved.
    QTest::newRow("negative reminder lead saved") << Edits{{ExecuteReminderSetting, u"-1"_s}} << QString();
}

void SettingsEditorTest::ranges()
{
    QFETCH(Edits, edits);
    QFETCH(QString, refusal);

    TestSession t;
    SettingsEditor editor(t.session);
    for (const auto& [index, text] : edits)
        editor.setText(index, text);
    // rangeError gives the refusal without saving; save then returns false exactly when that
    // message is non-empty.
    QCOMPARE(editor.rangeError(), refusal);
    QCOMPARE(editor.save(), refusal.isEmpty());
    if (refusal.isEmpty()) {
        QCOMPARE(t.prompter.shown, QStringList());
        for (const auto& [index, text] : edits)
            QCOMPARE(GetParam(t.db, SettingNames().at(index)), text.trimmed());
        QCOMPARE(Texts(t.session.settings), Texts(LoadSettings(t.db)));
    } else {
        QCOMPARE(t.prompter.shown, QStringList{refusal});
        // A refusal writes no setting row at all and leaves every setting at its default.
        QCOMPARE(StoredSettings(t.db), 0);
        QCOMPARE(Texts(t.session.settings), SettingDefaults());
    }
}

void SettingsEditorTest::saveStoresEverySetting()
{
    TestSession t;
    // Fourteen texts, one per index the loop sets; the font size among them is read back through a
    // new editor built from the settings in use.
    const QStringList chosen = {u"120"_s,        u"90"_s,         u"1"_s,  u"30"_s,  u"YYYY-MM-DD"_s,
                                u"MM月DD日"_s,   u"HH:MM"_s,      u"MM-DD"_s, u"DD HH:MM"_s, u"1"_s,
                                u"-2"_s,         u"0"_s,          u"14"_s, u"3"_s};
    SettingsEditor editor(t.session);
    for (int i = 0; i < SettingCount; ++i)
        editor.setText(i, chosen.at(i));
    QVERIFY(editor.save());
    QCOMPARE(Texts(t.session.settings), chosen);
    QCOMPARE(Texts(LoadSettings(t.db)), chosen);
    QCOMPARE(SettingsEditor(t.session).text(FontSizeSetting), u"14"_s);

    // An emptied box stores its default, which is what the next start would read.
    SettingsEditor again(t.session);
    again.setText(DateFormatD1Setting + 2, QString());
    QVERIFY(again.save());
    // The setting at DateFormatD1Setting + 2 is stored under the name D3, and its default MM-DD
    // HH:MM lands both in the settings in use and in the table.
    QCOMPARE(t.session.settings.text(DateFormatD1Setting + 2), u"MM-DD HH:MM"_s);
    QCOMPARE(GetParam(t.db, u"D3"_s), u"MM-DD HH:MM"_s);
}

void SettingsEditorTest::failedSaveChangesNothing()
{
    // Every statement of the save in turn fails: the settings in use and the table stay as
    // they were, and the user is told.
    for (int failing = 1;; ++failing) {
        // A new session each round, so nothing from a failed round carries over; only the download
        // interval is stored beforehand, at 90.
        TestSession t;
        QVERIFY(SetParam(t.db, u"下载间隔"_s, u"90"_s));
        t.session.settings = LoadSettings(t.db);
        SettingsEditor editor(t.session);
        editor.setText(DownloadIntervalSetting, u"300"_s);
        editor.setText(FontSizeSetting, u"12"_s);
        // The failing point moves one statement further each round; the loop ends at the first
        // round whose save succeeds, which must come only after more rounds than there are
        // settings.
        t.db.failStatementAfter(failing, true);
        if (editor.save()) {
            QVERIFY(failing > SettingCount);
            break;
        }
        QCOMPARE(t.prompter.shown, QStringList{u"系统设置保存失败！"_s});
        QCOMPARE(t.session.settings.text(DownloadIntervalSetting), u"90"_s);
        QCOMPARE(t.session.settings.text(FontSizeSetting), u"9"_s);
        // Still exactly the one row stored before, at its old value: nothing of a failed save
        // survives, not even the statements that ran before the failure.
        QCOMPARE(StoredSettings(t.db), 1);
        QCOMPARE(GetParam(t.db, u"下载间隔"_s), u"90"_s);
    }
}

void SettingsEditorTest::capacityAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");  // false: nothing is done
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("refusal");

    const QString tooLarge = u"最大容量不能超过999999MB"_s;
    const QString notWhole = u"容量必须是1-999999的整数"_s;
    // Empty or blank answers give no result at all, so nothing follows from them.
    QTest::newRow("empty does nothing") << QString() << false << 0 << QString();
    QTest::newRow("spaces do nothing") << u"  "_s << false << 0 << QString();
    QTest::newRow("1 MB") << u"1"_s << true << 1 << QString();
    QTest::newRow("999999 MB") << u" 999999 "_s << true << 999999 << QString();
    QTest::newRow("1000000 refused") << u"1000000"_s << true << 0 << tooLarge;
    // A number too big for any integer type still counts as too large, not as not whole.
    QTest::newRow("past any integer refused") << u"99999999999999999999999"_s << true << 0 << tooLarge;
    // Zero, negative, fractional and non-numeric answers share the whole-number message, and the
    // capacity stays 0 whenever there is a refusal.
    QTest::newRow("0 refused") << u"0"_s << true << 0 << notWhole;
    QTest::newRow("negative refused") << u"-5"_s << true << 0 << notWhole;
    QTest::newRow("fraction refused") << u"1.5"_s << true << 0 << notWhole;
    QTest::newRow("no number refused") << u"很多"_s << true << 0 << notWhole;
}

void SettingsEditorTest::capacityAnswer()
{
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(int, capacity);
    QFETCH(QString, refusal);

    // No value means the answer was blank; otherwise capacityMb and refusal are compared, with an
    // empty refusal for an accepted answer.
    const std::optional<CapacityAnswer> read = ReadCapacityAnswer(answer);
    QCOMPARE(read.has_value(), asked);
    if (read) {
        QCOMPARE(read->capacityMb, capacity);
        QCOMPARE(read->refusal, refusal);
    }
}

void SettingsEditorTest::capacityReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("maximum");
    QTest::addColumn<QString>("used");

    // 1572864 bytes divided by 1048576 is 1.5, written with two decimals as 1.50.
    QTest::newRow("bytes become MB with two decimals")
        << 200 << u"SUCCESS:最大文档量:1024<BR>已使文档量:1572864<BR>"_s << u"1024"_s << u"1.50"_s;
    QTest::newRow("nothing used") << 200 << u"SUCCESS:最大文档量:50<BR>已使文档量:0<BR>"_s << u"50"_s << u"0.00"_s;
    // A reply that does not say both keeps what was read before.
    QTest::newRow("numbers missing") << 200 << u"SUCCESS:<BR>"_s << u"8"_s << u"0.25"_s;
    // A 500 status also keeps the stored 8 and 0.25, and the single request counted shows no
    // second try.
    QTest::newRow("no answer, asked once") << 500 << QString() << u"8"_s << u"0.25"_s;
}

void SettingsEditorTest::capacityReply()
{
    QFETCH(int, status);
    QFETCH(QString, payload);
    QFETCH(QString, maximum);
    QFETCH(QString, used);

    SignedInClient c;
    // Earlier values stored under the _3 names, which are returned and kept whenever the reply
    // lacks the figures.
    SetParam(c.t.db, u"最大文档量_3"_s, u"8"_s);
    SetParam(c.t.db, u"已用文档量_3"_s, u"0.25"_s);
    HttpFixture::Reply reply = Framed(payload);
    reply.status = status;
    c.server.on(ScriptedFolder + "ModiDocCapcity.php", reply);
    // The 0 passed here goes out as Capacity=0 in the query string.
    const DocCapacity read = UpdateDocCapacity(c.session, 0);
    QCOMPARE(read, (DocCapacity{maximum, used}));
    QCOMPARE(c.count("ModiDocCapcity.php"), 1);
    QVERIFY(c.last("ModiDocCapcity.php").query.split('&').contains("Capacity=0"));
    QCOMPARE(GetParam(c.t.db, u"最大文档量_3"_s), maximum);
    QCOMPARE(GetParam(c.t.db, u"已用文档量_3"_s), used);
    // Neither a failed status nor a missing figure shows anything to the user.
    QCOMPARE(c.t.prompter.shown, QStringList());
}

QTEST_GUILESS_MAIN(SettingsEditorTest)
#include "SettingsEditorTest.moc"
