/*
 * Reads the command line into ServerOptions and reports the first bad argument as a message
 * instead of exiting, so RunServer decides how to fail. Each value is checked with an anchored
 * pattern, and numbers are also checked against a range by Bounded, so a value is either wholly
 * valid or refused. Options that take a value consume the next argument through the value lambda,
 * which advances the loop's shared index. IsLoopbackHost and JoinHostPort work on the bare host
 * that SplitHostPort yields, without brackets.
 */
#include "server/ServerOptions.h"

#include "server/ClientAddress.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>

const char* const ServerUsage =
    "usage: zentrel-server [--listen HOST:PORT] [--data DIR] [--demo] [--lock-seconds N]\n"
    "                      [--public-url URL] [--client-version V] [--kdf-iterations N]\n"
    "                      [--max-file-mb N] [--allow-remote] [--trusted-proxy ADDR]\n"
    "       zentrel-server --data DIR --add-company ID --name NAME\n"
    "                      (reads the company password, then the admin password, from stdin)\n";

namespace {

std::optional<int> Bounded(const QString& text, int low, int high)
{
    // At most ten digits, so toLongLong cannot overflow: "9999999999" parses and then fails the
    // range check. Signs, spaces and an empty string never match.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,10}")));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qlonglong value = text.toLongLong();
    if (value < low || value > high)
        return std::nullopt;
    return int(value);
}

// "host:port" or "[v6]:port"; the port may be 0.
bool SplitHostPort(const QString& text, QString& host, int& port)
{
    static const QRegularExpression layout(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\[([0-9A-Fa-f:.]+)\\]|([A-Za-z0-9.-]+)):([0-9]{1,5})")));
    const QRegularExpressionMatch m = layout.match(text);
    if (!m.hasMatch())
        return false;
    const std::optional<int> value = Bounded(m.captured(4), 0, 65535);
    if (!value)
        return false;
    host = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
    port = *value;
    return true;
}

// --public-url: [http://]host[:port][/], kept as "host[:port]".
std::optional<QString> PublicHostPort(const QString& url)
{
    static const QRegularExpression layout(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:http://)?((?:\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9][A-Za-z0-9.-]*)(?::[0-9]{1,5})?)/?")),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = layout.match(url);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLower();
}

}  // namespace

std::variant<ServerOptions, QString> ParseServerOptions(const QStringList& arguments)
{
    ServerOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        // Moves the loop's i past the value, so the value is not read as the next option. At the
        // end of the list, i is unchanged and nullopt is returned.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        const auto missing = [&] { return name + QStringLiteral(" needs a value"); };

        if (name == u"--demo") {
            options.demo = true;
        } else if (name == u"--allow-remote") {
            options.allowRemote = true;
        } else if (name == u"--help" || name == u"-h") {
            options.help = true;
        } else if (name == u"--listen") {
            const std::optional<QString> text = value();
            if (!text)
                return missing();
            if (!SplitHostPort(*text, options.listenHost, options.listenPort))
                return QStringLiteral("--listen takes HOST:PORT (port 0-65535), not \"%1\"").arg(*text);
        } else if (name == u"--trusted-proxy") {
            const std::optional<QString> text = value();
            // A missing value and an address that CanonicalAddress does not accept both leave
            // trustedProxy empty, so both get the same message.
            options.trustedProxy = text ? CanonicalAddress(text->toLatin1()) : QString();
            if (options.trustedProxy.isEmpty())
                return QStringLiteral("--trusted-proxy takes the proxy's IP address");
        } else if (name == u"--data") {
            const std::optional<QString> text = value();
            // An empty directory name is refused like a missing one.
            if (!text || text->isEmpty())
                return missing();
            options.dataDir = *text;
        } else if (name == u"--lock-seconds") {
            const std::optional<QString> text = value();
            const std::optional<int> n = text ? Bounded(*text, 45, 3600) : std::nullopt;
            if (!n)
                return QStringLiteral("--lock-seconds takes a whole number from 45 to 3600");
            options.lockSeconds = *n;
        } else if (name == u"--public-url") {
            const std::optional<QString> text = value();
            const std::optional<QString> hostPort = text ? PublicHostPort(*text) : std::nullopt;
            if (!hostPort)
                return QStringLiteral("--public-url takes http://HOST[:PORT]/");
            options.publicHostPort = *hostPort;
        } else if (name == u"--client-version") {
            // Accepts "3" and "3.03". Refuses "3.0.1" and "v3".
            static const QRegularExpression number(
                QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,4}(\\.[0-9]{1,4})?")));
            const std::optional<QString> text = value();
            if (!text || !number.match(*text).hasMatch())
                return QStringLiteral("--client-version takes a version number such as 3.03");
            options.clientVersion = *text;
        } else if (name == u"--kdf-iterations") {
            const std::optional<QString> text = value();
            const std::optional<int> n = text ? Bounded(*text, 1, 100'000'000) : std::nullopt;
            if (!n)
                return QStringLiteral("--kdf-iterations takes a whole number from 1 to 100000000");
            options.kdfIterations = *n;
        } else if (name == u"--max-file-mb") {
            const std::optional<QString> text = value();
            const std::optional<int> n = text ? Bounded(*text, 1, 1'000'000) : std::nullopt;
            if (!n)
                return QStringLiteral("--max-file-mb takes a whole number from 1 to 1000000");
            options.maxFileMb = *n;
        } else if (name == u"--add-company") {
            const std::optional<QString> text = value();
            const std::optional<int> n = text ? Bounded(*text, 1, 999999) : std::nullopt;
            if (!n)
                return QStringLiteral("--add-company takes a company ID from 1 to 999999");
            options.addCompanyId = *n;
        } else if (name == u"--name") {
            const std::optional<QString> text = value();
            if (!text)
                return missing();
            options.addCompanyName = *text;
        } else {
            return QStringLiteral("unknown argument \"%1\"").arg(name);
        }
    }
    // Checked after the loop, so the two options may appear in either order.
    if (options.addCompanyId.has_value() != options.addCompanyName.has_value())
        return QStringLiteral("--add-company and --name go together");
    return options;
}

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    // Any host name other than localhost counts as non-loopback, so listening on a name requires
    // --allow-remote.
    return false;
}

QString JoinHostPort(const QString& host, int port)
{
    // A host with a colon is IPv6 and gets brackets: "::1" with port 8080 gives "[::1]:8080".
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    return shown + u':' + QString::number(port);
}
