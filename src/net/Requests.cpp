/*
 * Carries the blocking requests and the session-wide stop: each call resolves its timeout, takes a
 * CancelWatch and hands the request to Send, which uses a kept connection for the URL when one is
 * found and otherwise waits on a QNetworkReply through AwaitReply. Text replies are decoded from
 * GBK, unframed and passed to NoteSignInRefusal, whose first match of an armed watch calls
 * StopRequests. ClosingRequests keeps a closing deadline that caps attempts until it is destroyed.
 */
#include "net/Requests.h"

#include "base/Session.h"
#include "net/KeepAliveConnection.h"
#include "net/ServerPages.h"
#include "net/Transfer.h"
#include "wire/Framing.h"
#include "wire/Gbk.h"
#include "wire/Md5.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// Beyond any sensible setting; keeps the seconds-to-milliseconds arithmetic in range.
constexpr int LongestTimeoutSecs = 24 * 3600;

void ResolveTimeout(const Session& session, int& timeoutSecs)
{
    // A timeout below 1 takes the setting, clamped to 1..86400 seconds: 0 with a setting of 30
    // gives 30, with a setting of 0 gives 1. The result goes back through the reference.
    if (timeoutSecs < 1)
        timeoutSecs = int(qBound(1.0, session.settings.number(TimeoutSetting), double(LongestTimeoutSecs)));
    timeoutSecs = qMin(timeoutSecs, LongestTimeoutSecs);
}

QDeadlineTimer DeadlineIn(int seconds)
{
    return QDeadlineTimer(std::chrono::seconds(seconds), Qt::PreciseTimer);
}

// A server that answers "ERROR:" with no message still refused.
QString ErrorText(const QString& message)
{
    return message.isEmpty() ? RequestError::Network : message;
}

// A GET without body, else a POST; on a kept connection when one serves the address.
Transfer Send(Session& session, const QNetworkRequest& request, const QByteArray* body, const QDeadlineTimer& deadline,
              const CancelWatch& watch)
{
    if (KeepAliveConnection* connection = KeepAliveConnection::For(session, request.url()))
        return connection->exchange(body ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"), request.url(),
                                    request.rawHeader("Content-Type"), body ? *body : QByteArray(), deadline, watch);
    return AwaitReply(body ? session.network.post(request, *body) : session.network.get(request), deadline, watch);
}

QNetworkRequest TextGetRequest(const QString& address)
{
    QNetworkRequest request = WireRequest(address);
    request.setRawHeader("Content-Type", "text/xml");
    return request;
}

// One GET attempt. retry turns false when another attempt cannot help.
QString WebGetOnce(Session& session, const QString& address, QString& reply, const QString& endMarker,
                   int timeoutSecs, const CancelWatch& watch, bool& retry)
{
    // A reply over the size cap would be over it again, so TooLarge ends the retries while a
    // timeout or failure still allows them.
    const Transfer transfer = Send(session, TextGetRequest(address), nullptr, DeadlineIn(timeoutSecs), watch);
    if (transfer.outcome == Transfer::TooLarge)
        retry = false;
    if (transfer.outcome == Transfer::Cancelled)
        return RequestError::Cancelled;
    if (transfer.outcome != Transfer::Completed)
        return RequestError::Network;

    bool valid = false;
    const QString text = FromGbk(transfer.body, &valid);
    const std::optional<QString> payload = valid ? UnframeGetReply(text, endMarker) : std::nullopt;
    // Text that is not valid GBK or lacks the framing is still handed back raw in reply, beside
    // the network error.
    if (!payload) {
        reply = text;
        return RequestError::Network;
    }
    reply = *payload;
    return {};
}

}  // namespace

QString WebGetText(Session& session, const QString& address, QString& reply, const QString& endMarker,
                   int& timeoutSecs, QString* finalAddress, int attempts)
{
    if (!address.contains(QStringLiteral("http://"), Qt::CaseInsensitive)) {
        reply.clear();
        return RequestError::NoAddress;
    }
    const QString withToken =
        address + (address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + RequestToken(session);
    if (finalAddress)
        *finalAddress = withToken;
    ResolveTimeout(session, timeoutSecs);

    // Taken before the first attempt, so only a progress window open now can cancel by closing,
    // and StopRequests from here on ends every attempt.
    const CancelWatch watch(session);
    if (watch.cancelled()) {
        reply.clear();
        return RequestError::Cancelled;
    }
    QString error = RequestError::Network;
    bool retry = true;
    // The first attempt always runs; each later one needs retry still true and mayRetry, which
    // fails once cancelled or while ClosingRequests holds a deadline. Three network failures with
    // attempts at 3 leave error at the network text.
    for (int attempt = 0; attempt < attempts && retry && (attempt == 0 || watch.mayRetry()); ++attempt) {
        error = WebGetOnce(session, withToken, reply, endMarker, timeoutSecs, watch, retry);
        if (error.isEmpty())
            break;
    }
    // A failure that came with cancellation is reported as cancelled, so nothing is shown to the
    // user.
    if (!error.isEmpty() && watch.cancelled())
        error = RequestError::Cancelled;
    if (error.isEmpty()) {
        // Only a received payload is checked for a refusal; an "ERROR:" message becomes the error
        // while reply keeps the payload.
        NoteSignInRefusal(session, reply);
        if (const std::optional<QString> message = ReplyError(reply))
            error = ErrorText(*message);
    }
    return error;
}

QString WebPostForm(Session& session, const QString& address, const QString& formData, QString& reply,
                    const QString& endMarker, int& timeoutSecs)
{
    ResolveTimeout(session, timeoutSecs);
    // Credentials, token and formData are joined as text first and then encoded to GBK as a whole;
    // ContentLength is that byte count.
    const QByteArray body = ToGbk(QStringLiteral("MyID=") + QString::number(session.staff.StaffID)
                                  + QStringLiteral("&PSD=") + MD5Hex(session.staff.StaffPassword)
                                  + QLatin1Char('&') + RequestToken(session) + QLatin1Char('&') + formData);
    QNetworkRequest request = WireRequest(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    // Qt sends headers and body in separate writes with Nagle on, so on a reused
    // connection the body waits for the server's delayed ACK. Measured on loopback with
    // 20 KB bodies: p50 44 ms reused, 0.3 ms on a fresh connection per POST.
    request.setRawHeader("Connection", "close");

    const CancelWatch watch(session);
    if (watch.cancelled())
        return RequestError::Cancelled;
    const Transfer transfer = Send(session, request, &body, DeadlineIn(timeoutSecs), watch);
    if (transfer.outcome == Transfer::Cancelled)
        return RequestError::Cancelled;
    if (transfer.outcome != Transfer::Completed)
        return RequestError::Network;

    bool valid = false;
    const QString text = FromGbk(transfer.body, &valid);
    if (!valid) {
        reply = text;
        return RequestError::Network;
    }
    const PostReply unframed = UnframePostReply(text, endMarker);
    reply = unframed.payload;
    // An unreceived frame still leaves its payload in reply.
    if (!unframed.received)
        return RequestError::Network;
    // Checked against the whole text, not the payload.
    NoteSignInRefusal(session, text);
    return unframed.error ? ErrorText(*unframed.error) : QString();
}

QString WebPostXml(Session& session, const QString& address, const QByteArray& document, QString& reply,
                   int& timeoutSecs)
{
    ResolveTimeout(session, timeoutSecs);
    QNetworkRequest request = WireRequest(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, document.size());
    // As for the form POST: a reused connection would wait for the server's delayed ACK.
    request.setRawHeader("Connection", "close");

    const CancelWatch watch(session);
    if (watch.cancelled())
        return RequestError::Cancelled;
    const Transfer transfer = Send(session, request, &document, DeadlineIn(timeoutSecs), watch);
    if (transfer.outcome == Transfer::Cancelled)
        return RequestError::Cancelled;
    if (transfer.outcome != Transfer::Completed)
        return RequestError::Network;
    bool valid = false;
    reply = FromGbk(transfer.body, &valid);
    if (!valid)
        return RequestError::Network;
    NoteSignInRefusal(session, reply);
    return {};
}

QString WebGetBytes(Session& session, const QString& address, QByteArray& out, int& timeoutSecs)
{
    ResolveTimeout(session, timeoutSecs);
    const CancelWatch watch(session);
    if (watch.cancelled())
        return RequestError::Cancelled;
    Transfer transfer = Send(session, TextGetRequest(address), nullptr, DeadlineIn(timeoutSecs), watch);
    if (transfer.outcome == Transfer::Cancelled)
        return RequestError::Cancelled;
    if (transfer.outcome != Transfer::Completed)
        return RequestError::DownloadFailed;
    // out changes only here, so a failed download leaves it as it was.
    out = std::move(transfer.body);
    return {};
}

std::optional<QString> SignInRefusal(const QString& text)
{
    static const QString refusals[] = {QStringLiteral("企业验证失败"), QStringLiteral("用户验证失败")};
    // A refusal is one short line; a long reply (records) is none, and is not searched.
    constexpr qsizetype LongestRefusal = 4096;
    if (text.size() > LongestRefusal)
        return std::nullopt;
    const qsizetype start = text.lastIndexOf(Marker::Start);
    // Only what follows the last start marker counts; with none, the whole text must open with the
    // error marker.
    const QStringView payload = start < 0 ? QStringView(text) : QStringView(text).sliced(start + Marker::Start.size());
    if (!payload.startsWith(Marker::Error))
        return std::nullopt;
    QStringView message = payload.sliced(Marker::Error.size());
    // The message is cut at the first line end and then at the end marker; the cut message, which
    // may run on past the refusal words, is what is returned when it opens with either refusal.
    const qsizetype end = message.indexOf(Marker::LineEnd);
    if (end >= 0)
        message.truncate(end);
    // The end marker of a reply without "<BR>" is no part of the message.
    if (const qsizetype marker = message.indexOf(Marker::End); marker >= 0)
        message.truncate(marker);
    for (const QString& refusal : refusals)
        if (message.startsWith(refusal))
            return message.toString();
    return std::nullopt;
}

void ArmSignInWatch(Session& session, const void* owner, std::function<void(const QString& message)> refused)
{
    // Arming replaces owner, clears any noted refusal and installs the new callback in one
    // assignment.
    session.signInWatch = {owner, {}, std::move(refused)};
}

void DisarmSignInWatch(Session& session, const void* owner)
{
    if (session.signInWatch.owner == owner)
        session.signInWatch = {};
}

bool NoteSignInRefusal(Session& session, const QString& text)
{
    Session::SignInWatch& watch = session.signInWatch;
    // Unarmed, or already refused: nothing is noted, which keeps refused to a single call per
    // arming.
    if (!watch.owner || !watch.refusal.isEmpty())
        return false;
    const std::optional<QString> message = SignInRefusal(text);
    if (!message)
        return false;
    watch.refusal = *message;
    // Whatever else is in flight carries the same dead password.
    StopRequests(session);
    // The callback is copied first, so it stays alive even if it arms or disarms the watch and so
    // replaces watch.refused.
    if (const auto refused = watch.refused)
        refused(*message);
    return true;
}

bool IsRequestFailure(const QString& error)
{
    return error == RequestError::Network || error == RequestError::NoAddress || error == RequestError::Cancelled
           || error == RequestError::DownloadFailed;
}

void StopRequests(Session& session, bool quitting)
{
    // A new generation makes every CancelWatch taken before this call report cancelled, while
    // watches taken afterwards do not.
    ++session.requestGeneration;
    // Once set, requestsStopped is never cleared here; a plain stop leaves it as it was.
    session.requestsStopped = session.requestsStopped || quitting;
    // Replies the manager created are its children, so this reaches every reply in flight,
    // including a RequestSlot's, which then ends through complete as failed.
    for (QNetworkReply* reply : session.network.findChildren<QNetworkReply*>())
        reply->abort();
    for (KeepAliveConnection* connection : session.network.findChildren<KeepAliveConnection*>())
        connection->abort();
}

ClosingRequests::ClosingRequests(Session& session, int graceMs) : session_(session)
{
    StopRequests(session);
    // graceMs counts from now for all requests of the closing together, through
    // CancelWatch::limit.
    session.closingDeadline = QDeadlineTimer(graceMs);
}

ClosingRequests::~ClosingRequests()
{
    session_.closingDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
}
