// Hostile and malformed requests against a live zentrel-server: each is answered as the
// contract says, stores nothing, and the server answers the next valid request at once.

#include "ServerProcess.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

// Sends hostile or malformed requests to a live server and checks that each is refused with the
// expected status and reply, and that the database is unchanged. Each data row is one raw request,
// built with the Get, Post, Signed and Save helpers. The refusal test takes a fingerprint of every
// table before and after the exchange and requires the two to be equal. It then times a plain test
// request to show the server was not held up. A separate test stores SQL-like text through a real
// save and reads it back to show it was kept as text.
const QString DemoPassword = u"demo2024"_s;
const QString OtherPassword = u"other-secret"_s;

// Each request asks for Connection: close, so RawExchange can read until the server closes the
// socket.
QByteArray Get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// Content-Length is the byte size of the body as given, so callers must pass a body that is
// already form-encoded.
QByteArray Post(const QByteArray& target, const QByteArray& body)
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Joins the staff credentials and the company token with '&'. By default it signs for company 1
// with its demo password, so a test only names the company when the token should belong to another
// one.
QByteArray Signed(int staff, const QString& password, int company = 1, const QString& companyPassword = DemoPassword)
{
    return (Credentials(staff, password) + u'&' + Token(company, companyPassword)).toLatin1();
}

// A task save of staff 3 with `extra` (already encoded) in its body.
QByteArray Save(const QByteArray& extra, const QByteArray& credentials = Signed(3, u"123456"_s))
{
    // Every save uses task number 0 and the same member list and start date. Rows differ only in
    // `extra` or in the credentials, so each refusal comes from the one field under test.
    return Post("/task/e000001/TaskModi.php",
                credentials + "&nID=0&sSID=" + EncodeFormText(u"0|3;1|4;2|5;"_s).toLatin1() + "&D1=2024-05-01" + extra);
}

}  // namespace

class ServerHostileTest : public QObject {
    Q_OBJECT

    ServerProcess server;

    // Every row of the tables a request could change.
    QByteArray fingerprint() const
    {
        // Uses its own named read-only connection, so taking a fingerprint can never write to the
        // database the server is using.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"fingerprint"_s);
        db.setDatabaseName(server.dataDir() + u"/zentrel.db"_s);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // If the file cannot be opened, the hash covers no rows. A before/after comparison then
        // still passes, so this check depends on the file existing.
        if (db.open()) {
            QSqlQuery query(db);
            for (const QString table : {u"company"_s, u"staff"_s, u"department"_s, u"membership"_s, u"view_right"_s,
                                        u"task"_s, u"task_member"_s, u"task_deleted"_s, u"task_lock"_s, u"folder"_s,
                                        u"folder_right"_s, u"file"_s, u"upload"_s, u"download_ticket"_s}) {
                // ORDER BY rowid keeps the row order stable, so two fingerprints of unchanged
                // tables hash identically.
                query.exec(u"SELECT * FROM "_s + table + u" ORDER BY rowid"_s);
                while (query.next()) {
                    for (int i = 0; i < query.record().count(); ++i)
                        hash.addData(query.value(i).toString().toUtf8() + '\x1f');
                }
            }
        }
        db.close();
        // The handle is dropped before removeDatabase; Qt only releases a connection cleanly once
        // no QSqlDatabase copy still refers to it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"fingerprint"_s);
        return hash.result();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        // Adds company 2 with its own password plus an administrator password, so rows can present
        // a valid token or sign-in from the wrong company.
        QCOMPARE(server.addCompany(2, u"第二公司"_s, OtherPassword.toUtf8() + "\nadmin-pw\n"), 0);
    }

    void cleanupTestCase() { QCOMPARE(server.stop(), 0); }

    void refusedAndNothingStored_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");  // the framed payload, or the start of the body

        const QString badToken = u"ERROR:企业验证失败<BR>"_s;
        const QString badSignIn = u"ERROR:用户验证失败，请重新登录<BR>"_s;
        const QByteArray own = Signed(3, u"123456"_s);
        QByteArray forged = own;
        // Prefixing a 1 to the RndVal value leaves the rest of the token intact, so only the
        // signed value disagrees and company verification must fail.
        forged.replace("RndVal=", "RndVal=1");
        QTest::newRow("forged RndVal") << Save("&sTCON=x", forged) << 200 << badToken;
        QTest::newRow("TimeRnd not a time")
            << Save("&sTCON=x", Credentials(3, u"123456"_s).toLatin1() + "&CID=1&TimeRnd=x&RndVal=1&CPSD=" + MD5Hex(DemoPassword).toLatin1())
            << 200 << badToken;
        QTest::newRow("another company's token") << Save("&sTCON=x", Signed(3, u"123456"_s, 2, OtherPassword)) << 200
                                                 << badToken;
        QTest::newRow("another company's administrator") << Save("&sTCON=x", Signed(9, u"admin-pw"_s)) << 200 << badSignIn;
        // Keeps everything from PSD= onward and swaps only the staff number for an invalid percent
        // escape, so the password and token stay valid.
        QTest::newRow("staff number with a bad escape") << Save("&sTCON=x", "MyID=%G3&" + own.mid(own.indexOf("PSD=")))
                                                        << 200 << badSignIn;
        QTest::newRow("staff number as SQL") << Save("&sTCON=x", "MyID=3%20OR%201=1&" + own.mid(own.indexOf("PSD=")))
                                             << 200 << badSignIn;
        // With empty credentials the body begins with "&nID=", and the token check fails before
        // any sign-in is tried.
        QTest::newRow("no credentials") << Save("&sTCON=x", QByteArray()) << 200 << badToken;
        QTest::newRow("task number as SQL") << Post("/task/e000001/TaskModi.php", own + "&nID=1%20OR%201=1&sTCON=x")
                                            << 200 << u"ERROR:参数错误：nID<BR>"_s;
        QTest::newRow("lock of a task number as SQL")
            << Get("/task/e000001/TaskLock.php?" + own + "&ID=1;DELETE%20FROM%20task") << 200 << u"ERROR:参数错误：ID<BR>"_s;
        // 20001 bytes, one past a 20000-byte limit for sTCON, gives the length error rather than
        // the general parameter error.
        QTest::newRow("description too long") << Save("&sTCON=" + QByteArray(20001, 'a')) << 200
                                              << u"ERROR:内容过长：sTCON<BR>"_s;
        // Each byte pattern makes its own row: 0xFF, a lone 0x80, a lead byte with nothing after
        // it, and an embedded NUL. All four must be refused as invalid description text.
        for (const auto& [name, bytes] : {std::pair{"0xFF", QByteArray("%FF")}, {"0x80", QByteArray("%80")},
                                          {"a lead byte at the end", QByteArray("abc%81")}, {"NUL", QByteArray("a%00b")}})
            QTest::newRow(qPrintable(u"description with "_s + QLatin1StringView(name)))
                << Save("&sTCON=" + bytes) << 200 << u"ERROR:参数错误：sTCON<BR>"_s;
        QTest::newRow("category with NUL") << Save("&sTCON=x&sCLS=%00") << 200 << u"ERROR:参数错误：sCLS<BR>"_s;
        QTest::newRow("date as SQL") << Save("&sTCON=x&D2=2024-01-01'%20OR%20'1'='1") << 200 << u"ERROR:日期格式错误<BR>"_s;
        QTest::newRow("login with a path") << Get("/task/e000001/StaffVal.php?LName=../../etc/passwd&PSD="
                                                  + MD5Hex(u"123456"_s).toLatin1() + '&' + Token(1, DemoPassword).toLatin1())
                                           << 200 << u"ERROR:用户名或密码错误<BR>"_s;
        QTest::newRow("path up a folder") << Get("/task/e000001/../e000002/TaskView.php") << 404 << u"Not Found"_s;
        QTest::newRow("encoded dots") << Get("/task/%2e%2e/task/e000001/TaskView.php") << 404 << u"Not Found"_s;
        QTest::newRow("encoded slash") << Get("/task/e000001%2fTaskView.php") << 404 << u"Not Found"_s;
        QTest::newRow("backslash") << Get("/task/e000001\\TaskView.php") << 404 << u"Not Found"_s;
        QTest::newRow("encoded NUL") << Get("/task/e000001/TaskView.php%00.txt") << 404 << u"Not Found"_s;
        // All three download rows below share this ticket, so only the path around it changes.
        const QByteArray ticket = "0123456789abcdef0123456789abcdef";
        QTest::newRow("piece of no ticket") << Get("/task/e000001/dl/" + ticket + "/2_0.rar") << 404 << u"Not Found"_s;
        QTest::newRow("piece up to the database") << Get("/task/e000001/dl/" + ticket + "/../../../zentrel.db") << 404
                                                  << u"Not Found"_s;
        QTest::newRow("piece of a company not here") << Get("/task/e000003/dl/" + ticket + "/2_0.rar") << 404
                                                     << u"Not Found"_s;
        QTest::newRow("XML upload of no XML") << Post("/task/e000001/xmlupload.php", own + "&fileindex=1") << 200
                                              << u"ERROR:上传内容格式错误<BR>"_s;
        QTest::newRow("GET of a save") << Get("/task/e000001/TaskModi.php?" + own + "&nID=0&sTCON=x") << 200
                                       << u"ERROR:请求方式错误<BR>"_s;
        QTest::newRow("PUT") << QByteArray("PUT /task/e000001/TaskModi.php HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 200
                             << u"ERROR:请求方式错误<BR>"_s;
        QTest::newRow("unknown method") << QByteArray("BREW /task/Test.php HTTP/1.1\r\n\r\n") << 400 << u"Bad Request"_s;
        QTest::newRow("two lengths") << QByteArray("POST /task/e000001/TaskModi.php HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
                                     << 400 << u"Bad Request"_s;
        QTest::newRow("length beside chunked")
            << QByteArray("POST /task/e000001/TaskModi.php HTTP/1.1\r\nContent-Length: 3\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
            << 400 << u"Bad Request"_s;
        // A 413 comes back without a framed payload, so the empty expected reply is compared
        // against the first zero characters of the body.
        QTest::newRow("body over 1 MiB") << Save("&sTCON=" + QByteArray(1024 * 1024, 'a')) << 413 << QString();
    }

    void refusedAndNothingStored()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QString, reply);
        const QByteArray before = fingerprint();
        const QByteArray response = RawExchange(server.port, request);
        // "HTTP/1.1 " is nine bytes long, so the three-digit status starts at offset 9.
        QCOMPARE(response.mid(9, 3).toInt(), status);
        const QString body = FromGbk(response.mid(response.indexOf("\r\n\r\n") + 4));
        // Framed replies are compared by their payload. Unframed bodies such as "Not Found" are
        // cut to the expected length, so only their start has to match.
        QCOMPARE(UnframeGetReply(body, Marker::End).value_or(body.left(reply.size())), reply);
        QCOMPARE(fingerprint(), before);

        // The next valid request must be answered within 100 ms, which shows the hostile one left
        // no worker busy or connection stuck.
        QElapsedTimer clock;
        clock.start();
        const QByteArray next = RawExchange(server.port, Get("/task/Test.php"));
        QVERIFY(FromGbk(next).contains(u"PHP服务器畅通"_s));
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    }

    // Quotes and statement text in every text field of a save are only text.
    void sqlInTextFieldsIsStoredAsText()
    {
        // Combines a closing quote, a statement separator, a line comment, a double quote and an
        // always-true condition, so any field built into SQL text would break or change the query.
        const QString sql = u"x'); DROP TABLE task; -- \" ; SELECT * FROM staff WHERE '1'='1"_s;
        QByteArray fields;
        for (const char* key : {"sTCON", "sECON", "sCCON", "sCLS", "sR3", "sR4", "sR6", "AutoKey"})
            fields += QByteArray("&") + key + '=' + EncodeFormText(sql).toLatin1();
        const QString payload =
            UnframeGetReply(FromGbk(BodyOf(RawExchange(server.port, Save(fields)))), Marker::End).value_or(QString());
        // The task number captured here selects the new row, so the read-back below checks exactly
        // what this save stored.
        const QRegularExpressionMatch saved = QRegularExpression(u"^SUCCESS:任务号:([0-9]+)<BR>"_s).match(payload);
        QVERIFY2(saved.hasMatch(), qPrintable(payload));

        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"sql"_s);
        db.setDatabaseName(server.dataDir() + u"/zentrel.db"_s);
        QVERIFY(db.open());
        {
            QSqlQuery query(db);
            QVERIFY(query.exec(u"SELECT sTCON, sECON, sCCON, sR3, sR4, sR6 FROM task WHERE id = "_s + saved.captured(1)));
            QVERIFY(query.next());
            // Only the six columns selected above are checked, in select order; sCLS and AutoKey
            // are sent but not read back.
            for (int i = 0; i < 6; ++i)
                QCOMPARE(query.value(i).toString(), sql);
            QVERIFY(query.exec(u"SELECT count(*) FROM staff"_s) && query.next());
            // At least nine staff rows must remain, which shows the DROP and SELECT text never ran
            // as statements.
            QVERIFY(query.value(0).toInt() >= 9);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"sql"_s);
    }

private:
    // If the response has no blank line, indexOf gives -1 and the result starts at byte 3 of the
    // response.
    static QByteArray BodyOf(const QByteArray& response) { return response.mid(response.indexOf("\r\n\r\n") + 4); }
};

QTEST_GUILESS_MAIN(ServerHostileTest)
#include "ServerHostileTest.moc"
