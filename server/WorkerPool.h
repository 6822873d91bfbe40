#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class Db;

// The server's worker threads. A job is a whole connection; each worker runs one at a time
// and keeps one database connection for its whole life, opened when a job first asks.
class WorkerPool {
public:
    WorkerPool(int workers, QString databasePath);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void enqueue(std::function<void()> job);
    // Jobs already queued still run: they are connections that were accepted. Returns when
    // every worker has ended.
    void shutdown();

    // The calling worker's database connection; only from a job of a pool. Throws DbError
    // when it cannot be opened.
    static Db& Database();

private:
    void run();

    const QString databasePath_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
