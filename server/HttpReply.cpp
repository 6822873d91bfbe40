/*
 * Builds the replies that pages return: framed GBK payloads for the client protocol, plain GBK
 * pages, and plain-text status replies for requests no page takes. Each factory also sets the
 * outcome that the request log records.
 */
#include "server/HttpReply.h"

#include "wire/Framing.h"
#include "wire/Gbk.h"

namespace {
const QByteArray GbkHtml = QByteArrayLiteral("text/html; charset=GBK");
const QByteArray PlainText = QByteArrayLiteral("text/plain");

// Status replies carry a fixed ASCII body with the HTTP status, so they skip framing and GBK
// conversion.
HttpReply PlainStatus(int status, const QByteArray& body, const QString& outcome)
{
    HttpReply reply;
    reply.status = status;
    reply.contentType = PlainText;
    reply.body = body;
    reply.outcome = outcome;
    return reply;
}
}  // namespace

HttpReply HttpReply::Framed(const QString& payload)
{
    HttpReply reply;
    reply.contentType = GbkHtml;
    reply.body = FrameReply(payload);
    reply.outcome = QStringLiteral("ok");
    return reply;
}

HttpReply HttpReply::Error(const QString& message)
{
    HttpReply reply = Framed(Marker::Error + message + Marker::LineEnd);
    // The logged outcome keeps only the marker and message, without the frame or the line end.
    reply.outcome = Marker::Error + message;
    return reply;
}

HttpReply HttpReply::Ok()
{
    return Framed(Marker::Success + Marker::LineEnd);
}

HttpReply HttpReply::Html(const QString& page)
{
    HttpReply reply;
    reply.contentType = GbkHtml;
    reply.body = ToGbk(page);
    reply.outcome = QStringLiteral("ok");
    return reply;
}

HttpReply HttpReply::NotFound()
{
    return PlainStatus(404, QByteArrayLiteral("Not Found"), QStringLiteral("not found"));
}

HttpReply HttpReply::TooLarge()
{
    return PlainStatus(413, QByteArrayLiteral("Request Entity Too Large"), QStringLiteral("too large"));
}
