#include "tasks/Reminders.h"

#include "app/Clock.h"
#include "app/Session.h"
#include "store/Database.h"
#include "tasks/RoleList.h"
#include "tasks/TaskRecord.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 GroupingSecs = 5 * 60;

struct Candidate {
    qint64 id = 0;
    bool executor = false;
    QDateTime at;
};

}  // namespace

QDateTime NoReminderTime()
{
    return QDateTime(QDate(2100, 1, 1), QTime(0, 0));
}

bool ComputeReminders(Session& session, ReminderState& state, bool force, bool reminderWindowOpen)
{
    if (reminderWindowOpen && !force)
        return false;
    LocalDatabase& db = session.db;
    const QString table = TaskTableName(session.staff.StaffID);
    const QDateTime now = session.clock.now();
    const int count = static_cast<int>(session.settings.number(ReminderCountSetting));

    QList<Candidate> candidates;
    if (db.TableExists(table)) {
        const QString quoted = QuotedTableName(table);
        if (!db.ExecuteSql(u"UPDATE "_s + quoted + u" SET sR2 = ? WHERE sR2 = '' OR sR2 IS NULL"_s, {u"0"_s}))
            return false;
        Recordset records = db.OpenRecordset(
            u"SELECT nID, sSID, iSTA, D3, sR2 FROM "_s + quoted +
                u" WHERE iSTA < 4 AND CAST(sR2 AS INTEGER) < ? ORDER BY nID"_s,
            {count});
        if (!records.isOpen())
            return false;
        const struct {
            int role;
            double leadHours;
        } roles[] = {{1, session.settings.number(ExecuteReminderSetting)},
                     {2, session.settings.number(ConfirmReminderSetting)}};
        while (records.next()) {
            const QString dueText = records.value(u"D3"_s).toString();
            const QDateTime due = ParseTaskDate(dueText);
            // A task without a planned completion time has nothing to be reminded of.
            if (!due.isValid() || dueText == UnsetTaskDate || records.value(u"iSTA"_s).toInt() >= 3)
                continue;
            const QString participants = records.value(u"sSID"_s).toString();
            const qint64 given = std::clamp<qint64>(TaskNumber(records.value(u"sR2"_s).toString()), 0, count);
            const qint64 left = count - given;
            for (const auto& role : roles) {
                if (!participants.contains(RoleEntry(role.role, session.staff.StaffID)))
                    continue;
                // sR2 counts the reminders already given: the N reminders of a role fall
                // evenly from the lead time before D3 (sR2 0) to D3 (sR2 N - 1). With a
                // single reminder there is no spread and it falls at D3.
                const double intervalMinutes = count > 1 ? role.leadHours * 60.0 / (count - 1) : 0.0;
                const qint64 offsetSecs = std::llround((left - 1) * intervalMinutes * 60.0);
                candidates.append({records.value(u"nID"_s).toLongLong(), role.role == 1, due.addSecs(-offsetSecs)});
            }
        }
    }

    QDateTime next = NoReminderTime();
    for (const Candidate& c : candidates)
        if (c.at > now)
            next = std::min(next, c.at);

    QStringList executorIds;
    QStringList confirmerIds;
    QDateTime earliestPassed;
    for (const Candidate& c : candidates) {
        const bool passed = c.at <= now;
        if (!passed && c.at.addSecs(-GroupingSecs) >= next)
            continue;
        (c.executor ? executorIds : confirmerIds).append(QString::number(c.id));
        if (passed && (!earliestPassed.isValid() || c.at < earliestPassed))
            earliestPassed = c.at;
    }
    // A listed task whose moment has passed is due at once, not when the next future
    // moment comes (there may be none).
    if (earliestPassed.isValid())
        next = std::min(next, earliestPassed);

    state.nextTime = next;
    state.tag = executorIds.isEmpty() && confirmerIds.isEmpty()
                    ? QString()
                    : executorIds.join(u',') + u'|' + confirmerIds.join(u',');
    return true;
}

ReminderTick DecideReminderTick(const QString& tag, const QDateTime& nextTime, const QDateTime& now)
{
    if (tag.isEmpty())
        return ReminderTick::StopTimer;
    return now > nextTime ? ReminderTick::ShowWindow : ReminderTick::Wait;
}
