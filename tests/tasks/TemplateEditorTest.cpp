// The template editor: defaults, the due-time check, the participants, the save into 模板 and
// the schedule table (all or nothing), reopening an entry and the question on closing.

#include "TaskFixture.h"

#include "store/TableNames.h"
#include "tasks/TemplateEditor.h"

#include <QTest>

namespace {

using Field = TemplateEditor::Field;
using Result = TemplateEditor::SaveResult;
using Answer = Prompter::Answer;

// The exact text the prompter shows when the due text has no valid date. dueTextCheck and
// refusedSaveWritesNothing compare against it word for word, so any change to the editor's wording
// must be made here too.
const QString DateError = u"日期格式错误(请按格式：2010-1-1 9:00填写)！"_s;

}  // namespace

// Each slot gets a fresh TestSession from init, and cleanup deletes it. saveIsAllOrNothing calls
// the pair itself to start from empty tables on every pass. init always assigns t again before the
// next use.
class TemplateEditorTest : public QObject {
    Q_OBJECT

    TestSession* t = nullptr;

    // The schedule table name for company 1 and staff 5, set in init. Tests check whether it
    // exists and count its rows, because a save creates it on demand.
    QString table;

    // A new entry that can be saved.
    void fillValid(TemplateEditor& editor)
    {
        // The quote, percent and underscore in the title must reach the schedule row unchanged.
        // saveWritesTemplateAndEntry compares the dumped row verbatim and reopens it.
        editor.edit(Field::TitleField, u"周报 '%_"_s);
        // The CRLF must survive the round trip. The sTCON column is read back with the \r\n
        // intact.
        editor.edit(Field::DescriptionField, u"写周报\r\n发给经理"_s);
        // Executors are given as semicolon-separated staff IDs. 7 and 9 are both named in init's
        // SetStaff, so roleNames can resolve them.
        editor.applyRoleChoice(TaskRole::Executor, u"7;9"_s);
        // A confirmer is needed as well. A save with no executor or no confirmer is refused, as
        // refusedSaveWritesNothing shows.
        editor.applyRoleChoice(TaskRole::Confirmer, u"8"_s);
    }

private Q_SLOTS:
    void init()
    {
        // connected is checked at once, so a failed database open stops the slot before any editor
        // touches it.
        t = new TestSession;
        QVERIFY(t->connected);
        // The company and staff IDs must be set before ScheduleTableName(1, 5). Otherwise `table`
        // would not name the table the editor writes.
        t->session.company.CompanyID = 1;
        t->session.staff.StaffID = 5;
        table = ScheduleTableName(1, 5);
        // Staff 5 is the signed-in user. 7, 8 and 9 are the IDs that the role choices in these
        // tests pick.
        SetStaff(t->session.organisation, {{5, u"张三"_s}, {7, u"李四"_s}, {8, u"王五"_s}, {9, u"赵六"_s}});
    }
    // Deletes the whole session, database and prompter included. init replaces t before it is used
    // again.
    void cleanup() { delete t; }

    void newEntryDefaults()
    {
        TemplateEditor editor(t->session);
        QCOMPARE(editor.caption(), u"新建工作任务模板"_s);
        // Defaults are compared as the exact texts the fields show. The due time uses the
        // yyyy-MM-dd HH:mm:ss form that every parsed input is also written back in.
        QCOMPARE(editor.text(Field::DueField), u"2010-05-06 00:00:00"_s);
        QCOMPARE(editor.text(Field::PeriodField), u"1"_s);
        QCOMPARE(editor.text(Field::UnitField), u"周"_s);
        QCOMPARE(editor.text(Field::DelayField), u"1"_s);
        QCOMPARE(editor.text(Field::DurationField), u"1"_s);
        QCOMPARE(editor.text(Field::CategoryField), u"本职工作"_s);
        // Importance is a "number:label" text. saveWritesTemplateAndEntry shows that "2:非常重要" is
        // stored as iVI 2.
        QCOMPARE(editor.text(Field::ImportanceField), u"0:普通任务"_s);
        // With no participants chosen, roleIds is an empty string, not "0".
        QCOMPARE(editor.roleIds(TaskRole::Executor), QString());
        // Filling in the defaults does not count as an edit, so closing a new editor asks nothing.
        QVERIFY(!editor.isDirty());

        // A further new entry keeps what the category and importance lists show.
        editor.edit(Field::CategoryField, u"例行工作"_s);
        // Category and importance are set alongside the title, so newEntry can be seen to keep the
        // first two and clear the third.
        editor.edit(Field::ImportanceField, u"2:非常重要"_s);
        editor.edit(Field::TitleField, u"周报"_s);
        // newEntry starts a blank entry but keeps whatever the category and importance boxes last
        // showed. It also resets the dirty flag, as the later check shows.
        editor.newEntry();
        QCOMPARE(editor.text(Field::CategoryField), u"例行工作"_s);
        QCOMPARE(editor.text(Field::ImportanceField), u"2:非常重要"_s);
        QCOMPARE(editor.text(Field::TitleField), QString());
        QVERIFY(!editor.isDirty());
    }

    void dueTextCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("valid");

        // Valid input is written back in full form: "2010-1-1 9:00" becomes "2010-01-01 09:00:00".
        QTest::newRow("short form") << u"2010-1-1 9:00"_s << u"2010-01-01 09:00:00"_s << true;
        // A slash-separated date alone is accepted, and the time becomes 00:00:00.
        QTest::newRow("date alone") << u"2010/1/2"_s << u"2010-01-02 00:00:00"_s << true;
        // A full-width colon counts as the time separator, giving 09:05:00.
        QTest::newRow("full-width colon") << u"2010-1-1 9：05"_s << u"2010-01-01 09:05:00"_s << true;
        // Invalid text stays in the field exactly as typed, so the user can correct it.
        QTest::newRow("no such month") << u"2010-13-1 9:00"_s << u"2010-13-1 9:00"_s << false;
        QTest::newRow("no date") << u"明天"_s << u"明天"_s << false;
        // An empty due text is invalid too and shows DateError.
        QTest::newRow("empty") << QString() << QString() << false;
    }
    void dueTextCheck()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, valid);
        TemplateEditor editor(t->session);
        editor.edit(Field::DueField, typed);
        // checkDueText returns whether the text parsed. On failure it shows DateError exactly once
        // (next check).
        QCOMPARE(editor.checkDueText(), valid);
        QCOMPARE(editor.text(Field::DueField), shown);
        QCOMPARE(t->prompter.shown, valid ? QStringList() : QStringList{DateError});
        // Leaving the box again without an edit asks nothing more.
        QVERIFY(editor.checkDueText());
        // The message count stays at what the first check left: 0 for valid rows, 1 for invalid
        // ones.
        QCOMPARE(t->prompter.shown.size(), valid ? 0 : 1);
    }

    void pickedDateKeepsTheTime()
    {
        TemplateEditor editor(t->session);
        editor.edit(Field::DueField, u"2010-05-06 09:30:00"_s);
        // The picker opens on the date part of the current due text.
        QCOMPARE(editor.pickerStart(), QDate(2010, 5, 6));
        // Picking a date replaces only the date part. The 09:30:00 already in the box is kept.
        editor.pickDueDate(QDate(2010, 6, 1));
        QCOMPARE(editor.text(Field::DueField), u"2010-06-01 09:30:00"_s);
        // Unparsable text in the due box.
        editor.edit(Field::DueField, u"坏"_s);
        // The picker still opens on the last valid date, 2010-05-06, not on today.
        QCOMPARE(editor.pickerStart(), QDate(2010, 5, 6));
        editor.pickDueDate(QDate(2010, 6, 2));
        // With no readable time left in the box, a picked date gets 00:00:00.
        QCOMPARE(editor.text(Field::DueField), u"2010-06-02 00:00:00"_s);
    }

    void participants()
    {
        TemplateEditor editor(t->session);
        // Returns true when the choice changes the role, and marks the editor dirty.
        QVERIFY(editor.applyRoleChoice(TaskRole::Executor, u"7;9"_s));
        // Names come back joined by CRLF in the order of the IDs: 7 gives 李四, then 9 gives 赵六.
        QCOMPARE(editor.roleNames(TaskRole::Executor), u"李四\r\n赵六"_s);
        QVERIFY(editor.isDirty());
        // "0", an empty choice and the current list all return false. roleIds still shows 7;9
        // afterwards, so these leave the list unchanged.
        for (const QString& same : {u"0"_s, QString(), u"7;9"_s})
            QVERIFY(!editor.applyRoleChoice(TaskRole::Executor, same));
        // A choice for the originator role is refused (false).
        QVERIFY(!editor.applyRoleChoice(TaskRole::Originator, u"7"_s));
        QCOMPARE(editor.roleIds(TaskRole::Executor), u"7;9"_s);
    }

    void refusedSaveWritesNothing_data()
    {
        QTest::addColumn<QString>("executors");
        QTest::addColumn<QString>("confirmers");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("message");

        QTest::newRow("no executor") << QString() << u"8"_s << u"2010-05-07 09:00:00"_s << u"执行人不能为空！"_s;
        QTest::newRow("no confirmer") << u"7"_s << QString() << u"2010-05-07 09:00:00"_s << u"确认人不能为空！"_s;
        // With both roles empty, the executor message comes first and is the only one shown.
        QTest::newRow("neither: executors first") << QString() << QString() << u"x"_s << u"执行人不能为空！"_s;
        // 2010-2-30 has no such day, so the refusal comes from the due check even though both
        // roles are set.
        QTest::newRow("due time no date") << u"7"_s << u"8"_s << u"2010-2-30"_s << DateError;
    }
    void refusedSaveWritesNothing()
    {
        QFETCH(QString, executors);
        QFETCH(QString, confirmers);
        QFETCH(QString, due);
        QFETCH(QString, message);
        TemplateEditor editor(t->session);
        editor.edit(Field::TitleField, u"周报"_s);
        editor.edit(Field::DueField, due);
        editor.applyRoleChoice(TaskRole::Executor, executors);
        editor.applyRoleChoice(TaskRole::Confirmer, confirmers);
        // A refused save shows exactly one message. It writes no row to either table and leaves
        // the editor dirty, so closing will still ask.
        QCOMPARE(editor.save(), Result::Refused);
        QCOMPARE(t->prompter.shown, QStringList{message});
        QCOMPARE(t->db.CountRecords(u"模板"_s), 0);
        QCOMPARE(t->db.CountRecords(table), 0);
        QVERIFY(editor.isDirty());
    }

    void saveWritesTemplateAndEntry()
    {
        TemplateEditor editor(t->session);
        fillValid(editor);
        editor.edit(Field::ImportanceField, u"2:非常重要"_s);
        editor.edit(Field::CategoryField, u"部门协助"_s);
        // A fractional delay is kept: D2 reads back 0.5.
        editor.edit(Field::DelayField, u"0.5"_s);
        // Only the number of "2天" is stored: D3 reads 2.0, and a reopened editor shows "2".
        editor.edit(Field::DurationField, u"2天"_s);
        editor.edit(Field::PeriodField, u"3"_s);
        editor.edit(Field::UnitField, u"月"_s);
        editor.edit(Field::DueField, u"2010-5-31 9:00"_s);
        editor.applyRoleChoice(TaskRole::Informed, u"9"_s);
        // A saved entry switches the caption to the edit form and clears the dirty flag. It also
        // gets positive template and entry IDs.
        QCOMPARE(editor.save(), Result::Saved);
        QCOMPARE(t->prompter.shown, QStringList{u"保存成功！"_s});
        QCOMPARE(editor.caption(), u"修改工作任务模板"_s);
        QVERIFY(!editor.isDirty());
        QVERIFY(editor.templateId() > 0);
        QVERIFY(editor.entryId() > 0);

        // The schedule table is made when the user has none yet.
        QCOMPARE(Dump(t->db, table), QStringList{QString::number(editor.entryId()) + u'|' +
                                                   QString::number(editor.templateId()) +
                                                   u"|周报 '%_|3|月|2010-05-31 09:00:00"_s});
        // The template row is read back by its nID to check the columns that the schedule dump
        // does not show.
        Recordset model = t->db.OpenRecordset(u"SELECT sSID, sTCON, sCLS, iVI, D2, D3 FROM 模板 WHERE nID=?"_s,
                                              {editor.templateId()});
        QVERIFY(model.next());
        // sSID lists "role|staff;" pairs. The signed-in staff 5 is under role 0, executors 7 and 9
        // under 1, confirmer 8 under 2 and informed 9 under 3.
        QCOMPARE(model.value(0).toString(), u"0|5;1|7;1|9;2|8;3|9;"_s);
        QCOMPARE(model.value(1).toString(), u"写周报\r\n发给经理"_s);
        QCOMPARE(model.value(2).toString(), u"部门协助"_s);
        // iVI holds the number before the colon of "2:非常重要".
        QCOMPARE(model.value(3).toInt(), 2);
        QCOMPARE(model.value(4).toDouble(), 0.5);
        QCOMPARE(model.value(5).toDouble(), 2.0);

        // Unchanged: nothing happens; changed: the same rows are rewritten.
        QCOMPARE(editor.save(), Result::Unchanged);
        // The unchanged save added no message beyond the first "保存成功！".
        QCOMPARE(t->prompter.shown.size(), 1);
        // A changed title makes the next save update the same template and entry. The 模板 count
        // stays 1, and the entry's Tit becomes 月报.
        editor.edit(Field::TitleField, u"月报"_s);
        QCOMPARE(editor.save(), Result::Saved);
        QCOMPARE(t->db.CountRecords(u"模板"_s), 1);
        QCOMPARE(t->db.LookupValue(table, editor.entryId(), u"ID"_s, u"Tit"_s), u"月报"_s);

        TemplateEditor reopened(t->session);
        // open takes the entry ID from the schedule table and fills every field and role from it
        // and its template.
        QVERIFY(reopened.open(editor.entryId()));
        QCOMPARE(reopened.caption(), u"修改工作任务模板"_s);
        // Every field must match the first editor, except duration, which reopens as the stored
        // number "2".
        for (int field = 0; field < TemplateEditor::FieldCount; ++field)
            QCOMPARE(reopened.text(field), field == Field::DurationField ? u"2"_s : editor.text(field));
        QCOMPARE(reopened.roleIds(TaskRole::Executor), u"7;9"_s);
        QCOMPARE(reopened.roleIds(TaskRole::Confirmer), u"8"_s);
        QCOMPARE(reopened.roleNames(TaskRole::Informed), u"赵六"_s);
        QVERIFY(!reopened.isDirty());
        // Opening an ID with no entry returns false and keeps the entry already open.
        QVERIFY(!reopened.open(editor.entryId() + 1));
        QCOMPARE(reopened.entryId(), editor.entryId());
    }

    void entryWhoseTemplateIsGoneGetsANewOne()
    {
        TemplateEditor editor(t->session);
        fillValid(editor);
        QCOMPARE(editor.save(), Result::Saved);
        // Removes every template, leaving the schedule row pointing at a template that no longer
        // exists.
        QVERIFY(t->db.ExecuteSql(u"DELETE FROM 模板"_s));

        TemplateEditor reopened(t->session);
        // The entry still opens. The title comes from the schedule row, and the description, which
        // lives only in 模板, is empty.
        QVERIFY(reopened.open(editor.entryId()));
        QCOMPARE(reopened.text(Field::TitleField), u"周报 '%_"_s);
        QCOMPARE(reopened.text(Field::DescriptionField), QString());
        reopened.edit(Field::DescriptionField, u"新描述"_s);
        reopened.applyRoleChoice(TaskRole::Executor, u"7"_s);
        reopened.applyRoleChoice(TaskRole::Confirmer, u"8"_s);
        // The save creates a new template row and points the entry's MID at it. The schedule table
        // still has its single row.
        QCOMPARE(reopened.save(), Result::Saved);
        QCOMPARE(t->db.CountRecords(table), 1);
        QCOMPARE(t->db.LookupValue(table, editor.entryId(), u"ID"_s, u"MID"_s).toInt(), reopened.templateId());
        QCOMPARE(t->db.LookupValue(u"模板"_s, reopened.templateId(), u"nID"_s, u"sTCON"_s), u"新描述"_s);
    }

    // Whichever statement fails, the save leaves the tables as they were or fully written, and
    // a failed save keeps the editor's numbers so a retry does not write a second copy.
    void saveIsAllOrNothing_data()
    {
        QTest::addColumn<bool>("existing");
        // A first save of a new entry, which may have to create the schedule table.
        QTest::newRow("new entry") << false;
        // An update of an entry saved once before, with its title and description changed.
        QTest::newRow("changed entry") << true;
    }
    void saveIsAllOrNothing()
    {
        QFETCH(bool, existing);
        // Set once some pass really fails. Otherwise all eight failure points could lie past the
        // save's last statement and the test would prove nothing.
        bool failedOnce = false;
        for (int failing = 1; failing <= 8; ++failing) {
            // Fresh session and database, so each failure point starts from the same empty state.
            cleanup();
            init();
            TemplateEditor editor(t->session);
            fillValid(editor);
            if (existing) {
                QCOMPARE(editor.save(), Result::Saved);
                editor.edit(Field::TitleField, u"月报"_s);
                editor.edit(Field::DescriptionField, u"写月报"_s);
            }
            // Snapshots to compare against after a failed save. The schedule table may not exist
            // yet for a new entry.
            const QStringList templatesBefore = Dump(t->db, u"模板"_s);
            const QStringList entriesBefore = t->db.TableExists(table) ? Dump(t->db, table) : QStringList();
            const int templateId = editor.templateId();
            const int entryId = editor.entryId();
            // Arms the database to fail at statement number `failing` during this save. It is
            // disarmed right after, so the checks and the retry run normally.
            t->db.failStatementAfter(failing);
            const Result result = editor.save();
            t->db.failStatementAfter(0);
            const QStringList entries = t->db.TableExists(table) ? Dump(t->db, table) : QStringList();
            // When `failing` lies past the save's last statement, the save succeeds. The entry
            // then holds 月报 only in the changed-entry case.
            if (result == Result::Saved) {
                QCOMPARE(t->db.CountRecords(u"模板"_s), 1);
                QCOMPARE(entries.size(), 1);
                QVERIFY(entries.first().contains(u"月报"_s) == existing);
                continue;
            }
            failedOnce = true;
            QCOMPARE(result, Result::Refused);
            // A failed save is reported with "保存失败！" as the last message.
            QCOMPARE(t->prompter.shown.last(), u"保存失败！"_s);
            // Both tables must equal their snapshots: nothing partly written survives the failure.
            QCOMPARE(Dump(t->db, u"模板"_s), templatesBefore);
            QCOMPARE(entries, entriesBefore);
            // The IDs stay as they were before the attempt. A new entry stays at its unsaved IDs,
            // so the retry cannot add a second template or entry row.
            QCOMPARE(editor.templateId(), templateId);
            QCOMPARE(editor.entryId(), entryId);
            QVERIFY(editor.isDirty());
            // The retry after a failure succeeds and leaves exactly one row in each table.
            QCOMPARE(editor.save(), Result::Saved);
            QCOMPARE(t->db.CountRecords(u"模板"_s), 1);
            QCOMPARE(t->db.CountRecords(table), 1);
        }
        QVERIFY(failedOnce);
    }

    void closePrompt_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("mayClose");
        QTest::addColumn<int>("saved");

        // An editor with nothing changed closes at once, even with Cancel queued, and no question
        // is shown.
        QTest::newRow("unchanged closes at once") << false << true << int(Answer::Cancel) << true << 0;
        QTest::newRow("yes saves and closes") << true << true << int(Answer::Yes) << true << 1;
        // With no roles chosen, Yes leads to a refused save and the editor stays open.
        QTest::newRow("yes with a refused save stays open") << true << false << int(Answer::Yes) << false << 0;
        QTest::newRow("no closes without saving") << true << true << int(Answer::No) << true << 0;
        QTest::newRow("cancel stays open") << true << true << int(Answer::Cancel) << false << 0;
    }
    void closePrompt()
    {
        QFETCH(bool, edited);
        QFETCH(bool, complete);
        QFETCH(int, answer);
        QFETCH(bool, mayClose);
        QFETCH(int, saved);
        TemplateEditor editor(t->session);
        if (edited)
            editor.edit(Field::TitleField, u"周报"_s);
        if (complete) {
            editor.applyRoleChoice(TaskRole::Executor, u"7"_s);
            editor.applyRoleChoice(TaskRole::Confirmer, u"8"_s);
        }
        // Only the unedited, complete row saves beforehand, giving a clean editor with one
        // schedule row.
        if (!edited && complete)
            QCOMPARE(editor.save(), Result::Saved);
        // Clears earlier messages, so shown holds only what resolveClose asks.
        t->prompter.shown.clear();
        // The prompter answers the yes/no/cancel question with this row's answer.
        t->prompter.yesNoCancel << static_cast<Answer>(answer);
        QCOMPARE(editor.resolveClose(), mayClose);
        // The save question appears only for an edited editor.
        QCOMPARE(t->prompter.shown.value(0), edited ? u"工作记录内容已修改过，您是否需要保存？"_s : QString());
        // Edited rows expect the row's saved count. The unedited row keeps the single row saved
        // before closing.
        QCOMPARE(t->db.TableExists(table) ? t->db.CountRecords(table) : 0, edited ? saved : 1);
    }
};

// The editor is tested without widgets, so no GUI application is needed.
QTEST_GUILESS_MAIN(TemplateEditorTest)
#include "TemplateEditorTest.moc"
