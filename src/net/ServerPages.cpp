#include "net/ServerPages.h"

#include "app/Clock.h"
#include "app/ServerAddress.h"
#include "app/Session.h"
#include "wire/Md5.h"
#include "wire/Token.h"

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
