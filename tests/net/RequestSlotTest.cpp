/*
 * Tests RequestSlot, the holder of one asynchronous GET started by WebGetAsync, against a local
 * HttpFixture server. A slot runs at most one request at a time and emits finished once, with the
 * body bytes and an error text. The signal arrives on the test thread, after the slot is already
 * free for the next request. Aborting ends a request with no signal. A connection cut short
 * reports a network error with no bytes.
 */
#include "HttpFixture.h"
#include "TestSession.h"

#include "net/Requests.h"
#include "net/RequestSlot.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

class RequestSlotTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneRequestAtATime();
    void abortReportsNothing();
    void failureIsReported();
};

void RequestSlotTest::oneRequestAtATime()
{
    TestSession ts;
    HttpFixture server;
    HttpFixture::Reply slow;
    slow.body = "[=START=]<BR>\xD6\xD0<BR>[=END=]";
    slow.delayMs = 200;
    server.on("/task/e000007/TaskView.php", slow);

    // The handler records the thread it ran on and whether the slot was already free, so the test
    // can check that a new request could be started from inside the handler.
    RequestSlot slot;
    QThread* handlerThread = nullptr;
    bool freeInHandler = false;
    connect(&slot, &RequestSlot::finished, this, [&] {
        handlerThread = QThread::currentThread();
        freeInHandler = !slot.isRunning();
    });
    QSignalSpy finished(&slot, &RequestSlot::finished);

    const QString address = server.url(u"/task/e000007/TaskView.php?MyID=12&TID=0"_s);
    QVERIFY(WebGetAsync(ts.session, slot, address));
    QVERIFY(slot.isRunning());
    // While the slow reply is pending, a second request on the same slot is refused and nothing is
    // sent; the server sees one request.
    QVERIFY(!WebGetAsync(ts.session, slot, address));

    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toByteArray(), slow.body);
    QCOMPARE(finished.at(0).at(1).toString(), QString());
    QCOMPARE(handlerThread, QThread::currentThread());
    QVERIFY(freeInHandler);
    QCOMPARE(server.count("/task/e000007/TaskView.php"), 1);
    // The request gains a Time parameter from the test clock, with the space in it sent as %20.
    QCOMPARE(server.requests().at(0).target,
             "/task/e000007/TaskView.php?MyID=12&TID=0&Time=2010-05-06%2007:08:09"_ba);

    // After finishing, the slot accepts the next request.
    QVERIFY(WebGetAsync(ts.session, slot, address));
    QVERIFY(finished.wait(5000));
    QCOMPARE(server.count("/task/e000007/TaskView.php"), 2);
}

void RequestSlotTest::abortReportsNothing()
{
    TestSession ts;
    HttpFixture server;
    HttpFixture::Reply never;
    never.never = true;
    server.on("/p", never);
    RequestSlot slot;
    QSignalSpy finished(&slot, &RequestSlot::finished);
    QVERIFY(WebGetAsync(ts.session, slot, server.url(u"/p"_s)));
    // Waits until the server holds the request, so the abort interrupts a request that is already
    // on the wire.
    QTRY_COMPARE(server.count("/p"), 1);
    slot.abort();
    QVERIFY(!slot.isRunning());
    // No finished signal arrives after an abort, and the slot can start a new request at once.
    QVERIFY(!finished.wait(300));
    QVERIFY(WebGetAsync(ts.session, slot, server.url(u"/p"_s)));
}

void RequestSlotTest::failureIsReported()
{
    TestSession ts;
    HttpFixture server;
    HttpFixture::Reply cutOff;
    cutOff.body = "[=START=]<BR>1<|>2<||><BR>[=END=]";
    // The connection closes before the whole reply is sent. The slot then reports
    // RequestError::Network with empty bytes rather than a partial body.
    cutOff.closeAfter = 5;
    server.on("/p", cutOff);
    RequestSlot slot;
    QSignalSpy finished(&slot, &RequestSlot::finished);
    QVERIFY(WebGetAsync(ts.session, slot, server.url(u"/p?a=1"_s)));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toByteArray(), QByteArray());
    QCOMPARE(finished.at(0).at(1).toString(), RequestError::Network);
    QVERIFY(!slot.isRunning());
}

QTEST_GUILESS_MAIN(RequestSlotTest)
#include "RequestSlotTest.moc"
