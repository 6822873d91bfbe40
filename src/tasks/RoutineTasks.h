#pragma once

#include <QDateTime>
#include <QString>

class Session;

// The earliest schedule entry as of the last look, and whether the 20-second timer runs.
struct RoutineSchedule {
    QDateTime nextDueTime;
    int nextDueId = 0;
    bool timerActive = false;
};

// t advanced by whole periods of n units until it lies after now. "年" and "月" are calendar
// units, each step starting from the previous result (Jan 31 + 1 month is Feb 28/29, then
// Mar 28/29); "天", "时", "分" as named; any other unit counts as weeks. n < 1 counts as 1.
QDateTime NextRunTime(const QDateTime& t, int n, const QString& unit, const QDateTime& now);

// The earliest entry of the user's schedule table with a readable nTim; the timer runs while
// there is one.
RoutineSchedule ScheduleNextDue(Session& session);

// What a TNewTask tick does: generate when the earliest entry's time has come.
bool RoutineTaskDue(const RoutineSchedule& schedule, const QDateTime& now);

// Raises the task of schedule entry entryId and moves its nTim past now. An entry whose post
// got no answer stays due for the next tick. One the server refuses (or whose template is
// gone) would be refused again forever and hold back every later entry: it moves on to its
// next period, its reason is kept for the routine-task list (RoutineRefusal) and handed to
// refusal ("<title>：<reason>") for the one notice the user gets. Returns the schedule as it
// is afterwards.
RoutineSchedule GenerateDueRoutineTask(Session& session, int entryId, QString* refusal = nullptr);

// Why the last post of a schedule entry was refused ("<when>：<reason>"); empty once it
// raised its task again.
QString RoutineRefusal(Session& session, int entryId);
void ForgetRoutineRefusal(Session& session, int entryId);

// The key that makes every retry of one due routine task one task on the server: the entry
// and its due time ("7-20261214090000").
QString RoutineAutoKey(int entryId, const QDateTime& due);

struct RoutinePost {
    enum Outcome { Created, Unanswered, Refused };
    Outcome outcome = Unanswered;
    QString reason;  // why it was refused
};

// Posts a new task built from template templateId, due at due, to "TaskModi.php", with
// autoKey so that a post retried after a lost reply raises no second task. Created when the
// server took it and named its task number; silent either way.
RoutinePost CreateTaskFromTemplate(Session& session, int templateId, const QDateTime& due, const QString& autoKey);
