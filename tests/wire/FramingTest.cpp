/*
 * Data-driven tests for the reply framing. A payload sits between a [=START=]<BR> marker and an
 * end marker, and GET-style and POST-style readers take it back out. An ERROR: line carries a
 * message, and FrameReply builds a frame as GBK bytes. The shared Tricky text repeats the start
 * marker to show that the last markers decide the payload. Expected values cover empty, unframed
 * and mis-ordered input as well as the normal case.
 */
#include "wire/Framing.h"
#include "wire/Gbk.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Two start markers come before one end marker, so readers must take the payload after the last
// [=START=]<BR>.
const QString Tricky = u"abc[=START=]<BR>one[=START=]<BR>two<BR>[=END=]xyz"_s;
}

class FramingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void getReply_data();
    void getReply();
    void replyError_data();
    void replyError();
    void postReply_data();
    void postReply();
    void frameReply();
};

void FramingTest::getReply_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("endMarker");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<QString>("payload");
    // From Tricky, the text after the last [=START=]<BR> up to [=END=] is two<BR>. The GET reader
    // keeps the trailing <BR>.
    QTest::newRow("last markers win") << Tricky << Marker::End << true << u"two<BR>"_s;
    QTest::newRow("success") << u"[=START=]<BR>SUCCESS:<BR>[=END=]"_s << Marker::End << true
                             << u"SUCCESS:<BR>"_s;
    QTest::newRow("empty payload") << u"[=START=]<BR>[=END=]"_s << Marker::End << true << QString();
    QTest::newRow("background end") << u"[=START=]<BR>1<|>2<||><BR>[=END=]"_s << Marker::BackgroundEnd
                                    << true << u"1<|>2<||>"_s;
    // Any end text may serve. Here the payload runs from after [=START=]<BR> up to </title>, so it
    // begins with the rest of the HTML comment.
    QTest::newRow("custom end") << u"<!--[=START=]<BR>--><title>3.03(z)</title>"_s << u"</title>"_s
                                << true << u"--><title>3.03(z)"_s;
    QTest::newRow("no end") << u"[=START=]<BR>x"_s << Marker::End << false << QString();
    QTest::newRow("no start") << u"x[=END=]"_s << Marker::End << false << QString();
    // The start marker counts only when <BR> follows it directly. As the next row shows, it must
    // also come before the end marker.
    QTest::newRow("start without <BR>") << u"[=START=]x[=END=]"_s << Marker::End << false << QString();
    QTest::newRow("start only after end") << u"[=END=][=START=]<BR>x"_s << Marker::End << false
                                          << QString();
    // An empty end marker leaves every text unframed.
    QTest::newRow("empty end marker") << u"[=START=]<BR>x"_s << QString() << false << QString();
    QTest::newRow("empty text") << QString() << Marker::End << false << QString();
}

void FramingTest::getReply()
{
    QFETCH(QString, text);
    QFETCH(QString, endMarker);
    QFETCH(bool, framed);
    QFETCH(QString, payload);
    const std::optional<QString> result = UnframeGetReply(text, endMarker);
    QCOMPARE(result.has_value(), framed);
    if (framed)
        QCOMPARE(*result, payload);
}

void FramingTest::replyError_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasError");
    QTest::addColumn<QString>("message");
    // The message runs from the first ERROR: to the next <BR>, or to the end of the text when
    // there is none. A SUCCESS: line before it does not hide it.
    QTest::newRow("beside success") << u"SUCCESS:<BR>ERROR:x<BR>"_s << true << u"x"_s;
    QTest::newRow("to the end") << u"ERROR:x"_s << true << u"x"_s;
    QTest::newRow("first wins") << u"ERROR:用户验证失败<BR>ERROR:b<BR>"_s << true << u"用户验证失败"_s;
    QTest::newRow("empty message") << u"ERROR:<BR>"_s << true << QString();
    QTest::newRow("none") << u"SUCCESS:<BR>"_s << false << QString();
    // Only the ASCII colon marks an error; the full-width colon does not.
    QTest::newRow("full-width colon is no error") << u"ERROR：x<BR>"_s << false << QString();
}

void FramingTest::replyError()
{
    QFETCH(QString, text);
    QFETCH(bool, hasError);
    QFETCH(QString, message);
    const std::optional<QString> error = ReplyError(text);
    QCOMPARE(error.has_value(), hasError);
    if (hasError)
        QCOMPARE(*error, message);
}

void FramingTest::postReply_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("received");
    QTest::addColumn<bool>("hasError");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("payload");
    // Unlike the GET reader, the POST reader drops the <BR> ending the last line, leaving two.
    // Other <BR> inside the payload stay, as the a<BR>b row shows.
    QTest::newRow("last markers win") << Tricky << true << false << QString() << u"two"_s;
    QTest::newRow("task number") << u"[=START=]<BR>SUCCESS:任务号:12<BR>[=END=]"_s << true << false
                                 << QString() << u"SUCCESS:任务号:12"_s;
    QTest::newRow("only the last line end goes") << u"[=START=]<BR>a<BR>b<BR>[=END=]"_s << true
                                                 << false << QString() << u"a<BR>b"_s;
    // After an error line, the payload comes from the text that follows it. That text is unframed
    // again when it holds its own markers, as rest shows. When it holds none it is kept raw, which
    // leaves [=END=] in the next row.
    QTest::newRow("payload after the error line")
        << u"[=START=]<BR>ERROR:x<BR>[=START=]<BR>rest<BR>[=END=]"_s << true << true << u"x"_s
        << u"rest"_s;
    QTest::newRow("error beside success") << u"[=START=]<BR>SUCCESS:<BR>ERROR:x<BR>[=END=]"_s << true
                                          << true << u"x"_s << u"[=END=]"_s;
    QTest::newRow("error to the end") << u"[=START=]<BR>ERROR:x[=END=]"_s << true << true
                                      << u"x"_s << QString();
    // received depends on the end marker alone. Without it, as in the last row, the payload is the
    // whole text unchanged.
    QTest::newRow("end marker is enough") << u"SUCCESS:<BR>[=END=]"_s << true << false << QString()
                                          << u"SUCCESS:"_s;
    QTest::newRow("no end marker") << u"[=START=]<BR>SUCCESS:<BR>"_s << false << false << QString()
                                   << u"[=START=]<BR>SUCCESS:<BR>"_s;
}

void FramingTest::postReply()
{
    QFETCH(QString, text);
    QFETCH(bool, received);
    QFETCH(bool, hasError);
    QFETCH(QString, error);
    QFETCH(QString, payload);
    const PostReply reply = UnframePostReply(text, Marker::End);
    QCOMPARE(reply.received, received);
    QCOMPARE(reply.error.has_value(), hasError);
    if (hasError)
        QCOMPARE(*reply.error, error);
    QCOMPARE(reply.payload, payload);
}

void FramingTest::frameReply()
{
    const QString payload = u"SUCCESS:任务号:12<BR>"_s;
    const QByteArray framed = FrameReply(payload);
    // The expected bytes are the framed text after GBK encoding. Decoding them with FromGbk and
    // unframing must give the payload back, trailing <BR> included.
    QCOMPARE(framed, "[=START=]<BR>SUCCESS:\xC8\xCE\xCE\xF1\xBA\xC5:12<BR>[=END=]"_ba);
    QCOMPARE(UnframeGetReply(FromGbk(framed), Marker::End), payload);
    // The last 30 characters of the frame must also contain Marker::BackgroundEnd, so readers
    // waiting for that marker find it in this frame.
    QVERIFY(FromGbk(framed).right(30).contains(Marker::BackgroundEnd));
}

// QTEST_GUILESS_MAIN creates a non-GUI application object before running the tests.
QTEST_GUILESS_MAIN(FramingTest)
#include "FramingTest.moc"
