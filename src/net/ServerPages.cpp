#include "net/ServerPages.h"

#include "base/Clock.h"
#include "base/Session.h"
#include "wire/Md5.h"
#include "wire/Token.h"

namespace {

// "e" + the last six digits of the ID zero-filled; IDs of seven or more digits keep their
// last six, the same on every server.
QString CompanyFolder(int companyId)
{
    return QLatin1Char('e') + (QStringLiteral("00000000") + QString::number(companyId)).right(6)
           + QLatin1Char('/');
}

}  // namespace

QString NormaliseServerAddress(const QString& address, int companyId, const QString& providerAddress)
{
    if (address.isEmpty())
        return (providerAddress + CompanyFolder(companyId)).toLower();

    const QString taskFolder = QStringLiteral("/task/");
    QString result = address.toLower();
    if (!result.startsWith(QStringLiteral("http://")))
        result.prepend(QStringLiteral("http://"));
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    if (!result.contains(taskFolder))
        result += QStringLiteral("task/");
    // The folder, not a host or directory name that merely ends in "task".
    result.truncate(result.indexOf(taskFolder) + taskFolder.size());
    return (result + CompanyFolder(companyId)).toLower();
}

QString CompanyPageURL(Session& session, const QString& page, bool withCredentials)
{
    CompanyInfo& company = session.company;
    if (company.ServerAddress.isEmpty() && company.CompanyID >= 1)
        company.ServerAddress = NormaliseServerAddress(QString(), company.CompanyID, session.providerAddress);
    QString address = company.ServerAddress + page;
    if (withCredentials) {
        address += QStringLiteral("?MyID=") + QString::number(session.staff.StaffID)
                   + QStringLiteral("&PSD=") + MD5Hex(session.staff.StaffPassword);
    }
    return address;
}

QString ProviderPageURL(const Session& session, const QString& page)
{
    return (session.providerAddress + QStringLiteral("TaskServer/")).toLower() + page;
}

QString RequestToken(const Session& session)
{
    return RequestToken(session.clock.now(), session.company.CompanyID, session.company.CompanyPassword);
}
