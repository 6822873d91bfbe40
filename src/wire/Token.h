#pragma once

#include <QDateTime>
#include <QString>

// The request token every text GET and form POST carries:
// "TimeRnd=YYYY.MM.DD.HH.MM.SS&RndVal=<n>&CID=<company>&CPSD=<MD5Hex(company password)>".

// 3026 minus the sum of year, month, day, hour, minute and second; negative once the sum
// passes 3026.
int TokenRndVal(const QDateTime& at);

QString RequestToken(const QDateTime& at, int companyId, const QString& companyPassword);

// Server side: TimeRnd reads YYYY.MM.DD.HH.MM.SS (a real date and time) and RndVal is
// exactly the decimal value that moment gives. The company fields are the server's to check.
bool IsValidTokenTime(const QString& timeRnd, const QString& rndVal);
