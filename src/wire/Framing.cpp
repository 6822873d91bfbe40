/*
 * Extracts payloads and error messages from framed reply text and builds framed server replies as
 * GBK bytes. GET and form POST replies follow different rules: a GET needs both markers, while a
 * POST needs only the end marker and takes an "ERROR:" line out first.
 */
#include "wire/Framing.h"

#include "wire/Gbk.h"

std::optional<QString> UnframeGetReply(const QString& text, const QString& endMarker)
{
    if (endMarker.isEmpty())
        return std::nullopt;
    // The last end marker is used, so an earlier end marker inside the payload stays part of it.
    const qsizetype end = text.lastIndexOf(endMarker);
    if (end < 0)
        return std::nullopt;
    // A start marker only after the last end marker frames nothing.
    const qsizetype start = QStringView(text).first(end).lastIndexOf(Marker::Start);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + Marker::Start.size();
    return text.mid(from, end - from);
}

std::optional<QString> ReplyError(const QString& text)
{
    const qsizetype at = text.indexOf(Marker::Error);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + Marker::Error.size();
    const qsizetype br = text.indexOf(Marker::LineEnd, from);
    // Without a closing "<BR>", the length -1 makes mid run to the end of the text.
    return text.mid(from, br < 0 ? -1 : br - from);
}

PostReply UnframePostReply(const QString& text, const QString& endMarker)
{
    PostReply reply;
    const qsizetype end = text.lastIndexOf(endMarker);
    if (end < 0) {
        reply.payload = text;
        return reply;
    }
    reply.received = true;
    // An error message without a closing "<BR>" runs to the end of the payload, not
    // into the end marker.
    QString rest = text.left(end);
    const qsizetype at = rest.indexOf(Marker::Error);
    if (at >= 0) {
        const qsizetype from = at + Marker::Error.size();
        const qsizetype br = rest.indexOf(Marker::LineEnd, from);
        reply.error = rest.mid(from, br < 0 ? -1 : br - from);
        // Without a "<BR>" the error consumes the rest and no payload remains; otherwise the
        // payload is read from the full text after that "<BR>".
        rest = br < 0 ? QString() : text.mid(br + Marker::LineEnd.size());
    } else {
        rest = text;
    }
    // Example: "[=START=]<BR>a<BR>b<BR>[=END=]" is cut at its last "<BR>" and then after the start
    // marker, leaving "a<BR>b".
    const qsizetype lastBr = rest.lastIndexOf(Marker::LineEnd);
    if (lastBr >= 0)
        rest.truncate(lastBr);
    const qsizetype start = rest.lastIndexOf(Marker::Start);
    if (start >= 0)
        rest.remove(0, start + Marker::Start.size());
    reply.payload = rest;
    return reply;
}

QByteArray FrameReply(const QString& payload)
{
    return ToGbk(Marker::Start + payload + Marker::End);
}
