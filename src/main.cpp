/*
 * Starts the program. It sets the application's name, version and locale, reads the command line,
 * prepares the data folder and allows only one running copy per folder. It then opens the local
 * database and builds the Session that the rest of the program shares. The start-up order itself
 * lives in StartProgram, which receives a StartSteps of callbacks bound here to concrete windows
 * and calls. These callbacks capture main's locals by reference, which stays valid because they
 * only run during StartProgram or inside app.exec. If no window is visible afterwards, main
 * returns without entering the event loop.
 */
#include "app/forms/ChineseLocale.h"
#include "app/forms/DialogPrompter.h"
#include "app/forms/LoginWindow.h"
#include "app/ServerAddress.h"
#include "app/SignIn.h"
#include "app/SingleInstance.h"
#include "app/StartProgram.h"
#include "base/Clock.h"
#include "base/Session.h"
#include "store/Database.h"
#include "store/DataFolder.h"
#include "store/forms/ProgressWindow.h"
#include "ui/forms/MainWindow.h"
#include "ui/forms/ProgramEnd.h"
#include "ui/VersionCheck.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zentrel"));
    QApplication::setApplicationVersion(QStringLiteral(ZENTREL_VERSION));
    // The installed menu entry: its icon and name go with the windows.
    QApplication::setDesktopFileName(QStringLiteral("zentrel"));
    UseChineseLocale(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    // The chosen folder is passed to ChooseDataFolder together with the program's own folder and
    // the standard app-data location.
    const QCommandLineOption dataDirOption(QStringLiteral("data-dir"),
                                           QStringLiteral("Folder of the local database."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption providerOption(QStringLiteral("provider-site"),
                                            QStringLiteral("The service provider's web site."),
                                            QStringLiteral("URL"));
    parser.addOption(dataDirOption);
    parser.addOption(providerOption);
    // The positional arguments are joined with spaces into commandLine, which goes both to
    // StartProgram and to CommandLineSaysNo.
    parser.addPositionalArgument(QStringLiteral("X=NO"),
                                 QStringLiteral("Keep the main window normal, without tray icon."));
    parser.process(app);

    DialogPrompter prompter;
    const QString dataDir =
        ChooseDataFolder(parser.value(dataDirOption), QApplication::applicationDirPath(),
                         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // PrepareDataFolder returns a message describing the problem, or an empty string on success;
    // any message is shown and the program exits with 1.
    if (const QString problem = PrepareDataFolder(dataDir); !problem.isEmpty()) {
        prompter.message(problem);
        return 1;
    }

    // Checked before the store is opened, so a second copy never touches DATA.MDB.
    SingleInstance instance(dataDir);
    // A second copy on the same folder exits with 0, not an error code. The same instance object
    // later answers the anotherCopyRunning step.
    if (!instance.acquire())
        return 0;

    ProgressWindow progress;
    LocalDatabase db(prompter, progress);
    if (!db.ConnectDatabase(dataDir))
        return 1;

    SystemClock clock;
    QNetworkAccessManager network;
    Session session(db, prompter, progress, clock, network);
    // --provider-site overrides the built-in ZENTREL_PROVIDER_SITE; whichever value is used passes
    // through NormaliseProviderSite.
    session.providerSite = NormaliseProviderSite(parser.isSet(providerOption) ? parser.value(providerOption)
                                                                              : QStringLiteral(ZENTREL_PROVIDER_SITE));

    const QString commandLine = parser.positionalArguments().join(u' ');
    StartSteps steps;
    steps.anotherCopyRunning = [&] { return !instance.acquire(); };
    // Returns true only when CheckNewVersion reports that an update started. The updater is
    // launched detached so it can outlive this process.
    steps.checkNewVersion = [&](double version, int product) {
        return CheckNewVersion(session, version, product, QApplication::applicationDirPath(),
                               [](const QString& program, const QStringList& arguments) {
                                   return QProcess::startDetached(program, arguments);
                               })
            .updateStarted;
    };
    steps.lookupProvider = [&] { LookupProvider(session); };
    steps.signIn = [&] { return SignIn(session, session.company, session.staff); };
    // The login window deletes itself on close. When sign-in succeeds, the main window opens not
    // minimised. The emptiness check covers an unset callback; showMainWindow is assigned below,
    // before any signedIn can fire.
    steps.showLoginWindow = [&] {
        auto* login = new LoginWindow(session, QApplication::applicationDirPath());
        login->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(login, &LoginWindow::signedIn, login, [&steps] {
            if (steps.showMainWindow)
                steps.showMainWindow(false);
        });
        login->show();
    };
    steps.showMainWindow = [&](bool minimised) {
        auto* window = new MainWindow(session, !CommandLineSaysNo(commandLine));
        // A main window hidden in the tray is still running: the program ends by "退出",
        // not by its last visible window closing. Without it, the login window's close ends it.
        QApplication::setQuitOnLastWindowClosed(false);
        // Once the main window is gone, closing whatever window remains ends the program again.
        QObject::connect(window, &QObject::destroyed, [] { QApplication::setQuitOnLastWindowClosed(true); });
        // Using the window as context drops these connections when it is destroyed. Log off passes
        // the login step to LogOff so the login window can be shown again.
        QObject::connect(window, &MainWindow::logOffRequested, window,
                         [&session, &steps] { LogOff(session, steps.showLoginWindow); });
        QObject::connect(window, &MainWindow::exitRequested, window, [&session, window] { ExitProgram(session, *window); });
        if (minimised)
            window->showMinimized();
        else
            window->show();
    };
    StartProgram(session, steps, commandLine);

    // If StartProgram left no visible top-level window, an event loop would have nothing to end
    // it, so main returns 0 instead.
    const QWidgetList windows = QApplication::topLevelWidgets();
    if (std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }))
        return 0;
    return app.exec();
}
