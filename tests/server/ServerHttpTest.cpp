// The HTTP side of a live zentrel-server: unknown paths, size limits, malformed input,
// the Host header, and clients that hold connections open.

#include "ServerProcess.h"

#include "wire/CompanyRecord.h"
#include "wire/Encoding.h"

#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <memory>
#include <vector>

namespace {

// Drives a live server over raw sockets and through the client's HTTP stack to check its HTTP
// layer. It covers 404 for unknown or escaping paths, size limits with their 413 and 414 answers
// and log lines, and refusal of ambiguous body framing. It also checks framed error replies for
// malformed parameters and methods, and how the Host header picks the lookup address. The
// remaining tests cover compression choice and resistance to idle, slow or numerous connections.
// Most tests end by calling serverStillAnswers, so any refusal that damaged the server fails at
// that point.
const QString DemoPassword = u"demo2024"_s;

// Adds Content-Type and Content-Length whenever there is a body, and always for POST, so a
// bodiless POST still declares Content-Length: 0. Extra headers must already end in CRLF.
QByteArray Request(const QByteArray& method, const QByteArray& target, const QByteArray& extraHeaders = {},
                   const QByteArray& body = {})
{
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders;
    if (!body.isEmpty() || method == "POST")
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

int StatusOf(const QByteArray& response)
{
    // A response that does not start with a status line, for example an empty read after the
    // server closed, yields 0 and so fails any status comparison.
    return response.startsWith("HTTP/1.1 ") ? response.mid(9, 3).toInt() : 0;
}

QByteArray BodyOf(const QByteArray& response)
{
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

}  // namespace

class ServerHttpTest : public QObject {
    Q_OBJECT

    ServerProcess server;

    void serverStillAnswers()
    {
        // Goes through the client's Http helper rather than a raw socket, so it also shows the
        // server still completes a normal exchange after the previous test.
        QCOMPARE(Http(server.url(u"/task/Test.php"_s)).payload(), u"SUCCESS:PHP服务器畅通<BR>"_s);
    }

    QByteArray userModiBody(const QString& name) const
    {
        // Encodes a company record for company 1 with the given name and its protected demo
        // password, wrapped in << and >>, and signs it as staff 3 of company 1.
        const QString record = EncodeCompanyRecordText({u"1"_s, name, u"a"_s, u"8"_s, u";admin;"_s, u"t"_s,
                                                        ProtectedPasswordField(MD5Hex(DemoPassword)), u"zentrel"_s});
        return (Credentials(3, u"123456"_s) + u'&' + Token(1, DemoPassword) + u"&UL="_s
                + EncodeFormText(u"<<"_s + record + u">>"_s))
            .toLatin1();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.start()); }
    void cleanupTestCase() { QCOMPARE(server.stop(), 0); }

    void unknownPathsAreNotFound_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("path below a page") << QByteArray("GET") << QByteArray("/task/e000001/TaskView.php/x");
        QTest::newRow("no such page") << QByteArray("GET") << QByteArray("/task/e000001/nope.php");
        QTest::newRow("no such page, company not hosted") << QByteArray("GET") << QByteArray("/task/e000009/nope.php");
        QTest::newRow("company page on the provider path") << QByteArray("GET") << QByteArray("/task/TaskServer/Users.php");
        QTest::newRow("dot dot") << QByteArray("GET") << QByteArray("/task/e000001/../e000001/Test.php");
        QTest::newRow("encoded dot dot") << QByteArray("GET") << QByteArray("/task/%2E%2E/task/Test.php");
        QTest::newRow("encoded slash") << QByteArray("GET") << QByteArray("/task%2FTest.php");
        QTest::newRow("root") << QByteArray("GET") << QByteArray("/");
        QTest::newRow("absolute form") << QByteArray("GET") << QByteArray("http://127.0.0.1/task/Test.php");
        QTest::newRow("post to nowhere") << QByteArray("POST") << QByteArray("/task/e000001/nope.php");
    }

    void unknownPathsAreNotFound()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        // Every row sends the body "a=1", even on GET, so a 404 must come from the path alone and
        // not from a missing or unexpected body.
        const QByteArray response = RawExchange(server.port, Request(method, target, {}, "a=1"));
        QCOMPARE(StatusOf(response), 404);
        QCOMPARE(BodyOf(response), "Not Found");
    }

    void bodiesBeyondTheLibraryLimitAreRead()
    {
        // Far beyond the 8 KiB the library allows form bodies, within the 1 MiB of a page.
        const QByteArray body = userModiBody(QString(150'000, u'名'));
        // 150000 characters push the encoded body past 512 KiB, which this check confirms, while
        // staying under the 1 MiB page limit.
        QVERIFY(body.size() > 512 * 1024);
        const HttpResult reply = Http(server.url(u"/task/e000001/UserModi.php"_s), body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.payload(), u"SUCCESS:企业信息已同步<BR>"_s);
    }

    void oversizedRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray page = "/task/e000001/UserModi.php";
        QTest::newRow("declared body over 1 MiB")
            << Request("POST", page, {}, QByteArray(1024 * 1024 + 1, 'a')) << 413;
        QTest::newRow("declared length only")
            << "POST " + page + " HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\nMyID=1" << 413;
        QTest::newRow("headers over 64 KiB")
            << Request("GET", "/task/Test.php", (QByteArray("X: ") + QByteArray(4000, 'a') + "\r\n").repeated(17)) << 413;
        // A 9000-byte query value exceeds an 8 KiB query limit and is answered with 414 rather
        // than 413.
        QTest::newRow("query over 8 KiB") << Request("GET", "/task/Test.php?x=" + QByteArray(9000, 'a')) << 414;
    }

    void oversizedRequestsAreRefused()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        // Drains earlier stderr output, so the log check below only sees lines written for this
        // request.
        server.process.readAllStandardError();
        const QByteArray response = RawExchange(server.port, request);
        QCOMPARE(StatusOf(response), status);
        serverStillAnswers();
        // Refused before any page ran, and still logged with who asked for what.
        server.process.waitForReadyRead(200);
        const QString log = QString::fromUtf8(server.process.readAllStandardError());
        // Takes 14 bytes after the method, which covers exactly "/task/e000001/" or
        // "/task/Test.php" in the rows above. The log line must show the client address, that path
        // and the status.
        const QString path = QString::fromLatin1(request.mid(request.indexOf(' ') + 1, 14));
        QVERIFY2(log.contains(u" 127.0.0.1 "_s + path) && log.contains(QString::number(status)), qPrintable(log));
    }

    // A proxy in front may frame these differently from us: whatever follows must never
    // run as a request of its own, so they are refused and the connection is closed.
    void unsafeFramingIsRefusedAndClosed_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        QTest::newRow("two lengths") << QByteArray("Content-Length: 0\r\nContent-Length: 40\r\n") << 400;
        QTest::newRow("the same length twice") << QByteArray("Content-Length: 40\r\nContent-Length: 40\r\n") << 400;
        QTest::newRow("length and chunked")
            << QByteArray("Content-Length: 40\r\nTransfer-Encoding: chunked\r\n") << 400;
        QTest::newRow("chunked and length")
            << QByteArray("Transfer-Encoding: chunked\r\nContent-Length: 40\r\n") << 400;
        QTest::newRow("chunked alone") << QByteArray("Transfer-Encoding: chunked\r\n") << 411;
        QTest::newRow("length with a sign") << QByteArray("Content-Length: +40\r\n") << 400;
        QTest::newRow("line ended by LF alone") << QByteArray("Content-Length: 0\n") << 400;
        QTest::newRow("folded header") << QByteArray("X-A: 1\r\n Content-Length: 40\r\n") << 400;
        QTest::newRow("space before the colon") << QByteArray("Content-Length : 40\r\n") << 400;
    }

    void unsafeFramingIsRefusedAndClosed()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        // The smuggled request is exactly 40 bytes, the length most rows declare. Under one
        // reading it is the POST body; under another it is a second request.
        const QByteArray smuggled = "GET /task/Test.php HTTP/1.1\r\nHost: x\r\n\r\n";
        QCOMPARE(smuggled.size(), 40);
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, quint16(server.port));
        QVERIFY(socket.waitForConnected(3000));
        socket.write("POST /task/e000001/UserModi.php HTTP/1.1\r\nHost: x\r\n" + head + "\r\n" + smuggled);
        QByteArray received;
        QElapsedTimer clock;
        clock.start();
        // Reads until the server closes the connection or five seconds pass; the state checks
        // below then show that the server did the closing.
        while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000) {
            if (socket.waitForReadyRead(100))
                received += socket.readAll();
        }
        received += socket.readAll();
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(StatusOf(received), status);
        // Exactly one status line proves the trailing bytes were never answered as a request of
        // their own.
        QCOMPARE(received.count("HTTP/1.1 "), 1);
        serverStillAnswers();
    }

    void oversizedBodyThroughTheClientsStack()
    {
        const HttpResult reply = Http(server.url(u"/task/e000001/UserModi.php"_s), QByteArray(1024 * 1024 + 1, 'a'));
        QCOMPARE(reply.status, 413);
        // No [=START=] marker in the body means no page produced output before the size refusal.
        QVERIFY(!reply.body.contains("[=START=]"));
    }

    void malformedInputIsAnsweredWithAnError_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("payload");
        const QString token = Token(1, DemoPassword);
        const QString admin = Credentials(1, u"admin123"_s);
        const QString badUser = u"ERROR:用户验证失败，请重新登录<BR>"_s;
        const QString badToken = u"ERROR:企业验证失败<BR>"_s;
        // The staff number overflows 32 bits and must be refused as a failed sign-in rather than
        // wrapping around to some other staff number.
        QTest::newRow("MyID past 32 bits") << u"InitDB.php?MyID=99999999999&PSD=%1&"_s.arg(MD5Hex(u"x"_s)) + token << badUser;
        QTest::newRow("MyID negative") << u"InitDB.php?MyID=-1&"_s + token << badUser;
        QTest::newRow("PSD not hex") << u"InitDB.php?MyID=1&PSD=zz&"_s + token << badUser;
        QTest::newRow("CID with letters") << u"InitDB.php?"_s + admin + u"&"_s + QString(token).replace(u"CID=1"_s, u"CID=1x"_s) << badToken;
        QTest::newRow("CID past 32 bits")
            << u"InitDB.php?"_s + admin + u"&"_s + QString(token).replace(u"CID=1"_s, u"CID=4294967297"_s) << badToken;
        QTest::newRow("TimeRnd not a time")
            << u"InitDB.php?"_s + admin + u"&TimeRnd=2024.13.45.99.99.99&RndVal=0&CID=1&CPSD="_s + MD5Hex(DemoPassword)
            << badToken;
        // A regex swaps in the bad value because the RndVal in the token may be negative.
        QTest::newRow("RndVal not a number") << u"InitDB.php?"_s + admin + u"&"_s
                                                    + QString(token).replace(QRegularExpression(u"RndVal=-?[0-9]+"_s), u"RndVal=abc"_s)
                                             << badToken;
        const QString staffVal = u"StaffVal.php?PSD=%1&%2&LName="_s.arg(MD5Hex(u"123456"_s), token);
        const QString badLogin = u"ERROR:参数错误：LName<BR>"_s;
        // Each LName row below carries bytes that are not valid GBK and must give the LName
        // parameter error. The two rows after that reach the password check instead.
        QTest::newRow("LName 0xFF") << staffVal + u"%FF%FF"_s << badLogin;
        QTest::newRow("LName 0x80") << staffVal + u"%80"_s << badLogin;
        QTest::newRow("LName lead byte cut off") << staffVal + u"abc%81"_s << badLogin;
        QTest::newRow("LName NUL") << staffVal + u"admin%00"_s << badLogin;
        // Valid GBK bytes for a name that does not exist get the ordinary login failure, not a
        // parameter error.
        QTest::newRow("LName chinese") << staffVal + u"%D6%D0%CE%C4"_s << u"ERROR:用户名或密码错误<BR>"_s;
        // Broken percent escapes in LName and PSD still decode to values that reach the login
        // check and fail there, unlike the invalid GBK rows above.
        QTest::newRow("broken escapes") << u"StaffVal.php?LName=%G1%&PSD=%&"_s + token << u"ERROR:用户名或密码错误<BR>"_s;
    }

    void malformedInputIsAnsweredWithAnError()
    {
        QFETCH(QString, path);
        QFETCH(QString, payload);
        const QByteArray response =
            RawExchange(server.port, Request("GET", "/task/e000001/" + path.toLatin1()));
        QCOMPARE(StatusOf(response), 200);
        QCOMPARE(UnframeGetReply(FromGbk(BodyOf(response)), Marker::End).value_or(QString()), payload);
    }

    void otherMethodsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("/task/Test.php");
        QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray("/task/e000001/Users.php");
        QTest::newRow("POST to a GET page") << QByteArray("POST") << QByteArray("/task/e000001/StaffVal.php");
        QTest::newRow("GET of a POST page") << QByteArray("GET") << QByteArray("/task/e000001/UserModi.php");
    }

    void otherMethodsAreRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        const QByteArray response = RawExchange(server.port, Request(method, target, {}, "a=1"));
        // Only the framed payload is checked, not the status. A method refusal is answered with a
        // framed error and not with an HTTP error page.
        QCOMPARE(UnframeGetReply(FromGbk(BodyOf(response)), Marker::End).value_or(QString()),
                 u"ERROR:请求方式错误<BR>"_s);
    }

    void formValueNotGbkIsRefused()
    {
        // The UL value's bytes are not valid GBK, so the page must name UL as the bad parameter
        // instead of storing or misreading the record.
        const QByteArray body = (Credentials(3, u"123456"_s) + u'&' + Token(1, DemoPassword)).toLatin1() + "&UL=%81%20%FF";
        QCOMPARE(Http(server.url(u"/task/e000001/UserModi.php"_s), body).payload(), u"ERROR:参数错误：UL<BR>"_s);
    }

    void malformedHttpLeavesTheServerServing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("garbage") << QByteArray("\x01\x02\xff nonsense\r\n\r\n", 17);
        QTest::newRow("no version") << QByteArray("GET /task/Test.php\r\n\r\n");
        QTest::newRow("header line too long") << "GET /task/Test.php HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n";
        QTest::newRow("body on a GET")
            << QByteArray("GET /task/Test.php HTTP/1.1\r\nContent-Length: 5\r\n\r\nGET /")
                   + QByteArray("task/Test.php HTTP/1.1\r\n\r\n");
        // The body declares 50 bytes but sends six, so the server must time out or give up on this
        // connection without blocking others.
        QTest::newRow("short body") << QByteArray("POST /task/e000001/UserModi.php HTTP/1.1\r\nContent-Length: 50\r\n\r\nMyID=1");
    }

    void malformedHttpLeavesTheServerServing()
    {
        QFETCH(QByteArray, request);
        // Bytes after a request whose body went unread are never taken for a request.
        QVERIFY(RawExchange(server.port, request, 1500).count("HTTP/1.1 ") <= 1);
        serverStillAnswers();
    }

    void lookupAddressComesFromAValidHostHeader_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("address");
        const QString listen = u"http://127.0.0.1:%1/task/"_s.arg(server.port);
        // The host is lower-cased and keeps its port when it builds the lookup address.
        QTest::newRow("host and port") << QByteArray("GET /taskurl.asp HTTP/1.1\r\nHost: Tasks.Example.COM:9000\r\n\r\n")
                                       << u"http://tasks.example.com:9000/task/"_s;
        QTest::newRow("no host header") << QByteArray("GET /taskurl.asp HTTP/1.0\r\n\r\n") << listen;
        // A Host value containing the reply's own framing markers is not used; the server falls
        // back to its listening address, so the framed reply cannot be split.
        QTest::newRow("host with markers")
            << QByteArray("GET /taskurl.asp HTTP/1.1\r\nHost: evil>><BR>x\r\n\r\n") << listen;
    }

    void lookupAddressComesFromAValidHostHeader()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, address);
        const QString payload = UnframeGetReply(FromGbk(BodyOf(RawExchange(server.port, request, 1500))), Marker::End)
                                    .value_or(QString());
        QCOMPARE(payload, u"SUCCESS:<<"_s + address + u">><BR>"_s);
    }

    // Brotli at the library's setting costs a large page hundreds of milliseconds; gzip
    // is still offered to a client that asks for it.
    void repliesAreNeverBrotliCompressed_data()
    {
        QTest::addColumn<QByteArray>("accepted");
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("brotli only") << QByteArray("br") << QByteArray();
        QTest::newRow("brotli before gzip") << QByteArray("br, gzip, deflate") << QByteArray("gzip");
        QTest::newRow("nothing asked") << QByteArray() << QByteArray();
    }

    void repliesAreNeverBrotliCompressed()
    {
        QFETCH(QByteArray, accepted);
        QFETCH(QByteArray, encoding);
        const QByteArray header = accepted.isEmpty() ? QByteArray() : "Accept-Encoding: " + accepted + "\r\n";
        const QByteArray response = RawExchange(server.port, Request("GET", "/taskurl.asp", header), 1500);
        QCOMPARE(StatusOf(response), 200);
        // The head is lower-cased, so the checks below match the header whatever case the server
        // writes it in.
        const QByteArray head = response.first(response.indexOf("\r\n\r\n")).toLower();
        QCOMPARE(head.contains("content-encoding: br"), false);
        QCOMPARE(head.contains("content-encoding: gzip"), encoding == "gzip");
    }

    // Idle keep-alive clients and clients that trickle their requests, more of them than
    // there are workers, must not delay anyone else's poll.
    void idleAndSlowClientsDoNotStarveAPoll()
    {
        std::vector<std::unique_ptr<QTcpSocket>> held;
        // Opens 160 connections: 96 finish one request and stay kept alive, 32 stop partway
        // through a header, and 32 declare a 1000-byte body but send only five bytes.
        for (int i = 0; i < 160; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(u"127.0.0.1"_s, quint16(server.port));
            QVERIFY(socket->waitForConnected(3000));
            if (i < 96) {
                socket->write("GET /task/Test.php HTTP/1.1\r\nHost: x\r\n\r\n");
                QVERIFY(socket->waitForReadyRead(3000));
                socket->readAll();
            } else if (i < 128) {
                socket->write("GET /task/Test.php HTTP/1.1\r\nHo");
                socket->flush();
            } else {
                socket->write("POST /task/e000001/UserModi.php HTTP/1.1\r\nContent-Length: 1000\r\n\r\nMyID=");
                socket->flush();
            }
            held.push_back(std::move(socket));
        }
        QElapsedTimer clock;
        clock.start();
        serverStillAnswers();
        // A fresh poll from a new connection must finish within a second while all 160 held
        // connections stay open.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // Past its limit an address gets no more connections; other addresses are served.
    void oneAddressCannotTakeEveryConnection()
    {
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 560; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(u"127.0.0.3"_s));
            socket->connectToHost(u"127.0.0.1"_s, quint16(server.port));
            QVERIFY(socket->waitForConnected(3000));
            held.push_back(std::move(socket));
        }
        QTest::qWait(300);
        // waitForDisconnected(0) lets each socket notice a close the server has already made, so
        // only connections the server kept are counted.
        const auto open = std::count_if(held.begin(), held.end(), [](const auto& socket) {
            socket->waitForDisconnected(0);
            return socket->state() == QAbstractSocket::ConnectedState;
        });
        // Exactly 512 connections from one address must stay open and the other 48 must be closed.
        QCOMPARE(open, 512);
        const QByteArray reply = RawExchange(server.port, Request("GET", "/task/Test.php"), 3000, u"127.0.0.4"_s);
        QVERIFY(FromGbk(BodyOf(reply)).contains(u"PHP服务器畅通"_s));
    }

    void headersTrickledTooSlowlyEndTheConnection()
    {
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, quint16(server.port));
        QVERIFY(socket.waitForConnected(3000));
        // The request never ends its headers. At 89 bytes and up to 250 ms of waiting per byte it
        // would take about 22 seconds, so it must be cut off by a time limit, not by a size limit.
        const QByteArray request = "GET /task/Test.php HTTP/1.1\r\nHost: x\r\nX-Padding: " + QByteArray(40, 'a');
        QElapsedTimer clock;
        clock.start();
        for (qsizetype i = 0; i < request.size() && socket.state() == QAbstractSocket::ConnectedState; ++i) {
            socket.write(request.mid(i, 1));
            socket.flush();
            // Returns as soon as the server closes the connection, which also ends the loop
            // through its state check.
            socket.waitForDisconnected(250);
        }
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    }

    // Headers and body leave the server in two writes; without TCP_NODELAY the body waits
    // for the client's delayed acknowledgement on every request of a kept-alive connection.
    void smallRequestsOnOneConnectionDoNotWait()
    {
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, quint16(server.port));
        QVERIFY(socket.waitForConnected(3000));
        // The client also disables Nagle's algorithm, so any remaining delay can only come from
        // the server's side.
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const QByteArray request = "GET /task/Test.php HTTP/1.1\r\nHost: x\r\n\r\n";
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 40; ++i) {
            socket.write(request);
            QByteArray response;
            // Reads until the reply ends with [=END=], so each of the 40 requests is fully
            // answered before the next is sent on the same connection.
            while (!response.endsWith("[=END=]") && socket.waitForReadyRead(3000))
                response += socket.readAll();
            QVERIFY(response.endsWith("[=END=]"));
        }
        // Forty round trips in under a second average below 25 ms each, far less than one
        // delayed-acknowledgement wait per request would cost.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_GUILESS_MAIN(ServerHttpTest)
#include "ServerHttpTest.moc"
