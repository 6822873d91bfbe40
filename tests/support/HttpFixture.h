#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <utility>

class QTcpServer;
class QTcpSocket;

// A loopback HTTP/1.1 server for request-layer tests, listening on 127.0.0.1 with a port
// of the system's choice. Each path answers as scripted; every request is recorded as it
// arrived. Lives in the thread that creates it; requests() may be read from any thread.
class HttpFixture : public QObject {
    Q_OBJECT
public:
    struct Reply {
        QByteArray body;
        int status = 200;
        int delayMs = 0;             // wait this long before answering
        bool never = false;          // keep the connection open and never answer
        qint64 closeAfter = -1;      // announce the whole body, send this many bytes, close
        bool closeDelimited = false; // no Content-Length: the connection's end ends the body
        qint64 fillerBytes = 0;      // 'x' bytes after the body, produced as the socket drains
        bool chunked = false;        // the body in chunks of 7 bytes
    };

    struct Request {
        QByteArray method;
        QByteArray target;  // exactly as in the request line
        QByteArray path;    // the target before "?"
        QByteArray query;   // the target after "?"
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int connection = 0; // requests on the same connection share the number
        QByteArray header(const QByteArray& name) const;  // case-insensitive; first one
    };

    // noDelay sets TCP_NODELAY on accepted connections, as a production server does.
    explicit HttpFixture(bool noDelay = true, QObject* parent = nullptr);
    ~HttpFixture() override;

    quint16 port() const;
    QString url(const QString& pathAndQuery) const;  // "http://127.0.0.1:<port>" + pathAndQuery

    // Replies given in turn; the last one repeats. Unknown paths answer 404 "Not Found".
    void on(const QByteArray& path, const QList<Reply>& replies);
    void on(const QByteArray& path, const Reply& reply) { on(path, QList<Reply>{reply}); }

    QList<Request> requests() const;
    int count(const QByteArray& path) const;
    // The last request for the path; an empty Request when none came.
    Request last(const QByteArray& path) const;
    int connectionsAccepted() const;
    // Closes the connections that wait for a request, as a server does at its keep-alive
    // time-out, unannounced.
    void closeIdleConnections();

Q_SIGNALS:
    void requestReceived();

private:
    struct Connection;
    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Reply& reply, bool close);
    void pump(QTcpSocket* socket);
    Reply replyFor(const QByteArray& path);

    QTcpServer* server_;
    bool noDelay_;
    QHash<QTcpSocket*, Connection*> connections_;
    QHash<QByteArray, QList<Reply>> routes_;
    QList<Request> requests_;
    int connectionCount_ = 0;
    mutable QMutex mutex_;
};

// A scripted reply carrying a payload framed as the company pages frame theirs.
HttpFixture::Reply Framed(const QString& payload);
