#include "app/RememberCompany.h"

#include "base/Session.h"
#include "store/Compact.h"
#include "store/Database.h"
#include "store/Params.h"

void RememberCompany(Session& session)
{
    const int storedId = static_cast<int>(LeadingNumber(GetParam(session.db, ParamName::CompanyId)));
    const int currentId = session.company.CompanyID;
    if (storedId >= 1 && storedId != currentId) {
        session.db.DropTablesByPrefix(QStringLiteral("0"));
        session.db.DropTablesByPrefix(QStringLiteral("D_"));
        SetParam(session.db, ParamName::Announcement, QString());
        CompactLocalDatabase(session.db);
    }
    SetParam(session.db, ParamName::CompanyId, QString::number(currentId));
}
