/*
 * Builds the request token from a moment and the company's credentials. On the server side it
 * checks that a token's TimeRnd and RndVal agree.
 */
#include "wire/Token.h"

#include "wire/Md5.h"

#include <QRegularExpression>

namespace {

int RndVal(int year, int month, int day, int hour, int minute, int second)
{
    // Components summing to 2,100 give 926; a sum above 3026 gives a negative value.
    return 3026 - (year + month + day + hour + minute + second);
}

}  // namespace

int TokenRndVal(const QDateTime& at)
{
    const QDate d = at.date();
    const QTime t = at.time();
    return RndVal(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

QString RequestToken(const QDateTime& at, int companyId, const QString& companyPassword)
{
    // Formats the moment as given, with no time-zone conversion, so RndVal is computed from the
    // same fields that TimeRnd shows.
    return QStringLiteral("TimeRnd=") + at.toString(QStringLiteral("yyyy.MM.dd.HH.mm.ss"))
           + QStringLiteral("&RndVal=") + QString::number(TokenRndVal(at))
           + QStringLiteral("&CID=") + QString::number(companyId)
           + QStringLiteral("&CPSD=") + MD5Hex(companyPassword);
}

bool IsValidTokenTime(const QString& timeRnd, const QString& rndVal)
{
    // Anchored, with exactly four year digits and two for each other field, so no extra text or
    // other separators pass.
    static const QRegularExpression layout(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{4})\\.([0-9]{2})\\.([0-9]{2})\\.([0-9]{2})\\.([0-9]{2})\\.([0-9]{2})")));
    const QRegularExpressionMatch m = layout.match(timeRnd);
    if (!m.hasMatch())
        return false;
    int n[6];
    for (int i = 0; i < 6; ++i)
        n[i] = m.capturedView(i + 1).toInt();
    // Refuses impossible values such as month 13 or second 60 before any sum is compared.
    if (!QDate::isValid(n[0], n[1], n[2]) || !QTime::isValid(n[3], n[4], n[5]))
        return false;
    // Compared as text, so a value such as "0926" or "+926" fails even when it is numerically
    // equal.
    return rndVal == QString::number(RndVal(n[0], n[1], n[2], n[3], n[4], n[5]));
}
