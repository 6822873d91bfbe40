/*
 * Schedules task reminders for the session's staff member from that member's task table. Each
 * unfinished task with a due time gets count reminders for each role the member holds in it. The
 * reminders are spread over the role's lead time up to due, and sR2 stores how many have been
 * given. ComputeReminders finds the next moment and builds a tag of task IDs, the executor list
 * and the confirmer list joined by '|'. DecideReminderTick turns the tag and the time into a timer
 * action. RecordRemindersGiven advances sR2 for the tagged tasks, and FillReminderList lists them
 * with the overdue rows marked.
 */
#include "tasks/Reminders.h"

#include "base/Clock.h"
#include "base/Session.h"
#include "store/Database.h"
#include "store/GridModel.h"
#include "store/SqlText.h"
#include "store/TableNames.h"
#include "tasks/RoleList.h"
#include "tasks/TaskRecord.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Candidates within this many seconds of the moment the window shows are grouped into it.
constexpr qint64 GroupingSecs = 5 * 60;

// One reminder moment of one task for one role.
struct Candidate {
    qint64 id = 0;
    bool executor = false;
    QDateTime at;
};

// The moment of reminder number given (0-based) of count, spread evenly from the lead time
// before due to due itself. A single reminder falls at due.
QDateTime ReminderMoment(const QDateTime& due, qint64 given, int count, double leadHours)
{
    // With count 3 and a lead of 2 hours, the interval is 60 minutes. Reminder 0 falls at due
    // minus 2 hours, reminder 1 at due minus 1 hour, and reminder 2 at due.
    const double intervalMinutes = count > 1 ? leadHours * 60.0 / (count - 1) : 0.0;
    // Rounding to whole seconds keeps fractional minutes.
    return due.addSecs(-std::llround((count - given - 1) * intervalMinutes * 60.0));
}

// The rows of an overdue task stand out.
constexpr quint32 OverdueColour = 0xFFFF0000u;

double LeadHours(const Session& session, bool executor)
{
    return session.settings.number(executor ? ExecuteReminderSetting : ConfirmReminderSetting);
}

}  // namespace

QDateTime ReminderDueTime(const QString& storedDue)
{
    // Unparsable text or the unset marker gives an invalid time. A time of exactly midnight is
    // read as a date-only due and moved to DateOnlyDueTime.
    QDateTime due = ParseTaskDate(storedDue);
    if (!due.isValid() || storedDue == UnsetTaskDate)
        return {};
    if (due.time() == QTime(0, 0))
        due.setTime(DateOnlyDueTime);
    return due;
}

QDateTime NoReminderTime()
{
    // Stands for no pending reminder and starts the search for the earliest moment, so any real
    // candidate comes before it.
    return QDateTime(QDate(2100, 1, 1), QTime(0, 0));
}

bool ComputeReminders(Session& session, ReminderState& state, bool force, bool reminderWindowOpen)
{
    // While the window is open, only a forced run recomputes. False leaves state as it was.
    if (reminderWindowOpen && !force)
        return false;
    LocalDatabase& db = session.db;
    const QString table = TaskTableName(session.staff.StaffID);
    const QDateTime now = session.clock.now();
    // A count below 1 skips the query. That gives no candidates, an empty tag and next at
    // NoReminderTime.
    const int count = static_cast<int>(session.settings.number(ReminderCountSetting));

    QList<Candidate> candidates;
    if (count >= 1 && db.TableExists(table)) {
        const QString quoted = QuotedTableName(table);
        // Blank counters become '0' because a NULL would fail the CAST comparison below and the
        // task would be skipped.
        if (!db.ExecuteSql(u"UPDATE "_s + quoted + u" SET sR2 = ? WHERE sR2 = '' OR sR2 IS NULL"_s, {u"0"_s}))
            return false;
        Recordset records = db.OpenRecordset(
            u"SELECT nID, sSID, D3, sR2 FROM "_s + quoted +
                u" WHERE iSTA < ? AND CAST(sR2 AS INTEGER) < ? ORDER BY nID"_s,
            {FirstUnremindedState, count});
        if (!records.isOpen())
            return false;
        while (records.next()) {
            const QDateTime due = ReminderDueTime(records.value(u"D3"_s).toString());
            // A task without a planned completion time has nothing to be reminded of.
            if (!due.isValid())
                continue;
            const QString participants = records.value(u"sSID"_s).toString();
            // The counter is clamped to the range 0 to count.
            const qint64 given = std::clamp<qint64>(TaskNumber(records.value(u"sR2"_s).toString()), 0, count);
            for (const bool executor : {true, false}) {
                const int role = int(executor ? TaskRole::Executor : TaskRole::Confirmer);
                const double lead = LeadHours(session, executor);
                // A negative lead time turns the role's reminders off; it is no time after due.
                if (lead < 0 || !participants.contains(RoleEntryText(role, session.staff.StaffID)))
                    continue;
                // sR2 counts the reminders already given, so the next one is number sR2.
                candidates.append({records.value(u"nID"_s).toLongLong(), executor, ReminderMoment(due, given, count, lead)});
            }
        }
    }

    QDateTime next = NoReminderTime();
    QDateTime earliestPassed;
    for (const Candidate& c : candidates) {
        // Future moments give the earliest future one, and passed moments give the earliest passed
        // one.
        if (c.at > now)
            next = std::min(next, c.at);
        else if (!earliestPassed.isValid() || c.at < earliestPassed)
            earliestPassed = c.at;
    }
    // A passed moment is due at once, not when the next future moment comes (there may be
    // none); the window then opens now and groups what falls due within 5 minutes of now.
    const QDateTime shownAt = earliestPassed.isValid() ? now : next;
    // next becomes the passed moment, which already lies behind now.
    if (earliestPassed.isValid())
        next = earliestPassed;

    QStringList executorIds;
    QStringList confirmerIds;
    for (const Candidate& c : candidates) {
        // With now at 10:00, every passed moment is kept. A moment at 10:04 is kept because 09:59
        // is before 10:00, while one at 10:06 waits. With nothing passed and next at 11:00, a
        // moment at 11:03 is kept and one at 11:06 waits.
        if (c.at > now && c.at.addSecs(-GroupingSecs) >= shownAt)
            continue;
        (c.executor ? executorIds : confirmerIds).append(QString::number(c.id));
    }

    state.nextTime = next;
    // For example, "12,15|12". An empty tag makes DecideReminderTick stop the timer.
    state.tag = executorIds.isEmpty() && confirmerIds.isEmpty()
                    ? QString()
                    : executorIds.join(u',') + u'|' + confirmerIds.join(u',');
    return true;
}

ReminderTick DecideReminderTick(const QString& tag, const QDateTime& nextTime, const QDateTime& now)
{
    if (tag.isEmpty())
        return ReminderTick::StopTimer;
    // The window shows only once now is strictly after nextTime.
    return now > nextTime ? ReminderTick::ShowWindow : ReminderTick::Wait;
}

bool RecordRemindersGiven(Session& session, const QString& tag)
{
    const int count = static_cast<int>(session.settings.number(ReminderCountSetting));
    const QString quoted = QuotedTableName(TaskTableName(session.staff.StaffID));
    const QDateTime now = session.clock.now();
    // List 0 holds executors and list 1 confirmers; any third part is ignored.
    const QStringList lists = tag.split(u'|');
    QHash<qint64, qint64> given;  // new counter by task
    for (int list = 0; list < std::min<qsizetype>(lists.size(), 2); ++list) {
        for (const QString& idText : lists.at(list).split(u',', Qt::SkipEmptyParts)) {
            const qint64 id = TaskNumber(idText);
            Recordset row = session.db.OpenRecordset(u"SELECT D3, sR2 FROM "_s + quoted + u" WHERE nID = ?"_s, {id});
            // A failed read returns before any counter is written.
            if (!row.isOpen())
                return false;
            // A task that no longer exists is skipped.
            if (!row.next())
                continue;
            const QDateTime due = ReminderDueTime(row.value(0).toString());
            const qint64 before = std::max<qint64>(TaskNumber(row.value(1).toString()), 0);
            // At least one more reminder, and every reminder whose moment has passed counts
            // as given, so a late window does not repeat the earlier ones.
            qint64 counter = std::max(given.value(id, 0), before + 1);
            if (due.isValid())
                while (counter < count && ReminderMoment(due, counter, count, LeadHours(session, list == 0)) <= now)
                    ++counter;
            // The counter never exceeds count.
            given.insert(id, std::min<qint64>(counter, std::max(count, 0)));
        }
    }
    // The counters are written only after every row has been read, and the result of commit is
    // returned.
    Transaction transaction(session.db);
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        if (!session.db.ExecuteSql(u"UPDATE "_s + quoted + u" SET sR2 = ? WHERE nID = ?"_s,
                                   {QString::number(it.value()), it.key()}))
            return false;
    return transaction.commit();
}

int FillReminderList(Session& session, GridModel& grid, const QString& ids)
{
    grid.setColumns({u"nID"_s, u"序号"_s, u"D3"_s, u"sTCON"_s}, {u"nID"_s, u"序号"_s, u"计划完成时间"_s, u"任务内容"_s}, 1);
    grid.clearRows();
    QVariantList binds;
    QStringList marks;
    // For example, " 3, 0,7" keeps 3 and 7; IDs below 1 are dropped.
    for (const QString& idText : ids.split(u',', Qt::SkipEmptyParts)) {
        const qint64 id = TaskNumber(idText.trimmed());
        if (id > 0) {
            binds << id;
            marks << u"?"_s;
        }
    }
    if (binds.isEmpty())
        return 0;
    const QString table = TaskTableName(session.staff.StaffID);
    if (!session.db.TableExists(table))
        return 0;
    Recordset rows = session.db.OpenRecordset(u"SELECT nID, D3, sTCON FROM "_s + QuotedTableName(table) +
                                                  u" WHERE nID IN ("_s + marks.join(u',') + u") ORDER BY D3"_s,
                                              binds);
    const QDateTime now = session.clock.now();
    int number = 0;
    int overdue = 0;
    while (rows.next()) {
        const QDateTime due = ReminderDueTime(rows.value(1).toString());
        // A task is overdue only when its due time is strictly before now.
        const bool late = due.isValid() && due < now;
        QString dueText = due.isValid() ? due.toString(u"MM月dd日 HH:mm"_s) : QString();
        if (late)
            dueText += OverdueMark;
        // The 序号 column numbers rows from 1 in due order.
        grid.appendRow({rows.value(0).toString(), QString::number(++number), dueText, rows.value(2).toString()});
        if (late) {
            grid.setRowForeground(grid.rowCount() - 1, OverdueColour);
            ++overdue;
        }
    }
    // Returns the number of overdue rows, and 0 when no IDs remain or the table is missing.
    return overdue;
}
