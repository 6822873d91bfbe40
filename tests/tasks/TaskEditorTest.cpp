/*
 * Tests for TaskEditor, run against a TestSession that provides a local database table copied from
 * TK, a fixed clock, a scripted prompter and, for saving, a local HTTP fixture. Each test seeds
 * rows with StoreTask and either starts a record with NewRec or loads one with ReadRec. It then
 * drives the editor through editBox, the choose methods, applyRoleChoice and document deletion.
 * Finally it checks box texts, locks, the dirty flag and the values a save would send. Prompter
 * answers are queued before the call that asks, and every message shown is compared in order.
 */
#include "HttpFixture.h"
#include "TaskFixture.h"

#include "tasks/RoleList.h"
#include "tasks/TaskEditor.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Editor = TaskEditor;
// Every test stores its rows in this one table, which init recreates empty from TK's structure.
const QString Table = u"000005"_s;

// A stored task of staff 5's table; columns not given keep the fixture's values.
void StoreTask(LocalDatabase& db, int id, const QString& roles, QVariantMap values = {})
{
    // The id and role string always come from the arguments, overriding any nID or sSID passed in
    // values.
    values.insert(u"nID"_s, id);
    values.insert(u"sSID"_s, roles);
    // Defaults apply only to columns the caller left out, so each test passes just the columns it
    // checks; D4, D5 and D6 start unset.
    const QVariantMap defaults{{u"sTCON"_s, u"描述"_s}, {u"D1"_s, u"2024-05-01 00:00:00"_s},
                               {u"D2"_s, u"2024-05-01 09:30:00"_s}, {u"D3"_s, u"2024-05-10 18:00:00"_s},
                               {u"D4"_s, UnsetTaskDate}, {u"D5"_s, UnsetTaskDate}, {u"D6"_s, UnsetTaskDate},
                               {u"iSTA"_s, 0}, {u"iVI"_s, 2}, {u"sCLS"_s, u"部门协助"_s}, {u"sR1"_s, u"0"_s},
                               {u"sR5"_s, EmptyDocumentList}};
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        if (!values.contains(it.key()))
            values.insert(it.key(), it.value());
    // QVERIFY in a void helper records the failure and returns from the helper only, so the
    // calling test keeps running after a failed insert.
    QVERIFY(db.insertRow(Table, values));
}

// Gives the locked box indices in ascending order joined by commas, e.g. "1,2,9", so a whole lock
// pattern is compared in one QCOMPARE; with nothing locked it is empty.
QString LockedBoxes(const TaskEditor& editor)
{
    QStringList locked;
    for (int box = 0; box < TaskEditor::BoxCount; ++box)
        if (editor.isLocked(box))
            locked << QString::number(box);
    return locked.join(u',');
}

}  // namespace

// Holds one TestSession per test function, created in init and deleted in cleanup, so no rows,
// prompts or clock settings carry over between tests.
class TaskEditorTest : public QObject {
    Q_OBJECT

    TestSession* t = nullptr;

private Q_SLOTS:
    // Staff 5 is the signed-in user, and the five named staff let role ids show as names. The
    // clock is fixed at 14:25:31 so filled-in dates are predictable; shown times drop the seconds,
    // giving 14:25.
    void init()
    {
        t = new TestSession;
        QVERIFY(t->connected);
        t->session.staff.StaffID = 5;
        t->session.staff.StaffName = u"张三"_s;
        SetStaff(t->session.organisation, {{5, u"张三"_s}, {7, u"李四"_s}, {9, u"王五"_s}, {11, u"赵六"_s}, {13, u"孙七"_s}});
        QVERIFY(t->db.CopyTableStructure(u"TK"_s, Table));
        t->clock.set(QDateTime(QDate(2024, 5, 6), QTime(14, 25, 31)));
    }
    void cleanup()
    {
        delete t;
        t = nullptr;
    }

    // A new record gives staff 5 roles 0, 1 and 2 and puts today's date, without a time, in the
    // three date boxes.
    void newRecordMakesTheOwnerEveryActiveRole()
    {
        TaskEditor editor(t->session);
        editor.NewRec();
        QCOMPARE(editor.taskId(), 0);
        QCOMPARE(editor.idText(), QString());
        for (int box : {Editor::RaisedBox, Editor::PlanStartBox, Editor::PlanEndBox})
            QCOMPARE(editor.text(box), u"2024-05-06"_s);
        for (int box : {Editor::OriginatorBox, Editor::ExecutorBox, Editor::ConfirmerBox})
            QCOMPARE(editor.text(box), u"张三"_s);
        QCOMPARE(editor.text(Editor::CategoryBox), u"本职工作"_s);
        QCOMPARE(editor.text(Editor::ImportanceBox), u"0:普通任务"_s);
        QCOMPARE(editor.text(Editor::StateBox), u"0.待执行"_s);
        // Six states, the same full menu an originator gets in rolesDecideMenuAndLocks.
        QCOMPARE(editor.stateMenu().size(), 6);
        QCOMPARE(LockedBoxes(editor), u"1,2,9,10,14,15,17"_s);
        QVERIFY(editor.canChooseRoles());
        QVERIFY(!editor.isDirty());
        const TaskValues values = editor.editedValues();
        // One role|staff; entry for each of roles 0 to 2, each entry ending in a semicolon.
        QCOMPARE(values[sSIDColumn], u"0|5;1|5;2|5;"_s);
        QCOMPARE(values[nIDColumn], u"0"_s);
        QCOMPARE(values[sR5Column], EmptyDocumentList);
        // Untouched, a new task is no change: saving it sends nothing.
        QCOMPARE(editor.originalValues(), values);
    }

    // Each row stores task 40 with staff 5 in a different role. The admin row differs from the
    // plain originator row only in box 0 being unlocked. For executor plus confirmer, the menu
    // joins both menus, and a box stays locked only if both single-role rows lock it: 3 and 5
    // unlocked for the executor and 4 and 6 for the confirmer leave all four open. Informed-only
    // staff get no menu, and every box but 16 is locked.
    void rolesDecideMenuAndLocks_data()
    {
        QTest::addColumn<QString>("roles");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("locked");
        QTest::addColumn<bool>("chooseRoles");
        QTest::newRow("originator") << u"0|5;1|7;2|9;"_s << false << u"0.待执行,1.执行中,2.待确认,3.已完成,4.已取消,5.已暂停"_s
                                    << u"0,1,2,3,4,5,6,9,10,14,15,17"_s << true;
        QTest::newRow("originator admin") << u"0|5;1|7;2|9;"_s << true << u"0.待执行,1.执行中,2.待确认,3.已完成,4.已取消,5.已暂停"_s
                                          << u"1,2,3,4,5,6,9,10,14,15,17"_s << true;
        QTest::newRow("executor") << u"0|7;1|5;2|9;"_s << false << u"1.执行中,2.待确认"_s
                                  << u"0,1,2,3,5,7,8,9,10,11,13,14,15,17"_s << false;
        QTest::newRow("confirmer only") << u"0|7;1|9;2|5;"_s << false << u"3.已完成"_s
                                        << u"0,1,2,4,6,7,8,9,10,11,13,14,15,17"_s << false;
        QTest::newRow("executor and confirmer") << u"0|7;1|5;2|5;"_s << false << u"1.执行中,2.待确认,3.已完成"_s
                                                << u"0,1,2,7,8,9,10,11,13,14,15,17"_s << false;
        QTest::newRow("informed only") << u"0|7;1|9;2|11;3|5;"_s << false << QString()
                                       << u"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,17"_s << false;
    }
    // NewRec runs before ReadRec, and the raised-date box refuses edits in every row, whatever the
    // roles.
    void rolesDecideMenuAndLocks()
    {
        QFETCH(QString, roles);
        QFETCH(bool, admin);
        QFETCH(QString, menu);
        QFETCH(QString, locked);
        QFETCH(bool, chooseRoles);
        t->session.staff.IsAdmin = admin;
        StoreTask(t->db, 40, roles);
        TaskEditor editor(t->session);
        editor.NewRec();
        QVERIFY(editor.ReadRec(Table, 40));
        QCOMPARE(editor.stateMenu().join(u','), menu);
        QCOMPARE(LockedBoxes(editor), locked);
        QCOMPARE(editor.canChooseRoles(), chooseRoles);
        QVERIFY(!editor.editBox(Editor::RaisedBox, u"2024-01-01"_s));

        editor.setViewOnly(true);
        // BoxCount locked boxes joined by commas contain BoxCount minus one commas, so this checks
        // that view-only locks every box.
        QCOMPARE(LockedBoxes(editor).count(u',') + 1, TaskEditor::BoxCount);
        QVERIFY(!editor.canChooseRoles());
        // View-only also refuses edits to a box that every row above leaves open.
        QVERIFY(!editor.editBox(Editor::RemarksBox, u"x"_s));
    }

    // D1 at midnight shows as a bare date, while D2 and D4 show to the minute with the seconds
    // cut; an unset D5 shows empty.
    void readRecShowsTheStoredTask()
    {
        StoreTask(t->db, 41, u"0|5;1|7;1|9;2|5;3|11;"_s,
                  {{u"D4"_s, u"2024-05-08 17:05:59"_s}, {u"iSTA"_s, 1}, {u"sR1"_s, u"1"_s},
                   {u"sR4"_s, u"备注'%_"_s}});
        TaskEditor editor(t->session);
        editor.NewRec();
        QVERIFY(editor.ReadRec(Table, 41));
        QCOMPARE(editor.idText(), u"41"_s);
        QCOMPARE(editor.text(Editor::RaisedBox), u"2024-05-01"_s);
        QCOMPARE(editor.text(Editor::PlanStartBox), u"2024-05-01 09:30"_s);
        QCOMPARE(editor.text(Editor::DoneDateBox), u"2024-05-08 17:05"_s);
        QCOMPARE(editor.text(Editor::ConfirmDateBox), QString());
        // The two executor entries, 7 and 9, share one box and are joined by CRLF.
        QCOMPARE(editor.text(Editor::ExecutorBox), u"李四\r\n王五"_s);
        QCOMPARE(editor.text(Editor::InformedBox), u"赵六"_s);
        QCOMPARE(editor.text(Editor::StateBox), u"1.执行中"_s);
        // iVI 2 from StoreTask's defaults is shown as its importance menu text.
        QCOMPARE(editor.text(Editor::ImportanceBox), u"2:非常重要"_s);
        // Quote, percent and underscore characters in the remarks come back unchanged.
        QCOMPARE(editor.text(Editor::RemarksBox), u"备注'%_"_s);
        // Reading the task writes sR1 back to the table as 3 (it was stored as 1), and the editor
        // still counts as clean.
        QCOMPARE(Column(t->db, Table, 41, u"sR1"_s).toString(), u"3"_s);
        QVERIFY(!editor.isDirty());

        // The task as loaded is what the save compares against.
        const TaskValues values = editor.editedValues();
        QCOMPARE(values, editor.originalValues());
        QCOMPARE(values[sSIDColumn], u"0|5;1|7;1|9;2|5;3|11;"_s);
        QCOMPARE(values[D6Column], UnsetTaskDate);

        // A missing id fails and leaves task 41 loaded; a table name holding a statement is also
        // refused.
        QVERIFY(!editor.ReadRec(Table, 999));
        QCOMPARE(editor.idText(), u"41"_s);
        QVERIFY(!editor.ReadRec(u"x; DROP TABLE TK"_s, 41));
    }

    // A clean editor moves on without asking. Cancel stays on the current record, and No discards
    // the changes. Yes calls the save callback and moves on only if it returns true; if it returns
    // false, a failure message follows the question.
    void unsavedChangesAskBeforeLeaving_data()
    {
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saveSucceeds");
        QTest::addColumn<bool>("proceed");
        QTest::addColumn<QStringList>("shown");
        const QString question = u"工作记录内容已修改过，您是否需要保存？"_s;
        QTest::newRow("clean") << false << 0 << false << true << QStringList();
        QTest::newRow("cancel") << true << int(Prompter::Answer::Cancel) << true << false << QStringList{question};
        QTest::newRow("no") << true << int(Prompter::Answer::No) << false << true << QStringList{question};
        QTest::newRow("yes saved") << true << int(Prompter::Answer::Yes) << true << true << QStringList{question};
        QTest::newRow("yes failed") << true << int(Prompter::Answer::Yes) << false << false
                                    << QStringList{question, u"保存失败！"_s};
    }
    // Task 42 is stored, but the editor sits on a new record, made dirty by a description edit
    // when the row asks for it. ReadRec gets the save as a callback, and each call is counted in
    // saves.
    void unsavedChangesAskBeforeLeaving()
    {
        QFETCH(bool, dirty);
        QFETCH(int, answer);
        QFETCH(bool, saveSucceeds);
        QFETCH(bool, proceed);
        QFETCH(QStringList, shown);
        StoreTask(t->db, 42, u"0|5;1|5;2|5;"_s);
        TaskEditor editor(t->session);
        editor.NewRec();
        if (dirty)
            QVERIFY(editor.editBox(Editor::DescriptionBox, u"改过"_s));
        // The clean row also queues an answer, which stays unused because no question is asked.
        t->prompter.yesNoCancel.enqueue(Prompter::Answer(answer));
        int saves = 0;
        QCOMPARE(editor.ReadRec(Table, 42, [&] { ++saves; return saveSucceeds; }), proceed);
        QCOMPARE(t->prompter.shown, shown);
        QCOMPARE(saves, answer == int(Prompter::Answer::Yes) && dirty ? 1 : 0);
        // taskId stays 0, the new record's id, whenever ReadRec refuses to move on.
        QCOMPARE(editor.taskId(), proceed ? 42 : 0);
    }

    // Notes on a waiting task (0) move it to 1, but a paused task (5) keeps its state. Entering
    // and then clearing a confirmation date still leaves the state at 3.
    void entriesMoveTheState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QList<int>>("boxes");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("notes on a waiting task") << 0 << QList<int>{Editor::ExecNotesBox} << QStringList{u"开始"_s} << u"1.执行中"_s;
        QTest::newRow("notes on a paused task") << 5 << QList<int>{Editor::ExecNotesBox} << QStringList{u"继续"_s} << u"5.已暂停"_s;
        QTest::newRow("completion date") << 1 << QList<int>{Editor::DoneDateBox} << QStringList{u"2024-05-06"_s} << u"2.待确认"_s;
        QTest::newRow("confirmation date") << 2 << QList<int>{Editor::ConfirmDateBox} << QStringList{u"2024-05-06 10:00"_s} << u"3.已完成"_s;
        QTest::newRow("confirmation date cleared") << 2 << QList<int>{Editor::ConfirmDateBox, Editor::ConfirmDateBox}
                                                   << QStringList{u"2024-05-06"_s, QString()} << u"3.已完成"_s;
    }
    // ReadRec is called without NewRec first, so the editor loads straight from the table.
    void entriesMoveTheState()
    {
        QFETCH(int, state);
        QFETCH(QList<int>, boxes);
        QFETCH(QStringList, texts);
        QFETCH(QString, expected);
        StoreTask(t->db, 43, u"0|5;1|5;2|5;"_s, {{u"iSTA"_s, state}});
        TaskEditor editor(t->session);
        QVERIFY(editor.ReadRec(Table, 43));
        for (qsizetype i = 0; i < boxes.size(); ++i)
            QVERIFY(editor.editBox(boxes.at(i), texts.at(i)));
        QCOMPARE(editor.text(Editor::StateBox), expected);
        QVERIFY(editor.isDirty());
        // The value to be saved and the shown state must give the same number through TaskNumber.
        QCOMPARE(TaskNumber(editor.editedValues()[iSTAColumn]), TaskNumber(expected));
    }

    // Choosing state 2 fills the empty done date from the clock, 14:25. Choosing 3 keeps the
    // stored D5 of 08:00 instead of the clock time. Unknown states and importances are refused by
    // both the choose methods and editBox, and choosing an importance leaves the state as it was.
    void choosingAStateFillsAnEmptyDate()
    {
        StoreTask(t->db, 44, u"0|5;1|5;2|5;"_s, {{u"D5"_s, u"2024-05-02 08:00:00"_s}, {u"iSTA"_s, 1}});
        TaskEditor editor(t->session);
        QVERIFY(editor.ReadRec(Table, 44));
        QVERIFY(editor.chooseState(u"2.待确认"_s));
        QCOMPARE(editor.text(Editor::DoneDateBox), u"2024-05-06 14:25"_s);
        QCOMPARE(editor.text(Editor::StateBox), u"2.待确认"_s);
        QVERIFY(editor.chooseState(u"3.已完成"_s));
        QCOMPARE(editor.text(Editor::ConfirmDateBox), u"2024-05-02 08:00"_s);
        QVERIFY(!editor.chooseState(u"9.未知"_s));
        QVERIFY(!editor.editBox(Editor::StateBox, u"9.未知"_s));
        QVERIFY(!editor.editBox(Editor::ImportanceBox, u"9:未知"_s));
        QVERIFY(!editor.chooseImportance(u"9:未知"_s));
        QVERIFY(editor.chooseImportance(u"3:至关重要"_s));
        QCOMPARE(TaskNumber(editor.editedValues()[iVIColumn]), 3);
        QCOMPARE(editor.text(Editor::StateBox), u"3.已完成"_s);
    }

    // As confirmer only, staff 5 may pick just state 3, and importance is locked. Choosing 3 fills
    // the empty confirmation date with the clock time.
    void confirmerCannotChooseAStateOutsideTheMenu()
    {
        StoreTask(t->db, 45, u"0|7;1|9;2|5;"_s, {{u"iSTA"_s, 2}});
        TaskEditor editor(t->session);
        QVERIFY(editor.ReadRec(Table, 45));
        QVERIFY(!editor.chooseState(u"1.执行中"_s));
        QVERIFY(!editor.chooseImportance(u"3:至关重要"_s));
        QVERIFY(editor.chooseState(u"3.已完成"_s));
        QCOMPARE(editor.text(Editor::ConfirmDateBox), u"2024-05-06 14:25"_s);
    }

    // Single-digit month, day and hour, a full-width colon and a trailing CRLF are all accepted,
    // and the value is stored padded with :00 seconds; empty text stores UnsetTaskDate. Bad text
    // is still taken by editBox, but ValDateStr then fails with a message naming the box's label.
    void dateTexts_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("stored");
        QTest::newRow("date") << int(Editor::DoneDateBox) << u"2010-1-1"_s << true << u"2010-01-01 00:00:00"_s;
        QTest::newRow("full-width colon") << int(Editor::PlanEndBox) << u"2024-5-9 9：05"_s << true << u"2024-05-09 09:05:00"_s;
        QTest::newRow("line break") << int(Editor::PlanEndBox) << u"2024-5-9\r\n"_s << true << u"2024-05-09 00:00:00"_s;
        QTest::newRow("empty") << int(Editor::ConfirmDateBox) << QString() << true << UnsetTaskDate;
        QTest::newRow("month 13") << int(Editor::DoneDateBox) << u"2010-13-45"_s << false << QString();
        QTest::newRow("letters") << int(Editor::PlanStartBox) << u"abc"_s << false << QString();
        QTest::newRow("hour 25") << int(Editor::PlanEndBox) << u"2010-1-1 25:00"_s << false << QString();
    }
    void dateTexts()
    {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, stored);
        TaskEditor editor(t->session);
        editor.NewRec();
        // Plan end is set ahead before the tested box is edited; every valid row then expects no
        // message at all.
        editor.editBox(Editor::PlanEndBox, u"2030-01-01"_s);
        QVERIFY(editor.editBox(box, text));
        QCOMPARE(editor.ValDateStr(), valid);
        if (valid) {
            QCOMPARE(t->prompter.shown, QStringList());
            // EncodeTaskValue converts the shown text into the column's stored form, e.g.
            // "2010-1-1" becomes "2010-01-01 00:00:00".
            QCOMPARE(EncodeTaskValue(TaskEditor::boxColumn(box), editor.text(box)), stored);
        } else {
            QCOMPARE(t->prompter.shown, QStringList{u"<"_s + TaskEditor::boxLabel(box) +
                                                    u">日期格式错误(请按格式：2010-1-1 9:00填写)！"_s});
        }
    }

    // TestTimeOrd shows one blocking message: end before start is reported ahead of start before
    // raised, as the last row shows. ValDateStr still returns true but warns about every pair out
    // of order. With both plan dates before the raised date of 2024-05-06, that makes three
    // warnings.
    void dateOrder_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("ordered");
        QTest::addColumn<QStringList>("blocking");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("equal") << u"2024-05-06 10:00"_s << u"2024-05-06 10:00"_s << true << QStringList() << QStringList();
        QTest::newRow("end before start") << u"2024-05-07"_s << u"2024-05-06 23:59"_s << false
                                          << QStringList{u"计划完成时间不能早于计划开始时间！"_s}
                                          << QStringList{u"逻辑错误：计划完成时间不能早于计划执行时间！"_s};
        QTest::newRow("start before raised") << u"2024-05-05"_s << u"2024-05-06"_s << false
                                             << QStringList{u"计划开始时间不能早于任务发起时间！"_s}
                                             << QStringList{u"逻辑错误：计划执行时间不能早于任务发起时间！"_s};
        QTest::newRow("both before raised") << u"2024-05-05"_s << u"2024-05-04"_s << false
                                            << QStringList{u"计划完成时间不能早于计划开始时间！"_s}
                                            << QStringList{u"逻辑错误：计划完成时间不能早于计划执行时间！"_s,
                                                           u"逻辑错误：计划执行时间不能早于任务发起时间！"_s,
                                                           u"逻辑错误：计划完成时间不能早于任务发起时间！"_s};
    }
    void dateOrder()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, ordered);
        QFETCH(QStringList, blocking);
        QFETCH(QStringList, warnings);
        TaskEditor editor(t->session);
        editor.NewRec();
        QVERIFY(editor.editBox(Editor::PlanStartBox, start));
        QVERIFY(editor.editBox(Editor::PlanEndBox, end));
        QCOMPARE(editor.TestTimeOrd(), ordered);
        QCOMPARE(t->prompter.shown, blocking);
        // Cleared so the next comparison sees only the warnings from ValDateStr.
        t->prompter.shown.clear();
        QVERIFY(editor.ValDateStr());
        QCOMPARE(t->prompter.shown, warnings);
    }

    // Task 46 has originator 5, executors 7 and 9, confirmer 7 and informed 11. Re-picking the
    // same executors, cancelling with an empty pick and a confirmer pick of "0" all change
    // nothing. Making 11 an executor takes it off the informed list. An informed pick drops the
    // originator 5 and confirmer 7 and keeps the given order, 13 then 11.
    void roleChoices_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("informed");
        QTest::newRow("same executors") << int(TaskRole::Executor) << u"7;9"_s << false << u"11"_s;
        QTest::newRow("cancelled") << int(TaskRole::Executor) << QString() << false << u"11"_s;
        QTest::newRow("nobody marked") << int(TaskRole::Confirmer) << u"0"_s << false << u"11"_s;
        QTest::newRow("executor who was informed") << int(TaskRole::Executor) << u"11"_s << true << QString();
        QTest::newRow("informed drops owner and confirmer") << int(TaskRole::Informed) << u"13;5;7;11"_s << true << u"13;11"_s;
    }
    void roleChoices()
    {
        QFETCH(int, role);
        QFETCH(QString, picked);
        QFETCH(bool, taken);
        QFETCH(QString, informed);
        StoreTask(t->db, 46, u"0|5;1|7;1|9;2|7;3|11;"_s);
        TaskEditor editor(t->session);
        QVERIFY(editor.ReadRec(Table, 46));
        QCOMPARE(editor.applyRoleChoice(TaskRole(role), picked), taken);
        QCOMPARE(editor.isDirty(), taken);
        QCOMPARE(editor.roleIds(3), informed);
        QCOMPARE(editor.text(Editor::InformedBox), IdListToNames(StaffNames(t->session.organisation), informed));
        // The informed pick is filtered, so only the other roles must equal the pick exactly.
        if (taken && role != int(TaskRole::Informed))
            QCOMPARE(editor.roleIds(role), picked);
    }

    // Staff 5 is only the executor here, so a confirmer choice is refused and confirmer 9 stays.
    void rolesCanChangeOnlyForTheOriginator()
    {
        StoreTask(t->db, 47, u"0|7;1|5;2|9;"_s);
        TaskEditor editor(t->session);
        QVERIFY(editor.ReadRec(Table, 47));
        QVERIFY(!editor.applyRoleChoice(TaskRole::Confirmer, u"5"_s));
        QCOMPARE(editor.roleIds(2), u"9"_s);
    }

    // Three stored entries give two grid rows; GetDocList writes the list back without the skipped
    // entry, so "3|0|8" becomes "3|8".
    void documents()
    {
        const QString list = u"3|0|8|||7|5|5|||a.doc\r\nskipped.txt\r\n报告.xls"_s;
        StoreTask(t->db, 48, u"0|5;1|5;2|5;"_s, {{u"sR5"_s, list}});
        TaskEditor editor(t->session);
        QVERIFY(editor.ReadRec(Table, 48));
        GridModel& docs = editor.documents();
        QCOMPARE(docs.rowCount(), 2);
        QCOMPARE(docs.titles(), (QStringList{u"ID"_s, u"SID"_s, u"序号"_s, u"发布者"_s, u"文件名"_s}));
        // The sequence column counts from 1, and publisher 7 is shown by name.
        QCOMPARE(docs.text(1, 2), u"2"_s);
        QCOMPARE(docs.text(0, 3), u"李四"_s);
        QCOMPARE(editor.GetDocList(), u"3|8|||7|5|||a.doc\r\n报告.xls"_s);

        // The upper row is someone else's: the lower one goes, the loop stops there.
        docs.setSelection(0, 1);
        editor.deleteSelectedDocuments();
        QCOMPARE(t->prompter.shown, (QStringList{u"您确定要删除第1行至2行文档？"_s,
                                                 u"您无权删除文档《a.doc》（管理员及文档所有人才有权删除）！"_s}));
        QCOMPARE(editor.GetDocList(), u"3|||7|||a.doc"_s);
        QVERIFY(editor.isDirty());
    }

    // Rows are selected from 1 back to 0. Answering No removes nothing and leaves the editor
    // clean. Once staff 5 is an admin, another call deletes both of staff 9's documents, leaving
    // EmptyDocumentList.
    void documentsGoForAdministratorsAfterYes()
    {
        StoreTask(t->db, 49, u"0|5;1|5;2|5;"_s, {{u"sR5"_s, u"3|8|||7|9|||a.doc\r\nb.doc"_s}});
        TaskEditor editor(t->session);
        QVERIFY(editor.ReadRec(Table, 49));
        editor.documents().setSelection(1, 0);
        t->prompter.yesNo.enqueue(false);
        editor.deleteSelectedDocuments();
        QCOMPARE(editor.documents().rowCount(), 2);
        QVERIFY(!editor.isDirty());
        t->session.staff.IsAdmin = true;
        editor.deleteSelectedDocuments();
        QCOMPARE(editor.GetDocList(), EmptyDocumentList);
    }

    // Both stored categories come first, in collation order, followed by the defaults not already
    // listed, with no duplicates. The first entry becomes the current category. A category chosen
    // on a new record stays current after a refill.
    void categoriesPutTheOwnFirst()
    {
        StoreTask(t->db, 50, u"0|5;1|5;2|5;"_s, {{u"sCLS"_s, u"项目A"_s}});
        StoreTask(t->db, 51, u"0|5;1|5;2|5;"_s, {{u"sCLS"_s, u"例行工作"_s}});
        TaskEditor editor(t->session);
        editor.fillCategories();
        QCOMPARE(editor.categories(), (QStringList{u"例行工作"_s, u"项目A"_s, u"本职工作"_s, u"部门协助"_s,
                                                   u"同事求援"_s, u"其他任务"_s}));
        QCOMPARE(editor.categoryText(), u"例行工作"_s);
        editor.NewRec();
        QVERIFY(editor.chooseCategory(u"新类别"_s));
        editor.fillCategories();
        QCOMPARE(editor.categoryText(), u"新类别"_s);
    }

    void categoriesInReadingOrder()
    {
        // Every default category in the table: the language's order puts 本职工作 first, not
        // the code point's 例行工作.
        int id = 50;
        // Ids 50 onwards, one stored task per default category.
        for (const QString& category : TaskEditor::defaultCategories())
            StoreTask(t->db, id++, u"0|5;1|5;2|5;"_s, {{u"sCLS"_s, category}});
        TaskEditor editor(t->session);
        editor.fillCategories();
        QCOMPARE(editor.categories(),
                 (QStringList{u"本职工作"_s, u"部门协助"_s, u"例行工作"_s, u"其他任务"_s, u"同事求援"_s}));
        editor.NewRec();
        QCOMPARE(editor.text(Editor::CategoryBox), u"本职工作"_s);
    }

    // adoptSaved takes the values as both the loaded and the original task: their id, 77, becomes
    // taskId, the editor turns clean, and the description box, open on a new record, becomes
    // locked.
    void savedValuesBecomeTheLoadedTask()
    {
        TaskEditor editor(t->session);
        editor.NewRec();
        QVERIFY(editor.editBox(Editor::DescriptionBox, u"新任务"_s));
        TaskValues values = editor.editedValues();
        values[nIDColumn] = u"77"_s;
        editor.adoptSaved(values);
        QCOMPARE(editor.taskId(), 77);
        QVERIFY(!editor.isDirty());
        QCOMPARE(editor.originalValues(), values);
        QVERIFY(editor.isLocked(Editor::DescriptionBox));
    }

    // HttpFixture answers the two scripts under the company folder with canned framed replies. A
    // save that fails a check sends nothing, and a successful one takes its id from the reply,
    // writes the row to the local table and clears the dirty flag.
    void saveUploadsAndReleasesTheLock()
    {
        const QByteArray folder = "/task/e000003/";
        HttpFixture server;
        server.on(folder + "TaskModi.php", HttpFixture::Reply{FrameReply(u"SUCCESS:任务号:41<BR>"_s)});
        server.on(folder + "TaskUnlock.php", HttpFixture::Reply{FrameReply(u"解锁成功"_s)});
        t->session.company.CompanyID = 3;
        // The session's server address points every request at the local fixture.
        t->session.company.ServerAddress = server.url(QString::fromLatin1(folder));

        TaskEditor editor(t->session);
        editor.NewRec();
        // Saved untouched, a new task sends nothing; without a description it is refused.
        QVERIFY(editor.save());
        QVERIFY(editor.editBox(Editor::RemarksBox, u"备注"_s));
        QVERIFY(!editor.save());
        QCOMPARE(t->prompter.shown, QStringList{u"任务描述不能为空！"_s});
        QCOMPARE(server.requests().size(), 0);
        t->prompter.shown.clear();
        QVERIFY(editor.editBox(Editor::DescriptionBox, u"新任务"_s));
        QVERIFY(editor.editBox(Editor::PlanStartBox, u"2024-5-6 9:00"_s));
        QVERIFY(editor.editBox(Editor::PlanEndBox, u"2024-5-6 8:00"_s));
        // A plan end of 8:00, before the 9:00 start, fails the order check.
        QVERIFY(!editor.save());
        QVERIFY(editor.editBox(Editor::PlanEndBox, u"2024-13-6"_s));
        // Month 13 fails the format check, so this refusal adds the second message.
        QVERIFY(!editor.save());
        QCOMPARE(t->prompter.shown, (QStringList{u"计划完成时间不能早于计划开始时间！"_s,
                                                 u"<计划完成日期：>日期格式错误(请按格式：2010-1-1 9:00填写)！"_s}));
        QCOMPARE(server.requests().size(), 0);
        QVERIFY(editor.isDirty());

        QVERIFY(editor.editBox(Editor::PlanEndBox, u"2024-5-7"_s));
        QVERIFY(editor.save());
        QCOMPARE(server.count(folder + "TaskModi.php"), 1);
        // 41 comes from the fixture's SUCCESS reply, not from anything the editor sent.
        QCOMPARE(editor.taskId(), 41);
        QVERIFY(!editor.isDirty());
        QCOMPARE(Column(t->db, Table, 41, u"sTCON"_s).toString(), u"新任务"_s);
        // The typed "2024-5-6 9:00" is stored padded to seconds.
        QCOMPARE(Column(t->db, Table, 41, u"D2"_s).toString(), u"2024-05-06 09:00:00"_s);

        // Unchanged since the save: nothing is sent again.
        QVERIFY(editor.save());
        QCOMPARE(server.count(folder + "TaskModi.php"), 1);

        // Releasing the lock of an editable task calls TaskUnlock once; in view-only mode the
        // release sends nothing.
        editor.releaseLock();
        QCOMPARE(server.count(folder + "TaskUnlock.php"), 1);
        editor.setViewOnly(true);
        editor.releaseLock();
        QCOMPARE(server.count(folder + "TaskUnlock.php"), 1);
    }
};

// Runs without a GUI application, since these tests build no widgets.
QTEST_GUILESS_MAIN(TaskEditorTest)
#include "TaskEditorTest.moc"
