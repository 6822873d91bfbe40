#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class Session;

// Error texts of the request layer; every call returns one of them, a server's "ERROR:"
// message, or an empty text on success.
namespace RequestError {
inline const QString NoAddress = QStringLiteral("没有网址！");
inline const QString Network = QStringLiteral("网络错误！");
inline const QString DownloadFailed = QStringLiteral("下载失败！");
// Closed progress window, log-off or exit: the user knows, nothing is to be shown.
inline const QString Cancelled = QStringLiteral("操作已取消！");
}  // namespace RequestError

// True for the request layer's own texts: no server said anything (network, no address,
// cancelled); false for a server's "ERROR:" message.
bool IsRequestFailure(const QString& error);

// A reply larger than this is refused, not buffered.
inline constexpr qint64 MaxReplyBytes = qint64(64) << 20;

// Every blocking call waits until the reply is complete, its deadline (timeoutSecs from
// the start of each attempt) passes, or the user closes the progress window that was open
// when the call started (RequestError::Cancelled). A timeout below 1 takes the 超时设置
// setting and is handed back.

// A text GET with the request token appended. Up to attempts attempts; the payload is what
// lies between the reply's last start marker and its last endMarker. An "ERROR:" in the
// payload becomes the error text while the payload is kept. finalAddress receives the
// address as sent (with the token).
QString WebGetText(Session& session, const QString& address, QString& reply, const QString& endMarker,
                   int& timeoutSecs, QString* finalAddress = nullptr, int attempts = 3);

// A form POST: the body is "MyID=..&PSD=..&" + token + "&" + formData, whose values the
// caller encoded with EncodeFormText. One attempt.
QString WebPostForm(Session& session, const QString& address, const QString& formData, QString& reply,
                    const QString& endMarker, int& timeoutSecs);

// A POST of an XML document as its body, without credentials (the document carries the
// sender's identity). reply is the whole reply text. One attempt.
QString WebPostXml(Session& session, const QString& address, const QByteArray& document, QString& reply,
                   int& timeoutSecs);

// The raw body of a file download: no token, no framing; out is untouched on failure.
QString WebGetBytes(Session& session, const QString& address, QByteArray& out, int& timeoutSecs);

// The server's refusal of the company token or of the staff credentials in a reply ("ERROR:"
// + "企业验证失败" or "用户验证失败..." opening the payload, which is what follows the last start
// marker, or the whole text without one): its message; nothing for any other reply, or for
// a text of more than a few thousand characters.
std::optional<QString> SignInRefusal(const QString& text);

// While signed in (Session::signInWatch): from the first refusal on, every request in flight
// ends and no request starts (RequestError::Cancelled), until the watch is disarmed for a new
// sign-in; refused is called once, with the server's message. Arming again replaces the
// owner and clears a noted refusal.
void ArmSignInWatch(Session& session, const void* owner, std::function<void(const QString& message)> refused);
// Only the owner that armed the watch disarms it.
void DisarmSignInWatch(Session& session, const void* owner);
// A reply's text as any request received it; true when it was the first refusal of an armed
// watch, which is then noted and reported.
bool NoteSignInRefusal(Session& session, const QString& text);

// Ends every request in flight at once: blocking calls return RequestError::Cancelled
// without another attempt, background requests end as failed. With quitting, no request
// starts any more.
void StopRequests(Session& session, bool quitting = false);

// While the program closes (log-off, exit): what is in flight ends at once, and requests of
// the closing itself (a lock handed back) get graceMs in all, one attempt each.
class ClosingRequests {
public:
    ClosingRequests(Session& session, int graceMs);
    ~ClosingRequests();
    ClosingRequests(const ClosingRequests&) = delete;
    ClosingRequests& operator=(const ClosingRequests&) = delete;

private:
    Session& session_;
};
