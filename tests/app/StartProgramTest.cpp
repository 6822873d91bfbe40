/*
 * Drives StartProgram with scripted steps that only log their calls and return chosen answers,
 * then compares the log and the returned outcome. Every full start is expected to run in this
 * order: check for another copy, check for a new version, look up the provider, and only then sign
 * in or show a window, so each test compares the whole ordered log. The data rows vary the stored
 * login parameter, the sign-in answer and the command line. Other tests stop the start early, and
 * the last pair checks CommandLineSaysNo on its own.
 */
#include "TestSession.h"

#include "app/StartProgram.h"
#include "store/Params.h"

#include <QTest>

class TestStartProgram : public QObject {
    Q_OBJECT

    struct Run {
        // Each step appends one line here, so the order of entries is the order in which
        // StartProgram called the steps.
        QStringList calls;
        StartOutcome outcome{};
    };

    // The lambdas capture run and the arguments by reference, which holds because StartProgram
    // returns before run is returned by value. anotherCopy becomes the lock step's answer and
    // updateStarts the version step's answer.
    static Run start(TestSession& t, bool signInSucceeds, const QString& commandLine,
                     bool anotherCopy = false, bool updateStarts = false)
    {
        Run run;
        StartSteps steps;
        steps.anotherCopyRunning = [&] {
            run.calls << QStringLiteral("lock");
            return anotherCopy;
        };
        steps.checkNewVersion = [&](double version, int product) {
            run.calls << QStringLiteral("version %1 %2").arg(version).arg(product);
            return updateStarts;
        };
        steps.lookupProvider = [&] {
            // Settings are loaded before the lookup runs.
            run.calls << QStringLiteral("lookup timeout=%1").arg(t.session.settings.text(TimeoutSetting));
        };
        steps.signIn = [&] {
            run.calls << QStringLiteral("signIn %1").arg(t.session.staff.LoginName);
            return signInSucceeds;
        };
        steps.showMainWindow = [&](bool minimised) {
            run.calls << (minimised ? QStringLiteral("main minimised") : QStringLiteral("main normal"));
        };
        steps.showLoginWindow = [&] { run.calls << QStringLiteral("login"); };
        run.outcome = StartProgram(t.session, steps, commandLine);
        return run;
    }

private Q_SLOTS:
    void startSequence_data()
    {
        QTest::addColumn<QString>("loginPara");
        QTest::addColumn<bool>("signInSucceeds");
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QStringList>("tail");

        // The value has seven fields separated by semicolons. The fifth is the name the sign-in
        // logs (signIn li), and a last field of 1 makes the start sign in by itself, while 0 in
        // the fourth row leaves it at the login window.
        const QString autoLogin = QStringLiteral("http://h/task/e000007/;pw;cpw;7;li;1;1");
        // When sign-in succeeds with no command line, the main window opens minimised; with X=NO
        // in the next row it opens normally.
        QTest::newRow("auto login, no command line")
            << autoLogin << true << QString()
            << QStringList{QStringLiteral("signIn li"), QStringLiteral("main minimised")};
        QTest::newRow("auto login, =NO")
            << autoLogin << true << QStringLiteral("X=NO")
            << QStringList{QStringLiteral("signIn li"), QStringLiteral("main normal")};
        QTest::newRow("auto login fails")
            << autoLogin << false << QString()
            << QStringList{QStringLiteral("signIn li"), QStringLiteral("login")};
        QTest::newRow("no auto login")
            << QStringLiteral("http://h/task/e000007/;pw;cpw;7;li;1;0") << true << QString()
            << QStringList{QStringLiteral("login")};
        // With only six fields the value is not taken as an auto login, so no sign-in happens.
        QTest::newRow("six fields are ignored")
            << QStringLiteral("http://h/;pw;cpw;7;li;1") << true << QString()
            << QStringList{QStringLiteral("login")};
    }

    void startSequence()
    {
        QFETCH(QString, loginPara);
        QFETCH(bool, signInSucceeds);
        QFETCH(QString, commandLine);
        QFETCH(QStringList, tail);

        TestSession t;
        QVERIFY(t.connected);
        SetParam(t.db, ParamName::LoginPara, loginPara);
        // This stores the value TimeoutSetting reads, so the lookup step logs timeout=25 only if
        // settings were loaded from the store before it ran.
        SetParam(t.db, QStringLiteral("超时设置"), QStringLiteral("25"));

        const Run run = start(t, signInSucceeds, commandLine);
        // Every row shares these first three calls in this order, and the row's tail adds what
        // follows them.
        const QStringList head = {QStringLiteral("lock"), QStringLiteral("version 3.03 57"),
                                  QStringLiteral("lookup timeout=25")};
        QCOMPARE(run.calls, head + tail);
        // A tail ending in the login window means LoginWindowShown; any other tail means
        // MainWindowShown.
        QCOMPARE(run.outcome, tail.last() == u"login" ? StartOutcome::LoginWindowShown
                                                      : StartOutcome::MainWindowShown);
    }

    void secondCopyEndsSilently()
    {
        TestSession t;
        const Run run = start(t, true, QString(), /*anotherCopy=*/true);
        QCOMPARE(run.outcome, StartOutcome::AnotherCopyRunning);
        // A second copy ends right after the lock check, with no version check, no window and no
        // message through the prompter.
        QCOMPARE(run.calls, QStringList{QStringLiteral("lock")});
        QVERIFY(t.prompter.shown.isEmpty());
    }

    void updateEndsTheStart()
    {
        TestSession t;
        const Run run = start(t, true, QString(), false, /*updateStarts=*/true);
        QCOMPARE(run.outcome, StartOutcome::UpdateStarted);
        // A started update ends the run right after the version check.
        QCOMPARE(run.calls, (QStringList{QStringLiteral("lock"), QStringLiteral("version 3.03 57")}));
    }

    void commandLineNo_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("no");
        // Only text whose part after the first = is exactly NO says no; the match is
        // case-sensitive and untrimmed, and text without an = or empty text never says no.
        QTest::newRow("X=NO") << QStringLiteral("X=NO") << true;
        QTest::newRow("=NO") << QStringLiteral("=NO") << true;
        QTest::newRow("without =") << QStringLiteral("NO") << false;
        QTest::newRow("lower case") << QStringLiteral("X=no") << false;
        QTest::newRow("cut at the first =") << QStringLiteral("A=B=NO") << false;
        QTest::newRow("trailing space") << QStringLiteral("X=NO ") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void commandLineNo()
    {
        QFETCH(QString, commandLine);
        QFETCH(bool, no);
        QCOMPARE(CommandLineSaysNo(commandLine), no);
    }
};

QTEST_GUILESS_MAIN(TestStartProgram)
#include "StartProgramTest.moc"
