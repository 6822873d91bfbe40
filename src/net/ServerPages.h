#pragma once

#include <QString>

class Session;

// The company's folder address on a server: lower case, ending in "task/e" + six digits + "/".
// A typed address is completed with "http://", "/" and "task/" as needed, and whatever
// followed its "task/" folder (an old company folder) is replaced. An empty address gives
// the company's folder on the provider's server.
QString NormaliseServerAddress(const QString& address, int companyId, const QString& providerAddress);

// The address of a company page: ServerAddress + page, with credentials
// "?MyID=<StaffID>&PSD=<MD5Hex(StaffPassword)>" unless the page is called before sign-in.
// An empty ServerAddress of a known company is first set to its folder on the provider's
// server, and kept.
QString CompanyPageURL(Session& session, const QString& page, bool withCredentials = true);

// The address of a provider page: (ProviderAddress + "TaskServer/") in lower case + page.
QString ProviderPageURL(const Session& session, const QString& page);

// The request token for this moment of the session's clock and the signed-in company.
QString RequestToken(const Session& session);
