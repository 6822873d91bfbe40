#pragma once

#include "net/Transfer.h"

#include <QObject>
#include <QUrl>

class QTcpSocket;
class Session;

// One connection to one server, kept open and with Nagle off, for a file's series of
// fragment or chunk requests. The access manager pays a thread hop each way and, on a
// reused connection, a delayed ACK between head and body; on a fresh connection per
// request, a handshake each. Here a request is one write and its reply one read. (Pieces
// of a megabyte are fetched faster by the access manager's reading thread.)
//
// While one exists for a session, the blocking requests to its server travel on it (see
// KeepAliveConnection::For); its owner creates it for the length of one transfer, whose
// requests may be sent twice without harm.
class KeepAliveConnection final : public QObject {
    Q_OBJECT
public:
    explicit KeepAliveConnection(Session& session);
    ~KeepAliveConnection() override;

    // The connection that takes a request for url: one of the session's, idle, for the
    // same server, with no proxy in the way; null sends it through the access manager.
    static KeepAliveConnection* For(Session& session, const QUrl& url);

    // Sends the request and waits as AwaitReply does. A reused connection that the server
    // closed meanwhile is opened anew and the request sent again, once.
    Transfer exchange(const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                      const QByteArray& body, const QDeadlineTimer& deadline, const CancelWatch& watch);

    // Ends a waiting exchange at once (StopRequests).
    void abort();

private:
    enum class Read { Incomplete, Complete, TooLarge, Invalid };
    struct Attempt;

    bool connectTo(const QUrl& url, const QDeadlineTimer& deadline, const CancelWatch& watch);
    bool wait(const QDeadlineTimer& deadline, const CancelWatch& watch);
    Read parse(Attempt& attempt);
    void drop();

    QTcpSocket* socket_;
    QString host_;
    int port_ = 0;
    bool busy_ = false;
    bool aborted_ = false;
    bool quitting_ = false;
};
