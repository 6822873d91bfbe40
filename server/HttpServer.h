#pragma once

#include "server/HttpLimits.h"

#include <QString>

#include <memory>

class Site;

// The HTTP side of the server: reads requests within the limits, hands them to Site with
// the calling worker's own database connection, writes the replies and logs each request
// to stderr without secrets.
class HttpServer {
public:
    // trustedProxy: the address of a reverse proxy whose X-Forwarded-For names the client.
    explicit HttpServer(QString databasePath, HttpLimits limits = {}, QString trustedProxy = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The port bound (the free one chosen for port 0), or -1.
    int bind(const QString& host, int port);
    // Serves the site until stop(); false when accepting failed.
    bool serve(Site& site);
    bool running() const;
    // From any thread, once running(): stop accepting, drop requests still arriving, let
    // those being served finish, then serve() returns.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};
