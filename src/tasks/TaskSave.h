#pragma once

#include "store/TableNames.h"
#include "tasks/TaskRecord.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class Session;

// A task as the editor holds it: the twenty columns in TaskColumn order, as text. Numbers
// and codes may carry a menu text after their leading number ("1.执行中"); dates are as
// typed or shown, empty for "not set". sSID is the composed role list and sR5 the document
// list.
using TaskValues = std::array<QString, TaskColumnCount>;

// The editor's own checks, run by SaveRec at their place in the order of checks; each shows
// its own message and answers false to stop the save. Empty functions pass.
struct SaveRecChecks {
    std::function<bool()> timeOrder;   // due dates in order
    std::function<bool()> dateTexts;   // every date box holds a date
};

// The keys of a TaskModi.php body after "nID", in the editor's box order.
const QStringList& TaskUploadKeys();

// The number after "任务号:" in a reply of "TaskModi.php"; 0 when it carries none.
int TaskNumberInReply(const QString& reply);
// The server's change time after "D6:" in that reply, stored form; empty when it carries none.
QString TaskChangeTimeInReply(const QString& reply);

enum class SaveOutcome {
    Saved,          // the server took the record
    NothingToSave,  // the record is as loaded: nothing sent
    Refused,        // a check, the server or the network said no
    StaleCopy,      // the server holds a newer copy than the one edited
};

// Saves the edited task of ownerId's table. An empty executor or confirmer list is refused
// with its message and sends nothing, as is a new task without a description; an edited
// record equal to the original is saved already (true, nothing sent). Otherwise POST
// "TaskModi.php", an existing task with BaseD6 = edited[D6Column], the server's change time
// of the copy edited: the server refuses a save from a copy older than its own. On success
// the server's task number and change time are written to edited[nIDColumn] and
// edited[D6Column], the record is stored locally (SaveRecLocal with the table's previous
// highest D6) and "保存成功！" is shown. A failure shows the server's or the network's text
// and changes nothing, locally or in edited.
bool SaveRec(Session& session, int ownerId, TaskValues& edited, const TaskValues& original,
             const SaveRecChecks& checks = {}, SaveOutcome* outcome = nullptr);

// Writes the record into TaskTableName(ownerId) (created from TK when missing) as read
// (sR1 "1"), with D6 := the table's highest D6 before it: the table's watermark then never
// passes the server's own stamp of this save, and the next download brings the server's
// copy. A moved due time or a task taken up again is reminded afresh. One transaction: false
// and nothing written when any statement fails.
bool SaveRecLocal(Session& session, int ownerId, const TaskValues& record);
