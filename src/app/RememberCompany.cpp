/*
 * Compares the company ID stored locally with the session's and, when a different stored ID is
 * found, drops the old company's task tables and clears the announcement before storing the new
 * ID, all in one transaction. Any failing step returns false before commit. Compaction runs only
 * after the transaction has ended.
 */
#include "app/RememberCompany.h"

#include "base/Session.h"
#include "store/Compact.h"
#include "store/Database.h"
#include "store/Params.h"

bool RememberCompany(Session& session)
{
    LocalDatabase& db = session.db;
    const int currentId = session.company.CompanyID;
    bool discarded = false;
    {
        Transaction transaction(db);
        // A stored ID that cannot be read is no reason to keep another company's tasks.
        const std::optional<QString> stored = transaction.isActive() ? ReadParam(db, ParamName::CompanyId)
                                                                     : std::nullopt;
        if (!stored)
            return false;
        const int storedId = static_cast<int>(LeadingNumber(*stored));
        // A stored ID below 1, as on a first sign-in with nothing stored, discards nothing; the
        // same ID keeps the data.
        discarded = storedId >= 1 && storedId != currentId;
        if (discarded
            && !(db.DropTablesByPrefix(QStringLiteral("0")) && db.DropTablesByPrefix(QStringLiteral("D_"))
                 && SetParam(db, ParamName::Announcement, QString())))
            return false;
        if (!SetParam(db, ParamName::CompanyId, QString::number(currentId)) || !transaction.commit())
            return false;
    }
    if (discarded)
        CompactLocalDatabase(db);
    return true;
}
