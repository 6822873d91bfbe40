/*
 * Tests how column choices are stored per list key and shown for editing. SaveColumnSettings
 * replaces all rows of a key. LoadColumnSettings fills the caller's field and title lists, and
 * returns false without touching them when nothing is stored. ColumnSettingsEditor lays stored
 * columns and then the rest of an available list into a grid whose rows can be moved, marked and
 * saved. Each test opens its own TestSession and checks that it connected before using its
 * database.
 */
#include "TestSession.h"

#include "store/ColumnSettings.h"
#include "store/Grid.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The list key the settings are saved under; saveThenLoad also saves under "Other" to show that
// keys stay apart.
const QString Key = u"MyMission"_s;
// Semicolon-separated entries whose last colon splits field from title: "MID:模板:nID:sTCON:任务描述"
// gives field "MID:模板:nID:sTCON" and title "任务描述". The field sSID appears twice, with two titles.
const QString Available =
    u"sSID:发起人;sSID:执行人;MID:模板:nID:sTCON:任务描述;D1:发起日期;iSTA:执行状态;"_s;

// Reads one grid column top to bottom, so a whole column can be compared in one check.
QStringList Rows(const GridModel& grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid.rowCount(); ++r)
        texts << grid.text(r, column);
    return texts;
}

}  // namespace

class TestColumnSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadWithoutRowsKeepsDefaults();
    void saveThenLoad();
    void savingNothingMarkedFallsBack();
    void editorListsStoredFirst();
    void editorMovesAndSaves();
};

void TestColumnSettings::loadWithoutRowsKeepsDefaults()
{
    TestSession s;
    QVERIFY(s.connected);
    QStringList fields{u"nID"_s}, titles{u"默认"_s};
    // Nothing is stored for Key yet, so the load fails and the caller's defaults stay as they
    // were.
    QVERIFY(!LoadColumnSettings(s.db, Key, fields, titles));
    QCOMPARE(fields, QStringList{u"nID"_s});
    QCOMPARE(titles, QStringList{u"默认"_s});
}

void TestColumnSettings::saveThenLoad()
{
    TestSession s;
    QVERIFY(s.connected);
    // The first save puts a quote and a semicolon into a title. The second save for Key must
    // replace it completely, and the save under "Other" must survive.
    QVERIFY(SaveColumnSettings(s.db, Key, {{u"MID:模板:nID:sTCON"_s, u"任务描述"_s}, {u"sSID"_s, u"O'Brien; 人"_s}}));
    QVERIFY(SaveColumnSettings(s.db, u"Other"_s, {{u"x"_s, u"X"_s}}));
    QVERIFY(SaveColumnSettings(s.db, Key, {{u"sSID"_s, u"执行人"_s}, {u"MID:模板:nID:sTCON"_s, u"任务描述"_s}}));

    QStringList fields, titles;
    QVERIFY(LoadColumnSettings(s.db, Key, fields, titles));
    // Loading puts two fixed entries before the stored ones: field "nID" with an empty title, and
    // an empty field titled RowNumberTitle. The stored rows follow in the order they were saved.
    QCOMPARE(fields, (QStringList{u"nID"_s, QString(), u"sSID"_s, u"MID:模板:nID:sTCON"_s}));
    QCOMPARE(titles, (QStringList{QString(), RowNumberTitle, u"执行人"_s, u"任务描述"_s}));
    QCOMPARE(StoredColumnSettings(s.db, u"Other"_s).size(), 1);
    // Both saves for Key had two rows, so exactly one row with Ord 2 shows that the second save
    // removed the first one's rows.
    QCOMPARE(s.db.CountRecords(u"列表设置"_s, u"TName=? AND Ord=2"_s, {Key}), 1);
}

void TestColumnSettings::savingNothingMarkedFallsBack()
{
    TestSession s;
    QVERIFY(s.connected);
    QVERIFY(SaveColumnSettings(s.db, Key, {{u"sSID"_s, u"执行人"_s}}));
    // Saving an empty list deletes the key's rows, so a later load falls back to defaults as if
    // nothing had been saved.
    QVERIFY(SaveColumnSettings(s.db, Key, {}));
    QStringList fields, titles;
    QVERIFY(!LoadColumnSettings(s.db, Key, fields, titles));
    QCOMPARE(s.db.CountRecords(u"列表设置"_s), 0);
}

void TestColumnSettings::editorListsStoredFirst()
{
    TestSession s;
    QVERIFY(s.connected);
    // "gone" is not among the Available fields, and the editor leaves it out.
    QVERIFY(SaveColumnSettings(s.db, Key,
                               {{u"iSTA"_s, u"执行状态"_s}, {u"gone"_s, u"旧列"_s},
                                {u"MID:模板:nID:sTCON"_s, u"任务描述"_s}}));
    ColumnSettingsEditor editor;
    editor.ShowColumnSettings(s.db, Key, Available);
    const GridModel& grid = editor.grid();
    QCOMPARE(grid.titles(), (QStringList{u"选择"_s, u"字段"_s, u"列标题"_s, u"序号"_s}));
    QCOMPARE(grid.hiddenColumnCount(), 0);
    // Stored fields still available come first in stored order and are marked. The rest of
    // Available follows in its own order, unmarked, including both sSID entries. Rows are numbered
    // from 1.
    QCOMPARE(Rows(grid, ColumnSettingsEditor::FieldColumn),
             (QStringList{u"iSTA"_s, u"MID:模板:nID:sTCON"_s, u"sSID"_s, u"sSID"_s, u"D1"_s}));
    QCOMPARE(Rows(grid, ColumnSettingsEditor::TitleColumn),
             (QStringList{u"执行状态"_s, u"任务描述"_s, u"发起人"_s, u"执行人"_s, u"发起日期"_s}));
    QCOMPARE(Rows(grid, ColumnSettingsEditor::MarkColumn),
             (QStringList{MarkText, MarkText, QString(), QString(), QString()}));
    QCOMPARE(Rows(grid, ColumnSettingsEditor::NumberColumn),
             (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
}

void TestColumnSettings::editorMovesAndSaves()
{
    TestSession s;
    QVERIFY(s.connected);
    ColumnSettingsEditor editor;
    editor.ShowColumnSettings(s.db, Key, Available);
    GridModel& grid = editor.grid();
    QCOMPARE(grid.currentRow(), 0);
    // Moving the first row up does nothing. Starting from Available order, row 2 (任务描述) moves up
    // to row 1. Moving the last row down keeps it at 4, and the numbers are rewritten 1 to 5.
    editor.moveUp();
    QCOMPARE(grid.currentRow(), 0);
    SelectGridRow(grid, 2);
    editor.moveUp();
    QCOMPARE(grid.currentRow(), 1);
    SelectGridRow(grid, 4);
    editor.moveDown();
    QCOMPARE(grid.currentRow(), 4);
    QCOMPARE(Rows(grid, ColumnSettingsEditor::TitleColumn),
             (QStringList{u"发起人"_s, u"任务描述"_s, u"执行人"_s, u"发起日期"_s, u"执行状态"_s}));
    QCOMPARE(Rows(grid, ColumnSettingsEditor::NumberColumn),
             (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));

    QVERIFY(ToggleMarkCell(grid, 4, ColumnSettingsEditor::MarkColumn));
    QVERIFY(ToggleMarkCell(grid, 1, ColumnSettingsEditor::MarkColumn));
    QVERIFY(editor.save(s.db));
    // Rows 4 and 1 were marked in that order, but the save stores them in grid order: row 1 first,
    // then row 4.
    QCOMPARE(StoredColumnSettings(s.db, Key),
             (QList<ColumnSetting>{{u"MID:模板:nID:sTCON"_s, u"任务描述"_s}, {u"iSTA"_s, u"执行状态"_s}}));

    // Makes a later statement of the save fail. The failed save must leave the two rows of the
    // previous save in place.
    s.db.failStatementAfter(3);
    QVERIFY(ToggleMarkCell(grid, 0, ColumnSettingsEditor::MarkColumn));
    QVERIFY(!editor.save(s.db));
    QCOMPARE(StoredColumnSettings(s.db, Key).size(), 2);
}

QTEST_GUILESS_MAIN(TestColumnSettings)
#include "ColumnSettingsTest.moc"
