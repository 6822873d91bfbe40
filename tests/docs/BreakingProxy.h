#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback proxy in front of a server that breaks chosen requests: the request never
// reaches the server (cut before), or the server handles it and its reply is lost (cut after).
// Requests are counted across connections, a keep-alive connection's next request being the
// client's first bytes after a reply. Lives in the thread of the client it serves.
class BreakingProxy : public QObject {
public:
    enum Cut { Before, After };

    explicit BreakingProxy(quint16 targetPort) : targetPort_(targetPort)
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection())
                forward(client);
        });
    }

    quint16 port() const { return server_.serverPort(); }
    int requests() const { return requests_; }
    // Requests first..first+count-1 (numbers as requests() will count them) are cut.
    void breakRequests(int first, int count, Cut cut)
    {
        breakFirst_ = first;
        breakCount_ = count;
        cut_ = cut;
    }

private:
    bool broken(int request) const { return request >= breakFirst_ && request < breakFirst_ + breakCount_; }

    void forward(QTcpSocket* client)
    {
        auto* upstream = new QTcpSocket(client);
        upstream->connectToHost(QHostAddress::LocalHost, targetPort_);
        client->setParent(this);
        auto state = std::make_shared<std::pair<int, bool>>(0, true);  // request number, awaiting a request
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, state] {
            if (state->second) {
                state->first = ++requests_;
                state->second = false;
            }
            const QByteArray bytes = client->readAll();
            if (broken(state->first) && cut_ == Before) {
                close(client);
                return;
            }
            if (upstream->state() != QAbstractSocket::UnconnectedState)
                upstream->write(bytes);
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, this, [this, client, upstream, state] {
            const QByteArray bytes = upstream->readAll();
            if (broken(state->first) && cut_ == After) {
                close(client);
                return;
            }
            state->second = true;
            if (client->state() == QAbstractSocket::ConnectedState)
                client->write(bytes);
        });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }

    static void close(QTcpSocket* client)
    {
        client->abort();
        client->deleteLater();
    }

    QTcpServer server_;
    quint16 targetPort_;
    int requests_ = 0;
    int breakFirst_ = 0;
    int breakCount_ = 0;
    Cut cut_ = Before;
};
