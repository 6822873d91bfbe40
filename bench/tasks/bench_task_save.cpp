// Save round trip of the task editor against a running zentrel-server: the checks, the POST
// to TaskModi.php, the local write and the refill of the own list of 1,000 tasks.
#include "DemoServer.h"
#include "SilentPrompter.h"

#include "app/ServerAddress.h"
#include "app/SignIn.h"
#include "base/Clock.h"
#include "base/Progress.h"
#include "base/Session.h"
#include "org/Organisation.h"
#include "store/Database.h"
#include "store/GridModel.h"
#include "store/TableNames.h"
#include "tasks/TaskList.h"
#include "tasks/TaskSave.h"
#include "tasks/TaskSync.h"
#include "wire/Framing.h"
#include "wire/WireDate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int ListedTasks = 1000;
// With 60 sorted samples, the p95 below is element 60 * 95 / 100 = 57.
constexpr int Saves = 60;
constexpr double GoalMs = 100.0;

// The own table filled as a download would, with tasks the user originated.
QString OwnTasksPayload(int staffId, const QDateTime& now)
{
    QString payload;
    for (int i = 1; i <= ListedTasks; ++i) {
        const QString when = FormatWireDateTime(now.addSecs(-qint64(i) * 3600));
        const QStringList positions{
            QString::number(1000000 + i), u"0|%1;1|%1;2|%1;"_s.arg(staffId), QString(),
            u"第%1号任务：整理客户资料并提交月度报告<+>第二行"_s.arg(i), QString(), QString(), when, when, when,
            UnsetWireDateTime, UnsetWireDateTime, when, QString::number(i % 6), u"本职工作"_s,
            QString::number(i % 4), u"0"_s, QString(), QString(), QString(), u"||||||"_s, QString()};
        payload += positions.join(Separator::TaskField) + Separator::TaskRecordEnd;
    }
    return payload;
}

// Every task built here has nID "0". Its text is numbered by n, and its D1, D2 and D3 are now, now
// plus one day and now plus two days.
TaskValues NewTask(int staffId, const QDateTime& now, int n)
{
    TaskValues task;
    task[nIDColumn] = u"0"_s;
    task[sSIDColumn] = u"0|%1;1|%1;2|%1;"_s.arg(staffId);
    task[sTCONColumn] = u"保存测试任务 %1"_s.arg(n);
    task[D1Column] = FormatWireDateTime(now);
    task[D2Column] = FormatWireDateTime(now.addDays(1));
    task[D3Column] = FormatWireDateTime(now.addDays(2));
    task[iSTAColumn] = u"0"_s;
    task[sCLSColumn] = u"本职工作"_s;
    task[iVIColumn] = u"0"_s;
    task[sR5Column] = u"||||||"_s;
    return task;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "zentrel-server did not start\n");
        return 1;
    }

    QTemporaryDir dir;
    // The success message "保存成功！" is expected after each save and is not printed; any other
    // message goes to stderr.
    SilentPrompter prompter({u"保存成功！"_s});
    NoProgress progress;
    SystemClock clock;
    QNetworkAccessManager network;
    LocalDatabase db(prompter, progress);
    if (!db.ConnectDatabase(dir.path()))
        return 1;
    Session session(db, prompter, progress, clock, network);
    // The provider site comes from the local server, so sign-in and the later POSTs go to that
    // server.
    session.providerSite = server.site();
    LookupProvider(session);
    session.company.CompanyID = 1;
    session.company.CompanyPassword = u"demo2024"_s;
    session.staff.LoginName = u"admin"_s;
    session.staff.StaffPassword = u"admin123"_s;
    if (!SignIn(session, session.company, session.staff) || !DownloadOrganisation(session)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    // The staff id is read after sign-in, and it names the own task table.
    const int me = session.staff.StaffID;
    const QString table = TaskTableName(me);
    db.CopyTableStructure(u"TK"_s, table);
    if (!MergeTaskRecords(db, table, OwnTasksPayload(me, clock.now()), false).ok)
        return 1;

    GridModel grid;
    TaskListFilter filter;
    filter.to = clock.now().date();
    filter.from = filter.to.addDays(-180);
    // A default-constructed TaskValues is passed to every save as the prior values.
    const TaskValues original;
    QList<double> ms;
    for (int n = 0; n < Saves; ++n) {
        TaskValues edited = NewTask(me, clock.now(), n);
        QElapsedTimer timer;
        // Each timed span covers both the save and the refill of the own list.
        timer.start();
        if (!SaveRec(session, me, edited, original))
            return 1;
        // The filter covers the 180 days up to today.
        FillTaskGrid(session, grid, OwnTasksPage, me, filter);
        ms << double(timer.nsecsElapsed()) / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms.at(ms.size() / 2);
    const double p95 = ms.at(ms.size() * 95 / 100);
    std::printf("save round trip (check, POST TaskModi.php, local write, refill of the own list), %d saves;"
                " the list ends with %d rows\n",
                Saves, grid.rowCount());
    std::printf("  median %.1f ms, p95 %.1f ms; goal: median under %.0f ms (median/goal %.2f)\n", median, p95,
                GoalMs, median / GoalMs);
    server.stop();
    return 0;
}
