// CPU used by the client process while a blocking WebGetText waits 5 s for a slow server.
// Goal: < 0.05 s. Baseline: a wait that polls the reply and processes events in a loop,
// measured for 1 s.
#include "ServerThread.h"
#include "TestSession.h"

#include "net/Requests.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <sys/resource.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// RUSAGE_SELF sums user and system time over every thread of the process, so the server thread's
// CPU is counted along with the client's.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    constexpr double Goal = 0.05;
    constexpr int DelayMs = 5000;

    ServerThread serverThread;
    HttpFixture::Reply slow;
    slow.body = "[=START=]<BR>SUCCESS:<BR>[=END=]";
    // The fixture holds the reply back 5 s, so the client's CPU is measured over a wait with
    // nothing to read.
    slow.delayMs = DelayMs;
    serverThread.server().on("/slow.php", slow);

    TestSession ts;
    ts.session.company.CompanyID = 7;
    // Progress is shown before the wait so WebGetText blocks with a progress display up, as in
    // use.
    ts.progress.ShowProgress(u"正在下载任务记录..."_s, 0);

    QString reply;
    int timeout = 10;
    QElapsedTimer wall;
    const double before = ProcessCpuSeconds();
    wall.start();
    const QString error = WebGetText(ts.session, serverThread.server().url(u"/slow.php"_s), reply, u"[=END=]"_s, timeout);
    const double cpu = ProcessCpuSeconds() - before;
    const double seconds = double(wall.elapsed()) / 1000.0;

    std::printf("blocking WebGetText, server answers after %d ms\n", DelayMs);
    std::printf("  result: %s, wall %.3f s\n", error.isEmpty() ? "success" : qPrintable(error), seconds);
    std::printf("  process CPU during the wait: %.4f s (goal < %.2f s: %.2fx of the goal)\n", cpu, Goal, cpu / Goal);
    // The share over wall time: 0.01 s of CPU over a 5 s wait is 0.2% of one core.
    std::printf("  CPU share of the wait: %.2f%% of one core\n", 100.0 * cpu / seconds);

    constexpr int PollMs = 1000;
    // The same reply is registered again under a new path with a 1 s delay, so the busy poll is
    // measured for 1 s only.
    slow.delayMs = PollMs;
    serverThread.server().on("/poll.php", slow);
    const double pollBefore = ProcessCpuSeconds();
    wall.start();
    QNetworkReply* polled = ts.network.get(QNetworkRequest(QUrl(serverThread.server().url(u"/poll.php"_s))));
    // Nothing here blocks: processEvents returns at once when idle, so the loop spins a core until
    // the reply finishes.
    while (!polled->isFinished())
        QCoreApplication::processEvents();
    const double pollCpu = ProcessCpuSeconds() - pollBefore;
    const double pollSeconds = double(wall.elapsed()) / 1000.0;
    delete polled;
    std::printf("baseline: busy poll with event processing, server answers after %d ms\n", PollMs);
    std::printf("  process CPU %.3f s over %.3f s: %.0f%% of one core, %.0fx the CPU share of WebGetText\n",
                pollCpu, pollSeconds, 100.0 * pollCpu / pollSeconds, (pollCpu / pollSeconds) / (cpu / seconds));
    // Exit 0 needs both a successful reply and CPU under the goal; the baseline does not decide
    // it.
    return error.isEmpty() && cpu < Goal ? 0 : 1;
}
