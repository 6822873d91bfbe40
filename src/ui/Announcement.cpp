/*
 * Downloads, parses and caches the company announcement, uploads a new one, and flattens it for
 * the one-line bulletin. Both download and upload store the text in the local parameter table, so
 * the last good announcement stays available offline.
 */
#include "ui/Announcement.h"

#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "org/AdminReply.h"
#include "store/Params.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<QString> AnnouncementFromPayload(const QString& payload)
{
    // Uses the first success marker; everything after it is the announcement.
    const qsizetype at = payload.indexOf(Marker::Success);
    if (at < 0)
        return std::nullopt;
    QString text = payload.mid(at + Marker::Success.size());
    // Line-end markers are removed first, then the line-break separators become CR LF, which is
    // the form the announcement is stored in.
    text.remove(Marker::LineEnd);
    text.replace(Separator::LineBreak, u"\r\n"_s);
    return text;
}

std::optional<QString> DownloadAnnouncement(Session& session, bool showErrors)
{
    QString payload;
    int timeout = 0;
    // An empty error string means the request succeeded and payload holds the page.
    const QString error = WebGetText(session, CompanyPageURL(session, u"BtnDown.php"_s), payload, Marker::End, timeout);
    const std::optional<QString> text = error.isEmpty() ? AnnouncementFromPayload(payload) : std::nullopt;
    // A failure to store the text counts as a failed download, and the stored value stays as it
    // was.
    if (!text || !SetParam(session.db, ParamName::Announcement, *text)) {
        if (showErrors)
            session.prompter.message(u"公告下载失败！"_s);
        return std::nullopt;
    }
    return text;
}

bool UploadAnnouncement(Session& session, const QString& text)
{
    // Line breaks travel as "<+>", which only a CR LF becomes; a text box gives bare LFs.
    QString announcement = text;
    // Converting CR LF to LF first keeps existing CR LF from being doubled. "a\r\nb\nc" becomes
    // "a\nb\nc" and then "a\r\nb\r\nc".
    announcement.replace(u"\r\n"_s, u"\n"_s).replace(u'\n', u"\r\n"_s);
    const AdminReply reply = AdminPost(session, CompanyPageURL(session, u"BtnUp.php"_s),
                                       u"Btn="_s + EncodeFormText(announcement));
    if (!reply.ok()) {
        // A cancelled request fails without a message.
        if (!reply.cancelled())
            session.prompter.message(reply.error);
        return false;
    }
    // The store result is not checked, so a successful upload is reported even if the local copy
    // fails.
    SetParam(session.db, ParamName::Announcement, announcement);
    session.prompter.message(u"公告上传成功！"_s);
    return true;
}

QString BulletinLine(const QString& announcement)
{
    // Each run of CR and LF becomes one space, so "a\r\n\r\nb" gives "a b"; trimmed() then drops
    // spaces at either end.
    static const QRegularExpression lineBreaks(u"[\r\n]+"_s);
    return QString(announcement).replace(lineBreaks, u" "_s).trimmed();
}
