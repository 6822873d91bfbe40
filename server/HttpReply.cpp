#include "server/HttpReply.h"

#include "wire/Framing.h"
#include "wire/Gbk.h"

namespace {
const QByteArray GbkHtml = QByteArrayLiteral("text/html; charset=GBK");
const QByteArray PlainText = QByteArrayLiteral("text/plain");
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
    HttpReply reply;
    reply.status = 404;
    reply.contentType = PlainText;
    reply.body = QByteArrayLiteral("Not Found");
    reply.outcome = QStringLiteral("not found");
    return reply;
}

HttpReply HttpReply::TooLarge()
{
    HttpReply reply;
    reply.status = 413;
    reply.contentType = PlainText;
    reply.body = QByteArrayLiteral("Request Entity Too Large");
    reply.outcome = QStringLiteral("too large");
    return reply;
}
