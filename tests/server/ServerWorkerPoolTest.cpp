// The worker pool without sockets: connections already accepted are served before it
// stops, and its workers serve side by side, each with a database connection of its own
// that it keeps.

#include "server/Sqlite.h"
#include "server/WorkerPool.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Queues `count` jobs that each wait until all of them run, so that each holds a worker of
// its own. The database connections the jobs saw; nothing when they never all ran at once.
std::optional<std::set<Db*>> RunTogether(WorkerPool& pool, int count)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::set<Db*> connections;
    int running = 0;
    int finished = 0;
    bool together = true;
    for (int i = 0; i < count; ++i) {
        pool.enqueue([&] {
            Db* const db = &WorkerPool::Database();
            std::unique_lock lock(mutex);
            connections.insert(db);
            ++running;
            changed.notify_all();
            together = changed.wait_for(lock, 5s, [&] { return running == count; }) && together;
            ++finished;
            changed.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return finished == count; });
    if (!together)
        return std::nullopt;
    return connections;
}

}  // namespace

class ServerWorkerPoolTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString databasePath() const { return dir_.filePath(u"zentrel.db"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // Created first, so that the workers open an existing database, as in the server.
        QVERIFY(Db::Open(databasePath()));
    }

    void acceptedConnectionsAreServedBeforeShutdownReturns()
    {
        std::atomic<int> served = 0;
        WorkerPool pool(2, databasePath());
        for (int i = 0; i < 40; ++i) {
            pool.enqueue([&] {
                std::this_thread::sleep_for(2ms);
                ++served;
            });
        }
        pool.shutdown();
        QCOMPARE(served.load(), 40);
    }

    void workersServeSideBySideAndKeepTheirDatabase()
    {
        constexpr int workers = 4;
        WorkerPool pool(workers, databasePath());
        const std::optional<std::set<Db*>> first = RunTogether(pool, workers);
        QVERIFY(first);
        QCOMPARE(int(first->size()), workers);
        QCOMPARE(RunTogether(pool, workers), first);
    }
};

QTEST_GUILESS_MAIN(ServerWorkerPoolTest)
#include "ServerWorkerPoolTest.moc"
