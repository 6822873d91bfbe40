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

// Raises the task of schedule entry entryId and moves its nTim past now; an entry whose post
// fails stays due for the next tick. Returns the schedule as it is afterwards.
RoutineSchedule GenerateDueRoutineTask(Session& session, int entryId);

// Posts a new task built from template templateId, due at due, to "TaskModi.php". True when
// the server took it and named its task number; silent either way.
bool CreateTaskFromTemplate(Session& session, int templateId, const QDateTime& due);
