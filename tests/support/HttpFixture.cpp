/*
 * A scripted HTTP/1.1 server on a loopback port for tests: on() registers replies per path, and
 * each incoming request is parsed, logged and answered from that script. Each socket has a
 * Connection record that buffers incoming bytes and holds the busy, streaming and closing state.
 * readFrom parses complete requests, answer writes the head and body, and pump streams filler
 * bytes as the socket drains, then frees the connection for the next pipelined request. Routes,
 * the request log and the connection count are guarded by a mutex for readers on other threads;
 * the socket map is used without it.
 */
#include "HttpFixture.h"

#include "wire/Framing.h"

#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {
// Filler is written in pieces of at most 1 MiB, and only while less than that is already queued.
constexpr qint64 FillerChunk = 1 << 20;
}

struct HttpFixture::Connection {
    int number = 0;
    QByteArray buffer;
    bool busy = false;       // a request is being answered; later ones wait in the buffer
    bool streaming = false;  // the body is still being written
    // When set, the socket is disconnected once the reply has been fully written.
    bool closing = false;
    // Filler bytes still to send after the body.
    qint64 fillerLeft = 0;
};

// The name is matched without regard to case, and the first match wins; an empty array means the
// header is absent.
QByteArray HttpFixture::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpFixture::HttpFixture(bool noDelay, QObject* parent)
    : QObject(parent), server_(new QTcpServer(this)), noDelay_(noDelay)
{
    connect(server_, &QTcpServer::newConnection, this, &HttpFixture::accept);
    // Port 0 lets the system choose a free port; port() reports the one it chose.
    server_->listen(QHostAddress::LocalHost, 0);
}

HttpFixture::~HttpFixture()
{
    // Socket signals are disconnected first, so no handler can reach the map or a Connection while
    // they are being deleted.
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        disconnect(it.key(), nullptr, this, nullptr);
        delete it.value();
    }
}

quint16 HttpFixture::port() const
{
    return server_->serverPort();
}

QString HttpFixture::url(const QString& pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port()) + pathAndQuery;
}

void HttpFixture::on(const QByteArray& path, const QList<Reply>& replies)
{
    QMutexLocker lock(&mutex_);
    // A second call for the same path replaces its earlier list.
    routes_.insert(path, replies);
}

QList<HttpFixture::Request> HttpFixture::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

int HttpFixture::count(const QByteArray& path) const
{
    QMutexLocker lock(&mutex_);
    int n = 0;
    for (const Request& r : requests_)
        n += r.path == path ? 1 : 0;
    return n;
}

HttpFixture::Request HttpFixture::last(const QByteArray& path) const
{
    QMutexLocker lock(&mutex_);
    const auto found = std::find_if(requests_.crbegin(), requests_.crend(), [&](const Request& r) { return r.path == path; });
    return found == requests_.crend() ? Request() : *found;
}

int HttpFixture::connectionsAccepted() const
{
    QMutexLocker lock(&mutex_);
    return connectionCount_;
}

HttpFixture::Reply HttpFixture::replyFor(const QByteArray& path)
{
    QMutexLocker lock(&mutex_);
    auto it = routes_.find(path);
    if (it == routes_.end()) {
        Reply notFound;
        notFound.status = 404;
        notFound.body = "Not Found";
        return notFound;
    }
    // Replies are used in order, and the last one repeats: for [A, B], requests get A, then B,
    // then B again.
    return it->size() > 1 ? it->takeFirst() : it->constFirst();
}

void HttpFixture::accept()
{
    // Drains every pending connection, since one signal may stand for several.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        if (noDelay_)
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* connection = new Connection;
        {
            QMutexLocker lock(&mutex_);
            // Connections are numbered from 1 in the order they are accepted, and each Request
            // records its number.
            connection->number = ++connectionCount_;
        }
        connections_.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete connections_.take(socket);
            socket->deleteLater();
        });
    }
}

void HttpFixture::readFrom(QTcpSocket* socket)
{
    Connection* connection = connections_.value(socket);
    if (!connection)
        return;
    connection->buffer += socket->readAll();
    // While a reply is in progress, further pipelined requests wait in the buffer.
    while (!connection->busy) {
        const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        Request request;
        request.connection = connection->number;
        const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        const qsizetype question = request.target.indexOf('?');
        request.path = question < 0 ? request.target : request.target.left(question);
        request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        // A missing Content-Length reads as 0, meaning there is no body.
        const qsizetype length = request.header("Content-Length").toLongLong();
        // The body has not fully arrived yet; the next readyRead tries again.
        if (connection->buffer.size() < headEnd + 4 + length)
            return;
        request.body = connection->buffer.mid(headEnd + 4, length);
        connection->buffer.remove(0, headEnd + 4 + length);

        const bool close = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
        const Reply reply = replyFor(request.path);
        {
            QMutexLocker lock(&mutex_);
            requests_.append(request);
        }
        Q_EMIT requestReceived();
        // busy is set before the never check, so a never reply leaves the connection stuck and
        // later requests on it unanswered.
        connection->busy = true;
        if (reply.never)
            return;
        if (reply.delayMs > 0) {
            // The socket may disconnect during the delay; the guard skips the answer in that case.
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(reply.delayMs, Qt::PreciseTimer, this, [this, guard, reply, close] {
                if (guard)
                    answer(guard, reply, close);
            });
            return;
        }
        answer(socket, reply, close);
    }
}

void HttpFixture::answer(QTcpSocket* socket, const Reply& reply, bool close)
{
    Connection* connection = connections_.value(socket);
    if (!connection)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status)
                      + (reply.status == 200 ? " OK" : " Not Found")
                      + "\r\nContent-Type: text/html; charset=GBK\r\n";
    // Framing is chosen in this order: chunked, then nothing for a close-delimited body, then a
    // Content-Length that also counts the filler.
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!reply.closeDelimited)
        head += "Content-Length: " + QByteArray::number(reply.body.size() + reply.fillerBytes) + "\r\n";
    connection->closing = close || reply.closeDelimited || reply.closeAfter >= 0;
    if (connection->closing)
        head += "Connection: close\r\n";
    socket->write(head + "\r\n");
    // Only the first closeAfter bytes of the body are sent before disconnecting, while the head
    // may still announce the full length, which gives a cut-off reply.
    if (reply.closeAfter >= 0) {
        socket->write(reply.body.left(reply.closeAfter));
        socket->disconnectFromHost();
        return;
    }
    if (reply.chunked) {
        // Traced: a 10-byte body goes out as a 7-byte chunk and a 3-byte chunk, each with a chunk
        // extension, followed by a zero chunk with a trailer.
        constexpr qsizetype ChunkBytes = 7;
        QByteArray chunks;
        for (qsizetype at = 0; at < reply.body.size(); at += ChunkBytes) {
            const QByteArray chunk = reply.body.mid(at, ChunkBytes);
            chunks += QByteArray::number(chunk.size(), 16) + ";ext=1\r\n" + chunk + "\r\n";
        }
        socket->write(chunks + "0\r\nTrailer: x\r\n\r\n");
    } else {
        socket->write(reply.body);
    }
    connection->fillerLeft = reply.fillerBytes;
    connection->streaming = true;
    pump(socket);
}

void HttpFixture::pump(QTcpSocket* socket)
{
    Connection* connection = connections_.value(socket);
    if (!connection || !connection->streaming)
        return;
    // For 3 MiB of filler, 1 MiB is queued and the loop stops; each bytesWritten calls pump again
    // until none is left.
    while (connection->fillerLeft > 0 && socket->bytesToWrite() < FillerChunk) {
        const qint64 n = qMin(connection->fillerLeft, FillerChunk);
        connection->fillerLeft -= n;
        socket->write(QByteArray(n, 'x'));
    }
    if (connection->fillerLeft > 0)
        return;
    connection->streaming = false;
    connection->busy = false;
    // Requests already read into the buffer will not bring another readyRead, so readFrom is
    // queued to parse them after this call returns.
    if (connection->closing)
        socket->disconnectFromHost();
    else if (!connection->buffer.isEmpty())
        QMetaObject::invokeMethod(this, [this, socket] { readFrom(socket); }, Qt::QueuedConnection);
}

void HttpFixture::closeIdleConnections()
{
    // Sockets are collected first because abort can emit disconnected, which removes entries from
    // the map being walked.
    QList<QTcpSocket*> idle;
    for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
        // Idle means no reply is in progress and no unparsed bytes are waiting.
        if (!it.value()->busy && it.value()->buffer.isEmpty())
            idle.append(it.key());
    }
    for (QTcpSocket* socket : std::as_const(idle))
        socket->abort();
}

// The reply has a body framed by FrameReply and default values for everything else.
HttpFixture::Reply Framed(const QString& payload)
{
    HttpFixture::Reply reply;
    reply.body = FrameReply(payload);
    return reply;
}
