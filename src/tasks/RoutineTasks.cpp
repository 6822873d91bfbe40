/*
 * Generates tasks from the user's routine schedule. ScheduleNextDue scans the schedule table for
 * the earliest readable nTim, and RoutineTaskDue compares it with now. GenerateDueRoutineTask then
 * posts the task built by CreateTaskFromTemplate, advances nTim with NextRunTime unless the post
 * went unanswered, and keeps or clears a refusal text in a parameter named after company, staff
 * and entry. Each generation ends with a fresh ScheduleNextDue, so the caller always gets the
 * schedule as it stands afterwards.
 */
#include "tasks/RoutineTasks.h"

#include "base/Clock.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/Database.h"
#include "store/Params.h"
#include "store/SqlText.h"
#include "store/TableNames.h"
#include "tasks/TaskRecord.h"
#include "tasks/TaskSave.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"

#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Bounds the month loop, so a very old t still finishes; at 1 month per step this covers about
// 1,666 years.
constexpr int MaxCalendarSteps = 20000;
constexpr qint64 SecondsPerDay = 86400;
// Written into D4 to D6 of a newly posted task as the unset date.
const QString NotSetDate = u"1900-1-1"_s;

QString ScheduleTable(const Session& session)
{
    return QuotedTableName(ScheduleTableName(session.company.CompanyID, session.staff.StaffID));
}

QString RefusalParam(const Session& session, int entryId)
{
    // The parameter name embeds the unquoted schedule table name and the entry ID, so each user's
    // entry has its own slot.
    return u"例行工作未生成_"_s + ScheduleTableName(session.company.CompanyID, session.staff.StaffID) + u'_'
           + QString::number(entryId);
}

// Whole periods of a fixed length are skipped in one step: a minute schedule left unattended
// for months must land after now at once, not one tick's post at a time.
QDateTime AdvanceFixed(const QDateTime& t, qint64 periodSecs, const QDateTime& now)
{
    // Example: t 10:00, now 10:25, period 600 s. behind is 1500, so steps = 2 + 1 = 3 and the
    // result is 10:30. A t already after now still moves one period.
    const qint64 behind = t.secsTo(now);
    const qint64 steps = behind < 0 ? 1 : behind / periodSecs + 1;
    return t.addSecs(steps * periodSecs);
}

QDateTime AdvanceDays(const QDateTime& t, qint64 periodDays, const QDateTime& now)
{
    // Days keep their wall-clock time across daylight-saving changes.
    const qint64 behind = t.date().daysTo(now.date());
    // Jumps whole periods by calendar date first; the loop then finishes the job. Example: t on
    // day 1 at 09:00, now day 10 at 12:00, period 3 days: behind = 9, so it jumps 9 days to day 10
    // at 09:00; that is not after now, so one more step gives day 13 at 09:00.
    QDateTime next = t.addDays(std::max<qint64>(1, behind / periodDays) * periodDays);
    while (next <= now)
        next = next.addDays(periodDays);
    return next;
}

QDateTime AdvanceCalendar(QDateTime t, int months, const QDateTime& now)
{
    // Each step starts from the previous result, so a day clamped by a short month stays clamped
    // in later steps.
    for (int step = 0; step < MaxCalendarSteps; ++step) {
        t = t.addMonths(months);
        if (t > now)
            break;
    }
    return t;
}

QDateTime AddDays(const QDateTime& t, double days)
{
    // Fractional days become rounded seconds, so 0.5 adds 43,200 seconds.
    return t.addSecs(qRound64(days * SecondsPerDay));
}

}  // namespace

QDateTime NextRunTime(const QDateTime& t, int n, const QString& unit, const QDateTime& now)
{
    // An invalid time is returned unchanged.
    if (!t.isValid())
        return t;
    const int count = std::max(n, 1);
    if (unit == u"年"_s)
        return AdvanceCalendar(t, 12 * std::min(count, std::numeric_limits<int>::max() / 12), now);
    if (unit == u"月"_s)
        return AdvanceCalendar(t, count, now);
    if (unit == u"天"_s)
        return AdvanceDays(t, count, now);
    if (unit == u"时"_s)
        return AdvanceFixed(t, qint64(count) * 3600, now);
    if (unit == u"分"_s)
        return AdvanceFixed(t, qint64(count) * 60, now);
    // Any other unit, including an empty one, counts as weeks.
    return AdvanceDays(t, qint64(count) * 7, now);
}

RoutineSchedule ScheduleNextDue(Session& session)
{
    RoutineSchedule schedule;
    Recordset rows = session.db.OpenRecordset(u"SELECT * FROM "_s + ScheduleTable(session) + u" ORDER BY nTim, ID"_s);
    // An entry whose time cannot be read would never come due and must not hold back the rest.
    while (rows.next()) {
        const QDateTime due = ParseTaskDate(rows.value(u"nTim"_s).toString().trimmed());
        // The comparison is strict, so among equal times the row met first (by the SQL's nTim, ID
        // order) is kept.
        if (due.isValid() && (!schedule.nextDueTime.isValid() || due < schedule.nextDueTime)) {
            schedule.nextDueTime = due;
            schedule.nextDueId = rows.value(u"ID"_s).toInt();
        }
    }
    schedule.timerActive = schedule.nextDueTime.isValid();
    return schedule;
}

bool RoutineTaskDue(const RoutineSchedule& schedule, const QDateTime& now)
{
    return schedule.timerActive && schedule.nextDueTime.isValid() && schedule.nextDueTime <= now;
}

RoutineSchedule GenerateDueRoutineTask(Session& session, int entryId, QString* refusal)
{
    // An ID below 1 skips generation but still returns the current schedule.
    if (entryId >= 1) {
        const QString table = ScheduleTableName(session.company.CompanyID, session.staff.StaffID);
        Recordset rows = session.db.OpenRecordset(u"SELECT * FROM "_s + QuotedTableName(table) + u" WHERE ID=?"_s,
                                                  {entryId});
        if (rows.next()) {
            const QDateTime due = ParseTaskDate(rows.value(u"nTim"_s).toString().trimmed());
            const QString title = rows.value(u"Tit"_s).toString();
            const int period = rows.value(u"cTim"_s).toInt();
            const QString unit = rows.value(u"cUnit"_s).toString();
            // An unreadable due time gives a default RoutinePost, which counts as unanswered, so
            // nTim is left as it is.
            const RoutinePost post = due.isValid() ? CreateTaskFromTemplate(session, rows.value(u"MID"_s).toInt(), due,
                                                                            RoutineAutoKey(entryId, due))
                                                   : RoutinePost{};
            // nTim moves only once the server has answered, whether it created the task or refused
            // it.
            if (post.outcome != RoutinePost::Unanswered) {
                // The next run is computed from the old due time, not from now, so the entry keeps
                // its time of day and phase.
                const QDateTime next = NextRunTime(due, period, unit, session.clock.now());
                session.db.updateRows(table, {{u"nTim"_s, StoredTaskDate(next)}}, u"ID=?"_s, {entryId});
            }
            if (post.outcome == RoutinePost::Created) {
                ForgetRoutineRefusal(session, entryId);
            } else if (post.outcome == RoutinePost::Refused) {
                SetParam(session.db, RefusalParam(session, entryId),
                         session.clock.now().toString(u"yyyy-MM-dd HH:mm"_s) + u"："_s + post.reason);
                if (refusal)
                    *refusal = title + u"："_s + post.reason;
            }
        }
    }
    return ScheduleNextDue(session);
}

QString RoutineRefusal(Session& session, int entryId)
{
    return GetParam(session.db, RefusalParam(session, entryId));
}

void ForgetRoutineRefusal(Session& session, int entryId)
{
    const QString param = RefusalParam(session, entryId);
    // Writes only when a refusal is stored, sparing a parameter write on every successful
    // generation.
    if (!GetParam(session.db, param).isEmpty())
        SetParam(session.db, param, QString());
}

QString RoutineAutoKey(int entryId, const QDateTime& due)
{
    return QString::number(entryId) + u'-' + due.toString(u"yyyyMMddHHmmss"_s);
}

RoutinePost CreateTaskFromTemplate(Session& session, int templateId, const QDateTime& due, const QString& autoKey)
{
    if (!due.isValid())
        return {};
    Recordset row = session.db.OpenRecordset(u"SELECT * FROM 模板 WHERE nID=?"_s, {templateId});
    // A template ID of 0 or a missing template row counts as a final refusal, so the entry still
    // moves on.
    if (templateId == 0 || !row.next())
        return {RoutinePost::Refused, u"例行工作的任务模板不存在"_s};

    // The template's D2 and D3 are day offsets: start = due + D2, finish = start + D3. For
    // example, D2 = 1.5 and D3 = 2 give start = due + 36 h and finish = due + 84 h.
    const QDateTime start = AddDays(due, row.value(u"D2"_s).toDouble());
    const QDateTime finish = AddDays(start, row.value(u"D3"_s).toDouble());
    const std::pair<QString, QString> values[] = {
        {u"nID"_s, u"0"_s},
        {u"sSID"_s, row.value(u"sSID"_s).toString()},
        {u"sTCON"_s, row.value(u"sTCON"_s).toString()},
        {u"sECON"_s, {}},
        {u"sCCON"_s, {}},
        {u"D1"_s, StoredTaskDate(due)},
        {u"D2"_s, StoredTaskDate(start)},
        {u"D3"_s, StoredTaskDate(finish)},
        {u"D4"_s, NotSetDate},
        {u"D5"_s, NotSetDate},
        {u"D6"_s, NotSetDate},
        {u"iSTA"_s, u"0"_s},
        {u"sCLS"_s, row.value(u"sCLS"_s).toString()},
        {u"iVI"_s, QString::number(row.value(u"iVI"_s).toInt())},
        {u"sR1"_s, {}},
        {u"sR2"_s, {}},
        {u"sR3"_s, {}},
        {u"sR4"_s, {}},
        {u"sR5"_s, {}},
        {u"sR6"_s, {}},
        {u"AutoKey"_s, autoKey},
    };
    QString body;
    for (const auto& [key, value] : values)
        body += u'&' + key + u'=' + EncodeFormText(value);

    QString reply;
    int timeout = 0;
    const QString error =
        WebPostForm(session, CompanyPageURL(session, u"TaskModi.php"_s), body, reply, Marker::End, timeout);
    // An empty error without a positive task number in the reply falls through to the unanswered
    // result.
    if (error.isEmpty() && TaskNumberInReply(reply) > 0)
        return {RoutinePost::Created, {}};
    // Only a server's own refusal is final; a reply that never came is asked again.
    if (!error.isEmpty() && !IsRequestFailure(error))
        return {RoutinePost::Refused, error};
    return {};
}
