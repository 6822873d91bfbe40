// zentrel-server killed with SIGKILL while clients save tasks side by side, round after
// round on one data folder: every save it acknowledged is there after the kill, the
// database passes its checks, and the server starts again at once. ZENTREL_KILL_ROUNDS
// sets the number of rounds (more by hand).

#include "ServerProcess.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <set>

namespace {

constexpr int Concurrent = 6;

QByteArray CreateBody(int n)
{
    const QString body = Credentials(3, u"123456"_s) + u'&' + Token(1, u"demo2024"_s) + u"&nID=0&sSID="_s
                         + EncodeFormText(u"0|3;1|4;2|5;"_s) + u"&sTCON="_s
                         + EncodeFormText(u"断电测试任务 %1"_s.arg(n)) + u"&D1=2024-05-01%2009:00:00"_s;
    return ToGbk(body);
}

}  // namespace

class ServerKillTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void acknowledgedSavesSurviveKills()
    {
        const int rounds = qEnvironmentVariableIsSet("ZENTREL_KILL_ROUNDS") ? qEnvironmentVariableIntValue("ZENTREL_KILL_ROUNDS") : 8;
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_s);
        std::set<qint64> acknowledged;
        QNetworkAccessManager network;
        static const QRegularExpression saved(u"^SUCCESS:任务号:([0-9]+)<BR>"_s);
        int sent = 0;

        for (int round = 0; round < rounds; ++round) {
            ServerProcess server;
            QElapsedTimer restart;
            restart.start();
            QVERIFY(server.start({u"--demo"_s, u"--data"_s, data}));
            QVERIFY2(restart.elapsed() < 5000, qPrintable(QString::number(restart.elapsed())));

            bool killed = false;
            std::function<void()> post = [&] {
                QNetworkRequest request(QUrl(server.url(u"/task/e000001/TaskModi.php"_s)));
                request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_s);
                QNetworkReply* reply = network.post(request, CreateBody(++sent));
                QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                    reply->deleteLater();
                    const QString payload = UnframeGetReply(FromGbk(reply->readAll()), Marker::End).value_or(QString());
                    const QRegularExpressionMatch m = saved.match(payload);
                    if (m.hasMatch())
                        acknowledged.insert(m.captured(1).toLongLong());
                    if (!killed)
                        post();
                });
            };
            for (int i = 0; i < Concurrent; ++i)
                post();
            QTest::qWait(200 + int(QRandomGenerator::global()->bounded(600)));
            ::kill(pid_t(server.process.processId()), SIGKILL);
            killed = true;
            QVERIFY(server.process.waitForFinished(5000));
            // Replies still in the client's buffers were acknowledged before the kill.
            QTest::qWait(100);

            const QString connection = u"kill-%1"_s.arg(round);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
                db.setDatabaseName(data + u"/zentrel.db"_s);
                QVERIFY(db.open());
                QSqlQuery check(db);
                QVERIFY(check.exec(u"PRAGMA integrity_check"_s) && check.next());
                QCOMPARE(check.value(0).toString(), u"ok"_s);
                QVERIFY(check.exec(u"PRAGMA foreign_key_check"_s));
                QVERIFY(!check.next());
                std::set<qint64> stored;
                QVERIFY(check.exec(u"SELECT id FROM task"_s));
                while (check.next())
                    stored.insert(check.value(0).toLongLong());
                std::vector<qint64> lost;
                std::set_difference(acknowledged.begin(), acknowledged.end(), stored.begin(), stored.end(),
                                    std::back_inserter(lost));
                QVERIFY2(lost.empty(), qPrintable(u"round %1: %2 acknowledged saves lost"_s.arg(round).arg(lost.size())));
            }
            QSqlDatabase::removeDatabase(connection);
        }
        qInfo("%d rounds, %d saves sent, %d acknowledged", rounds, sent, int(acknowledged.size()));
        QVERIFY(acknowledged.size() > size_t(rounds));
    }
};

QTEST_GUILESS_MAIN(ServerKillTest)
#include "ServerKillTest.moc"
