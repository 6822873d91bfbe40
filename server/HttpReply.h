#pragma once

#include <QByteArray>
#include <QString>

// What a page answers, before it meets the HTTP library.
struct HttpReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // For the request log: "ok", or the refusal's message.
    QString outcome;

    // "[=START=]<BR>" + payload + "[=END=]" in GBK.
    static HttpReply Framed(const QString& payload);
    // One framed line "ERROR:" + message + "<BR>".
    static HttpReply Error(const QString& message);
    // The payload "SUCCESS:<BR>".
    static HttpReply Ok();
    static HttpReply Html(const QString& page);
    static HttpReply NotFound();
    static HttpReply TooLarge();
};
