#pragma once

#include <QString>

#include <chrono>
#include <memory>

class Site;

// The library gives every connection one worker thread for as long as it stays open, so
// idle keep-alive clients and clients that trickle their headers each hold a worker. The
// pool is sized well above the 16 idle plus 16 slow clients a small company may see,
// and the two time-outs bound how long a silent peer keeps its worker.
struct HttpLimits {
    int workers = 64;
    std::chrono::seconds keepAliveIdle{5};
    // From the first byte of a request to the end of its headers.
    std::chrono::seconds headerRead{5};
    // From the end of the headers to the end of the body.
    std::chrono::seconds bodyRead{60};
    // Per write; a download reader that stalls this long is dropped.
    std::chrono::seconds write{30};
    int requestsPerConnection = 1000;
};

// The HTTP side of the server: reads requests within the limits, hands them to Site with
// the calling worker's own database connection, writes the replies and logs each request
// to stderr without secrets.
class HttpServer {
public:
    explicit HttpServer(QString databasePath, HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The port bound (the free one chosen for port 0), or -1.
    int bind(const QString& host, int port);
    // Serves the site until stop(); false when accepting failed.
    bool serve(Site& site);
    bool running() const;
    // From any thread, once running(): stop accepting, let requests in flight finish, then
    // serve() returns.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};
