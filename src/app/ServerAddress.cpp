/*
 * Finds and checks servers: it asks the provider's public site for the provider's base address,
 * runs a company server's test page, probes a host with a bare TCP connection, and pulls the
 * enclosed value out of replies. The lookup and the test show progress while their request runs. A
 * successful lookup is stored as the default provider, which later failed lookups fall back on.
 */
#include "app/ServerAddress.h"

#include "base/Clock.h"
#include "base/Progress.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/Params.h"
#include "wire/Framing.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// Time limits, in seconds, for the provider lookup and the server test.
constexpr int LookupTimeoutSecs = 5;
constexpr int TestTimeoutSecs = 10;

}  // namespace

QString EnclosedValue(const QString& text)
{
    // "a<<x>>b<<y>>" gives "x"; "a<<x" gives "" because no close follows.
    const qsizetype open = text.indexOf(Marker::ValueOpen);
    if (open < 0)
        return {};
    const qsizetype start = open + Marker::ValueOpen.size();
    const qsizetype close = text.indexOf(Marker::ValueClose, start);
    return close < 0 ? QString() : text.mid(start, close - start);
}

QString NormaliseProviderSite(const QString& site)
{
    QString normal = site.trimmed();
    if (normal.isEmpty())
        return normal;
    if (!normal.contains(QStringLiteral("://")))
        normal.prepend(QStringLiteral("http://"));
    if (!normal.endsWith(u'/'))
        normal += u'/';
    return normal;
}

QString LookupProvider(Session& session)
{
    session.progress.ShowProgress(QStringLiteral("正在检测服务商服务器IP地址..."), 0);
    // Cleared first so a failed lookup never keeps the previous address.
    session.providerAddress.clear();

    // The current time as the T value makes lookups made at different seconds use different
    // addresses.
    const QString address = session.providerSite + QStringLiteral("taskurl.asp?T=")
                            + session.clock.now().time().toString(QStringLiteral("HH:mm:ss"));
    QString reply;
    int timeout = LookupTimeoutSecs;
    // Only an error-free reply holding the success marker counts; its value is lower-cased like
    // every stored provider address.
    if (WebGetText(session, address, reply, Marker::End, timeout).isEmpty() && reply.contains(Marker::Success))
        session.providerAddress = EnclosedValue(reply).toLower();

    if (!session.providerAddress.isEmpty())
        SetParam(session.db, ParamName::DefaultProvider, session.providerAddress);
    else
        session.providerAddress = GetParam(session.db, ParamName::DefaultProvider).toLower();
    // Reached when neither the lookup nor any earlier one gave an address.
    if (session.providerAddress.isEmpty())
        session.providerAddress = FallbackProviderAddress;

    session.progress.CloseProgress();
    return session.providerAddress;
}

bool TestServer(Session& session, const QString& address)
{
    if (address.isEmpty()) {
        session.prompter.message(QStringLiteral("没有服务器网址！"));
        return false;
    }
    session.progress.ShowProgress(QStringLiteral("正测试内网服务器的可用性...."), 0);
    QString reply;
    int timeout = TestTimeoutSecs;
    // The address is expected to end in "/", so the page name is appended directly.
    const QString error = WebGetText(session, address + QStringLiteral("Test.php"), reply, Marker::End, timeout);
    session.progress.CloseProgress();
    if (!error.isEmpty()) {
        session.prompter.message(QStringLiteral("网络错误:") + error);
        return false;
    }
    // A reply without the expected text fails without a message to the user.
    if (!reply.contains(QStringLiteral("PHP服务器畅通")))
        return false;
    session.prompter.message(QStringLiteral("服务器畅通！"));
    return true;
}

bool IsReachable(const QString& address, int timeoutMs)
{
    // Accepts a bare host as typed; https without a port uses 443, anything else 80.
    QUrl url = QUrl::fromUserInput(address.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return false;

    QTcpSocket socket;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    socket.connectToHost(url.host(), quint16(url.port(url.scheme() == u"https" ? 443 : 80)));
    timer.start(timeoutMs);
    // The connection may already have opened or failed inside connectToHost; the loop then would
    // only wait out the timer, so it is skipped.
    if (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec();
    // A timeout leaves the socket still connecting, which gives false.
    return socket.state() == QAbstractSocket::ConnectedState;
}
