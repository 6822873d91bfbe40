#include "ui/Announcement.h"

#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/Params.h"
#include "wire/Framing.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<QString> AnnouncementFromPayload(const QString& payload)
{
    const qsizetype at = payload.indexOf(Marker::Success);
    if (at < 0)
        return std::nullopt;
    QString text = payload.mid(at + Marker::Success.size());
    text.remove(Marker::LineEnd);
    text.replace(Separator::LineBreak, u"\r\n"_s);
    return text;
}

std::optional<QString> DownloadAnnouncement(Session& session, bool showErrors)
{
    QString payload;
    int timeout = 0;
    const QString error = WebGetText(session, CompanyPageURL(session, u"BtnDown.php"_s), payload, Marker::End, timeout);
    const std::optional<QString> text = error.isEmpty() ? AnnouncementFromPayload(payload) : std::nullopt;
    if (!text || !SetParam(session.db, ParamName::Announcement, *text)) {
        if (showErrors)
            session.prompter.message(u"公告下载失败！"_s);
        return std::nullopt;
    }
    return text;
}

QString BulletinLine(const QString& announcement)
{
    static const QRegularExpression lineBreaks(u"[\r\n]+"_s);
    return QString(announcement).replace(lineBreaks, u" "_s).trimmed();
}
