// Latency of sequential 20 KB form POSTs against a loopback server that sets TCP_NODELAY.
// Goal: p95 < 5 ms. Baseline: the same POST sent by Qt on a reused keep-alive connection,
// where the body waits for the server's delayed ACK (Nagle).
#include "ServerThread.h"
#include "TestSession.h"

#include "net/Requests.h"
#include "wire/Encoding.h"
#include "wire/Gbk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The baseline takes fewer samples because each of its requests waits on the delayed ACK.
constexpr int Requests = 200;
constexpr int BaselineRequests = 40;
constexpr double GoalP95Ms = 5.0;

struct Figures {
    double p50 = 0;
    double p95 = 0;
    double max = 0;
    int failures = 0;
};

// Sorts the samples and takes index floor(q * n), clamped to the last: with n = 200, p50 is
// ms[100] and p95 is ms[190]; with n = 40, p95 is ms[38]; an empty vector is not allowed.
Figures Summarise(std::vector<double> ms, int failures)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    return {at(0.50), at(0.95), ms.back(), failures};
}

void Print(const char* name, int n, const Figures& f)
{
    std::printf("  %-34s n=%3d  p50 %7.2f ms  p95 %7.2f ms  max %7.2f ms  failures %d\n", name, n, f.p50, f.p95,
                f.max, f.failures);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ServerThread serverThread;
    HttpFixture::Reply ok;
    // A framed reply between the start and end markers carrying the success line that the check in
    // the loop looks for after decoding.
    ok.body = "[=START=]<BR>SUCCESS:\xC8\xCE\xCE\xF1\xBA\xC5:12<BR>[=END=]";
    serverThread.server().on("/task/e000007/TaskModi.php", ok);
    const QString address = serverThread.server().url(u"/task/e000007/TaskModi.php"_s);

    TestSession ts;
    ts.session.company.CompanyID = 7;
    ts.session.company.CompanyPassword = u"abc"_s;
    ts.session.staff.StaffID = 12;
    ts.session.staff.StaffPassword = u"pw"_s;
    // 20 KB of body: ASCII text becomes three bytes a character once form-encoded.
    const QString form = u"nID=0&sTitle="_s + EncodeFormText(u"a"_s.repeated(20 * 1024 / 3));

    std::vector<double> ms;
    int failures = 0;
    QElapsedTimer timer;
    for (int i = 0; i < Requests; ++i) {
        QString reply;
        // A timeout of 10 is passed per request; the reply must also reach the end marker given
        // here.
        int timeout = 10;
        timer.start();
        const QString error = WebPostForm(ts.session, address, form, reply, u"[=END=]"_s, timeout);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        // A request fails when WebPostForm returns an error text or when the reply lacks the
        // task-number line of the canned reply.
        failures += error.isEmpty() && reply.contains(u"任务号:12"_s) ? 0 : 1;
    }
    const Figures fixed = Summarise(ms, failures);

    // The same request without "Connection: close", on Qt's reused connection.
    const QByteArray body = ToGbk(u"MyID=12&PSD=x&"_s + form);
    ms.clear();
    failures = 0;
    for (int i = 0; i < BaselineRequests; ++i) {
        QNetworkRequest request(QUrl::fromEncoded(AddressToWire(address)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        timer.start();
        QNetworkReply* reply = ts.network.post(request, body);
        // A local event loop per request makes the post block until finished, so the timer covers
        // the whole exchange as in the measured case.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Only a transport error counts here; the reply body is not checked.
        failures += reply->error() == QNetworkReply::NoError ? 0 : 1;
        reply->deleteLater();
    }
    const Figures baseline = Summarise(ms, failures);

    std::printf("sequential form POSTs, %lld-byte body, loopback server with TCP_NODELAY\n",
                qlonglong(body.size()));
    Print("WebPostForm (Connection: close)", Requests, fixed);
    Print("baseline: reused keep-alive", BaselineRequests, baseline);
    std::printf("  p95 %.2f ms against the goal of %.1f ms: %.2fx of the goal\n", fixed.p95, GoalP95Ms,
                fixed.p95 / GoalP95Ms);
    std::printf("  baseline p95 / WebPostForm p95: %.1fx faster\n", baseline.p95 / fixed.p95);
    // Counts every connection the fixture accepted across both runs, which shows whether
    // connections were reused.
    std::printf("  server connections: %d\n", serverThread.server().connectionsAccepted());
    // The exit code depends only on the WebPostForm figures; the baseline is reported but never
    // fails the run.
    return fixed.failures == 0 && fixed.p95 < GoalP95Ms ? 0 : 1;
}
