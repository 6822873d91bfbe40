#pragma once

// zentrel-server (path ZENTREL_SERVER, defined by the test target) on a free loopback port
// with a temporary data folder and the demo seed: company 1, password demo2024;
// admin/admin123, liming/123456, ...

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

class DemoServer {
public:
    // kdfIterations: the password hashing cost; cheap unless a benchmark needs the real one.
    bool start(int kdfIterations = 10)
    {
        using namespace Qt::StringLiterals;
        // Nobody reads the request log here; left in a pipe it would block the server once full.
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral(ZENTREL_SERVER),
                       {u"--listen"_s, u"127.0.0.1:0"_s, u"--data"_s, dataDir(), u"--demo"_s,
                        u"--kdf-iterations"_s, QString::number(kdfIterations)});
        static const QRegularExpression siteLine(u"^provider site: (http://127\\.0\\.0\\.1:[0-9]+/)"_s);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15000 && process_.state() != QProcess::NotRunning) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(100))
                continue;
            const QRegularExpressionMatch match = siteLine.match(QString::fromUtf8(process_.readLine()));
            if (match.hasMatch()) {
                site_ = match.captured(1);
                return true;
            }
        }
        return false;
    }

    void stop()
    {
        process_.terminate();
        process_.waitForFinished(10000);
    }

    ~DemoServer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QString site() const { return site_; }  // "http://127.0.0.1:<port>/"
    QString hostAndPort() const { return site_.mid(7).chopped(1); }
    QString dataDir() const { return dir_.filePath(QStringLiteral("data")); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString site_;
};
