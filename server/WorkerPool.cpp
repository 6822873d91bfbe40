/*
 * Runs queued jobs on a fixed set of threads, each of which opens its own database connection the
 * first time a job calls Database(). enqueue appends under the mutex and wakes one thread; each
 * worker waits on the condition variable, takes the front job and runs it with the lock released.
 * shutdown sets stopping_ and wakes every worker, which leaves only once the queue is empty, so
 * queued jobs still run before the threads are joined.
 */
#include "server/WorkerPool.h"

#include "server/Sqlite.h"

#include <memory>

namespace {

struct WorkerState {
    const QString* databasePath = nullptr;
    std::unique_ptr<Db> db;
};
// Points at the WorkerState on the running worker's stack, so the static Database() finds this
// thread's connection; the connection is destroyed with that state when run returns.
thread_local WorkerState* currentWorker = nullptr;

}  // namespace

WorkerPool::WorkerPool(int workers, QString databasePath) : databasePath_(std::move(databasePath))
{
    for (int i = 0; i < workers; ++i)
        threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void WorkerPool::shutdown()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
}

Db& WorkerPool::Database()
{
    // If Open throws, db stays empty and the next call tries again.
    if (!currentWorker->db)
        currentWorker->db = Db::Open(*currentWorker->databasePath);
    return *currentWorker->db;
}

void WorkerPool::run()
{
    WorkerState state;
    state.databasePath = &databasePath_;
    currentWorker = &state;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Reached with an empty queue only when stopping_ is set, because the wait returns for
            // nothing else.
            if (jobs_.empty())
                break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs outside the lock so other workers can take jobs meanwhile.
        job();
    }
    currentWorker = nullptr;
}
