#pragma once

#include <QByteArray>
#include <QString>

class Session;

// Error texts of the request layer; every call returns one of them, a server's "ERROR:"
// message, or an empty text on success.
namespace RequestError {
inline const QString NoAddress = QStringLiteral("没有网址！");
inline const QString Network = QStringLiteral("网络错误！");
inline const QString DownloadFailed = QStringLiteral("下载失败！");
}  // namespace RequestError

// A reply larger than this is refused, not buffered.
inline constexpr qint64 MaxReplyBytes = qint64(64) << 20;

// Every blocking call waits until the reply is complete, its deadline (timeoutSecs from
// the start of each attempt) passes, or the user closes the progress window that was open
// when the call started. A timeout below 1 takes the 超时设置 setting and is handed back.

// A text GET with the request token appended. Up to three attempts; the payload is what
// lies between the reply's last start marker and its last endMarker. An "ERROR:" in the
// payload becomes the error text while the payload is kept. finalAddress receives the
// address as sent (with the token).
QString WebGetText(Session& session, const QString& address, QString& reply, const QString& endMarker,
                   int& timeoutSecs, QString* finalAddress = nullptr);

// A form POST: the body is "MyID=..&PSD=..&" + token + "&" + formData, whose values the
// caller encoded with EncodeFormText. One attempt.
QString WebPostForm(Session& session, const QString& address, const QString& formData, QString& reply,
                    const QString& endMarker, int& timeoutSecs);

// The raw body of a file download: no token, no framing; out is untouched on failure.
QString WebGetBytes(Session& session, const QString& address, QByteArray& out, int& timeoutSecs);
