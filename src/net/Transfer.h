#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QNetworkRequest>

class Progress;
class QNetworkReply;

// Cancellation as the user sees it: the progress window was open when the request
// started and has been closed since.
class CancelWatch {
public:
    explicit CancelWatch(Progress& progress);
    bool cancelled() const;
    Progress& progress() const { return progress_; }

private:
    Progress& progress_;
    bool wasShowing_;
};

// A request for the address as it must travel: GBK bytes, percent-encoded where needed.
QNetworkRequest WireRequest(const QString& address);

// Appends what has arrived; false (and nothing appended) once the body would pass
// MaxReplyBytes, whether announced or received.
bool CollectBody(QNetworkReply& reply, QByteArray& body);

// True when a whole HTTP response arrived. Status codes do not matter: the body does.
bool IsWholeResponse(const QNetworkReply& reply);

struct Transfer {
    enum Outcome { Completed, Failed, TooLarge, TimedOut, Cancelled };
    Outcome outcome = Failed;
    QByteArray body;
};

// Waits without spinning until the reply finishes, the deadline passes or the user
// cancels; a reply still running then is aborted. Takes ownership of the reply.
Transfer AwaitReply(QNetworkReply* reply, const QDeadlineTimer& deadline, const CancelWatch& watch);
