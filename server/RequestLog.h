#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// One line of the request log: time, remote address, path, page ("-" when none), status
// and outcome (the status again when there is none). The query holds the credentials and
// the token, so only the path is written, cut at 200 bytes; its control bytes become "?",
// so that a request can neither forge log lines nor drive the terminal.
QByteArray RequestLogLine(const QDateTime& at, const QString& remoteAddress, QByteArrayView target,
                          const QString& page, int status, const QString& outcome);

// Writes the line to stderr whole, even when workers log at the same time.
void WriteRequestLog(const QByteArray& line);
