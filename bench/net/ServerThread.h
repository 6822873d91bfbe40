#pragma once

#include "HttpFixture.h"

#include <QThread>

// A loopback HTTP server on its own thread, so the client's thread and the server's
// thread are measured as they are in use: apart.
class ServerThread {
public:
    ServerThread();
    ~ServerThread();
    HttpFixture& server() { return *server_; }

private:
    QThread thread_;
    QObject* anchor_;
    HttpFixture* server_ = nullptr;
};
