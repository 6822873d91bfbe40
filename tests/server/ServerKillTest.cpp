// zentrel-server killed with SIGKILL while clients save tasks side by side, round after
// round on one data folder: every save it acknowledged is there after the kill, the
// database passes its checks, and the server starts again at once. ZENTREL_KILL_ROUNDS
// sets the number of rounds (more by hand).

#include "DemoRequests.h"

#include "wire/FileTransfer.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <set>

namespace {

constexpr int Concurrent = 6;

// Builds the form body of one task save as staff 3 with the company token, putting n into the task
// text so every save is distinct; the whole body is converted to GBK before it is sent.
QByteArray CreateBody(int n)
{
    const QString body = Credentials(3, u"123456"_s) + u'&' + Token(1, u"demo2024"_s) + u"&nID=0&sSID="_s
                         + EncodeFormText(u"0|3;1|4;2|5;"_s) + u"&sTCON="_s
                         + EncodeFormText(u"断电测试任务 %1"_s.arg(n)) + u"&D1=2024-05-01%2009:00:00"_s;
    return ToGbk(body);
}

// The n-th file an uploading client sends: three XML chunks.
QByteArray FileContent(int n)
{
    // Byte i is (i * 31 + n * 17) & 0xff, so every n gives reproducible content that the checks
    // can rebuild later and compare by hash; for n = 1 the bytes start 17, 48, 79.
    QByteArray bytes(25000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + n * 17) & 0xff);
    return bytes;
}

// Builds chunk number index, counted from 1, of file n. The time stamp moves on by n seconds, so
// each file carries its own time text and the validation derived from it.
QByteArray ChunkBody(int n, qint64 index)
{
    const QByteArray bytes = FileContent(n);
    XmlChunk chunk;
    chunk.userId = 3;
    chunk.timeText = QDateTime(QDate(2024, 5, 1), QTime(9, 0)).addSecs(n).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    // The validation is derived from the user and the time text, so it must be computed after both
    // are set.
    chunk.validation = XmlValidation(chunk.userId, chunk.timeText);
    chunk.fileName = u"断电测试%1.bin"_s.arg(n);
    chunk.fileSize = bytes.size();
    chunk.fileCount = XmlChunkCount(bytes.size());
    chunk.fileIndex = index;
    // Chunk index starts at (index - 1) chunk sizes into the content; mid clips at the end, so the
    // last chunk holds only what remains.
    chunk.content = bytes.mid((index - 1) * XmlChunkSize(bytes.size()), XmlChunkSize(bytes.size()));
    return ComposeXmlChunk(chunk);
}

// After a random while of work, SIGKILL; the replies still in the client's buffers were
// acknowledged before it. False when the server did not end.
bool KillAtRandom(ServerProcess& server, bool& killed, int fromMs, int spreadMs)
{
    // bounded(spreadMs) lies in [0, spreadMs), so the kill comes between fromMs and fromMs +
    // spreadMs - 1 ms. The event loop runs during the wait, so replies are handled and further
    // requests are posted.
    QTest::qWait(fromMs + int(QRandomGenerator::global()->bounded(spreadMs)));
    ::kill(pid_t(server.process.processId()), SIGKILL);
    // Set after the kill, so finished handlers that fire for the broken connections start no new
    // requests.
    killed = true;
    const bool ended = server.process.waitForFinished(5000);
    // Gives the event loop time to deliver the replies still buffered on the client side, so they
    // are counted as acknowledged before the database is checked.
    QTest::qWait(100);
    return ended;
}

// The database file passes SQLite's own checks.
bool Sound(const QSqlDatabase& db)
{
    QSqlQuery check(db);
    // integrity_check answers a single row "ok" when the file is sound; any other first row, or a
    // failed query, fails the check.
    if (!check.exec(u"PRAGMA integrity_check"_s) || !check.next() || check.value(0).toString() != u"ok"_s)
        return false;
    // foreign_key_check returns one row per violation, so a sound database gives no rows.
    return check.exec(u"PRAGMA foreign_key_check"_s) && !check.next();
}

}  // namespace

class ServerKillTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void acknowledgedSavesSurviveKills()
    {
        // Defaults to 8 rounds. qEnvironmentVariableIntValue gives 0 for a value that does not
        // parse, and with 0 rounds the final check fails because nothing was acknowledged.
        const int rounds = qEnvironmentVariableIsSet("ZENTREL_KILL_ROUNDS") ? qEnvironmentVariableIntValue("ZENTREL_KILL_ROUNDS") : 8;
        // Every round starts its server on this same data folder, so each restart opens whatever
        // the previous kill left behind.
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_s);
        // Kept across rounds, so each round checks every save acknowledged so far, not just its
        // own.
        std::set<qint64> acknowledged;
        QNetworkAccessManager network;
        static const QRegularExpression saved(u"^SUCCESS:任务号:([0-9]+)<BR>"_s);
        int sent = 0;

        for (int round = 0; round < rounds; ++round) {
            ServerProcess server;
            QElapsedTimer restart;
            restart.start();
            // A new ServerProcess is made for every round and goes away at the end of that
            // iteration.
            QVERIFY(server.start({u"--demo"_s, u"--data"_s, data}));
            // The restart, including any recovery from the previous kill, must take under 5 s; on
            // failure the elapsed milliseconds are printed.
            QVERIFY2(restart.elapsed() < 5000, qPrintable(QString::number(restart.elapsed())));

            bool killed = false;
            // Captures itself by reference. Each finished reply calls post again from the event
            // loop unless killed is set, so the chain keeps six requests in flight without
            // deepening the stack.
            std::function<void()> post = [&] {
                QNetworkRequest request(QUrl(server.url(u"/task/e000001/TaskModi.php"_s)));
                request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_s);
                QNetworkReply* reply = network.post(request, CreateBody(++sent));
                // The reply is the context object, so the connection ends with the reply.
                // deleteLater only takes effect back in the event loop, so readAll below still
                // works.
                QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                    reply->deleteLater();
                    // A failed or cut-off reply, or one without the end marker, gives an empty
                    // payload that matches nothing, so only complete success replies are counted.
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
            QVERIFY(KillAtRandom(server, killed, 200, 600));

            // Each round uses its own connection name. The inner scope ends db and check before
            // removeDatabase, which must not run while they still exist.
            const QString connection = u"kill-%1"_s.arg(round);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
                db.setDatabaseName(data + u"/zentrel.db"_s);
                QVERIFY(db.open());
                QVERIFY(Sound(db));
                QSqlQuery check(db);
                std::set<qint64> stored;
                QVERIFY(check.exec(u"SELECT id FROM task"_s));
                while (check.next())
                    stored.insert(check.value(0).toLongLong());
                std::vector<qint64> lost;
                // set_difference needs sorted ranges, and std::set provides them; lost holds
                // acknowledged IDs that have no row.
                std::set_difference(acknowledged.begin(), acknowledged.end(), stored.begin(), stored.end(),
                                    std::back_inserter(lost));
                QVERIFY2(lost.empty(), qPrintable(u"round %1: %2 acknowledged saves lost"_s.arg(round).arg(lost.size())));
            }
            QSqlDatabase::removeDatabase(connection);
        }
        qInfo("%d rounds, %d saves sent, %d acknowledged", rounds, sent, int(acknowledged.size()));
        // Requires more acknowledgments than rounds, so the test cannot pass with servers that
        // acknowledged nothing.
        QVERIFY(acknowledged.size() > size_t(rounds));
    }

    // Uploads killed at any chunk: every acknowledged file is there with its bytes, no row
    // lacks its bytes, and after the next start no file lies about that no row names.
    void acknowledgedUploadsSurviveKills()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_s);
        // The stored bytes of a file lie here, named by the file's ID (see the check over all rows
        // below).
        const QString files = data + u"/companies/e000001/files/"_s;
        QHash<qint64, int> acknowledged;  // file ID -> the n of its content
        QNetworkAccessManager network;
        // Captures the file ID from the reply that completes an upload.
        static const QRegularExpression added(u"^SUCCESS:添加文件成功\\(([0-9]+)\\)"_s);
        // Each upload is numbered by its content n; this counts every n handed out.
        int started = 0;
        // Uploads cut by a kill; the clients start them again after the restart, as the
        // same uploads, which replace what the cut ones staged.
        QSet<int> pending;

        for (int round = 0; round < 4; ++round) {
            ServerProcess server;
            QVERIFY(server.start({u"--demo"_s, u"--data"_s, data}));
            // Each round first requires a successful DocTempDel.php call as staff 3 before any
            // upload is posted.
            QCOMPARE(Http(server.url(u"/task/e000001/DocTempDel.php?"_s) + Credentials(3, u"123456"_s) + u'&'
                          + Token(1, u"demo2024"_s))
                         .payload(),
                     u"SUCCESS:<BR>"_s);
            bool killed = false;
            // Posts chunk index of file n. A reply starting "SUCCESS:已接收" sends the next chunk; a
            // completed upload starts a new file; any other reply starts the same file again from
            // chunk 1.
            std::function<void(int, qint64)> post = [&](int n, qint64 index) {
                QNetworkRequest request(QUrl(server.url(u"/task/e000001/xmlupload.php"_s)));
                request.setHeader(QNetworkRequest::ContentTypeHeader, u"text/xml"_s);
                QNetworkReply* reply = network.post(request, ChunkBody(n, index));
                QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, n, index] {
                    reply->deleteLater();
                    const QString payload = UnframeGetReply(FromGbk(reply->readAll()), Marker::End).value_or(QString());
                    const QRegularExpressionMatch m = added.match(payload);
                    if (m.hasMatch()) {
                        // A repeated ID would overwrite its entry. Removing n from pending marks
                        // that upload as finished.
                        acknowledged.insert(m.captured(1).toLongLong(), n);
                        pending.remove(n);
                    }
                    // After the kill no new requests start, so uploads still in progress stay in
                    // pending for the next round.
                    if (killed)
                        return;
                    if (payload.startsWith(u"SUCCESS:已接收"_s)) {
                        post(n, index + 1);
                    } else if (m.hasMatch()) {
                        // Replaces each finished upload with a new n, so about three uploads stay
                        // in flight.
                        pending.insert(++started);
                        post(started, 1);
                    } else {
                        post(n, 1);
                    }
                });
            };
            // Cut uploads from the previous round stay in pending and are restarted under the same
            // n; new ones fill up to three. For example, if two were cut, one new n is added.
            while (pending.size() < 3)
                pending.insert(++started);
            for (const int n : QSet<int>(pending))
                post(n, 1);
            QVERIFY(KillAtRandom(server, killed, 300, 500));

            const QString connection = u"upload-kill-%1"_s.arg(round);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
                db.setDatabaseName(data + u"/zentrel.db"_s);
                QVERIFY(db.open());
                QVERIFY(Sound(db));
                QSqlQuery check(db);
                for (auto it = acknowledged.cbegin(); it != acknowledged.cend(); ++it) {
                    // Every acknowledged file needs a row whose hash matches the content rebuilt
                    // from its n.
                    QVERIFY(check.exec(u"SELECT sha256 FROM file WHERE id = %1"_s.arg(it.key())) && check.next());
                    QCOMPARE(check.value(0).toString(), Sha256(FileContent(it.value())));
                }
                // Every row needs a bytes file whose hash matches the row, so no row lacks its
                // bytes.
                QVERIFY(check.exec(u"SELECT id, sha256 FROM file"_s));
                while (check.next()) {
                    QFile stored(files + check.value(0).toString());
                    QVERIFY2(stored.open(QIODevice::ReadOnly), qPrintable(stored.fileName()));
                    QCOMPARE(Sha256(stored.readAll()), check.value(1).toString());
                }
            }
            QSqlDatabase::removeDatabase(connection);
        }

        // A clean start and stop after the last kill. After it, the count of files on disk must
        // equal the count of rows.
        ServerProcess last;
        QVERIFY(last.start({u"--demo"_s, u"--data"_s, data}));
        QCOMPARE(last.stop(), 0);
        const QString connection = u"upload-kill-end"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
            db.setDatabaseName(data + u"/zentrel.db"_s);
            QVERIFY(db.open());
            QSqlQuery rows(db);
            QVERIFY(rows.exec(u"SELECT COUNT(*) FROM file"_s) && rows.next());
            QCOMPARE(QDir(files).entryList(QDir::Files).size(), rows.value(0).toInt());
        }
        QSqlDatabase::removeDatabase(connection);
        qInfo("%d uploads started, %d acknowledged", started, int(acknowledged.size()));
        // Every started upload is either acknowledged under one ID or still pending. An n
        // acknowledged under two IDs would break this count.
        QCOMPARE(acknowledged.size(), started - pending.size());
        QVERIFY(acknowledged.size() > 4);
    }
};

QTEST_GUILESS_MAIN(ServerKillTest)
#include "ServerKillTest.moc"
