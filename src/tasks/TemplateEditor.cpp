/*
 * Holds one schedule entry and its task template as editable texts, plus the executor, confirmer
 * and informed lists, for a template editor window. open loads an entry row from the user's
 * schedule table and its template row from 模板. edit, pickDueDate and applyRoleChoice change the
 * texts and set the dirty flag. save checks roles and the due time, then writes the template and
 * the entry that points at it in one transaction, and resolveClose asks about unsaved changes and
 * may call save.
 */
#include "tasks/TemplateEditor.h"

#include "base/Clock.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "base/Settings.h"
#include "store/Database.h"
#include "store/SqlText.h"
#include "store/TableNames.h"
#include "tasks/RoleList.h"
#include "tasks/TaskEditor.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// Slots in roles_, one per TaskRole value; open and save use slots 1 to 3, and slot 0 is the
// originator.
constexpr int RoleCount = 4;

// Writes values into the row of table whose keyColumn is id, or into a new row when there is
// none; id becomes the key of the row written. False on a database error.
bool WriteRow(LocalDatabase& db, const QString& table, const QString& keyColumn, int& id, const QVariantMap& values)
{
    const QString match = QuotedColumnName(keyColumn) + u"=?"_s;
    // Counts rows under the key even for id 0, so a failed query ends the write before anything
    // changes.
    Recordset existing = db.OpenRecordset(u"SELECT COUNT(*) FROM "_s + QuotedTableName(table) + u" WHERE "_s + match, {id});
    if (!existing.next())
        return false;
    // An id of 0 or below, or one whose row is gone, inserts a new row instead, so an entry
    // deleted meanwhile is saved afresh.
    if (id > 0 && existing.value(0).toInt() > 0)
        return db.updateRows(table, values, match, {id});
    if (!db.insertRow(table, values))
        return false;
    Recordset added = db.OpenRecordset(u"SELECT last_insert_rowid()"_s);
    if (!added.next())
        return false;
    // The new row's rowid becomes id; for example, a template inserted as rowid 8 gives the entry
    // MID 8.
    id = added.value(0).toInt();
    return id > 0;
}

}  // namespace

QString TemplateEditor::fieldColumn(int field)
{
    // In Field order; at throws for a field outside 0 to FieldCount - 1.
    static const std::array<QString, FieldCount> columns{u"Tit"_s,   u"cTim"_s, u"cUnit"_s, u"nTim"_s, u"sTCON"_s,
                                                         u"sCLS"_s, u"iVI"_s,  u"D2"_s,    u"D3"_s};
    return columns.at(field);
}

QString TemplateEditor::fieldLabel(int field)
{
    static const std::array<QString, FieldCount> labels{
        u"主题："_s,     u"周期长短："_s, u"周期单位："_s,          u"下次生成任务时间："_s,       u"任务描述"_s,
        u"任务类别："_s, u"重要程度："_s, u"开始执行延时（天）："_s, u"计划执行时长（天）："_s};
    return labels.at(field);
}

const QStringList& TemplateEditor::unitItems()
{
    static const QStringList items{u"年"_s, u"月"_s, u"周"_s, u"天"_s, u"时"_s};
    return items;
}

TemplateEditor::TemplateEditor(Session& session) : session_(session)
{
    newEntry();
}

void TemplateEditor::newEntry()
{
    // Category and importance carry over between entries; on the constructor's call they are empty
    // and take the first items of TaskEditor's lists.
    const QString category = text_[CategoryField];
    const QString importance = text_[ImportanceField];
    text_.fill({});
    text_[PeriodField] = u"1"_s;
    text_[UnitField] = u"周"_s;
    // The due time defaults to today at midnight, in stored form.
    text_[DueField] = StoredTaskDate(QDateTime(session_.clock.now().date(), {}));
    text_[CategoryField] = category.isEmpty() ? TaskEditor::defaultCategories().constFirst() : category;
    text_[ImportanceField] = importance.isEmpty() ? TaskEditor::importanceItems().constFirst() : importance;
    text_[DelayField] = text_[DurationField] = u"1"_s;
    roles_.fill({});
    entryId_ = templateId_ = 0;
    // A fresh entry is clean, so closing it asks nothing.
    dirty_ = dueEdited_ = false;
}

bool TemplateEditor::open(int entryId)
{
    const QString table = ScheduleTableName(session_.company.CompanyID, session_.staff.StaffID);
    // Ids below 1 and a missing schedule table fail before any query, leaving the current entry as
    // it was.
    if (entryId < 1 || !session_.db.TableExists(table))
        return false;
    Recordset entry = session_.db.OpenRecordset(u"SELECT * FROM "_s + QuotedTableName(table) + u" WHERE ID=?"_s,
                                                {entryId});
    if (!entry.next())
        return false;
    // Reset only once the row is found, so a failed open keeps the current texts.
    newEntry();
    entryId_ = entryId;
    templateId_ = entry.value(u"MID"_s).toInt();
    text_[TitleField] = entry.value(u"Tit"_s).toString();
    text_[PeriodField] = entry.value(u"cTim"_s).toString();
    text_[UnitField] = entry.value(u"cUnit"_s).toString();
    const QString due = entry.value(u"nTim"_s).toString();
    const QDateTime dueAt = ParseTaskDate(due);
    // A readable due time is rewritten in stored form; an unreadable one is kept as stored, for
    // the user to correct.
    text_[DueField] = dueAt.isValid() ? StoredTaskDate(dueAt) : due;

    Recordset model = session_.db.OpenRecordset(u"SELECT * FROM 模板 WHERE nID=?"_s, {templateId_});
    // Without a template row, description, category, importance, delay, duration and roles keep
    // newEntry's values.
    if (model.next()) {
        text_[DescriptionField] = model.value(u"sTCON"_s).toString();
        text_[CategoryField] = model.value(u"sCLS"_s).toString();
        // iVI is an index into the importance list; an index outside it gives an empty text.
        text_[ImportanceField] = TaskEditor::importanceItems().value(model.value(u"iVI"_s).toInt());
        // Read as numbers, so 2.0 shows as "2" and 1.5 as "1.5".
        text_[DelayField] = QString::number(model.value(u"D2"_s).toDouble());
        text_[DurationField] = QString::number(model.value(u"D3"_s).toDouble());
        const QString roleList = model.value(u"sSID"_s).toString();
        // Role 0 is not loaded: save always writes the current staff member as originator.
        for (int role = 1; role < RoleCount; ++role)
            roles_[role] = IdsOfRole(roleList, QString::number(role));
    }
    return true;
}

QString TemplateEditor::caption() const
{
    return entryId_ > 0 ? u"修改工作任务模板"_s : u"新建工作任务模板"_s;
}

void TemplateEditor::edit(int field, const QString& text)
{
    // Out-of-range fields and unchanged texts are ignored and leave the entry clean.
    if (field < 0 || field >= FieldCount || text_[field] == text)
        return;
    text_[field] = text;
    dirty_ = true;
    if (field == DueField)
        dueEdited_ = true;
}

QDateTime TemplateEditor::dueTime() const
{
    QString text = text_[DueField];
    // Full-width colons are read as ASCII ones, so 8：30 parses like 8:30.
    return ParseTaskDate(text.replace(u'：', u':'));
}

bool TemplateEditor::checkDueText()
{
    // Cleared first: the message box takes the focus, and leaving the box again asks again.
    if (!dueEdited_)
        return true;
    dueEdited_ = false;
    const QDateTime due = dueTime();
    if (!due.isValid()) {
        session_.prompter.message(TaskEditor::dateFormatError());
        return false;
    }
    // Assigned directly rather than through edit, so rewriting the text does not mark the entry
    // dirty.
    text_[DueField] = StoredTaskDate(due);
    return true;
}

void TemplateEditor::pickDueDate(const QDate& date)
{
    if (!date.isValid())
        return;
    const QDateTime due = dueTime();
    // Goes through edit, so a picked date marks the entry dirty and is checked again on leaving
    // the box; the time of a readable due text is kept, otherwise midnight.
    edit(DueField, StoredTaskDate(QDateTime(date, due.isValid() ? due.time() : QTime(0, 0))));
}

QDate TemplateEditor::pickerStart() const
{
    const QDateTime due = dueTime();
    return due.isValid() ? due.date() : session_.clock.now().date();
}

QString TemplateEditor::roleIds(TaskRole role) const
{
    return roles_.at(static_cast<int>(role));
}

QString TemplateEditor::roleNames(TaskRole role) const
{
    return IdListToNames(StaffNames(session_.organisation), roleIds(role));
}

bool TemplateEditor::applyRoleChoice(TaskRole role, const QString& ids)
{
    const int index = static_cast<int>(role);
    // Originator choices are always ignored here.
    if (role == TaskRole::Originator || ids.isEmpty() || ids == u"0"_s || ids == roles_[index])
        return false;
    roles_[index] = ids;
    dirty_ = true;
    return true;
}

TemplateEditor::SaveResult TemplateEditor::save()
{
    // The role checks come before the dirty test, so even an unchanged entry without executors or
    // confirmers is refused.
    if (roles_[1].isEmpty()) {
        session_.prompter.message(u"执行人不能为空！"_s);
        return SaveResult::Refused;
    }
    if (roles_[2].isEmpty()) {
        session_.prompter.message(u"确认人不能为空！"_s);
        return SaveResult::Refused;
    }
    if (!dirty_)
        return SaveResult::Unchanged;
    // An entry whose due time cannot be read would never come due.
    const QDateTime due = dueTime();
    if (!due.isValid()) {
        session_.prompter.message(TaskEditor::dateFormatError());
        return SaveResult::Refused;
    }

    // The originator is always the current staff member; roles 1 to 3 follow from their id lists.
    const QString roleList = RoleEntryText(int(TaskRole::Originator), session_.staff.StaffID) + EncodeRoleList(roles_[1], u"1"_s) +
                             EncodeRoleList(roles_[2], u"2"_s) + EncodeRoleList(roles_[3], u"3"_s);
    const QVariantMap model{
        {u"sSID"_s, roleList},
        {u"sTCON"_s, text_[DescriptionField]},
        {u"sCLS"_s, text_[CategoryField]},
        {u"iVI"_s, TaskNumber(text_[ImportanceField])},
        {u"D2"_s, LeadingNumber(text_[DelayField])},
        {u"D3"_s, LeadingNumber(text_[DurationField])},
    };
    const QString table = ScheduleTableName(session_.company.CompanyID, session_.staff.StaffID);
    // Copies, so a failed save leaves the editor's ids as they were.
    int templateId = templateId_;
    int entryId = entryId_;
    bool ok = false;
    {
        // A template without its entry, or an entry pointing at no template, would be rubbish.
        Transaction transaction(session_.db);
        // The template is written first, so its id, new or kept, is the one stored as the entry's
        // MID.
        ok = transaction.isActive() && session_.db.CopyTableStructure(u"定时器"_s, table) &&
             WriteRow(session_.db, u"模板"_s, u"nID"_s, templateId, model) &&
             WriteRow(session_.db, table, u"ID"_s, entryId,
                      {{u"Tit"_s, text_[TitleField]},
                       {u"MID"_s, templateId},
                       {u"cTim"_s, TaskNumber(text_[PeriodField])},
                       {u"nTim"_s, StoredTaskDate(due)},
                       {u"cUnit"_s, text_[UnitField]}}) &&
             transaction.commit();
    }
    if (!ok) {
        session_.prompter.message(u"保存失败！"_s);
        return SaveResult::Refused;
    }
    // The ids and the clean state change only after the commit; a new entry now has ids, so its
    // next save updates both rows.
    templateId_ = templateId;
    entryId_ = entryId;
    text_[DueField] = StoredTaskDate(due);
    dirty_ = false;
    session_.prompter.message(u"保存成功！"_s);
    return SaveResult::Saved;
}

bool TemplateEditor::resolveClose()
{
    if (!dirty_)
        return true;
    switch (session_.prompter.askYesNoCancel(TaskEditor::unsavedQuestion())) {
    case Prompter::Answer::Cancel: return false;
    case Prompter::Answer::No: return true;
    case Prompter::Answer::Yes: break;
    }
    // Unchanged counts as closable; only a refused save keeps the editor open.
    return save() != SaveResult::Refused;
}
