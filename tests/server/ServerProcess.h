#pragma once

// zentrel-server as a child process on 127.0.0.1, port 0, with a temporary data folder,
// and the plain HTTP the tests talk to it with.

#include "wire/Encoding.h"
#include "wire/Framing.h"
#include "wire/Gbk.h"
#include "wire/Md5.h"
#include "wire/Token.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

#include <signal.h>

using namespace Qt::StringLiterals;

class ServerProcess {
public:
    QTemporaryDir temp;
    QProcess process;
    int port = 0;

    QString dataDir() const { return temp.filePath(u"data"_s); }

    // Starts with `arguments` (after --listen and --data unless they are given) and waits
    // for the printed provider address; false when the server does not come up.
    bool start(QStringList arguments = {u"--demo"_s})
    {
        if (!arguments.contains(u"--listen"_s))
            arguments << u"--listen"_s << u"127.0.0.1:0"_s;
        if (!arguments.contains(u"--data"_s))
            arguments << u"--data"_s << dataDir();
        if (!arguments.contains(u"--kdf-iterations"_s))
            arguments << u"--kdf-iterations"_s << u"10"_s;
        process.start(QStringLiteral(ZENTREL_SERVER), arguments);
        static const QRegularExpression first(u"^provider site: http://[^/]+:([0-9]+)/"_s);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && process.state() != QProcess::NotRunning) {
            if (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine());
                stdoutLines << line.chopped(1);
                const QRegularExpressionMatch m = first.match(line);
                if (m.hasMatch()) {
                    // With --public-url the printed port need not be the one listened on.
                    const int listened = arguments[arguments.indexOf(u"--listen"_s) + 1].section(u':', -1).toInt();
                    port = listened ? listened : m.captured(1).toInt();
                    return true;
                }
            } else {
                process.waitForReadyRead(100);
            }
        }
        return false;
    }

    // zentrel-server --add-company on this data folder, passwords on stdin; the exit code.
    int addCompany(int id, const QString& name, const QByteArray& stdinText)
    {
        QProcess add;
        add.start(QStringLiteral(ZENTREL_SERVER), {u"--data"_s, dataDir(), u"--kdf-iterations"_s, u"10"_s,
                                                   u"--add-company"_s, QString::number(id), u"--name"_s, name});
        add.write(stdinText);
        add.closeWriteChannel();
        if (!add.waitForFinished(10000) || add.exitStatus() != QProcess::NormalExit)
            return -1;
        return add.exitCode();
    }

    // SIGTERM; the exit code, or nothing when the server did not end normally in time.
    std::optional<int> stop(int timeoutMs = 10000)
    {
        if (process.state() == QProcess::NotRunning)
            return std::nullopt;
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return process.exitCode();
    }

    // Every line printed to stdout so far.
    QStringList output()
    {
        while (process.canReadLine())
            stdoutLines << QString::fromUtf8(process.readLine()).chopped(1);
        return stdoutLines;
    }

    QString url(const QString& path) const { return u"http://127.0.0.1:%1%2"_s.arg(port).arg(path); }

    ~ServerProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

private:
    QStringList stdoutLines;
};

// The server's database through a connection of the test's own, to see what pages stored
// or to arrange what they will meet. Open while the object lives.
class ServerDatabase {
public:
    explicit ServerDatabase(const ServerProcess& server) : name_(server.dataDir())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name_);
        db.setDatabaseName(server.dataDir() + u"/zentrel.db"_s);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
        db.open();
    }
    ~ServerDatabase()
    {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    bool isOpen() const { return QSqlDatabase::database(name_).isOpen(); }
    bool exec(const QString& sql) const { return QSqlQuery(QSqlDatabase::database(name_)).exec(sql); }
    // The first column of the first row, or an invalid value.
    QVariant value(const QString& sql) const
    {
        QSqlQuery query(QSqlDatabase::database(name_));
        query.exec(sql);
        return query.next() ? query.value(0) : QVariant();
    }
    QSqlQuery query() const { return QSqlQuery(QSqlDatabase::database(name_)); }

private:
    const QString name_;
};

struct HttpResult {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QString text() const { return FromGbk(body); }
    // The payload as the client's framed GET reads it; empty when the reply is not framed.
    QString payload() const { return UnframeGetReply(text(), Marker::End).value_or(QString()); }
};

// One request through QNetworkAccessManager, as the client makes them. The address is
// sent as GBK bytes, as the client sends it.
inline HttpResult Http(const QString& url, const std::optional<QByteArray>& postBody = std::nullopt)
{
    static QNetworkAccessManager manager;
    QNetworkRequest request(QUrl::fromEncoded(AddressToWire(url)));
    QNetworkReply* reply;
    if (postBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_s);
        reply = manager.post(request, *postBody);
    } else {
        reply = manager.get(request);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->rawHeader("Content-Type");
    result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

// Bytes straight onto a socket, for requests no well-behaved client would make. Returns
// what came back until the server closed, `waitMs` passed or a response with a
// Content-Length was complete.
// One request on a connection of its own, from `from` (one of the loopback addresses).
inline QByteArray RawExchange(int port, const QByteArray& request, int waitMs = 3000, const QString& from = {})
{
    QTcpSocket socket;
    if (!from.isEmpty())
        socket.bind(QHostAddress(from));
    socket.connectToHost(u"127.0.0.1"_s, quint16(port));
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(3000);
    static const QRegularExpression length(u"\\r\\nContent-Length: ([0-9]+)\\r\\n"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(100))
            received += socket.readAll();
        const qsizetype end = received.indexOf("\r\n\r\n");
        const QRegularExpressionMatch m = length.match(QString::fromLatin1(received.first(std::max<qsizetype>(end, 0))));
        if (end >= 0 && m.hasMatch() && received.size() >= end + 4 + m.captured(1).toLongLong())
            break;
    }
    return received + socket.readAll();
}

// The request token and credentials the client appends, as query text.
inline QString Token(int companyId, const QString& companyPassword)
{
    return RequestToken(QDateTime::currentDateTime(), companyId, companyPassword);
}

inline QString Credentials(int staffId, const QString& password)
{
    return u"MyID=%1&PSD=%2"_s.arg(staffId).arg(MD5Hex(password));
}
