/*
 * Turns one request's decoded fields into verified identities. tokenCompany and tokenValidFor
 * check the time token and the company password; signIn checks a staff password and records the
 * sign-in. Every password check goes through proves, which consults the site's remembered digests
 * and its guess limiter. refusal reads the flag proves leaves behind, so it must be built after
 * the check. staff() holds a real row only after signIn has returned true.
 */
#include "server/PageContext.h"

#include "server/Messages.h"
#include "server/Site.h"
#include "server/TextRules.h"
#include "wire/Token.h"

#include <QRegularExpression>

namespace {

// Accepts a host name that starts with a letter or digit, or a bracketed IPv6 literal, with an
// optional port. A Host header that fails this is never echoed into the addresses built from it.
bool IsHostPort(const QString& text)
{
    static const QRegularExpression layout(QRegularExpression::anchoredPattern(
        QStringLiteral("([A-Za-z0-9]([A-Za-z0-9.-]{0,252})|\\[[0-9A-Fa-f:.]{2,45}\\])(:[0-9]{1,5})?")));
    const QRegularExpressionMatch m = layout.match(text);
    if (!m.hasMatch())
        return false;
    // The pattern allows up to five port digits, so the range is checked numerically. Capture 3 is
    // ":port" and sliced(1) drops the colon: ":8080" passes, ":99999" fails.
    return m.capturedView(3).isEmpty() || m.capturedView(3).sliced(1).toInt() <= 65535;
}

}  // namespace

PageContext::PageContext(Db& db, Site& site, const Route& route, WireFields fields, QString remoteAddress,
                         QByteArray host, QDateTime now)
    : db_(db), site_(site), route_(route), fields_(std::move(fields)), remoteAddress_(std::move(remoteAddress)),
      host_(std::move(host)), now_(std::move(now))
{
}

const SiteSettings& PageContext::settings() const
{
    return site_.settings();
}

QString PageContext::providerAddress() const
{
    QString hostPort = settings().publicHostPort;
    if (hostPort.isEmpty()) {
        const QString host = QString::fromLatin1(host_);
        hostPort = IsHostPort(host) ? host : settings().listenHostPort;
    }
    return QStringLiteral("http://") + hostPort.toLower() + QStringLiteral("/task/");
}

QString PageContext::companyAddress(int companyId) const
{
    return providerAddress() + CompanyFolderName(companyId) + u'/';
}

bool PageContext::tokenValidFor(int companyId)
{
    // CID is compared as text, so "007" does not match company 7 even though it would parse to 7.
    if (fields_.value(QStringLiteral("CID")) != QString::number(companyId))
        return false;
    return tokenCompany().has_value();
}

std::optional<CompanyRow> PageContext::tokenCompany()
{
    if (!IsValidTokenTime(fields_.value(QStringLiteral("TimeRnd")), fields_.value(QStringLiteral("RndVal"))))
        return std::nullopt;
    const std::optional<qint32> id = ParseWireNumber(fields_.value(QStringLiteral("CID")));
    if (!id || *id < 1)
        return std::nullopt;
    std::optional<CompanyRow> company = FindCompany(db_, *id);
    if (!company)
        return std::nullopt;
    // The company password is checked as account 0 under the folder name, sharing the guess limits
    // of any other proof for that account name.
    if (!proves(CompanyFolderName(company->id), company->id, 0, fields_.value(QStringLiteral("CPSD")), &company->pwHash))
        return std::nullopt;
    return company;
}

bool PageContext::signIn()
{
    const std::optional<qint32> id = ParseWireNumber(fields_.value(QStringLiteral("MyID")));
    if (!id || *id < 1)
        return false;
    // The lookup may find no one. proves is still called, with no hash, so an unknown MyID counts
    // as a wrong guess just like a wrong password.
    std::optional<StaffRow> staff = FindActiveStaff(db_, companyId(), *id);
    const QString account = CompanyFolderName(companyId()) + u'/' + QString::number(*id);
    if (!proves(account, companyId(), *id, fields_.value(QStringLiteral("PSD")), staff ? &staff->pwHash : nullptr))
        return false;
    // Safe to dereference here: proves only returns true when storedHash is non-null, which
    // requires staff.
    staff_ = std::move(*staff);
    // This record is what lets the same staff member upload from this address without a password
    // for the next ten minutes.
    site_.recentSignIns().note(companyId(), staff_.id, remoteAddress_, now_);
    return true;
}

bool PageContext::proves(const QString& account, int companyId, qint64 accountId, const QString& digest,
                         const QString* storedHash)
{
    // A digest that verified lately is served whatever others guessed: nobody can lock a
    // colleague out.
    if (storedHash && site_.digests().remembered(companyId, accountId, digest, *storedHash))
        return true;
    // Checked only after the remembered-digest shortcut, so a block caused by someone else's
    // guesses never stops a digest that verified recently.
    GuessLimiter& guesses = site_.guesses();
    if (guesses.blocked(remoteAddress_, account)) {
        tooManyGuesses_ = true;
        return false;
    }
    if (storedHash && site_.digests().verify(companyId, accountId, digest, *storedHash))
        return true;
    // Runs for an unknown account as well as a wrong digest, so both are limited alike.
    guesses.recordWrong(remoteAddress_, account, digest);
    return false;
}

HttpReply PageContext::refusal(const QString& message) const
{
    // tooManyGuesses_ is set only by a blocked proof, so this overrides the page's own message
    // only when that happened.
    return HttpReply::Error(tooManyGuesses_ ? Message::TooManyGuesses : message);
}

std::optional<QString> PageContext::text(const QString& key) const
{
    const QString value = fields_.value(key);
    if (IsBadText(value))
        return std::nullopt;
    return value;
}
