/*
 * Sends HTTP/1.1 requests over one kept-open TCP socket, using its own request builder and reply
 * parser. For picks an idle connection among the direct children of the session's network manager.
 * exchange builds the request, connects if needed, writes it, then alternates parse and wait until
 * the reply is complete, invalid or too large, or the wait gives up. A reply body is delimited by
 * Content-Length, by chunked encoding, or by the server closing. A reused connection that yields
 * nothing gets one retry on a fresh socket. busy_ marks a connection as taken for one exchange, so
 * For skips it during the nested event loops of wait.
 */
#include "net/KeepAliveConnection.h"

#include "base/Progress.h"
#include "base/Session.h"
#include "net/Requests.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <optional>

namespace {

constexpr int HttpPort = 80;

// A reply head longer than this is no reply of a page.
constexpr qsizetype MaxHeadBytes = 64 * 1024;

// Trims the text and parses it in the given base: 16 for chunk sizes, 10 for Content-Length. For
// example, "ff" in base 16 gives 255. Empty, non-numeric or negative text gives nullopt.
std::optional<qint64> ParseLength(QByteArrayView text, int base)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, base);
    return ok && value >= 0 ? std::optional(value) : std::nullopt;
}

// A chunked body as far as it has arrived; its bytes only when asked to collect them.
struct Chunked {
    enum State { Incomplete, Complete, Malformed, TooLarge };
    State state = Incomplete;
    QByteArray body;
};

// Rescans from the start on each call, and parse calls it after every read. Example: for
// "5\r\nhello\r\n0\r\n\r\n", size 5 is read and the CRLF after "hello" is checked at offset 8. The
// next size line at 10 gives 0, and the empty trailer line at 13 makes the result Complete with
// body "hello".
Chunked DecodeChunked(QByteArrayView data, bool collect)
{
    Chunked result;
    qsizetype at = 0;
    while (true) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            return result;
        QByteArrayView sizeText = data.sliced(at, lineEnd - at);
        // Chunk extensions after ';' are dropped before the size is parsed.
        if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0)
            sizeText = sizeText.first(extension);
        const std::optional<qint64> size = ParseLength(sizeText, 16);
        // An unparseable size is Malformed; a size above MaxReplyBytes is TooLarge.
        if (!size || *size > MaxReplyBytes) {
            result.state = size ? Chunked::TooLarge : Chunked::Malformed;
            return result;
        }
        at = lineEnd + 2;
        if (*size == 0) {
            // Trailer lines up to an empty one.
            while (true) {
                const qsizetype end = data.indexOf("\r\n", at);
                if (end < 0)
                    return result;
                if (end == at) {
                    result.state = Chunked::Complete;
                    return result;
                }
                at = end + 2;
            }
        }
        // Either the chunk's data or its closing CRLF has not fully arrived, so the result stays
        // Incomplete and the caller waits.
        if (data.size() < at + *size + 2)
            return result;
        if (data.sliced(at + *size, 2) != "\r\n") {
            result.state = Chunked::Malformed;
            return result;
        }
        if (collect)
            result.body += data.sliced(at, *size);
        at += *size + 2;
        // at counts encoded bytes, size lines included, so the limit applies to the stream as
        // received rather than to the decoded body.
        if (at > MaxReplyBytes) {
            result.state = Chunked::TooLarge;
            return result;
        }
    }
}

}  // namespace

// State of one read attempt. bodyStart stays -1 until the head is parsed, and contentLength stays
// -1 when the reply has no such header.
struct KeepAliveConnection::Attempt {
    QByteArray received;
    qsizetype bodyStart = -1;
    qint64 contentLength = -1;
    bool chunked = false;
    bool serverCloses = false;
    QByteArray body;
};

// Parenting to session.network is what lets For find the connection. The socket itself bypasses
// any proxy.
KeepAliveConnection::KeepAliveConnection(Session& session)
    : QObject(&session.network), socket_(new QTcpSocket(this))
{
    socket_->setProxy(QNetworkProxy::NoProxy);
}

KeepAliveConnection::~KeepAliveConnection() = default;

KeepAliveConnection* KeepAliveConnection::For(Session& session, const QUrl& url)
{
    // Only plain http with a host qualifies; any other request stays with the access manager.
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return nullptr;
    // Allowed only when the manager uses no proxy, or uses the default and the system's first
    // choice for this URL is no proxy.
    const QNetworkProxy::ProxyType managerProxy = session.network.proxy().type();
    if (managerProxy != QNetworkProxy::NoProxy
        && (managerProxy != QNetworkProxy::DefaultProxy
            || QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url)).constFirst().type()
                   != QNetworkProxy::NoProxy))
        return nullptr;
    const auto connections = session.network.findChildren<KeepAliveConnection*>(Qt::FindDirectChildrenOnly);
    for (KeepAliveConnection* connection : connections) {
        // An empty host_ marks a connection that has not been used yet and accepts any server.
        // After the first exchange it is bound to that host and port, with port 80 by default.
        const bool sameServer = connection->host_.isEmpty()
                                || (connection->host_ == url.host() && connection->port_ == url.port(HttpPort));
        if (!connection->busy_ && sameServer)
            return connection;
    }
    return nullptr;
}

Transfer KeepAliveConnection::exchange(const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                                       const QByteArray& body, const QDeadlineTimer& requested,
                                       const CancelWatch& watch)
{
    busy_ = true;
    aborted_ = false;
    const QDeadlineTimer deadline = watch.limit(requested);
    // host_ and port_ are set once; later URLs are assumed to match, as For ensures.
    if (host_.isEmpty()) {
        host_ = url.host();
        port_ = url.port(HttpPort);
    }

    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: " + url.host(QUrl::FullyEncoded).toLatin1();
    if (port_ != HttpPort)
        request += ':' + QByteArray::number(port_);
    request += "\r\n";
    if (!contentType.isEmpty())
        request += "Content-Type: " + contentType + "\r\n";
    // Every method but GET sends Content-Length, even 0, so the server knows where the body ends.
    if (method != "GET")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;

    Transfer transfer;
    // At most two attempts; the second runs only when the first found a stale reused socket.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = socket_->state() == QAbstractSocket::ConnectedState;
        if (!reused && !connectTo(url, deadline, watch))
            break;
        socket_->write(request);
        Attempt reply;
        Read state = Read::Incomplete;
        while (true) {
            reply.received += socket_->readAll();
            state = parse(reply);
            // Bytes that were already buffered are read by readAll before the state check, so a
            // server that sent its reply and closed is still parsed.
            if (state != Read::Incomplete || socket_->state() != QAbstractSocket::ConnectedState)
                break;
            if (!wait(deadline, watch))
                break;
        }
        // A reply that ends with the connection.
        if (state == Read::Incomplete && reply.bodyStart >= 0 && !reply.chunked && reply.contentLength < 0
            && socket_->state() != QAbstractSocket::ConnectedState) {
            reply.body = reply.received.sliced(reply.bodyStart);
            state = Read::Complete;
        }
        if (state == Read::Complete) {
            // The socket is kept for the next exchange unless the reply announced close or was
            // HTTP/1.0.
            if (reply.serverCloses)
                drop();
            transfer.outcome = Transfer::Completed;
            transfer.body = std::move(reply.body);
            break;
        }
        // After any incomplete, invalid or oversized reply the stream position is unknown, so the
        // socket is aborted and the next exchange reconnects.
        drop();
        if (state == Read::TooLarge) {
            transfer.outcome = Transfer::TooLarge;
            break;
        }
        // A kept connection the server had closed before it read this request.
        const bool stale = reused && reply.received.isEmpty() && !aborted_ && !watch.cancelled()
                           && !deadline.hasExpired() && !quitting_;
        if (!stale)
            break;
    }
    // Failure reasons are ranked: cancel or abort first, then the deadline. Everything else,
    // including invalid replies and refused connections, is Failed.
    if (transfer.outcome != Transfer::Completed && transfer.outcome != Transfer::TooLarge) {
        if (watch.cancelled() || aborted_)
            transfer.outcome = Transfer::Cancelled;
        else if (deadline.hasExpired())
            transfer.outcome = Transfer::TimedOut;
        else
            transfer.outcome = Transfer::Failed;
    }
    // Cleared only here, so the connection cannot be handed out by For while this exchange waits
    // in a nested event loop.
    busy_ = false;
    return transfer;
}

void KeepAliveConnection::abort()
{
    // aborted_ makes wait return false. Aborting the socket changes its state, which ends any
    // running wait loop.
    aborted_ = true;
    drop();
}

bool KeepAliveConnection::connectTo(const QUrl& url, const QDeadlineTimer& deadline, const CancelWatch& watch)
{
    // Connecting is asynchronous. The loop waits until Connected and gives up if the socket falls
    // back to Unconnected or the wait fails.
    socket_->connectToHost(url.host(), quint16(port_));
    while (socket_->state() != QAbstractSocket::ConnectedState) {
        if (socket_->state() == QAbstractSocket::UnconnectedState || !wait(deadline, watch)) {
            drop();
            return false;
        }
    }
    // Disabling Nagle lets the single write leave at once.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

bool KeepAliveConnection::wait(const QDeadlineTimer& deadline, const CancelWatch& watch)
{
    if (aborted_ || quitting_ || deadline.hasExpired() || watch.cancelled())
        return false;
    // The nested loop ends on new data, a state change, an error, the deadline or a cancel from
    // progress; other events are processed meanwhile.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(socket_, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(socket_, &QTcpSocket::stateChanged, &loop, &QEventLoop::quit);
    QObject::connect(socket_, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&watch.progress(), &Progress::cancelled, &loop, &QEventLoop::quit);
    // Rounding up keeps the timer from firing before the deadline: 0.4 ms left becomes 1 ms.
    timer.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
    // A quitting application's event loops return at once: waiting on would spin.
    if (loop.exec() < 0) {
        watch.applicationQuitting();
        // Once set, quitting_ stops all later waits and any stale retry on this connection.
        quitting_ = true;
    }
    // Every condition is checked again, because the loop may have ended for any of them.
    return !aborted_ && !quitting_ && !deadline.hasExpired() && !watch.cancelled();
}

KeepAliveConnection::Read KeepAliveConnection::parse(Attempt& reply)
{
    // Loops to skip interim 1xx heads, each removed from received before the next head is searched
    // for.
    while (reply.bodyStart < 0) {
        const qsizetype headEnd = reply.received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return reply.received.size() > MaxHeadBytes ? Read::Invalid : Read::Incomplete;
        const QList<QByteArray> lines = reply.received.first(headEnd).split('\n');
        // "HTTP/1.1 200 OK" splits into version, code and text; at least the version and the code
        // are required.
        const QList<QByteArray> status = lines.constFirst().trimmed().split(' ');
        if (status.size() < 2 || !status[0].startsWith("HTTP/1."))
            return Read::Invalid;
        const int code = status[1].toInt();
        // An interim reply: the real one follows.
        if (code >= 100 && code < 200) {
            reply.received.remove(0, headEnd + 4);
            continue;
        }
        // HTTP/1.0 closes by default. "Connection: close" always closes, and "keep-alive" keeps an
        // HTTP/1.0 connection open.
        reply.serverCloses = status[0] == "HTTP/1.0";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            // Names and values are lowercased, so matching ignores case. The '\r' left by
            // splitting on '\n' is trimmed away.
            const QByteArray name = line.first(colon).trimmed().toLower();
            const QByteArray value = line.sliced(colon + 1).trimmed().toLower();
            if (name == "content-length") {
                const std::optional<qint64> length = ParseLength(value, 10);
                if (!length)
                    return Read::Invalid;
                reply.contentLength = *length;
            } else if (name == "transfer-encoding") {
                reply.chunked = value.contains("chunked");
            } else if (name == "connection") {
                reply.serverCloses = value.contains("close") || (reply.serverCloses && !value.contains("keep-alive"));
            }
        }
        // A declared length above the limit is rejected before any body is waited for.
        if (reply.contentLength > MaxReplyBytes)
            return Read::TooLarge;
        reply.bodyStart = headEnd + 4;
    }
    const QByteArrayView received = QByteArrayView(reply.received).sliced(reply.bodyStart);
    if (reply.chunked) {
        // Each read only scans the chunks; the body is collected once, after the terminating chunk
        // has arrived.
        const Chunked scanned = DecodeChunked(received, false);
        if (scanned.state != Chunked::Complete)
            return scanned.state == Chunked::TooLarge    ? Read::TooLarge
                   : scanned.state == Chunked::Malformed ? Read::Invalid
                                                         : Read::Incomplete;
        reply.body = DecodeChunked(received, true).body;
        return Read::Complete;
    }
    // A body with no length and no chunking ends when the connection does; exchange handles that
    // case after its loop.
    if (reply.contentLength < 0)
        return received.size() > MaxReplyBytes ? Read::TooLarge : Read::Incomplete;
    if (received.size() < reply.contentLength)
        return Read::Incomplete;
    // Bytes beyond the declared length are ignored.
    reply.body = received.first(reply.contentLength).toByteArray();
    return Read::Complete;
}

void KeepAliveConnection::drop()
{
    // abort closes at once and discards buffered data; the next exchange then sees the socket
    // unconnected and reconnects.
    socket_->abort();
}
