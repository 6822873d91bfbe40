// zentrel-server's command line: arguments, exit codes, the data folder and its lock,
// companies added by the operator, and a clean stop.

#include "ServerProcess.h"

#include "wire/CompanyRecord.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <sys/stat.h>

namespace {

// The outcome of one server run. exitCode stays -1 when the process did not finish within the wait
// or did not exit normally, so a hang or a crash never matches an expected code.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the server binary to the end in workingDir, with input on stdin, and waits up to ten
// seconds.
Run RunServer(const QStringList& arguments, const QString& workingDir, const QByteArray& input = {})
{
    QProcess process;
    process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral(ZENTREL_SERVER), arguments);
    process.write(input);
    // Closing the write channel ends stdin. Without it, a server that reads its passwords from
    // stdin would wait until the timeout.
    process.closeWriteChannel();
    Run run;
    if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Gets an unused loopback port by listening on port 0 and reading the port the system picked. The
// probe closes when it goes out of scope, which releases the port for the server.
int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Returns the permission bits of path, e.g. 0700, or -1 when stat fails, so a missing path never
// passes a mode check.
int Mode(const QString& path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

}  // namespace

class ServerCommandLineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row breaks a single rule: a listen address without a port, a lock time under the 45
    // seconds allowed, an unknown option, or company number 0.
    void badArgumentsExitWithOne_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("listen without port") << QStringList{u"--listen"_s, u"127.0.0.1"_s};
        QTest::newRow("lock seconds below 45") << QStringList{u"--lock-seconds"_s, u"10"_s};
        QTest::newRow("unknown option") << QStringList{u"--bogus"_s};
        QTest::newRow("company 0") << QStringList{u"--add-company"_s, u"0"_s, u"--name"_s, u"x"_s};
    }

    void badArgumentsExitWithOne()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        const Run run = RunServer(arguments, dir.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains(u"usage: zentrel-server"_s));
        // No zentrel-data folder appears in the working directory, so rejected arguments create
        // nothing.
        QVERIFY(!QFile::exists(dir.filePath(u"zentrel-data"_s)));
    }

    void listeningBeyondLoopbackNeedsConsent()
    {
        QTemporaryDir dir;
        const QStringList arguments{u"--listen"_s, u"0.0.0.0:0"_s, u"--data"_s, dir.filePath(u"data"_s)};
        // Listening on every interface without --allow-remote is refused with exit code 1, before
        // the data folder is made. With the flag added, the same arguments start the server and
        // stop it with 0.
        const Run refused = RunServer(arguments, dir.path());
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(refused.err.contains(u"--allow-remote"_s));
        QVERIFY(!QFile::exists(dir.filePath(u"data"_s)));

        ServerProcess server;
        QVERIFY(server.start(arguments + QStringList{u"--allow-remote"_s}));
        QCOMPARE(server.stop(), 0);
    }

    void defaultDataFolderIsPrivateAndServedByOneServer()
    {
        ServerProcess first;
        // Running in the temp folder makes ./zentrel-data resolve there. That is also where the
        // second run, which gets no --data, finds its default folder.
        first.process.setWorkingDirectory(first.temp.path());
        QVERIFY(first.start({u"--data"_s, u"./zentrel-data"_s}));
        QCOMPARE(Mode(first.temp.filePath(u"zentrel-data"_s)), 0700);

        // This run uses the same folder and its own free port, so only the folder lock can make it
        // exit with 2.
        const Run second = RunServer({u"--listen"_s, u"127.0.0.1:0"_s}, first.temp.path());
        QCOMPARE(second.exitCode, 2);
        QVERIFY(second.err.contains(u"another zentrel-server"_s));

        QTemporaryDir other;
        // This run has a free data folder but the port the first server holds, so exit code 2
        // comes from the listen failure.
        const Run busyPort =
            RunServer({u"--listen"_s, u"127.0.0.1:%1"_s.arg(first.port), u"--data"_s, other.filePath(u"d"_s)}, other.path());
        QCOMPARE(busyPort.exitCode, 2);
        QVERIFY(busyPort.err.contains(u"cannot listen"_s));

        // The version no update starts from is the running one.
        const QString page = Http(first.url(u"/osmerinsoft/downpage/pro_57.htm"_s)).text();
        QVERIFY(page.contains(u"<title>3.03(zentrel)</title>"_s));
        QCOMPARE(first.stop(), 0);
    }

    // Whatever umask the server was started with and however open its folder was before.
    void everythingInTheDataFolderIsPrivate()
    {
        ServerProcess server;
        const QString data = server.dataDir();
        QVERIFY(QDir().mkpath(data + u"/companies/e000001"_s));
        QFile old(data + u"/companies/e000001/old"_s);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        // Loosens each level before the start: the data folder, companies, the company folder and
        // a file in it, the last one writable by everyone.
        for (const auto& [path, mode] : {std::pair{data, 0755}, {data + u"/companies"_s, 0777},
                                         {data + u"/companies/e000001"_s, 0775}, {old.fileName(), 0666}})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        // The modifier runs in the child before the exec, so the server starts with umask 0. Any
        // entry it creates without explicit modes would then be open to all.
        server.process.setChildProcessModifier([] { ::umask(0); });
        QVERIFY(server.start());
        // A write, so that the write-ahead log and its index exist.
        QVERIFY(Http(server.url(u"/task/e000001/InitDB.php?"_s + Credentials(1, u"admin123"_s) + u'&'
                                + Token(1, u"demo2024"_s)))
                    .payload()
                    .startsWith(u"SUCCESS:"_s));
        QVERIFY(QFile::exists(data + u"/zentrel.db-wal"_s));

        QStringList open;
        QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        // Begins with the data folder itself, then visits every entry below it, hidden ones
        // included. The loop ends when the iterator has nothing left and path becomes empty.
        for (QString path = data; !path.isEmpty(); path = it.hasNext() ? it.next() : QString()) {
            // Flags any entry with group or other bits, and any non-folder with the owner execute
            // bit. The mode is printed in octal, e.g. 644.
            if ((Mode(path) & 077) != 0 || (!QFileInfo(path).isDir() && (Mode(path) & 0100) != 0))
                open << u"%1 %2"_s.arg(path).arg(Mode(path), 0, 8);
        }
        QVERIFY2(open.isEmpty(), qPrintable(open.join(u'\n')));
        QCOMPARE(server.stop(), 0);
        // Besides tightening the folders, the server warns on stderr about the loose modes it
        // found.
        QVERIFY(QString::fromUtf8(server.process.readAllStandardError()).contains(u"other users could enter"_s));
    }

    void addedCompanyCanSignIn()
    {
        ServerProcess server;
        const QString name = u"五金商行"_s;
        // The company password and the admin password come as two stdin lines. Adding number 5
        // again, giving only one line, or giving a 101-character name each exits with 1.
        QCOMPARE(server.addCompany(5, name, "secret5\nadmin-pw\n"), 0);
        QCOMPARE(server.addCompany(5, name, "secret5\nadmin-pw\n"), 1);
        QCOMPARE(server.addCompany(6, name, "only-one-line\n"), 1);
        QCOMPARE(server.addCompany(7, QString(101, u'名'), "a\nb\n"), 1);

        // Started without --demo, so the banner below names only company 5.
        QVERIFY(server.start({}));

        const QString token = Token(5, u"secret5"_s);
        // The administrator signs in with the MD5 hex of the password, the form the wire carries.
        const QString payload = Http(server.url(u"/task/e000005/StaffVal.php?LName=admin&PSD=%1&"_s.arg(MD5Hex(u"admin-pw"_s))
                                                + token))
                                    .payload();
        QVERIFY2(payload.startsWith(u"SUCCESS:<BR>"_s), qPrintable(payload));
        QVERIFY(payload.contains(u"|+|True|+|"_s));
        const QString users = Http(server.url(u"/task/e000005/Users.php?"_s + token)).payload();
        QVERIFY(users.contains(u"‖五金商行‖"_s));
        QCOMPARE(server.stop(), 0);
        QCOMPARE(server.output(), QStringList({u"provider site: http://127.0.0.1:%1/   (lookup http://127.0.0.1:%1/taskurl.asp)"_s.arg(server.port),
                                                u"company 5 五金商行: http://127.0.0.1:%1/task/e000005/"_s.arg(server.port)}));

        // Neither password nor its wire digest is stored.
        QFile db(server.dataDir() + u"/zentrel.db"_s);
        QVERIFY(db.open(QIODevice::ReadOnly));
        const QByteArray bytes = db.readAll();
        // Each secret is searched for in the raw database file as plain text and as its MD5 hex
        // digest in both letter cases.
        for (const QString& secret : {u"secret5"_s, u"admin-pw"_s}) {
            QVERIFY(!bytes.contains(secret.toLatin1()));
            QVERIFY(!bytes.contains(MD5Hex(secret).toLatin1()));
            QVERIFY(!bytes.contains(MD5Hex(secret).toLower().toLatin1()));
        }
    }

    void publicUrlNamesTheAddressesHandedOut()
    {
        ServerProcess server;
        // A port is chosen beforehand because the listen address must be given whole, while the
        // public URL names a different host and port.
        const int port = FreePort();
        QVERIFY(server.start({u"--demo"_s, u"--listen"_s, u"127.0.0.1:%1"_s.arg(port), u"--public-url"_s,
                              u"http://Tasks.Example.com:9000/"_s}));
        // The host of the public URL is lowercased (Tasks.Example.com becomes tasks.example.com),
        // and port 9000 is kept in every address handed out.
        QCOMPARE(server.output().first(), u"provider site: http://tasks.example.com:9000/   "
                                          "(lookup http://tasks.example.com:9000/taskurl.asp)"_s);
        QCOMPARE(Http(server.url(u"/taskurl.asp"_s)).payload(), u"SUCCESS:<<http://tasks.example.com:9000/task/>><BR>"_s);
        const std::optional<QStringList> record =
            DecodeCompanyRecordText(Http(server.url(u"/task/TaskServer/CusVal.php?"_s + Token(1, u"demo2024"_s))).payload());
        QVERIFY(record);
        // The third field of the company record is the company address, built on the public URL.
        QCOMPARE((*record)[2], u"http://tasks.example.com:9000/task/e000001/"_s);
        QCOMPARE(server.stop(), 0);
    }

    // A client that sends slowly or not at all cannot hold the stop up; a request that was
    // never complete was never answered, so dropping it loses nothing acknowledged.
    void stopIsPromptAndClosesTheDatabase()
    {
        ServerProcess server;
        QVERIFY(server.start());
        // This connection sends nothing at all.
        QTcpSocket idle;
        idle.connectToHost(u"127.0.0.1"_s, quint16(server.port));
        QVERIFY(idle.waitForConnected(3000));

        QTcpSocket slow;
        slow.connectToHost(u"127.0.0.1"_s, quint16(server.port));
        QVERIFY(slow.waitForConnected(3000));
        // Declares a 1000-byte body but sends only MyID=1, so the request stays incomplete and
        // gets no answer.
        slow.write("POST /task/e000001/UserModi.php HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nMyID=1");
        QVERIFY(slow.waitForBytesWritten(3000));
        // A complete request made while both stalled connections are open must still be answered.
        QCOMPARE(Http(server.url(u"/task/e000001/DepAllDown.php?"_s + Credentials(1, u"admin123"_s) + u'&'
                                 + Token(1, u"demo2024"_s)))
                     .status,
                 200);
        // Gives the server time to read the partial request before the stop.
        QTest::qWait(200);

        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(server.process.processId()), SIGTERM);
        QVERIFY(server.process.waitForFinished(5000));
        // The stop must take under two seconds, although the wait above allows five.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(server.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.process.exitCode(), 0);
        // Every connection closed: the last one folds the write-ahead log back in.
        QVERIFY(!QFile::exists(server.dataDir() + u"/zentrel.db-wal"_s));
    }
};

QTEST_GUILESS_MAIN(ServerCommandLineTest)
#include "ServerCommandLineTest.moc"
