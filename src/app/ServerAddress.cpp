#include "app/ServerAddress.h"

#include "app/Clock.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "net/Requests.h"
#include "store/Params.h"
#include "store/Progress.h"
#include "wire/Framing.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int LookupTimeoutSecs = 5;
constexpr int TestTimeoutSecs = 10;

// "e" + the last six digits of the ID zero-filled; IDs of seven or more digits keep their
// last six, the same on every server.
QString CompanyFolder(int companyId)
{
    return QLatin1Char('e') + (QStringLiteral("00000000") + QString::number(companyId)).right(6)
           + QLatin1Char('/');
}

}  // namespace

QString NormaliseServerAddress(const QString& address, int companyId, const QString& providerAddress)
{
    if (address.isEmpty())
        return (providerAddress + CompanyFolder(companyId)).toLower();

    const QString taskFolder = QStringLiteral("/task/");
    QString result = address.toLower();
    if (!result.startsWith(QStringLiteral("http://")))
        result.prepend(QStringLiteral("http://"));
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    if (!result.contains(taskFolder))
        result += QStringLiteral("task/");
    // The folder, not a host or directory name that merely ends in "task".
    result.truncate(result.indexOf(taskFolder) + taskFolder.size());
    return (result + CompanyFolder(companyId)).toLower();
}

QString EnclosedValue(const QString& text)
{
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
    session.providerAddress.clear();

    const QString address = session.providerSite + QStringLiteral("taskurl.asp?T=")
                            + session.clock.now().time().toString(QStringLiteral("HH:mm:ss"));
    QString reply;
    int timeout = LookupTimeoutSecs;
    if (WebGetText(session, address, reply, Marker::End, timeout).isEmpty() && reply.contains(Marker::Success))
        session.providerAddress = EnclosedValue(reply).toLower();

    if (!session.providerAddress.isEmpty())
        SetParam(session.db, ParamName::DefaultProvider, session.providerAddress);
    else
        session.providerAddress = GetParam(session.db, ParamName::DefaultProvider).toLower();
    if (session.providerAddress.isEmpty())
        session.providerAddress = FallbackProviderAddress;

    session.progress.CloseProgress();
    return session.providerAddress;
}

bool TestServer(Session& session, const QString& address)
{
    if (address.isEmpty()) {
        session.prompter.Message(QStringLiteral("没有服务器网址！"));
        return false;
    }
    session.progress.ShowProgress(QStringLiteral("正测试内网服务器的可用性...."), 0);
    QString reply;
    int timeout = TestTimeoutSecs;
    const QString error = WebGetText(session, address + QStringLiteral("Test.php"), reply, Marker::End, timeout);
    session.progress.CloseProgress();
    if (!error.isEmpty()) {
        session.prompter.Message(QStringLiteral("网络错误:") + error);
        return false;
    }
    if (!reply.contains(QStringLiteral("PHP服务器畅通")))
        return false;
    session.prompter.Message(QStringLiteral("服务器畅通！"));
    return true;
}

bool IsReachable(const QString& address, int timeoutMs)
{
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
    if (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec();
    return socket.state() == QAbstractSocket::ConnectedState;
}
