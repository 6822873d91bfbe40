#pragma once

#include "server/GuessLimiter.h"
#include "server/HttpReply.h"
#include "server/RecentSignIns.h"
#include "server/Routes.h"
#include "server/VerifiedDigests.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <functional>
#include <variant>

class Db;
class PageContext;

struct SiteSettings {
    // "host[:port]" from --public-url; empty: the request's Host header decides.
    QString publicHostPort;
    // The listen address with its real port, for requests without a usable Host header.
    QString listenHostPort;
    QString clientVersion = QStringLiteral("3.03");
    // The data directory, where each company's logo.jpg lies.
    QString dataDir;
    // How long a task lock lives without renewal (--lock-seconds).
    int lockSeconds = 90;
    // --trusted-proxy; its own address is never limited.
    QString trustedProxy;
    // --max-file-mb, in bytes: the largest file an upload may bring.
    qint64 maxFileBytes = 500LL * 1024 * 1024;
};

// Who may call a page; each level includes the checks of the one before. Uploader pages are
// apart: their body is an XML document that names the uploader, whom the page checks
// against the recent sign-ins, because the client sends no password with it.
enum class Caller { Anyone, Token, Staff, Admin, Uploader };

struct PageSpec {
    const char* name;  // lower case
    bool post;
    Caller caller;
    HttpReply (*handler)(PageContext&);
};

// Every page of the protocol this server answers, and the order of checks before a page
// runs: path, company, method, size, token, credentials, permission. The HTTP layer calls
// open() once the request is in (its body within bodyLimit()) and calls call().
class Site {
public:
    using Now = std::function<QDateTime()>;

    explicit Site(SiteSettings settings, Now now = &QDateTime::currentDateTime);

    struct PageCall {
        Route route;
        const PageSpec* spec = nullptr;
    };
    std::variant<HttpReply, PageCall> open(QByteArrayView method, QByteArrayView path, Db& db) const;

    static qsizetype QueryLimit();
    // The largest body a request for the path may carry; larger ones are not read.
    qsizetype bodyLimit(QByteArrayView path) const;

    struct Input {
        QByteArrayView query;
        QByteArrayView body;
        QString remoteAddress;
        QByteArray host;
    };
    HttpReply call(const PageCall& call, const Input& input, Db& db);

    const SiteSettings& settings() const { return settings_; }
    VerifiedDigests& digests() { return digests_; }
    GuessLimiter& guesses() { return guesses_; }
    RecentSignIns& recentSignIns() { return recentSignIns_; }

private:
    SiteSettings settings_;
    Now now_;
    VerifiedDigests digests_;
    GuessLimiter guesses_;
    RecentSignIns recentSignIns_;
};
