/*
 * Saves an edited task to the server and mirrors it into the owner's local table. SaveRec runs the
 * checks, builds a TaskModi.php body from TaskUploadKeys and posts it. When the reply carries a
 * task number, SaveRec writes that number and the server's change time back into edited before
 * SaveRecLocal stores the row. SaveRecLocal works inside one transaction: it gives the table the
 * TK structure, reads the table's latest D6, then updates or inserts the row. TaskNumberInReply
 * and TaskChangeTimeInReply pull labelled values out of the reply.
 */
#include "tasks/TaskSave.h"

#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/Database.h"
#include "store/PreparedQuery.h"
#include "store/SqlText.h"
#include "store/TableNames.h"
#include "tasks/Reminders.h"
#include "tasks/RoleList.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

const QString TaskTemplate = u"TK"_s;
// What the server says of a save from a copy older than its own.
const QString StaleCopyRefusal = u"已被同事修改"_s;

int ColumnOf(const QString& name)
{
    // Gives -1 for a name that is not a column. Every upload key is a column, so the size_t
    // conversions in this file index real columns.
    return int(TaskColumnNames().indexOf(name));
}

QVariant StoredValue(const QString& column, const QString& text)
{
    // Numbers become qint64 and dates become the stored layout or UnsetTaskDate. Other kinds keep
    // the text.
    switch (KindOfColumn(column)) {
    case ColumnKind::Number:
        return TaskNumber(text);
    case ColumnKind::Date: {
        const QDateTime at = ParseTaskDate(text.trimmed());
        return at.isValid() ? StoredTaskDate(at) : UnsetTaskDate;
    }
    case ColumnKind::Text:
    case ColumnKind::None:
        break;
    }
    return text;
}

}  // namespace

const QStringList& TaskUploadKeys()
{
    // The only columns sent, and the only edited columns rewritten locally, in this order.
    static const QStringList keys = {u"sTCON"_s, u"sCCON"_s, u"sECON"_s, u"D5"_s, u"D4"_s,   u"D2"_s,   u"D3"_s,
                                     u"D1"_s,    u"sCLS"_s,  u"iSTA"_s,  u"iVI"_s, u"sSID"_s, u"sR4"_s, u"sR5"_s};
    return keys;
}

bool SaveRec(Session& session, int ownerId, TaskValues& edited, const TaskValues& original, const SaveRecChecks& checks,
             SaveOutcome* outcome)
{
    SaveOutcome ignored;
    // Callers may pass no outcome, and every path still writes one. Refused stands until a later
    // step sets something else.
    SaveOutcome& result = outcome ? *outcome : ignored;
    result = SaveOutcome::Refused;
    const QString& roles = edited[sSIDColumn];
    // Role "1" and role "2" each need at least one person.
    if (IdsOfRole(roles, u"1"_s).isEmpty()) {
        session.prompter.message(u"执行人不能为空！"_s);
        return false;
    }
    if (IdsOfRole(roles, u"2"_s).isEmpty()) {
        session.prompter.message(u"确认人不能为空！"_s);
        return false;
    }
    // The checks run in a fixed order: roles, timeOrder, unchanged record, description, dateTexts.
    // An unchanged record succeeds before the description and date checks are reached.
    if (checks.timeOrder && !checks.timeOrder())
        return false;
    if (edited == original) {
        result = SaveOutcome::NothingToSave;
        return true;
    }
    const int taskId = int(TaskNumber(edited[nIDColumn]));
    // A task nobody can tell what it is about is no task; existing ones keep what they have.
    if (taskId < 1 && edited[sTCONColumn].trimmed().isEmpty()) {
        session.prompter.message(u"任务描述不能为空！"_s);
        return false;
    }
    if (checks.dateTexts && !checks.dateTexts())
        return false;

    QList<std::pair<QString, QString>> values;
    for (const QString& key : TaskUploadKeys())
        values.append({key, edited[size_t(ColumnOf(key))]});
    QString body = EncodeTaskUpload(taskId, values);
    if (taskId > 0) {
        // Existing tasks send the D6 of the copy being edited as BaseD6. A refusal containing
        // StaleCopyRefusal then gives StaleCopy.
        const QDateTime base = ParseTaskDate(edited[D6Column].trimmed());
        body += u"&BaseD6="_s + EncodeFormText(base.isValid() ? StoredTaskDate(base) : UnsetTaskDate);
    }
    QString reply;
    int timeout = 0;
    QString error = WebPostForm(session, CompanyPageURL(session, u"TaskModi.php"_s), body, reply, Marker::End, timeout);
    const int number = error.isEmpty() ? TaskNumberInReply(reply) : 0;
    // A reply without a number is no save: task 0 would be written locally.
    if (error.isEmpty() && number < 1)
        error = u"保存失败！"_s;
    if (!error.isEmpty()) {
        if (error.contains(StaleCopyRefusal))
            result = SaveOutcome::StaleCopy;
        // A cancelled request stays silent. A stale copy is still reported as a failure.
        if (error != RequestError::Cancelled)
            session.prompter.message(error);
        return false;
    }

    edited[nIDColumn] = QString::number(number);
    // For a new task, the number is the one the server assigned. D6 is empty when the reply
    // carries no readable "D6:".
    edited[D6Column] = TaskChangeTimeInReply(reply);
    // The server has the task: a local copy that cannot be written comes with the next download.
    SaveRecLocal(session, ownerId, edited);
    result = SaveOutcome::Saved;
    session.prompter.message(u"保存成功！"_s);
    return true;
}

bool SaveRecLocal(Session& session, int ownerId, const TaskValues& record)
{
    LocalDatabase& db = session.db;
    const QString table = TaskTableName(ownerId);
    const qint64 number = TaskNumber(record[nIDColumn]);
    Transaction transaction(db);
    if (!transaction.isActive() || !db.CopyTableStructure(TaskTemplate, table))
        return false;
    // The table's highest change time before this save, read inside the write so nothing can
    // come between them; read quietly, as a message box would run events inside it.
    QString changeTime = UnsetTaskDate;
    {
        PreparedQuery latest(db, u"SELECT MAX(D6) FROM "_s + QuotedTableName(table));
        if (!latest.exec({}))
            return false;
        if (latest.next() && !latest.value(0).isNull())
            changeTime = latest.value(0).toString();
    }

    QVariantMap row;
    for (const QString& key : TaskUploadKeys())
        row.insert(key, StoredValue(key, record[size_t(ColumnOf(key))]));
    // nID is stored as a number and sR1 as "1". D6 is the table's previous highest change time
    // rather than the one in record.
    row.insert(u"nID"_s, number);
    row.insert(u"sR1"_s, u"1"_s);
    row.insert(u"D6"_s, changeTime);

    // A local copy may carry the negative number.
    bool exists = false;
    {
        PreparedQuery stored(db, u"SELECT D3, iSTA FROM "_s + QuotedTableName(table) + u" WHERE nID IN (?, ?) LIMIT 1"_s);
        // A lookup that failed must not turn an update into a second row.
        if (!stored.exec({number, -number}))
            return false;
        if (stored.next()) {
            exists = true;
            // Parsed dates are compared, so a mere difference in layout does not count as moving
            // the due date.
            const bool dueMoved =
                ParseTaskDate(stored.value(0).toString()) != ParseTaskDate(row.value(u"D3"_s).toString());
            // sR2 is reset to "0" when a stored state at or above FirstUnremindedState falls below
            // it.
            const bool takenUp = stored.value(1).toLongLong() >= FirstUnremindedState
                                 && row.value(u"iSTA"_s).toLongLong() < FirstUnremindedState;
            if (dueMoved || takenUp)
                row.insert(u"sR2"_s, u"0"_s);
        }
    }
    // The update matches both signs, so a local copy under the negative number takes the server's
    // number. The commit happens only after a successful write.
    const bool written = exists ? db.updateRows(table, row, u"nID IN (?, ?)"_s, {number, -number})
                                : db.insertRow(table, row);
    return written && transaction.commit();
}

QString TaskChangeTimeInReply(const QString& reply)
{
    static const QString label = u"D6:"_s;
    const qsizetype at = reply.indexOf(label);
    if (at < 0)
        return {};
    // Reads the text after "D6:" up to the first Marker::LineEnd. A value that does not parse
    // gives an empty text.
    const QDateTime changed = ParseTaskDate(reply.mid(at + label.size()).section(Marker::LineEnd, 0, 0).trimmed());
    return changed.isValid() ? StoredTaskDate(changed) : QString();
}

int TaskNumberInReply(const QString& reply)
{
    static const QString label = u"任务号:"_s;
    const qsizetype at = reply.indexOf(label);
    // "任务号:57…" gives 57. A reply without the label gives 0, which SaveRec treats as a failed
    // save.
    return at < 0 ? 0 : int(TaskNumber(QStringView(reply).sliced(at + label.size())));
}
