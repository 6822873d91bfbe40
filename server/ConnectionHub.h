#pragma once

#include "server/Connection.h"
#include "server/HttpLimits.h"
#include "server/RequestHead.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// Holds every open connection while it is idle or while its request arrives, on one thread
// with epoll, and hands a worker only a request that has arrived whole. Idle keep-alive
// clients and clients that trickle their bytes therefore cost a socket, never a worker, so
// they cannot delay anyone's poll. Requests whose framing is unsafe or too large are
// answered here and their connection is closed.
class ConnectionHub {
public:
    struct Handlers {
        // The largest body the request's target may carry.
        std::function<std::size_t(std::string_view target)> bodyLimit;
        // Runs on the hub's thread: queue the connection's request for a worker, which
        // ends by calling giveBack().
        std::function<void(std::unique_ptr<Connection>)> dispatch;
    };

    ConnectionHub(HttpLimits limits, std::string trustedProxy, Handlers handlers);
    ~ConnectionHub();
    ConnectionHub(const ConnectionHub&) = delete;
    ConnectionHub& operator=(const ConnectionHub&) = delete;

    // From the accepting thread.
    void add(int sock);
    // From a worker, after serving: the connection waits for its next request, or closes.
    void giveBack(std::unique_ptr<Connection> connection, bool keepAlive);
    // Drops what is idle or still arriving, lets requests being served finish (their
    // writes give up after a short grace) and returns when every connection is closed.
    void stop();

    bool stopping() const { return stopping_; }

private:
    struct Returned {
        std::unique_ptr<Connection> connection;
        bool keepAlive = false;
    };

    void run();
    void takeInbox();
    void accept(int sock);
    // False when the server holds all the connections it may and none of them is idle.
    bool makeRoom();
    void readFrom(Connection& connection);
    void advance(Connection& connection);
    void refuse(Connection& connection, const RequestHead& head);
    void drain(Connection& connection);
    void sweep(Connection::Clock::time_point now);
    void watch(Connection& connection);
    void close(int sock);
    void wake();

    const HttpLimits limits_;
    const std::string trustedProxy_;
    const Handlers handlers_;
    std::atomic<Connection::Clock::rep> writeCutoff_;
    std::atomic<bool> stopping_{false};
    int epoll_ = -1;
    int wakeFd_ = -1;

    std::mutex inboxMutex_;
    std::vector<int> accepted_;
    std::vector<Returned> returned_;

    // The hub thread's own: connections it holds, per-address counts of all open ones.
    std::unordered_map<int, std::unique_ptr<Connection>> held_;
    std::unordered_map<std::string, int> perAddress_;
    int serving_ = 0;
    std::thread thread_;
};
