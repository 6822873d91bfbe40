/*
 * Runs one background GET per slot: WebGetAsync stamps the address with the session clock's time
 * and hands the reply to start, which routes the reply's metaDataChanged and readyRead to collect
 * and its finished to complete. complete releases the reply before emitting finished, so its
 * handler may start the next request.
 */
#include "net/RequestSlot.h"

#include "base/Clock.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/Transfer.h"
#include "wire/Gbk.h"
#include "wire/WireDate.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

RequestSlot::~RequestSlot()
{
    abort();
}

void RequestSlot::abort()
{
    if (QNetworkReply* reply = reply_.data()) {
        reply_.clear();
        // Detached before abort(), since abort() makes Qt emit finished at once, which would
        // otherwise reach complete and report the aborted request.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    body_.clear();
}

void RequestSlot::start(QNetworkReply* reply)
{
    reply_ = reply;
    body_.clear();
    tooLarge_ = false;
    connect(reply, &QNetworkReply::metaDataChanged, this, &RequestSlot::collect);
    connect(reply, &QNetworkReply::readyRead, this, &RequestSlot::collect);
    connect(reply, &QNetworkReply::finished, this, &RequestSlot::complete);
}

void RequestSlot::collect()
{
    if (!tooLarge_ && reply_ && !CollectBody(*reply_, body_)) {
        tooLarge_ = true;
        reply_->abort();
    }
}

void RequestSlot::complete()
{
    QNetworkReply* reply = reply_.data();
    if (!reply)
        return;
    // The last CollectBody picks up bytes still buffered when finished arrives; a size cap hit or
    // a missing HTTP response gives an empty body and the network error.
    const bool whole = !tooLarge_ && CollectBody(*reply, body_) && IsWholeResponse(*reply);
    reply_.clear();
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    const QByteArray body = whole ? std::exchange(body_, {}) : QByteArray();
    body_.clear();
    // A refusal is a line; a long body is records, which no refusal opens.
    if (whole && session_ && body.size() <= RefusalBytes)
        NoteSignInRefusal(*session_, FromGbk(body));
    Q_EMIT finished(body, whole ? QString() : RequestError::Network);
}

bool WebGetAsync(Session& session, RequestSlot& slot, const QString& address)
{
    if (slot.isRunning() || session.requestsStopped
        || (session.signInWatch.owner && !session.signInWatch.refusal.isEmpty()))
        return false;
    slot.session_ = &session;
    // A "?" already present picks "&": "p.php?a=1" becomes "p.php?a=1&Time=…".
    const QString stamped = address + (address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
                            + QStringLiteral("Time=") + FormatWireDateTime(session.clock.now());
    QNetworkRequest request = WireRequest(stamped);
    request.setRawHeader("Content-Type", "text/xml");
    slot.start(session.network.get(request));
    return true;
}
