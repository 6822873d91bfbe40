// A process for tasks_merge_kill to kill: merges a downloaded payload into a task table of a
// data folder, as the background download does (the changed numbers noted in "更新任务ID号").
//   merge_kill_helper DATA_DIR PAYLOAD_FILE TABLE
// Prints "parsed" once the payload is parsed and checked, right before the one transaction
// that writes it starts, then "merged N" (N records new or changed) when it committed.
// Exit codes: 0 merged, 1 the merge failed, 2 bad arguments or unreadable input.

#include "ScriptedPrompter.h"

#include "base/Progress.h"
#include "store/Database.h"
#include "tasks/TaskSync.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return 2;
    QFile file(args.at(2));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QString payload = QString::fromUtf8(file.readAll());

    ScriptedPrompter prompter;
    NoProgress progress;
    LocalDatabase db(prompter, progress);
    if (!db.ConnectDatabase(args.at(1)))
        return 2;

    const QList<DecodedTask> tasks = ParseTaskRecords(payload);
    std::printf("parsed %d\n", int(tasks.size()));
    std::fflush(stdout);
    const MergeResult result = WriteTaskRecords(db, args.at(3), tasks, true);
    if (!result.ok)
        return 1;
    std::printf("merged %d\n", result.changed);
    std::fflush(stdout);
    return 0;
}
