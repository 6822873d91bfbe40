// The request log's line: what it shows of a request, and what it never shows.

#include "server/RequestLog.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The expected lines hold the request path, the page or '-', the status and the outcome, and never
// the query, whose credentials must stay out of the log.
class ServerRequestLogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void line_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QByteArray>("line");
        // Every expected line starts with the time and address that line() passes in, then a space
        // before the path.
        const QByteArray start = "2024-03-01 10:00:00 10.0.0.7 ";
        QTest::newRow("the query with the credentials is left out")
            << QByteArray("/task/e000001/StaffVal.php?LName=admin&PSD=0123456789ABCDEF&CPSD=FEDCBA")
            << u"staffval.php"_s << 200 << u"ERROR:用户名或密码错误"_s
            << start + "/task/e000001/StaffVal.php staffval.php 200 " + u"ERROR:用户名或密码错误"_s.toUtf8() + '\n';
        // CR, LF, ESC and DEL each come out as '?', so the injected break cannot start a second
        // entry that looks real; the empty page prints as '-'.
        QTest::newRow("control bytes cannot forge a line")
            << QByteArray("/a\r\n2024-03-01 10:00:00 10.0.0.9 /b\x1b[2J\x7f") << QString() << 404 << u"not found"_s
            << start + "/a??2024-03-01 10:00:00 10.0.0.9 /b?[2J? - 404 not found\n";
        // The slash plus 300 letters is 301 bytes; the line keeps the first 200 (the slash and 199
        // letters) and, as in every row, drops the query.
        QTest::newRow("a long path is cut at 200 bytes")
            << "/" + QByteArray(300, 'a') + "?x" << QString() << 404 << u"not found"_s
            << start + "/" + QByteArray(199, 'a') + " - 404 not found\n";
        // An empty target leaves nothing before the dash, and an empty outcome is replaced by the
        // status number.
        QTest::newRow("no page and no outcome: a dash and the status")
            << QByteArray() << QString() << 400 << QString() << start + " - 400 400\n";
    }

    void line()
    {
        QFETCH(QByteArray, target);
        QFETCH(QString, page);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        QFETCH(QByteArray, line);
        QCOMPARE(RequestLogLine(QDateTime(QDate(2024, 3, 1), QTime(10, 0)), u"10.0.0.7"_s, target, page, status, outcome),
                 line);
    }
};

QTEST_GUILESS_MAIN(ServerRequestLogTest)
#include "ServerRequestLogTest.moc"
