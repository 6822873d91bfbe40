/*
 * Builds one log line per request and writes it to stderr.
 */
#include "server/RequestLog.h"

#include "wire/WireDate.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

QByteArray RequestLogLine(const QDateTime& at, const QString& remoteAddress, QByteArrayView target,
                          const QString& page, int status, const QString& outcome)
{
    const qsizetype query = target.indexOf('?');
    // Everything from "?" on is dropped, then the path is cut to 200 bytes: a 300-byte path with
    // no query keeps its first 200.
    QByteArray path = target.first(std::min<qsizetype>(query < 0 ? target.size() : query, 200)).toByteArray();
    // Bytes below 0x20 and DEL become "?"; bytes 0x80 and up pass through and are read as Latin-1
    // below.
    std::replace_if(path.begin(), path.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; }, '?');
    const QString statusText = QString::number(status);
    return (FormatWireDateTime(at) + u' ' + remoteAddress + u' ' + QString::fromLatin1(path) + u' '
            + (page.isEmpty() ? QStringLiteral("-") : page) + u' ' + statusText + u' '
            + (outcome.isEmpty() ? statusText : outcome) + u'\n')
        .toUtf8();
}

void WriteRequestLog(const QByteArray& line)
{
    // A function-local static mutex serialises the writes, so concurrent lines are not
    // interleaved.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}
