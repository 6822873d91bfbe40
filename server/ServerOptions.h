#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

struct ServerOptions {
    QString listenHost = QStringLiteral("127.0.0.1");
    int listenPort = 8080;
    QString dataDir = QStringLiteral("./zentrel-data");
    bool demo = false;
    int lockSeconds = 90;
    // "host[:port]"; empty when --public-url was not given.
    QString publicHostPort;
    QString clientVersion = QStringLiteral("3.03");
    int kdfIterations = 20000;
    int maxFileMb = 500;
    bool allowRemote = false;
    // The reverse proxy whose X-Forwarded-For names the client; empty: none.
    QString trustedProxy;
    bool help = false;
    // --add-company ID --name NAME: create the company, then exit.
    std::optional<int> addCompanyId;
    std::optional<QString> addCompanyName;
};

// The arguments after the program name; the text is the reason they were refused.
std::variant<ServerOptions, QString> ParseServerOptions(const QStringList& arguments);

// The loopback host names and addresses (127.0.0.0/8, ::1, localhost).
bool IsLoopbackHost(const QString& host);

// "host:port" as printed and as used for requests without a Host header; IPv6 in brackets.
QString JoinHostPort(const QString& host, int port);

extern const char* const ServerUsage;
