/*
 * Runs the server program: RunServer parses the arguments and then prints usage, adds one company
 * and exits, or serves until SIGINT or SIGTERM. Serving follows a fixed order: refuse a
 * non-loopback address without --allow-remote, prepare and lock the data directory, block the stop
 * signals, open and migrate the database, sweep stale uploads and unreferenced files, seed the
 * demo when asked, bind, print the addresses and serve. A separate stopper thread waits for a stop
 * signal and stops the HTTP server. The main thread wakes that thread with SIGTERM when serving
 * ends by itself. Every exit goes through ExitCode.
 */
#include "server/ServerApp.h"

#include "server/DataDirectory.h"
#include "server/DemoSeed.h"
#include "server/Directory.h"
#include "server/FileStore.h"
#include "server/HttpServer.h"
#include "server/PasswordHash.h"
#include "server/Provisioning.h"
#include "server/Routes.h"
#include "server/Schema.h"
#include "server/ServerOptions.h"
#include "server/Site.h"
#include "server/Sqlite.h"
#include "server/UploadStaging.h"
#include "wire/Md5.h"

#include <QDateTime>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

enum ExitCode { Normal = 0, BadArguments = 1, CannotServe = 2 };

void Print(FILE* stream, const QString& line)
{
    // The line is encoded as UTF-8 and flushed at once, so it is not held in a buffer when the
    // stream is a pipe.
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void Fail(const QString& message)
{
    Print(stderr, QStringLiteral("zentrel-server: ") + message);
}

std::unique_ptr<Db> OpenDatabase(const QString& dataDir)
{
    // The schema is migrated on every open, so a database from an older server is upgraded before
    // any other use, and one from a newer server throws DbError.
    std::unique_ptr<Db> db = Db::Open(DatabasePath(dataDir));
    MigrateSchema(*db);
    return db;
}

// One line of stdin, not echoed when typed at a terminal.
std::optional<QString> ReadSecretLine(const char* prompt)
{
    // Echo is turned off only for a terminal. From a pipe, no prompt is printed and the line is
    // read as it comes.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fputs(prompt, stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    if (terminal) {
        // The saved settings are restored whether or not the read succeeded, and the newline that
        // the suppressed echo did not show is printed.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    if (!read)
        return std::nullopt;
    // A trailing carriage return is dropped, so a password piped with CRLF line ends matches the
    // same password typed at a terminal.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line);
}

int AddCompanyCommand(const ServerOptions& options)
{
    // Passwords come from stdin, never from arguments that other users can list.
    const std::optional<QString> companyPassword = ReadSecretLine("company password: ");
    // The admin password is read only when the company password was read, so a missing line
    // produces the single message below.
    const std::optional<QString> adminPassword = companyPassword ? ReadSecretLine("admin password: ") : std::nullopt;
    if (!adminPassword) {
        Fail(QStringLiteral("--add-company reads the company password and the admin password from stdin, one line each"));
        return BadArguments;
    }
    // The data directory is prepared only after both passwords are read, so input that is too
    // short creates nothing.
    if (const QString error = PrepareDataDirectory(options.dataDir); !error.isEmpty()) {
        Fail(error);
        return CannotServe;
    }
    try {
        const std::unique_ptr<Db> db = OpenDatabase(options.dataDir);
        const NewCompany company{*options.addCompanyId, *options.addCompanyName, *companyPassword, *adminPassword};
        // A non-empty string from AddCompany means the input was refused and maps to BadArguments.
        // Exceptions, such as those from opening the database, map to CannotServe.
        if (const QString error = AddCompany(*db, company, options.kdfIterations, QDateTime::currentDateTime());
            !error.isEmpty()) {
            Fail(error);
            return BadArguments;
        }
    } catch (const std::exception& e) {
        Fail(QString::fromLocal8Bit(e.what()));
        return CannotServe;
    }
    Print(stdout, QStringLiteral("company %1 %2: created, administrator login admin")
                      .arg(*options.addCompanyId)
                      .arg(*options.addCompanyName));
    return Normal;
}

// The demo's passwords are public by design and printed while they still hold; a real
// company's never are.
void PrintAddresses(Db& db, const QString& site, bool demo)
{
    Print(stdout, QStringLiteral("provider site: %1   (lookup %1taskurl.asp)").arg(site));
    for (const CompanyRow& company : AllCompanies(db)) {
        QString line = QStringLiteral("company %1 %2: %3task/%4/")
                           .arg(company.id)
                           .arg(company.name, site, CompanyFolderName(company.id));
        // A demo password is printed only while the stored digest still matches the MD5 of the
        // published password. A demo company or account whose password was changed is listed
        // without it.
        const bool demoCompany = demo && company.id == DemoCompanyId
                                 && VerifyDigest(MD5Hex(DemoCompanyPassword), company.pwHash);
        if (demoCompany)
            line += QStringLiteral("   company password ") + DemoCompanyPassword;
        Print(stdout, line);
        if (!demoCompany)
            continue;
        QStringList accounts;
        for (const DemoAccount& account : DemoAccounts()) {
            const std::optional<StaffRow> staff = FindActiveStaffByLogin(db, company.id, account.login);
            if (staff && VerifyDigest(MD5Hex(account.password), staff->pwHash))
                accounts << account.login + u'/' + account.password
                                + (account.admin ? QStringLiteral(" (administrator)") : QString());
        }
        // Accounts are printed four to a line: nine accounts give lines of 4, 4 and 1.
        for (qsizetype i = 0; i < accounts.size(); i += 4)
            Print(stdout, QStringLiteral("  ") + accounts.mid(i, 4).join(QStringLiteral("  ")));
    }
}

int Serve(const ServerOptions& options)
{
    // Checked before the data directory is touched, so a refused address leaves nothing behind.
    if (!options.allowRemote && !IsLoopbackHost(options.listenHost)) {
        Fail(QStringLiteral("refusing to listen on %1: password digests travel in clear and uploads are weakly "
                            "authenticated, so serving beyond this machine must be a deliberate choice; add "
                            "--allow-remote (and put a TLS proxy in front when off a trusted network)")
                 .arg(options.listenHost));
        return BadArguments;
    }
    if (const QString error = PrepareDataDirectory(options.dataDir); !error.isEmpty()) {
        Fail(error);
        return CannotServe;
    }
    if (const QString warning = MakeDataDirectoryPrivate(options.dataDir); !warning.isEmpty())
        Fail(warning);
    // lock lives until Serve returns, so the lock is held for the whole time the server runs.
    const DataDirectoryLock lock(options.dataDir);
    if (!lock.held()) {
        Fail(lock.problem());
        return CannotServe;
    }

    // Signals wait for the thread below; every thread started from here inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread starts, so new threads inherit the mask. SIGINT and SIGTERM then
    // stay pending for sigwait in the stopper instead of reaching a default handler.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, a write to a closed connection returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<Db> db;
    const FileStore files(options.dataDir);
    try {
        db = OpenDatabase(options.dataDir);
        // This housekeeping runs before binding, so no request is served while it is in progress.
        SweepStaleUploads(*db, files, QDateTime::currentDateTime());
        files.sweepUnreferenced(*db);
        // The demo is seeded only into a database with no companies, so restarting with --demo
        // keeps whatever the demo data became.
        if (options.demo && AllCompanies(*db).isEmpty())
            SeedDemo(*db, files, options.kdfIterations, QDateTime::currentDateTime());
    } catch (const std::exception& e) {
        Fail(QString::fromLocal8Bit(e.what()));
        return CannotServe;
    }

    HttpServer http(DatabasePath(options.dataDir), HttpLimits{}, options.trustedProxy);
    const int port = http.bind(options.listenHost, options.listenPort);
    if (port < 0) {
        Fail(QStringLiteral("cannot listen on %1").arg(JoinHostPort(options.listenHost, options.listenPort)));
        return CannotServe;
    }

    SiteSettings settings;
    settings.publicHostPort = options.publicHostPort;
    // The port returned by bind is used rather than options.listenPort, so listening on port 0
    // reports the port that was actually bound.
    settings.listenHostPort = JoinHostPort(options.listenHost, port);
    settings.clientVersion = options.clientVersion;
    settings.dataDir = options.dataDir;
    settings.lockSeconds = options.lockSeconds;
    settings.trustedProxy = options.trustedProxy;
    // The cast comes before the multiplication: in int, 2048 MB would already overflow. The
    // 1000000 MB limit gives about 1.05e12 bytes, well within qint64.
    settings.maxFileBytes = qint64(options.maxFileMb) * 1024 * 1024;
    Site site(settings);

    // The public address, when given, is shown in preference to the listening one, because clients
    // reach the server through it.
    const QString siteAddress =
        QStringLiteral("http://%1/").arg(settings.publicHostPort.isEmpty() ? settings.listenHostPort
                                                                           : settings.publicHostPort);
    try {
        PrintAddresses(*db, siteAddress, options.demo);
    } catch (const std::exception& e) {
        Fail(QString::fromLocal8Bit(e.what()));
        return CannotServe;
    }

    // The stopper polls every 10 ms until the listener runs, so a signal that arrives during
    // startup stops the server once it is running. served ends that wait when serve returns
    // without having run.
    std::atomic<bool> served = false;
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // A signal that arrives before the listener runs must not be lost.
        while (!served) {
            if (http.running()) {
                http.stop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const bool ok = http.serve(site);
    served = true;
    // When serve ends without a signal, the stopper is still blocked in sigwait. SIGTERM sent to
    // that thread wakes it, it sees served is true and exits, and join can complete.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return ok ? Normal : CannotServe;
}

}  // namespace

int RunServer(const QStringList& arguments)
{
    // Everything the server creates holds company data: private, whatever umask it got.
    ::umask(077);
    const std::variant<ServerOptions, QString> parsed = ParseServerOptions(arguments);
    if (const QString* error = std::get_if<QString>(&parsed)) {
        Fail(*error);
        std::fputs(ServerUsage, stderr);
        return BadArguments;
    }
    const ServerOptions& options = std::get<ServerOptions>(parsed);
    if (options.help) {
        std::fputs(ServerUsage, stdout);
        return Normal;
    }
    // An --add-company run never serves. ParseServerOptions has already made sure --name came with
    // it.
    if (options.addCompanyId)
        return AddCompanyCommand(options);
    return Serve(options);
}
