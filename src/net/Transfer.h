#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QNetworkRequest>

class Progress;
class QNetworkReply;

class Session;

// Why a waiting request is to end early: the user closed the progress window that was open
// when it started, the program is closing (StopRequests since it started), the application
// is quitting, or the server refused the signed-in session's password (SignInWatch).
class CancelWatch {
public:
    explicit CancelWatch(Session& session);
    bool cancelled() const;
    Progress& progress() const;
    // The event loop will not wait any more: the application is quitting.
    void applicationQuitting() const;
    // The deadline of an attempt started now that would otherwise end at deadline.
    QDeadlineTimer limit(const QDeadlineTimer& deadline) const;
    // Another attempt may follow a failed one: not while the program closes.
    bool mayRetry() const;

private:
    Session& session_;
    int generation_;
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

// Waits without spinning until the reply finishes, the deadline passes or the watch says
// to stop; a reply still running then is aborted. Takes ownership of the reply.
Transfer AwaitReply(QNetworkReply* reply, const QDeadlineTimer& deadline, const CancelWatch& watch);
