#pragma once

// Steps of a client against a running zentrel-server: a background download waited for, and
// the own page's list with one task selected.

#include "SignedInClient.h"

#include "store/GridModel.h"
#include "tasks/TaskDownload.h"
#include "tasks/TaskList.h"

#include <QSignalSpy>

// One background download, waited for; the number of tasks it announced, -1 without a
// reply. refill tells whether a deleted task was shown in ownGrid.
inline int BackgroundDownload(SignedInClient& client, TaskDownloader& down, const GridModel& ownGrid,
                              bool* refill = nullptr)
{
    client.t.clock.set(QDateTime::currentDateTime());
    QSignalSpy changed(&down, &TaskDownloader::tasksChanged);
    QSignalSpy finished(&down.request(), &RequestSlot::finished);
    const bool shownDeleted = BackgroundTaskDownload(client.session, down, ownGrid);
    if (refill)
        *refill = shownDeleted;
    if (!finished.wait(10000))
        return -1;
    return changed.isEmpty() ? 0 : changed.constFirst().constFirst().toInt();
}

inline int BackgroundDownload(SignedInClient& client)
{
    TaskDownloader down(client.session);
    return BackgroundDownload(client, down, GridModel());
}

// The own page's list, with the row of task id selected.
inline void SelectOwnTask(SignedInClient& client, GridModel& grid, int id)
{
    Session& session = client.session;
    FillTaskGrid(session, grid, OwnTasksPage, session.staff.StaffID, TaskListFilter{{}, {}, -1, -1, false});
    for (int r = 0; r < grid.rowCount(); ++r) {
        if (grid.text(r, 0) == QString::number(id))
            grid.setSelection(r, r);
    }
}
