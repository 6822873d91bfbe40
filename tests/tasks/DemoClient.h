#pragma once

// A client of its own (data folder, session) signed in to a running zentrel-server with the
// demo company.

#include "DemoServer.h"
#include "TaskFixture.h"

#include "app/ServerAddress.h"
#include "app/SignIn.h"
#include "store/GridModel.h"
#include "tasks/TaskDownload.h"
#include "tasks/TaskList.h"

#include <QSignalSpy>

struct DemoClient {
    TestSession t;
    Session& session = t.session;

    bool signIn(const DemoServer& server, const QString& login)
    {
        t.clock.set(QDateTime::currentDateTime());
        session.providerSite = server.site();
        LookupProvider(session);
        CompanyInfo company;
        company.CompanyID = 1;
        company.CompanyPassword = u"demo2024"_s;
        StaffInfo staff;
        staff.LoginName = login;
        staff.StaffPassword = u"123456"_s;
        return SignIn(session, company, staff) && DownloadOrganisation(session);
    }

    // One background download, waited for; the number of tasks it announced, -1 without a
    // reply. refill tells whether a deleted task was shown in ownGrid.
    int backgroundDownload(TaskDownloader& down, const GridModel& ownGrid, bool* refill = nullptr)
    {
        t.clock.set(QDateTime::currentDateTime());
        QSignalSpy changed(&down, &TaskDownloader::tasksChanged);
        QSignalSpy finished(&down.request(), &RequestSlot::finished);
        const bool shownDeleted = BackgroundTaskDownload(session, down, ownGrid);
        if (refill)
            *refill = shownDeleted;
        if (!finished.wait(10000))
            return -1;
        return changed.isEmpty() ? 0 : changed.constFirst().constFirst().toInt();
    }

    int backgroundDownload()
    {
        TaskDownloader down(session);
        return backgroundDownload(down, GridModel());
    }

    // The own page's list, with the row of task id selected.
    void selectOwnTask(GridModel& grid, int id)
    {
        FillTaskGrid(session, grid, OwnTasksPage, session.staff.StaffID, TaskListFilter{{}, {}, -1, -1, false});
        for (int r = 0; r < grid.rowCount(); ++r) {
            if (grid.text(r, 0) == QString::number(id))
                grid.setSelection(r, r);
        }
    }
};
