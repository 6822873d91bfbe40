// FillTaskGrid of 10,000 tasks: the fill, role names from the organisation, code and
// document texts, and the colours.
#include "SilentPrompter.h"

#include "base/Clock.h"
#include "base/Progress.h"
#include "base/Session.h"
#include "store/Database.h"
#include "store/GridModel.h"
#include "store/TableNames.h"
#include "tasks/TaskList.h"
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

// Every run must show exactly this many rows, or the run exits with 1.
constexpr int Tasks = 10000;
// The sSID ids in the payload are at most i % 60 + 1, i % 29 + 1, i % 23 + 1 and i % 17 + 1. All
// of them fall within 1 to 60, so each one matches a member added below.
constexpr int Staff = 60;
constexpr int Runs = 7;

// Builds the download text: each task's 21 fields are joined by TaskField and followed by
// TaskRecordEnd. The fourth field holds a "<+>" between two lines, and the twentieth field carries
// two file names separated by CRLF.
QString Payload()
{
    const QDateTime base(QDate(2010, 1, 1), QTime(8, 0));
    // Tasks are 613 seconds apart, so task 10,000 starts about 71 days after the base date
    // (6,130,000 s).
    const auto date = [&](int i, int days) {
        return base.addSecs(qint64(i) * 613 + qint64(days) * 86400).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    };
    QString payload;
    for (int i = 1; i <= Tasks; ++i) {
        const QStringList positions{
            QString::number(i), u"0|%1;1|%2;1|%3;2|%1;3|%4;"_s.arg(i % Staff + 1).arg(i % 17 + 1).arg(i % 29 + 1).arg(i % 23 + 1),
            QString(), u"第%1号任务：整理客户资料并提交月度报告<+>第二行"_s.arg(i), u"执行说明"_s, u"确认说明"_s,
            date(i, 0), date(i, 1), date(i, 3), i % 3 ? UnsetWireDateTime : date(i, 4), UnsetWireDateTime, date(i, 6),
            QString::number(i % 6), u"本职工作"_s, QString::number(i % 4), u"0"_s, QString(), QString(), u"备注"_s,
            u"31|32|||5|7|||需求.doc\r\n图.png"_s, QString()};
        payload += positions.join(Separator::TaskField) + Separator::TaskRecordEnd;
    }
    return payload;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SilentPrompter prompter;
    NoProgress progress;
    SystemClock clock;
    QNetworkAccessManager network;
    LocalDatabase db(prompter, progress);
    if (!db.ConnectDatabase(dir.path()))
        return 1;
    Session session(db, prompter, progress, clock, network);
    session.company.CompanyID = 1;
    for (int id = 1; id <= Staff; ++id) {
        MemberRec member;
        member.StaffID = id;
        member.MemberName = u"员工%1"_s.arg(id);
        // All 60 members are added to the first department entry of the organisation.
        session.organisation.Departments[0].Members << member;
    }
    // The tasks are loaded into the table TaskTableName(1) before any timing starts; the run exits
    // with 1 if the merge fails.
    if (!MergeTaskRecords(db, TaskTableName(1), Payload(), false).ok)
        return 1;

    GridModel grid;
    QList<qint64> samples;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Each run refills the same grid, and only this call is timed, in nanoseconds.
        FillTaskGrid(session, grid, OwnTasksPage, 1, {});
        samples << timer.nsecsElapsed();
        if (grid.rowCount() != Tasks)
            return 1;
    }
    std::sort(samples.begin(), samples.end());
    // The median of the 7 sorted nanosecond samples is converted to milliseconds.
    const double ms = double(samples.at(samples.size() / 2)) / 1e6;
    std::printf("FillTaskGrid of %d tasks, 19 columns, names, texts and colours: %.1f ms (goal < 300 ms)\n", Tasks, ms);
    return 0;
}
