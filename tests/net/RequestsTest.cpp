/*
 * Tests the blocking request calls WebGetText, WebPostForm and WebGetBytes against a loopback
 * HttpFixture server. The global data runs every test twice: once through the access manager and
 * once with a KeepAliveConnection open for the session. The tests cover how a reply's payload and
 * error are cut from its framing, and what a request puts on the wire. They also cover retries,
 * timeouts, cancellation, size limits, the sign-in refusal watch and the reuse of a kept
 * connection. The Client fixture signs in as company 7 and staff 12 under a fixed test clock, so
 * every request carries the same token.
 */
#include "SignedInClient.h"

#include "net/KeepAliveConnection.h"
#include "net/Requests.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"
#include "wire/Md5.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The token RequestToken gives for company 7 at the test clock's time; it is the same token as in
// the addresses test. GET targets end with "&" and this token, and POST bodies carry it after MyID
// and PSD.
const QByteArray Token = "TimeRnd=2010.05.06.07.08.09&RndVal=981&CID=7&CPSD=900150983CD24FB0D6963F7D28E17F72";

// A signed-in client and a loopback server; in the "kept connection" runs, with a kept
// connection open as during a file transfer.
struct Client : SignedInClient {
    // The staff ID 12 and the MD5 hex of "pw" appear as MyID and PSD in the POST bodies below, and
    // company 7 appears as CID in the token.
    Client() : SignedInClient({7, u"abc"_s, 12, u"pw"_s})
    {
        // QFETCH_GLOBAL reads the current row of initTestCase_data, so a Client built in any test
        // uses the transport of that run.
        QFETCH_GLOBAL(bool, keptConnection);
        if (keptConnection)
            kept = std::make_unique<KeepAliveConnection>(session);
    }
    std::unique_ptr<KeepAliveConnection> kept;
};

// A reply with only its body set; status and every other option keep the fixture's defaults.
HttpFixture::Reply Body(const QByteArray& body)
{
    HttpFixture::Reply reply;
    reply.body = body;
    return reply;
}

// A reply the server never sends, so a call only ends through its timeout or a cancellation.
HttpFixture::Reply Never()
{
    HttpFixture::Reply reply;
    reply.never = true;
    return reply;
}

// Milliseconds to seconds, for the timing bounds checked against timeouts given in seconds.
double SecondsSince(const QElapsedTimer& timer)
{
    return double(timer.elapsed()) / 1000.0;
}

}  // namespace

class RequestsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data();
    void getReplies_data();
    void getReplies();
    void postReplies_data();
    void postReplies();
    void getRequestOnTheWire();
    void postRequestOnTheWire();
    void addressWithoutHttp();
    void threeAttemptsThenNetworkError();
    void laterAttemptSucceeds();
    void cancellationStopsWaiting_data();
    void cancellationStopsWaiting();
    void closedWindowBeforeTheCallIsNoCancellation();
    void timeoutFromSetting();
    void oversizedReplies_data();
    void oversizedReplies();
    void getBytes_data();
    void getBytes();
    void getBytesFailures_data();
    void getBytesFailures();
    void signInRefusal_data();
    void signInRefusal();
    void refusedPasswordEndsEveryRequest_data();
    void refusedPasswordEndsEveryRequest();
    void keptConnectionServesOneServer();
};

// Every rule holds whichever way a request travels.
void RequestsTest::initTestCase_data()
{
    // Each test function runs once per row: first through the access manager, then with a kept
    // connection.
    QTest::addColumn<bool>("keptConnection");
    QTest::newRow("access manager") << false;
    QTest::newRow("kept connection") << true;
}

// The columns are the server's answer, the expected error (empty for success), what the reply
// string holds afterwards and how many requests the server saw. A GET keeps the text from after
// the last "[=START=]<BR>" up to the end marker, and its trailing "<BR>" stays. A GET that fails
// is tried 3 times, and a network failure leaves the reply string as it was.
void RequestsTest::getReplies_data()
{
    QTest::addColumn<HttpFixture::Reply>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("attempts");
    // With two start markers, the payload starts after the last one:
    // "abc[=START=]<BR>one[=START=]<BR>two<BR>[=END=]xyz" gives "two<BR>".
    QTest::newRow("last markers win") << Body("abc[=START=]<BR>one[=START=]<BR>two<BR>[=END=]xyz") << QString()
                                      << u"two<BR>"_s << 1;
    QTest::newRow("error beside success, payload kept")
        << Body("[=START=]<BR>SUCCESS:<BR>ERROR:x<BR>[=END=]") << u"x"_s << u"SUCCESS:<BR>ERROR:x<BR>"_s << 1;
    QTest::newRow("error to the end") << Body("[=START=]<BR>ERROR:x[=END=]") << u"x"_s << u"ERROR:x"_s << 1;
    // An ERROR line with nothing after it counts as a network failure, yet the payload is still
    // handed back.
    QTest::newRow("error without message")
        << Body("[=START=]<BR>ERROR:<BR>[=END=]") << RequestError::Network << u"ERROR:<BR>"_s << 1;
    QTest::newRow("gbk payload") << Body("[=START=]<BR>SUCCESS:\xD6\xD0\xCE\xC4<BR>[=END=]") << QString()
                                 << u"SUCCESS:中文<BR>"_s << 1;
    // A reply with no framing is tried 3 times, and the reply string then holds the whole decoded
    // text.
    QTest::newRow("no frame: whole text") << Body("<html>busy</html>") << RequestError::Network
                                          << u"<html>busy</html>"_s << 3;
    HttpFixture::Reply notFound = Body("Not Found");
    notFound.status = 404;
    QTest::newRow("404") << notFound << RequestError::Network << u"Not Found"_s << 3;
    // The invalid byte pair becomes U+FFFD while the byte after it stays. The call fails after 3
    // attempts and leaves the decoded text in the reply string.
    QTest::newRow("invalid gbk") << Body("[=START=]<BR>\x81\x7F<BR>[=END=]") << RequestError::Network
                                 << u"[=START=]<BR>\uFFFD\x7F<BR>[=END=]"_s << 3;
    HttpFixture::Reply truncated = Body("[=START=]<BR>SUCCESS:<BR>[=END=]");
    truncated.closeAfter = 20;
    // A body cut off after 20 bytes fails 3 times, and the reply string keeps its "unchanged"
    // value.
    QTest::newRow("truncated") << truncated << RequestError::Network << u"unchanged"_s << 3;
    HttpFixture::Reply closeDelimited = Body("[=START=]<BR>SUCCESS:<BR>[=END=]");
    closeDelimited.closeDelimited = true;
    // A body without a length that ends when the connection closes is still read whole.
    QTest::newRow("ended by close") << closeDelimited << QString() << u"SUCCESS:<BR>"_s << 1;
    HttpFixture::Reply chunked = Body("[=START=]<BR>SUCCESS:\xD6\xD0<BR>[=END=]");
    chunked.chunked = true;
    QTest::newRow("chunked") << chunked << QString() << u"SUCCESS:中<BR>"_s << 1;
}

// The timeout is passed by reference; 5 seconds is far more than any of these answers take.
void RequestsTest::getReplies()
{
    QFETCH(HttpFixture::Reply, answer);
    QFETCH(QString, error);
    QFETCH(QString, reply);
    QFETCH(int, attempts);
    Client c;
    c.server.on("/p.php", answer);
    QString got = u"unchanged"_s;
    int timeout = 5;
    QCOMPARE(WebGetText(c.session, c.server.url(u"/p.php"_s), got, u"[=END=]"_s, timeout), error);
    QCOMPARE(got, reply);
    QCOMPARE(c.server.count("/p.php"), attempts);
}

// A POST reply differs from a GET reply. The payload loses its trailing "<BR>". On an error, the
// reply string holds what follows the error line, so "...ERROR:x<BR>[=END=]" leaves "[=END=]". A
// failure leaves the whole decoded text in the reply string.
void RequestsTest::postReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("reply");
    QTest::newRow("last markers win") << "abc[=START=]<BR>one[=START=]<BR>two<BR>[=END=]xyz"_ba << QString()
                                      << u"two"_s;
    // GBK text in the payload is decoded before the payload is returned.
    QTest::newRow("task number") << "[=START=]<BR>SUCCESS:\xC8\xCE\xCE\xF1\xBA\xC5:12<BR>[=END=]"_ba << QString()
                                 << u"SUCCESS:任务号:12"_s;
    QTest::newRow("error beside success") << "[=START=]<BR>SUCCESS:<BR>ERROR:x<BR>[=END=]"_ba << u"x"_s
                                          << u"[=END=]"_s;
    QTest::newRow("error to the end") << "[=START=]<BR>ERROR:x[=END=]"_ba << u"x"_s << QString();
    QTest::newRow("error without message") << "[=START=]<BR>ERROR:<BR>[=END=]"_ba << RequestError::Network
                                           << u"[=END=]"_s;
    // Without the end marker, the reply is not whole and the call fails, even though the start
    // marker and a payload came.
    QTest::newRow("no end marker") << "[=START=]<BR>SUCCESS:<BR>"_ba << RequestError::Network
                                   << u"[=START=]<BR>SUCCESS:<BR>"_s;
    QTest::newRow("invalid gbk") << "[=START=]<BR>SUCCESS:\xD6<BR>[=END=]"_ba << RequestError::Network
                                 << u"[=START=]<BR>SUCCESS:\uFFFD<BR>[=END=]"_s;
}

void RequestsTest::postReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(QString, reply);
    Client c;
    c.server.on("/p.php", Body(body));
    QString got;
    int timeout = 5;
    // Every row expects exactly one request, failures included, so a POST is never retried.
    QCOMPARE(WebPostForm(c.session, c.server.url(u"/p.php"_s), u"ID=1"_s, got, u"[=END=]"_s, timeout), error);
    QCOMPARE(got, reply);
    QCOMPARE(c.server.count("/p.php"), 1);
}

// A GET sends the address as given plus "&" and the token, and finalAddress reports that full
// address. EncodeQueryText sends the value as GBK. It turns a space into %20 and "%" into %25,
// keeps "+", and replaces "&" with a full-width ampersand, so the value cannot split the query;
// the decoded Name shows that ampersand.
void RequestsTest::getRequestOnTheWire()
{
    Client c;
    c.server.on("/task/e000007/DepAdd.php", Body("[=START=]<BR>SUCCESS:<BR>[=END=]"));
    const QString address = c.server.url(u"/task/e000007/DepAdd.php?MyID=12&Name="_s)
                            + EncodeQueryText(u"研发 A&B+1%"_s);
    QString reply;
    QString finalAddress;
    int timeout = 5;
    QCOMPARE(WebGetText(c.session, address, reply, u"[=END=]"_s, timeout, &finalAddress), QString());
    QCOMPARE(finalAddress, address + u"&"_s + QString::fromLatin1(Token));

    const HttpFixture::Request sent = c.server.requests().value(0);
    QCOMPARE(sent.method, "GET"_ba);
    QCOMPARE(sent.target, "/task/e000007/DepAdd.php?MyID=12&Name=%D1%D0%B7%A2%20A%A3%A6B+1%25&"_ba + Token);
    // Even a GET carries a Content-Type of text/xml.
    QCOMPARE(sent.header("Content-Type"), "text/xml"_ba);
    QCOMPARE(DecodeQuery(sent.query).value(u"Name"_s), u"研发 A＆B+1%"_s);
}

// A POST body starts with MyID, the password hash as PSD and the token, and the caller's form
// follows them. Content-Length must equal the body's exact size. EncodeFormText escapes every
// byte, here "b" as %62 as well, and DecodeForm restores the value, its line break included.
void RequestsTest::postRequestOnTheWire()
{
    Client c;
    c.server.on("/p.php", Body("[=START=]<BR>SUCCESS:<BR>[=END=]"));
    QString reply;
    int timeout = 5;
    const QString form = u"nID=5&sTitle="_s + EncodeFormText(u"甲\r\nb"_s);
    QCOMPARE(WebPostForm(c.session, c.server.url(u"/p.php"_s), form, reply, u"[=END=]"_s, timeout), QString());

    const HttpFixture::Request sent = c.server.requests().value(0);
    const QByteArray expected = "MyID=12&PSD=" + MD5Hex(u"pw"_s).toLatin1() + "&" + Token
                                + "&nID=5&sTitle=%BC%D7%3C%2B%3E%62";
    QCOMPARE(sent.method, "POST"_ba);
    QCOMPARE(sent.body, expected);
    QCOMPARE(sent.header("Content-Length"), QByteArray::number(expected.size()));
    QCOMPARE(sent.header("Content-Type"), "application/x-www-form-urlencoded"_ba);
    QFETCH_GLOBAL(bool, keptConnection);
    // Through the access manager, the request asks to close the connection; a kept connection
    // sends no Connection header.
    QCOMPARE(sent.header("Connection").toLower(), keptConnection ? QByteArray() : "close"_ba);
    QCOMPARE(DecodeForm(sent.body).value(u"sTitle"_s), u"甲\r\nb"_s);
}

// A scheme other than http gives RequestError::NoAddress before anything is sent, and the reply
// string is emptied.
void RequestsTest::addressWithoutHttp()
{
    Client c;
    QString reply = u"old"_s;
    int timeout = 5;
    QCOMPARE(WebGetText(c.session, u"ftp://127.0.0.1/p.php"_s, reply, u"[=END=]"_s, timeout),
             RequestError::NoAddress);
    QVERIFY(reply.isEmpty());

    c.server.on("/p.php", Body("[=START=]<BR>ok<BR>[=END=]"));
    const QString upper = c.server.url(u"/p.php"_s).replace(u"http://"_s, u"HTTP://"_s);
    QCOMPARE(WebGetText(c.session, upper, reply, u"[=END=]"_s, timeout), QString());
    QCOMPARE(c.server.requests().size(), 1);
}

// Three attempts of 1 second each against a server that never answers take about 3 seconds, hence
// the bounds of 2.9 to 4.5 seconds. The reply string stays untouched, and the timeout argument
// keeps its value.
void RequestsTest::threeAttemptsThenNetworkError()
{
    Client c;
    c.server.on("/p.php", Never());
    QString reply = u"unchanged"_s;
    int timeout = 1;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(WebGetText(c.session, c.server.url(u"/p.php"_s), reply, u"[=END=]"_s, timeout), RequestError::Network);
    const double elapsed = SecondsSince(clock);
    QCOMPARE(c.server.count("/p.php"), 3);
    QCOMPARE(reply, u"unchanged"_s);
    QVERIFY2(elapsed >= 2.9 && elapsed < 4.5, qPrintable(QString::number(elapsed)));
    QCOMPARE(timeout, 1);
}

void RequestsTest::laterAttemptSucceeds()
{
    Client c;
    // The server hands out its answers in order, so the unframed first reply forces a second
    // attempt that succeeds.
    c.server.on("/p.php", {Body("<html>"), Body("[=START=]<BR>ok<BR>[=END=]")});
    QString reply;
    int timeout = 5;
    QCOMPARE(WebGetText(c.session, c.server.url(u"/p.php"_s), reply, u"[=END=]"_s, timeout), QString());
    QCOMPARE(reply, u"ok<BR>"_s);
    QCOMPARE(c.server.count("/p.php"), 2);
    // Every attempt carries the same token.
    QCOMPARE(c.server.requests().at(0).target, c.server.requests().at(1).target);
}

// Each of the three calls is cancelled once by closing the progress window and once by
// StopRequests, which stands for logging off or exiting.
void RequestsTest::cancellationStopsWaiting_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("byUser");  // the progress window closed; else the program closing
    for (const QString& call : {u"text"_s, u"form"_s, u"bytes"_s}) {
        QTest::newRow(qPrintable(call + u", progress window closed"_s)) << call << true;
        QTest::newRow(qPrintable(call + u", log-off or exit"_s)) << call << false;
    }
}

// A progress window is open when the call starts, and it is closed or stopped 200 ms later. The
// call must then return RequestError::Cancelled within 1.5 seconds, after one request, with both
// outputs untouched. StopRequests with true then makes every later call return Cancelled without
// sending anything.
void RequestsTest::cancellationStopsWaiting()
{
    QFETCH(QString, call);
    QFETCH(bool, byUser);
    Client c;
    c.server.on("/p.php", Never());
    c.t.progress.ShowProgress(u"正在下载任务记录..."_s, 0);
    // The timer can only fire while the blocking call waits, so the call has to keep processing
    // events during its wait.
    QTimer::singleShot(200, &c.t.progress, [&c, byUser] {
        if (byUser)
            c.t.progress.cancelByUser();
        else
            StopRequests(c.session);
    });

    QString reply = u"unchanged"_s;
    QByteArray bytes = "unchanged";
    const QString address = c.server.url(u"/p.php"_s);
    const auto send = [&] {
        // 20 seconds is far above the 1.5-second bound, so only the cancellation can end the wait
        // in time.
        int timeout = 20;
        if (call == u"text")
            return WebGetText(c.session, address, reply, u"[=END=]"_s, timeout);
        if (call == u"form")
            return WebPostForm(c.session, address, u"a=1"_s, reply, u"[=END=]"_s, timeout);
        return WebGetBytes(c.session, address, bytes, timeout);
    };
    QElapsedTimer clock;
    clock.start();
    // Ended at once, without another attempt, as cancelled: nothing for the caller to show.
    QCOMPARE(send(), RequestError::Cancelled);
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(c.server.count("/p.php"), 1);
    QCOMPARE(reply, u"unchanged"_s);
    QCOMPARE(bytes, "unchanged"_ba);

    // Once the program quits for good, nothing is even sent.
    StopRequests(c.session, true);
    // Timed afresh: a refused call must return within 0.5 seconds and leave the server's count at
    // 1.
    clock.restart();
    QCOMPARE(send(), RequestError::Cancelled);
    QVERIFY(clock.elapsed() < 500);
    QCOMPARE(c.server.count("/p.php"), 1);
}

// Only a window that was open when the request started can cancel it.
void RequestsTest::closedWindowBeforeTheCallIsNoCancellation()
{
    // The window is closed before the call starts. The 300 ms reply still arrives and succeeds,
    // because that earlier closing does not cancel this request.
    Client c;
    HttpFixture::Reply slow = Body("[=START=]<BR>ok<BR>[=END=]");
    slow.delayMs = 300;
    c.server.on("/p.php", slow);
    c.t.progress.ShowProgress(u"x"_s, 0);
    c.t.progress.cancelByUser();
    QString reply;
    int timeout = 5;
    QCOMPARE(WebGetText(c.session, c.server.url(u"/p.php"_s), reply, u"[=END=]"_s, timeout), QString());
    QCOMPARE(reply, u"ok<BR>"_s);
}

// A timeout of 0 means the value is read from TimeoutSetting, here "1", and written back to the
// argument. WebGetBytes then fails with DownloadFailed after about a second. The upper bound of
// 1.8 seconds leaves no room for a second one-second attempt.
void RequestsTest::timeoutFromSetting()
{
    Client c;
    c.session.settings.set(TimeoutSetting, u"1"_s);
    c.server.on("/f", Never());
    QByteArray bytes;
    int timeout = 0;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(WebGetBytes(c.session, c.server.url(u"/f"_s), bytes, timeout), RequestError::DownloadFailed);
    const double elapsed = SecondsSince(clock);
    QCOMPARE(timeout, 1);
    QVERIFY2(elapsed >= 0.95 && elapsed < 1.8, qPrintable(QString::number(elapsed)));
}

// The filler makes the body one byte longer than MaxReplyBytes. One row announces that length, and
// the other streams the body until the connection closes.
void RequestsTest::oversizedReplies_data()
{
    QTest::addColumn<HttpFixture::Reply>("answer");
    HttpFixture::Reply announced = Body("[=START=]<BR>");
    announced.fillerBytes = MaxReplyBytes + 1;
    QTest::newRow("announced length") << announced;
    HttpFixture::Reply streamed = announced;
    streamed.closeDelimited = true;
    QTest::newRow("streamed without length") << streamed;
}

// Refused without retry, and never a crash or unbounded memory.
void RequestsTest::oversizedReplies()
{
    // WebGetText fails with RequestError::Network after a single request, without the usual three
    // attempts, and WebGetBytes fails with DownloadFailed. Neither call touches its output.
    QFETCH(HttpFixture::Reply, answer);
    Client c;
    c.server.on("/big", answer);
    QString reply = u"unchanged"_s;
    int timeout = 30;
    QCOMPARE(WebGetText(c.session, c.server.url(u"/big"_s), reply, u"[=END=]"_s, timeout), RequestError::Network);
    QCOMPARE(reply, u"unchanged"_s);
    QCOMPARE(c.server.count("/big"), 1);

    QByteArray bytes = "unchanged";
    QCOMPARE(WebGetBytes(c.session, c.server.url(u"/big"_s), bytes, timeout), RequestError::DownloadFailed);
    QCOMPARE(bytes, "unchanged"_ba);
}

// Downloads that must succeed: all 256 byte values, an empty body, a 404 whose body is still
// returned because the status is ignored, and 3 << 20 = 3,145,728 filler bytes.
void RequestsTest::getBytes_data()
{
    QTest::addColumn<HttpFixture::Reply>("answer");
    QByteArray binary(256, '\0');
    for (int i = 0; i < 256; ++i)
        binary[i] = char(i);
    QTest::newRow("binary") << Body(binary);
    QTest::newRow("empty") << Body(QByteArray());
    HttpFixture::Reply notFound = Body("Not Found");
    notFound.status = 404;
    QTest::newRow("status ignored") << notFound;
    HttpFixture::Reply large = Body("head");
    large.fillerBytes = 3 << 20;
    QTest::newRow("several megabytes") << large;
}

void RequestsTest::getBytes()
{
    QFETCH(HttpFixture::Reply, answer);
    Client c;
    c.server.on("/task/e000007/logo.jpg", answer);
    QByteArray bytes = "unchanged";
    int timeout = 5;
    QCOMPARE(WebGetBytes(c.session, c.server.url(u"/task/e000007/logo.jpg"_s), bytes, timeout), QString());
    // The fixture sends the body and then fillerBytes bytes of 'x', so the expected bytes are
    // built the same way.
    QCOMPARE(bytes, answer.body + QByteArray(answer.fillerBytes, 'x'));
    // No token: the address goes as given.
    QCOMPARE(c.server.requests().value(0).target, "/task/e000007/logo.jpg"_ba);
}

// Three ways a download fails: the body cut off after 10 of its 1000 bytes, a port that nobody
// listens on, and text that is no address at all.
void RequestsTest::getBytesFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("cut off") << u"cut off"_s;
    QTest::newRow("nobody listening") << u"refused"_s;
    QTest::newRow("not an address") << u"garbage"_s;
}

void RequestsTest::getBytesFailures()
{
    QFETCH(QString, kind);
    Client c;
    HttpFixture::Reply cutOff = Body(QByteArray(1000, 'b'));
    cutOff.closeAfter = 10;
    c.server.on("/f", cutOff);
    QString address = c.server.url(u"/f"_s);
    if (kind == u"refused") {
        // Listening on port 0 takes a free port, and closing the listener before the request
        // leaves that port refusing connections.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        address = u"http://127.0.0.1:"_s + QString::number(closed.serverPort()) + u"/f"_s;
        closed.close();
    } else if (kind == u"garbage") {
        address = u"::not an address::"_s;
    }
    QByteArray bytes = "unchanged";
    int timeout = 5;
    // Each failure gives DownloadFailed, and the bytes keep their "unchanged" value.
    QCOMPARE(WebGetBytes(c.session, address, bytes, timeout), RequestError::DownloadFailed);
    QCOMPARE(bytes, "unchanged"_ba);
}

// SignInRefusal recognises the staff-password and company-token messages, whether framed or as a
// bare payload, with or without a line end. Another ERROR text, a success, an ERROR inside a
// record or a reply long enough to be records gives no refusal.
void RequestsTest::signInRefusal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // empty: no refusal

    QTest::newRow("staff password, framed") << u"[=START=]<BR>ERROR:用户验证失败，请重新登录<BR>[=END=]"_s
                                            << u"用户验证失败，请重新登录"_s;
    QTest::newRow("company token, payload") << u"ERROR:企业验证失败<BR>"_s << u"企业验证失败"_s;
    QTest::newRow("without a line end") << u"[=START=]<BR>ERROR:企业验证失败[=END=]"_s << u"企业验证失败"_s;
    QTest::newRow("other refusal") << u"ERROR:没有查看权<BR>"_s << QString();
    QTest::newRow("success") << u"[=START=]<BR>SUCCESS:<BR>[=END=]"_s << QString();
    QTest::newRow("inside a record, not opening the payload")
        << u"1<|>ERROR:用户验证失败<|><||><BR>"_s << QString();
    // The same refusal line followed by 5000 characters is read as records, so it gives no
    // refusal.
    QTest::newRow("a long reply is records") << u"ERROR:用户验证失败<BR>"_s + QString(5000, u'x') << QString();
}

void RequestsTest::signInRefusal()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(SignInRefusal(text).value_or(QString()), message);
}

void RequestsTest::refusedPasswordEndsEveryRequest_data()
{
    QTest::addColumn<bool>("post");
    QTest::newRow("GET refused") << false;
    QTest::newRow("POST refused") << true;
}

// Once the server refused the signed-in session's password, nothing more is sent with it.
void RequestsTest::refusedPasswordEndsEveryRequest()
{
    // ArmSignInWatch ties the watch to the owner's address and calls the callback once on the
    // first refusal, storing its message in session.signInWatch.refusal. From then on, every GET,
    // POST and byte download returns RequestError::Cancelled without reaching the server.
    QFETCH(bool, post);
    Client c;
    c.server.on("/refused.php", Body(FrameReply(u"ERROR:用户验证失败，请重新登录<BR>"_s)));
    c.server.on("/other.php", Body("[=START=]<BR>SUCCESS:<BR>[=END=]"_ba));
    QStringList refusals;
    const int owner = 0;
    ArmSignInWatch(c.session, &owner, [&](const QString& message) { refusals << message; });

    QString reply;
    int timeout = 5;
    const QString error =
        post ? WebPostForm(c.session, c.server.url(u"/refused.php"_s), u"ID=1"_s, reply, u"[=END=]"_s, timeout)
             : WebGetText(c.session, c.server.url(u"/refused.php"_s), reply, u"[=END=]"_s, timeout);
    // The refused request returns the server's message itself as its error, and the request is not
    // retried.
    QCOMPARE(error, u"用户验证失败，请重新登录"_s);
    QCOMPARE(refusals, QStringList{u"用户验证失败，请重新登录"_s});
    QCOMPARE(c.session.signInWatch.refusal, u"用户验证失败，请重新登录"_s);

    QCOMPARE(WebGetText(c.session, c.server.url(u"/other.php"_s), reply, u"[=END=]"_s, timeout),
             RequestError::Cancelled);
    QCOMPARE(WebPostForm(c.session, c.server.url(u"/other.php"_s), u"ID=1"_s, reply, u"[=END=]"_s, timeout),
             RequestError::Cancelled);
    QByteArray bytes;
    QCOMPARE(WebGetBytes(c.session, c.server.url(u"/other.php"_s), bytes, timeout), RequestError::Cancelled);
    QCOMPARE(c.server.count("/other.php"), 0);
    QCOMPARE(c.server.count("/refused.php"), 1);
    QCOMPARE(refusals.size(), 1);

    // Only the owner disarms; a new sign-in's watch starts without the refusal.
    const int stranger = 0;
    // An address other than the owner's leaves the watch armed, and the refusal stays stored.
    DisarmSignInWatch(c.session, &stranger);
    QVERIFY(!c.session.signInWatch.refusal.isEmpty());
    DisarmSignInWatch(c.session, &owner);
    // Once the owner disarms the watch, requests are sent again.
    QCOMPARE(WebGetText(c.session, c.server.url(u"/other.php"_s), reply, u"[=END=]"_s, timeout), QString());
    QCOMPARE(c.server.count("/other.php"), 1);
}

// One connection for a series of requests; opened anew when the server closed it, announced
// or not, without a request lost or sent twice; another server's requests pass it by.
void RequestsTest::keptConnectionServesOneServer()
{
    // Only meaningful for the kept-connection run; the access manager's own connection reuse is
    // not observed here.
    QFETCH_GLOBAL(bool, keptConnection);
    if (!keptConnection)
        QSKIP("the access manager keeps its connections itself");
    Client c;
    const HttpFixture::Reply ok = Body("[=START=]<BR>SUCCESS:<BR>[=END=]");
    HttpFixture::Reply closing = ok;
    // The server closes the connection right after the last byte of this body, so the next request
    // must open a new connection.
    closing.closeAfter = closing.body.size();
    c.server.on("/p.php", ok);
    c.server.on("/closing.php", closing);
    HttpFixture other;
    other.on("/p.php", ok);
    const auto post = [&c](const QString& address) {
        QString reply;
        int timeout = 5;
        return WebPostForm(c.session, address, u"ID=1"_s, reply, u"[=END=]"_s, timeout);
    };

    for (int i = 0; i < 3; ++i)
        QCOMPARE(post(c.server.url(u"/p.php"_s)), QString());
    // Three posts to the same server share one accepted connection.
    QCOMPARE(c.server.connectionsAccepted(), 1);
    QCOMPARE(post(c.server.url(u"/closing.php"_s)), QString());
    QCOMPARE(post(c.server.url(u"/p.php"_s)), QString());
    // After the server closed the connection, the next post opened a second one and still
    // succeeded.
    QCOMPARE(c.server.connectionsAccepted(), 2);
    c.server.closeIdleConnections();
    QCOMPARE(post(c.server.url(u"/p.php"_s)), QString());
    // A connection closed while idle is replaced as well: a third connection, with nothing lost.
    QCOMPARE(c.server.connectionsAccepted(), 3);
    // 3 + 1 + 1 = 5 posts to /p.php, each received once, so no request was sent twice.
    QCOMPARE(c.server.count("/p.php"), 5);
    QCOMPARE(post(other.url(u"/p.php"_s)), QString());
    // A request to another server goes out with "Connection: close", as requests do without a kept
    // connection.
    QCOMPARE(other.last("/p.php").header("Connection").toLower(), "close"_ba);
}

QTEST_GUILESS_MAIN(RequestsTest)
#include "RequestsTest.moc"
