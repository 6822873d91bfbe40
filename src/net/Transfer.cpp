/*
 * Waits on single replies with a cap on size and time: AwaitReply runs a local event loop that a
 * finished reply, a timer set to the remaining deadline or the progress window's cancelled signal
 * ends, re-checking after each wake whether to go on. CollectBody grows the body as data arrives
 * and refuses past MaxReplyBytes; IsWholeResponse then decides whether an HTTP response came.
 * CancelWatch snapshots the session's request generation and progress window when taken, and
 * compares them with the session's state on each check.
 */
#include "net/Transfer.h"

#include "base/Progress.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "wire/Encoding.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

#include <chrono>
#include <memory>

CancelWatch::CancelWatch(Session& session)
    : session_(session), generation_(session.requestGeneration), wasShowing_(session.progress.isShowing())
{
}

bool CancelWatch::cancelled() const
{
    return session_.requestsStopped || session_.requestGeneration != generation_
           || (wasShowing_ && !session_.progress.isShowing())
           || (session_.signInWatch.owner && !session_.signInWatch.refusal.isEmpty());
}

Progress& CancelWatch::progress() const
{
    return session_.progress;
}

void CancelWatch::applicationQuitting() const
{
    session_.requestsStopped = true;
}

QDeadlineTimer CancelWatch::limit(const QDeadlineTimer& deadline) const
{
    // The earlier deadline wins: an attempt of 30 s while a closing grace has 2 s left gets 2 s.
    return std::min(deadline, session_.closingDeadline);
}

bool CancelWatch::mayRetry() const
{
    return !cancelled() && session_.closingDeadline.isForever();
}

QNetworkRequest WireRequest(const QString& address)
{
    return QNetworkRequest(QUrl::fromEncoded(AddressToWire(address), QUrl::TolerantMode));
}

bool CollectBody(QNetworkReply& reply, QByteArray& body)
{
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    // An announced length is refused before any bytes arrive: 65 MiB against the 64 MiB cap gives
    // false at the headers.
    if (announced.isValid() && announced.toLongLong() > MaxReplyBytes)
        return false;
    // Received data is checked before reading, so 60 MiB held plus 5 MiB waiting returns false and
    // appends nothing.
    if (body.size() + reply.bytesAvailable() > MaxReplyBytes)
        return false;
    body += reply.readAll();
    return true;
}

bool IsWholeResponse(const QNetworkReply& reply)
{
    // Without a status code no HTTP response arrived at all.
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const QNetworkReply::NetworkError error = reply.error();
    // HTTP-level errors still carry a whole body; connection and protocol failures do not.
    return error == QNetworkReply::NoError
           || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
           || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

Transfer AwaitReply(QNetworkReply* rawReply, const QDeadlineTimer& requested, const CancelWatch& watch)
{
    const QDeadlineTimer deadline = watch.limit(requested);
    // Deleted later on every path, so the reply is not destroyed while it may still be emitting a
    // signal.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        rawReply, [](QNetworkReply* r) { r->deleteLater(); });
    Transfer transfer;
    bool tooLarge = false;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    const auto collect = [&] {
        if (!tooLarge && !CollectBody(*reply, transfer.body)) {
            tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, collect);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, collect);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&watch.progress(), &Progress::cancelled, &loop, &QEventLoop::quit);

    while (!reply->isFinished() && !deadline.hasExpired() && !watch.cancelled()) {
        // Rounded up so a remaining 0.4 ms waits 1 ms instead of firing at once.
        timer.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        // A quitting application's event loops return at once: waiting on would spin.
        if (loop.exec() < 0) {
            watch.applicationQuitting();
            break;
        }
    }
    // Detached before the abort and final read below, so collect cannot append to the body
    // afterwards.
    QObject::disconnect(reply.get(), nullptr, &loop, nullptr);

    if (tooLarge) {
        transfer.body.clear();
        transfer.outcome = Transfer::TooLarge;
    } else if (!reply->isFinished()) {
        reply->abort();
        transfer.body.clear();
        transfer.outcome = watch.cancelled() ? Transfer::Cancelled : Transfer::TimedOut;
    } else if (watch.cancelled()) {
        transfer.body.clear();
        transfer.outcome = Transfer::Cancelled;
    } else if (!CollectBody(*reply, transfer.body)) {
        transfer.body.clear();
        transfer.outcome = Transfer::TooLarge;
    } else {
        transfer.outcome = IsWholeResponse(*reply) ? Transfer::Completed : Transfer::Failed;
    }
    return transfer;
}
