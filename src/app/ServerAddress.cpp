#include "app/ServerAddress.h"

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
