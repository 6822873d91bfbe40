#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;
class Session;

// The one background request of its owner. A request ends either by itself, reported once
// through finished(), or by abort(), reported not at all. The slot is free again before
// finished() is emitted, so the handler may start the next request. A refusal of the
// session's password is noted for the session's SignInWatch before finished().
class RequestSlot : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RequestSlot() override;

    bool isRunning() const { return !reply_.isNull(); }
    void abort();

Q_SIGNALS:
    // error is empty when a whole reply arrived; body is then its raw bytes.
    void finished(const QByteArray& body, const QString& error);

private:
    friend bool WebGetAsync(Session& session, RequestSlot& slot, const QString& address);
    void start(QNetworkReply* reply);
    void collect();
    void complete();

    // Longest body read for a refusal of the session's password.
    static constexpr qsizetype RefusalBytes = 1024;

    QPointer<QNetworkReply> reply_;
    Session* session_ = nullptr;
    QByteArray body_;
    bool tooLarge_ = false;
};

// Starts a background GET in the slot unless one is running there or requests were stopped
// for good; returns whether it did.
// The address gets "Time=" and the current time appended (the caller adds any token).
bool WebGetAsync(Session& session, RequestSlot& slot, const QString& address);
