/*
 * Holds the task editor's state as plain text boxes, role lists, lock flags and a document grid,
 * and applies the editing rules to them. ReadRec or NewRec fills text_, roles_ and loaded_, then
 * SetEditStatus derives the locks and the state menu from the user's roles, so it must run after
 * roles_ is set. Every edit passes through editBox or a choose method into setBox, which marks the
 * editor dirty and may trigger automatic state changes. save rebuilds the full record with
 * editedValues, hands it to SaveRec together with the date checks, and then adopts or reloads the
 * result depending on the outcome.
 */
#include "tasks/TaskEditor.h"

#include "base/Clock.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "store/Database.h"
#include "store/Grid.h"
#include "store/SqlText.h"
#include "store/TableNames.h"
#include "tasks/RoleList.h"
#include "tasks/TaskDownload.h"
#include "tasks/TaskLocking.h"

#include <QCollator>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString DateHint = u"双击修改日期，单击手工输入（可精确至分）"_s;
const QString RemarksHint = u"任务相关人填写：任务执行和确认过程中需要备注的信息。"_s;

// Drops line breaks and surrounding blanks before parsing. GetDateStr turns an empty box into
// "1900-1-1" and adds seconds to a text with a time, so "2010-1-1 9:00" is parsed as "2010-1-1
// 9:00:00".
QDateTime BoxDate(const QString& text)
{
    QString plain = text;
    plain.remove(u'\r').remove(u'\n');
    return ParseTaskDate(TaskEditor::GetDateStr(plain.trimmed()));
}

}  // namespace

// Role, raised-date and document boxes start locked; SetEditStatus later touches only the note,
// date, description, category, importance, state and remarks boxes, so these stay locked unless
// view-only mode locks everything.
TaskEditor::TaskEditor(Session& session) : session_(session), ownerId_(session.staff.StaffID)
{
    for (int box : {OriginatorBox, ExecutorBox, RaisedBox, ConfirmerBox, RoleListBox, InformedBox, DocumentsBox})
        locked_[box] = true;
    InitDocTable();
}

// Indexed by Box. The originator, executor, confirmer and informed boxes have no column because
// showRoleNames fills them from roles_. The date boxes 5 to 9 map to D5, D4, D2, D3 and D1, and
// std::array::at throws for a box outside 0..17.
QString TaskEditor::boxColumn(int box)
{
    static const std::array<QString, BoxCount> columns{
        u"sTCON"_s, QString(), QString(), u"sCCON"_s, u"sECON"_s, u"D5"_s, u"D4"_s,  u"D2"_s,     u"D3"_s,
        u"D1"_s,    QString(), u"sCLS"_s, u"iSTA"_s,  u"iVI"_s,   u"sSID"_s, QString(), u"sR4"_s, u"sR5"_s};
    return columns.at(box);
}

// Used by ValDateStr to name the box in its complaint, for example "<计划开始日期：>日期格式错误…".
QString TaskEditor::boxLabel(int box)
{
    static const std::array<QString, BoxCount> labels{
        u"任务描述"_s,      u"任务发起人："_s,  u"任务执行人："_s,  u"确认说明"_s,   u"执行说明"_s,   u"实际确认日期："_s,
        u"实际完成日期："_s, u"计划开始日期："_s, u"计划完成日期："_s, u"任务发起日期："_s, u"任务确认人："_s, u"任务类别："_s,
        u"执行状态："_s,    u"重要程度："_s,    QString(),        QString(),      u"备注信息"_s,   QString()};
    return labels.at(box);
}

QString TaskEditor::boxHint(int box)
{
    switch (box) {
    case DescriptionBox: return u"任务发起人填写"_s;
    case ConfirmNotesBox: return u"任务确认人填写：确认说明，对任务完成情况的水平说明。"_s;
    case ExecNotesBox: return u"任务执行人填写:执行情况说明及遇到的问题。"_s;
    case ConfirmDateBox:
    case DoneDateBox:
    case PlanStartBox:
    case PlanEndBox: return DateHint;
    case RaisedBox: return u"发起日期不允许修改"_s;
    case RemarksBox:
    case DocumentsBox: return RemarksHint;
    default: return {};
    }
}

const QStringList& TaskEditor::importanceItems()
{
    static const QStringList items{u"0:普通任务"_s, u"1:重要任务"_s, u"2:非常重要"_s, u"3:至关重要"_s};
    return items;
}

const QStringList& TaskEditor::defaultCategories()
{
    static const QStringList items{u"本职工作"_s, u"例行工作"_s, u"部门协助"_s, u"同事求援"_s, u"其他任务"_s};
    return items;
}

// "2010-1-1 9:00" becomes "2010-1-1 9:00:00"; a text without a colon, such as "2010-1-1", is
// returned unchanged.
QString TaskEditor::GetDateStr(const QString& text)
{
    if (text.isEmpty())
        return u"1900-1-1"_s;
    return text.contains(u':') ? text + u":00"_s : text;
}

QString TaskEditor::dateFormatError()
{
    return u"日期格式错误(请按格式：2010-1-1 9:00填写)！"_s;
}

QString TaskEditor::unsavedQuestion()
{
    return u"工作记录内容已修改过，您是否需要保存？"_s;
}

// The 1900-01-01 value written for empty dates shows as an empty box. "2010-01-05 00:00:00" shows
// as "2010-01-05" and "2010-01-05 09:30:00" as "2010-01-05 09:30".
QString TaskEditor::displayDate(const QVariant& stored)
{
    const QDateTime at = ParseTaskDate(stored.toString());
    if (!at.isValid() || at.date() == QDate(1900, 1, 1))
        return {};
    if (at.time().hour() == 0 && at.time().minute() == 0)
        return at.toString(u"yyyy-MM-dd"_s);
    return at.toString(u"yyyy-MM-dd HH:mm"_s);
}

void TaskEditor::setViewOnly(bool viewOnly)
{
    viewOnly_ = viewOnly;
    SetEditStatus();
}

// The current choice is kept across the refill. The distinct non-empty sCLS values of the own
// table are sorted by Chinese collation, and then the five defaults are appended unless they are
// already present.
void TaskEditor::fillCategories()
{
    const QString remembered = categoryText_;
    categories_.clear();
    const QString table = TaskTableName(ownerId_);
    if (session_.db.TableExists(table)) {
        Recordset rows = session_.db.OpenRecordset(u"SELECT sCLS FROM "_s + QuotedTableName(table) +
                                                   u" GROUP BY sCLS"_s);
        while (rows.next()) {
            const QString category = rows.value(0).toString();
            if (!category.isEmpty())
                categories_ << category;
        }
        // In the order of the language, as the user reads them (本职工作 before 例行工作),
        // not by code point.
        const QCollator chinese(QLocale(QLocale::Chinese, QLocale::China));
        std::sort(categories_.begin(), categories_.end(), chinese);
    }
    for (const QString& category : defaultCategories())
        if (!categories_.contains(category))
            categories_ << category;
    // The defaults ensure categories_ has at least one entry, so constFirst always has an item to
    // return when nothing was remembered.
    categoryText_ = remembered.isEmpty() ? categories_.constFirst() : remembered;
}

// Prepares a blank task owned by the user: the raised date and both planned dates are today, the
// category is the last one used, the importance is the first item and the state is Waiting.
void TaskEditor::NewRec()
{
    if (categories_.isEmpty())
        fillCategories();
    const QString today = session_.clock.now().date().toString(u"yyyy-MM-dd"_s);
    for (int box : {ConfirmDateBox, DoneDateBox, ConfirmNotesBox, ExecNotesBox, DescriptionBox, RoleListBox,
                    RemarksBox, DocumentsBox})
        text_[box].clear();
    text_[RaisedBox] = text_[PlanStartBox] = text_[PlanEndBox] = today;
    text_[CategoryBox] = categoryText_;
    text_[ImportanceBox] = importanceItems().constFirst();
    text_[StateBox] = TaskStateMenuText(Code(TaskState::Waiting));
    taskId_ = 0;
    const QString own = QString::number(ownerId_);
    // Originator, executor and confirmer all start as the owner, so SetEditStatus grants every
    // role's boxes and the full state menu.
    roles_[0] = roles_[1] = roles_[2] = own;
    showRoleNames();
    loaded_ = {};
    InitDocTable();
    SetEditStatus();
    dirty_ = false;
    // A new task left as it came is no change: saving it sends nothing.
    original_ = editedValues();
}

// resolveUnsaved comes first so that a Cancel leaves the form as it was, and the table name is
// checked before it is pasted into SQL.
bool TaskEditor::ReadRec(const QString& table, int taskId, const std::function<bool()>& save)
{
    if (!resolveUnsaved(save) || !IsValidTableName(table))
        return false;
    Recordset row = session_.db.OpenRecordset(u"SELECT * FROM "_s + QuotedTableName(table) + u" WHERE nID=?"_s,
                                              {taskId});
    if (!row.next())
        return false;
    table_ = table;
    // loaded_ keeps every column of the row, including columns without a box, so editedValues can
    // send them back unchanged.
    for (int column = 0; column < TaskColumnCount; ++column)
        loaded_[column] = row.value(TaskColumnNames().at(column)).toString();
    for (int box = 0; box < BoxCount; ++box) {
        const QString column = boxColumn(box);
        if (column.isEmpty())
            text_[box].clear();
        else if (KindOfColumn(column) == ColumnKind::Date)
            text_[box] = displayDate(row.value(column));
        else
            text_[box] = row.value(column).toString();
    }
    // Opening marks the task seen: only "0" means unread.
    session_.db.ExecuteSql(u"UPDATE "_s + QuotedTableName(table) + u" SET sR1=? WHERE nID=?"_s,
                           {QString::number(TaskNumber(loaded_[sR1Column]) + 2), taskId});
    // The UPDATE above adds 2 to sR1 (a "0" becomes "2"), while loaded_ keeps the value read
    // before it. taskId_ changes only once the row was found, so a failed read keeps the previous
    // task.
    taskId_ = taskId;
    DispDocList(text_[DocumentsBox]);
    // The sSID text holds all four role lists, and IdsOfRole extracts the one tagged with the
    // role's index.
    for (int role = 0; role < RoleCount; ++role)
        roles_[role] = IdsOfRole(text_[RoleListBox], QString::number(role));
    showRoleNames();
    // A stored number becomes its menu item ("1" gives "1:重要任务"); a number outside 0..3 gives an
    // empty box.
    text_[ImportanceBox] = importanceItems().value(TaskNumber(text_[ImportanceBox]));
    text_[StateBox] = TaskStateMenuText(static_cast<int>(TaskNumber(text_[StateBox])));
    SetEditStatus();
    dirty_ = false;
    // original_ is captured after all conversions, so a task opened and left alone compares equal
    // to what save would send.
    original_ = editedValues();
    return true;
}

// The state menu offers Waiting, Cancelled and Paused only to originators. InProgress and
// AwaitingConfirmation are hidden from a user who is neither originator nor executor once an
// executor is named, and Completed likewise once a confirmer is named. With an empty executor or
// confirmer box, anyone may choose those states.
void TaskEditor::SetEditStatus()
{
    const bool o = IdListContains(roles_[int(TaskRole::Originator)], ownerId_);
    const bool e = IdListContains(roles_[int(TaskRole::Executor)], ownerId_);
    const bool c = IdListContains(roles_[int(TaskRole::Confirmer)], ownerId_);
    stateMenu_.clear();
    for (int code = 0; code < TaskStateCount; ++code) {
        const auto state = TaskState(code);
        const bool originatorsOnly =
            state == TaskState::Waiting || state == TaskState::Cancelled || state == TaskState::Paused;
        const bool executorsOwn = state == TaskState::InProgress || state == TaskState::AwaitingConfirmation;
        if (!o && originatorsOnly)
            continue;
        if (!text_[ExecutorBox].isEmpty() && !e && !o && executorsOwn)
            continue;
        if (!text_[ConfirmerBox].isEmpty() && !c && !o && state == TaskState::Completed)
            continue;
        stateMenu_ << TaskStateMenuText(code);
    }
    locked_[ConfirmNotesBox] = locked_[ConfirmDateBox] = !c;
    locked_[ExecNotesBox] = locked_[DoneDateBox] = !e;
    for (int box : {DescriptionBox, PlanStartBox, PlanEndBox, CategoryBox, ImportanceBox})
        locked_[box] = !o;
    // Only an admin may change the description of a task that already has a number.
    if (taskId_ > 0 && !session_.staff.IsAdmin)
        locked_[DescriptionBox] = true;
    locked_[StateBox] = stateMenu_.isEmpty();
    locked_[RemarksBox] = false;
    canChooseRoles_ = o;
    if (viewOnly_)
        locked_.fill(true);
}

// Changes to a locked box, such as an automatic state change while the state box is locked, do not
// make the editor dirty. The early return for unchanged text ends the recursion through reactTo.
void TaskEditor::setBox(int box, const QString& text)
{
    if (text_[box] == text)
        return;
    text_[box] = text;
    if (!locked_[box])
        dirty_ = true;
    reactTo(box);
}

// Writing execution notes moves state 0 to 1 only from state 0. Setting a confirm date forces
// state 3 and setting a done date forces state 2, whatever the state was.
void TaskEditor::reactTo(int box)
{
    switch (box) {
    case ExecNotesBox:
        if (text_[StateBox] == TaskStateMenuText(0))
            setBox(StateBox, TaskStateMenuText(1));
        break;
    case ConfirmDateBox: setBox(StateBox, TaskStateMenuText(3)); break;
    case DoneDateBox: setBox(StateBox, TaskStateMenuText(2)); break;
    default: break;
    }
}

// In date boxes a full-width colon is turned into an ASCII one, so "2010-1-1 9：00" is stored as
// "2010-1-1 9:00".
bool TaskEditor::editBox(int box, const QString& text)
{
    // State and importance are chosen from their menus only.
    if (box < 0 || box >= BoxCount || locked_[box] || box == StateBox || box == ImportanceBox)
        return false;
    QString value = text;
    if (isDateBox(box))
        value.replace(u'：', u':');
    setBox(box, value);
    return true;
}

// Choosing AwaitingConfirmation or Completed fills an empty done or confirm date with the current
// minute. That date in turn goes through reactTo and sets the state again to code 2 or 3.
bool TaskEditor::chooseState(const QString& menuText)
{
    if (locked_[StateBox] || !stateMenu_.contains(menuText))
        return false;
    setBox(StateBox, menuText);
    const QString now = session_.clock.now().toString(u"yyyy-MM-dd HH:mm"_s);
    const qint64 state = TaskNumber(menuText);
    if (state == Code(TaskState::AwaitingConfirmation) && text_[DoneDateBox].isEmpty())
        setBox(DoneDateBox, now);
    else if (state == Code(TaskState::Completed) && text_[ConfirmDateBox].isEmpty())
        setBox(ConfirmDateBox, now);
    return true;
}

bool TaskEditor::chooseImportance(const QString& item)
{
    if (locked_[ImportanceBox] || !importanceItems().contains(item))
        return false;
    setBox(ImportanceBox, item);
    return true;
}

// The category is remembered only when editBox accepted it; NewRec and fillCategories reuse it.
bool TaskEditor::chooseCategory(const QString& text)
{
    if (!editBox(CategoryBox, text))
        return false;
    categoryText_ = text;
    return true;
}

// A picked date carries no time, so displayDate and the stored value show the date alone.
bool TaskEditor::pickDate(int box, const QDate& date)
{
    return isDateBox(box) && date.isValid() && editBox(box, date.toString(u"yyyy-MM-dd"_s));
}

// The 1900-01-01 value of an empty box would open the picker far in the past, so now is used
// instead.
QDateTime TaskEditor::pickerStart(int box) const
{
    const QDateTime at = BoxDate(text_.at(box));
    return at.isValid() && at.date() != QDate(1900, 1, 1) ? at : session_.clock.now();
}

// Changing the executor, confirmer or informed list recomputes the informed list through
// ExcludeIds. SetEditStatus runs again because any role change can change the user's locks and
// state menu.
bool TaskEditor::applyRoleChoice(TaskRole role, const QString& ids)
{
    const int index = static_cast<int>(role);
    if (!canChooseRoles() || ids.isEmpty() || ids == u"0"_s || ids == roles_[index])
        return false;
    roles_[index] = ids;
    if (role == TaskRole::Executor || role == TaskRole::Confirmer || role == TaskRole::Informed)
        cleanInformed();
    showRoleNames();
    SetEditStatus();
    dirty_ = true;
    return true;
}

void TaskEditor::cleanInformed()
{
    roles_[3] = ExcludeIds(ownerId_, roles_[3], roles_[1], roles_[2]);
}

void TaskEditor::showRoleNames()
{
    const StaffNames names(session_.organisation);
    text_[OriginatorBox] = IdListToNames(names, roles_[0]);
    text_[ExecutorBox] = IdListToNames(names, roles_[1]);
    text_[ConfirmerBox] = IdListToNames(names, roles_[2]);
    text_[InformedBox] = IdListToNames(names, roles_[3]);
}

// Blocking check used by save. It refuses a planned end before the planned start, or a start
// before the raised date; a pair containing an invalid date is skipped here.
bool TaskEditor::TestTimeOrd()
{
    const QDateTime raised = BoxDate(text_[RaisedBox]);
    const QDateTime start = BoxDate(text_[PlanStartBox]);
    const QDateTime end = BoxDate(text_[PlanEndBox]);
    // A date that is no date is ValDateStr's to report.
    if (start.isValid() && end.isValid() && end < start) {
        session_.prompter.message(u"计划完成时间不能早于计划开始时间！"_s);
        return false;
    }
    if (raised.isValid() && start.isValid() && start < raised) {
        session_.prompter.message(u"计划开始时间不能早于任务发起时间！"_s);
        return false;
    }
    return true;
}

// Checks every date box from ConfirmDateBox through RaisedBox, where an empty box passes as the
// 1900 date. The three ordering messages below only warn: the function still returns true.
bool TaskEditor::ValDateStr()
{
    for (int box = ConfirmDateBox; box <= RaisedBox; ++box) {
        if (!BoxDate(text_[box]).isValid()) {
            session_.prompter.message(u"<"_s + boxLabel(box) + u">"_s + dateFormatError());
            return false;
        }
    }
    const QDateTime raised = BoxDate(text_[RaisedBox]);
    const QDateTime start = BoxDate(text_[PlanStartBox]);
    const QDateTime end = BoxDate(text_[PlanEndBox]);
    if (start > end)
        session_.prompter.message(u"逻辑错误：计划完成时间不能早于计划执行时间！"_s);
    if (raised > start)
        session_.prompter.message(u"逻辑错误：计划执行时间不能早于任务发起时间！"_s);
    if (raised > end)
        session_.prompter.message(u"逻辑错误：计划完成时间不能早于任务发起时间！"_s);
    return true;
}

// Yes with no save function, or with a save that fails, reports the failure and returns false, so
// the caller stops.
bool TaskEditor::resolveUnsaved(const std::function<bool()>& save)
{
    if (!dirty_)
        return true;
    switch (session_.prompter.askYesNoCancel(unsavedQuestion())) {
    case Prompter::Answer::Cancel: return false;
    case Prompter::Answer::No: return true;
    case Prompter::Answer::Yes: break;
    }
    if (save && save())
        return true;
    session_.prompter.message(u"保存失败！"_s);
    return false;
}

// Column 0 holds the document id, 1 the publisher id, 3 the publisher's name and 4 the file name;
// GetDocList reads columns 0, 1 and 4 back.
void TaskEditor::InitDocTable()
{
    SetupGridColumns(docs_, {u"ID"_s, u"SID"_s, QString(), u"Name"_s, u"fName"_s},
                     {u"ID"_s, u"SID"_s, RowNumberTitle, u"发布者"_s, u"文件名"_s});
}

// Entries whose id is not positive are skipped, and row numbers count only the kept rows, so the
// numbering has no gaps.
void TaskEditor::DispDocList(const QString& documentList)
{
    InitDocTable();
    QList<GridModel::Row> rows;
    for (const TaskDocument& document : ParseDocumentList(documentList)) {
        if (TaskNumber(document.id) <= 0)
            continue;
        const QString name = StaffNameById(session_.organisation, static_cast<int>(TaskNumber(document.publisher)));
        rows.append({{document.id, document.publisher, QString::number(rows.size() + 1), name, document.name}, {}, 0});
    }
    docs_.setRows(std::move(rows));
}

QString TaskEditor::GetDocList() const
{
    QList<TaskDocument> documents;
    for (int row = 0; row < docs_.rowCount(); ++row)
        documents.append({docs_.text(row, 0), docs_.text(row, 1), docs_.text(row, 4)});
    return ComposeDocumentList(documents);
}

// Rows are removed bottom-up so the indices of rows still to be removed stay valid. The first row
// the user may not remove stops the loop, and rows already removed below it stay removed.
void TaskEditor::deleteSelectedDocuments()
{
    const int first = docs_.selectionFirst();
    const int last = docs_.selectionLast();
    if (first < 0 || last >= docs_.rowCount())
        return;
    if (!session_.prompter.askYesNo(u"您确定要删除第"_s + QString::number(first + 1) + u"行至"_s +
                                    QString::number(last + 1) + u"行文档？"_s))
        return;
    for (int row = last; row >= first; --row) {
        if (TaskNumber(docs_.text(row, 1)) != ownerId_ && !session_.staff.IsAdmin) {
            session_.prompter.message(u"您无权删除文档《"_s + docs_.text(row, 4) +
                                      u"》（管理员及文档所有人才有权删除）！"_s);
            break;
        }
        docs_.removeRows(row, row);
        dirty_ = true;
    }
    RenumberGrid(docs_);
}

void TaskEditor::addDocument(const TaskDocument& document)
{
    const QString name = StaffNameById(session_.organisation, static_cast<int>(TaskNumber(document.publisher)));
    docs_.appendRow({document.id, document.publisher, QString::number(docs_.rowCount() + 1), name, document.name});
    dirty_ = true;
}

// Starts from loaded_ so columns without a box keep their loaded values. sSID and sR5 are rebuilt
// from roles_ and the document grid, overriding the hidden RoleListBox and DocumentsBox texts.
TaskValues TaskEditor::editedValues() const
{
    TaskValues values = loaded_;
    for (int box = 0; box < BoxCount; ++box) {
        const QString column = boxColumn(box);
        if (!column.isEmpty())
            values[TaskColumnNames().indexOf(column)] = text_[box];
    }
    values[nIDColumn] = QString::number(taskId_);
    QString roleList;
    for (int role = 0; role < RoleCount; ++role)
        roleList += EncodeRoleList(roles_[role], QString::number(role));
    values[sSIDColumn] = roleList;
    values[sR5Column] = GetDocList();
    return values;
}

// The saved values become both loaded_ and original_, so the next save compares against what the
// server now holds.
void TaskEditor::adoptSaved(const TaskValues& values)
{
    taskId_ = static_cast<int>(TaskNumber(values[nIDColumn]));
    loaded_ = values;
    original_ = values;
    text_[RoleListBox] = values[sSIDColumn];
    text_[DocumentsBox] = values[sR5Column];
    SetEditStatus();
    dirty_ = false;
}

// SaveRec receives the ordering and format checks as callbacks. Only the outcome, not the returned
// bool, decides whether values are adopted or the task is reloaded.
bool TaskEditor::save()
{
    TaskValues values = editedValues();
    SaveOutcome outcome = SaveOutcome::Refused;
    const bool saved = SaveRec(session_, ownerId_, values, original_,
                               {[this] { return TestTimeOrd(); }, [this] { return ValDateStr(); }}, &outcome);
    switch (outcome) {
    case SaveOutcome::Saved:
        adoptSaved(values);
        if (table_.isEmpty())
            table_ = TaskTableName(ownerId_);
        // The editor shows what the server keeps, not what was sent.
        reloadFromServer();
        // When the reloaded copy carries an older D6 than the one just sent, the sent value is
        // kept in both loaded_ and original_.
        if (ParseTaskDate(loaded_[D6Column]) < ParseTaskDate(values[D6Column]))
            loaded_[D6Column] = original_[D6Column] = values[D6Column];
        break;
    case SaveOutcome::StaleCopy:
        // A colleague's change is not undone: the current copy comes, the edit goes.
        dirty_ = false;
        reloadFromServer();
        break;
    case SaveOutcome::NothingToSave:
    case SaveOutcome::Refused:
        break;
    }
    return saved;
}

// Only a numbered task from the user's own table is reloaded. dirty_ is already false on both
// calling paths, so ReadRec without a save callback asks nothing.
void TaskEditor::reloadFromServer()
{
    if (taskId_ < 1 || table_ != TaskTableName(session_.staff.StaffID))
        return;
    DownloadOwnTasks(session_, false);
    ReadRec(table_, taskId_);
}

// Empty grant times make the renewal due whenever the mode and task number allow it at all.
bool TaskEditor::renewsLock() const
{
    // Asked as of a grant long ago: due exactly when renewals belong to this editor at all.
    return LockRenewalDue(viewOnly_ ? TaskOpenMode::ViewOnly : TaskOpenMode::Edit, taskId_, {}, {});
}

void TaskEditor::renewLock()
{
    if (renewsLock())
        TaskLock(session_, taskId_);
}

// A new task with number 0 was never locked, so there is nothing to release.
void TaskEditor::releaseLock()
{
    if (!viewOnly_ && taskId_ > 0)
        TaskUnlock(session_, taskId_);
}
