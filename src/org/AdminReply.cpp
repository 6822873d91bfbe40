/*
 * Turns a GET or form POST to an administration page into an AdminReply. The request layer fills
 * the payload and its own error text, and Read then applies the server's success test, so callers
 * only check ok(), cancelled() and requestFailed. ProviderAdminURL signs a provider address with
 * the staff member's ID and password hash.
 */
#include "org/AdminReply.h"

#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "wire/Framing.h"
#include "wire/Md5.h"

using namespace Qt::StringLiterals;

namespace {

// A reply that neither succeeded nor said why still failed: its first line, or a text that
// says so when even that is empty.
QString Unsuccessful(const QString& payload)
{
    const QString firstLine = payload.left(payload.indexOf(Marker::LineEnd)).trimmed();
    return firstLine.isEmpty() ? u"未知错误"_s : firstLine;
}

AdminReply Read(QString payload, const QString& error)
{
    // requestFailed comes from the request layer's text alone, so a reply in which the server
    // refused keeps it false.
    AdminReply reply{std::move(payload), error, IsRequestFailure(error)};
    // Only a reply that came through but lacks the success marker takes its error from the
    // payload.
    if (reply.error.isEmpty() && !reply.payload.contains(Marker::Success))
        reply.error = Unsuccessful(reply.payload);
    return reply;
}

}  // namespace

bool AdminReply::cancelled() const
{
    return error == RequestError::Cancelled;
}

AdminReply AdminGet(Session& session, const QString& address, int attempts)
{
    QString payload;
    int timeout = 0;
    const QString error = WebGetText(session, address, payload, Marker::End, timeout, nullptr, attempts);
    return Read(std::move(payload), error);
}

AdminReply AdminPost(Session& session, const QString& address, const QString& formData)
{
    QString payload;
    int timeout = 0;
    const QString error = WebPostForm(session, address, formData, payload, Marker::End, timeout);
    return Read(std::move(payload), error);
}

QString ProviderAdminURL(const Session& session, const QString& page)
{
    return ProviderPageURL(session, page) + u"?MyID="_s + QString::number(session.staff.StaffID) + u"&PSD="_s
           + MD5Hex(session.staff.StaffPassword);
}
