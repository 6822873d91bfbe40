#pragma once

#include "server/Directory.h"
#include "server/HttpReply.h"
#include "server/Routes.h"
#include "wire/Encoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

class Db;
class Site;
struct SiteSettings;

// One request as a page sees it: its decoded fields, who sent it, and the checks that
// turn the request token and credentials into a verified company and staff member.
class PageContext {
public:
    PageContext(Db& db, Site& site, const Route& route, WireFields fields, QString remoteAddress,
                 QByteArray host, QDateTime now);

    Db& db() const { return db_; }
    Site& site() const { return site_; }
    const SiteSettings& settings() const;
    // The folder's company; 0 on provider pages.
    int companyId() const { return route_.companyId; }
    const Route& route() const { return route_; }
    const WireFields& fields() const { return fields_; }
    // The request body as it came, for the pages whose body is no form; valid during the call.
    QByteArrayView body() const { return body_; }
    void setBody(QByteArrayView body) { body_ = body; }
    const QString& remoteAddress() const { return remoteAddress_; }
    const QDateTime& now() const { return now_; }

    // "http://host:port/task/", lower case: --public-url, else a well-formed Host header,
    // else the listen address.
    QString providerAddress() const;
    // The company's folder under providerAddress(), ending in "/".
    QString companyAddress(int companyId) const;

    // TimeRnd and RndVal agree, CID is companyId and CPSD verifies against its password.
    bool tokenValidFor(int companyId);
    // The company named by CID when the token is valid for it (the provider pages).
    std::optional<CompanyRow> tokenCompany();
    // MyID and PSD name an active staff member of the folder's company (see staff()).
    bool signIn();
    const StaffRow& staff() const { return staff_; }

    // The digest proves the account's password (none stored: an unknown account); a wrong
    // one counts as a guess. `account` names the account for the guess limits; accountId is
    // 0 for the company password.
    bool proves(const QString& account, int companyId, qint64 accountId, const QString& digest,
                const QString* storedHash);
    // The refusal of a failed proof: the message, or that guessing from here has to pause.
    HttpReply refusal(const QString& message) const;

    // A field's text; nothing when it arrived as bytes that are not GBK or holds NUL.
    std::optional<QString> text(const QString& key) const;

private:
    Db& db_;
    Site& site_;
    Route route_;
    WireFields fields_;
    QByteArrayView body_;
    QString remoteAddress_;
    QByteArray host_;
    QDateTime now_;
    StaffRow staff_;
    bool tooManyGuesses_ = false;
};
