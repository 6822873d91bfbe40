#pragma once

#include <QString>

// The company's folder address on a server: lower case, ending in "task/e" + six digits + "/".
// A typed address is completed with "http://", "/" and "task/" as needed, and whatever
// followed its "task/" folder (an old company folder) is replaced. An empty address gives
// the company's folder on the provider's server.
QString NormaliseServerAddress(const QString& address, int companyId, const QString& providerAddress);
