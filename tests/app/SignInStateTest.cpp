/*
 * Checks the sign-in state kept between runs. EncodeLoginPara and ReadLoginParameters turn a
 * company and staff pair into the LoginPara parameter and back. RememberCompany clears data left
 * by another company, and SingleInstance lets one holder at a time use a data folder. Each test
 * builds its own TestSession or temporary folder, so no state passes from one test to the next.
 */
#include "TestSession.h"

#include "app/LoginParameters.h"
#include "app/RememberCompany.h"
#include "app/SingleInstance.h"
#include "store/Params.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

class TestSignInState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the expected parameter text as seven semicolon-joined fields: server address,
    // staff password, company password, company ID, login name, remember flag and auto-login flag.
    // Forgetting the password empties the second field and writes 0 as the sixth.
    void loginParaRoundTrip_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("expected");
        QTest::newRow("password remembered")
            << true << QStringLiteral("http://10.0.0.5/task/e000007/;s'pw;c'pw;7;li;1;0");
        QTest::newRow("password forgotten")
            << false << QStringLiteral("http://10.0.0.5/task/e000007/;;c'pw;7;li;0;0");
    }

    void loginParaRoundTrip()
    {
        QFETCH(bool, remember);
        QFETCH(QString, expected);

        TestSession t;
        CompanyInfo company;
        company.CompanyID = 7;
        company.CompanyPassword = QStringLiteral("c'pw");
        company.ServerAddress = QStringLiteral("http://10.0.0.5/task/e000007/");
        StaffInfo staff;
        staff.LoginName = QStringLiteral("li");
        staff.StaffPassword = QStringLiteral("s'pw");
        staff.RememberPassword = remember;

        // The text is encoded first, then stored and read back, so the same rows check both
        // directions.
        QCOMPARE(EncodeLoginPara(company, staff), expected);
        SetParam(t.db, ParamName::LoginPara, expected);
        // A stale name is planted to show that reading replaces the whole company: fields the
        // parameter does not carry come back empty rather than kept.
        t.session.company.CompanyName = QStringLiteral("stale");
        ReadLoginParameters(t.session);
        QCOMPARE(t.session.company.CompanyID, 7);
        QCOMPARE(t.session.company.CompanyPassword, QStringLiteral("c'pw"));
        QCOMPARE(t.session.company.ServerAddress, company.ServerAddress);
        QCOMPARE(t.session.company.CompanyName, QString());
        QCOMPARE(t.session.staff.LoginName, QStringLiteral("li"));
        QCOMPARE(t.session.staff.StaffPassword, remember ? QStringLiteral("s'pw") : QString());
        QCOMPARE(t.session.staff.RememberPassword, remember);
        // The seventh field is 0 in both rows, so auto-login reads back false.
        QCOMPARE(t.session.staff.AutoLogin, false);
    }

    void separatorInAValueIsNotRemembered()
    {
        CompanyInfo company;
        company.CompanyID = 7;
        company.CompanyPassword = QStringLiteral("a;b");
        StaffInfo staff;
        staff.LoginName = QStringLiteral("li");
        staff.StaffPassword = QStringLiteral("x;y");
        staff.RememberPassword = true;
        // A value holding the separator would shift every later field, so it is written as empty
        // instead. Both passwords vanish here, and the address was already empty, which gives
        // three empty leading fields.
        QCOMPARE(EncodeLoginPara(company, staff), QStringLiteral(";;;7;li;1;0"));
    }

    void shortLoginParaResetsEverything()
    {
        TestSession t;
        t.session.company.CompanyID = 9;
        t.session.staff.AutoLogin = true;
        // Six fields instead of seven: the reader drops the whole parameter and resets the values
        // set above, rather than taking the fields it can.
        SetParam(t.db, ParamName::LoginPara, QStringLiteral("a;b;c;7;li;1"));
        ReadLoginParameters(t.session);
        QCOMPARE(t.session.company.CompanyID, 0);
        QCOMPARE(t.session.staff.LoginName, QString());
        QCOMPARE(t.session.staff.AutoLogin, false);
    }

    void rememberCompany_data()
    {
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<bool>("discarded");
        // Only a stored ID naming a different company triggers the discard. An equal ID, 0 or no
        // stored value keeps everything.
        QTest::newRow("another company") << QStringLiteral("5") << true;
        QTest::newRow("same company") << QStringLiteral("7") << false;
        QTest::newRow("stored 0") << QStringLiteral("0") << false;
        QTest::newRow("nothing stored") << QString() << false;
    }

    void rememberCompany()
    {
        QFETCH(QString, storedId);
        QFETCH(bool, discarded);

        TestSession t;
        // Three tables are cloned from TK. After a discard the first and third are gone, while the
        // T_5_ table survives in every row.
        for (const QString& table : {QStringLiteral("000042"), QStringLiteral("T_5_000042"),
                                     QStringLiteral("D_5_3")})
            QVERIFY(t.db.CopyTableStructure(QStringLiteral("TK"), table));
        SetParam(t.db, ParamName::CompanyId, storedId);
        SetParam(t.db, ParamName::Announcement, QStringLiteral("旧公告"));

        t.session.company.CompanyID = 7;
        QVERIFY(RememberCompany(t.session));

        QCOMPARE(t.db.TableExists(QStringLiteral("000042")), !discarded);
        QCOMPARE(t.db.TableExists(QStringLiteral("D_5_3")), !discarded);
        QVERIFY(t.db.TableExists(QStringLiteral("T_5_000042")));
        QCOMPARE(GetParam(t.db, ParamName::Announcement),
                 discarded ? QString() : QStringLiteral("旧公告"));
        // The discard also leaves a backup file in the session folder. No row shows a prompt, and
        // the stored ID becomes 7 either way.
        QCOMPARE(QFile::exists(QDir(t.dir.path()).filePath(QStringLiteral("backup"))), discarded);
        QCOMPARE(GetParam(t.db, ParamName::CompanyId), QStringLiteral("7"));
        QVERIFY(t.prompter.shown.isEmpty());
    }

    void oneCopyPerDataFolder()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path());
        QVERIFY(first.acquire());
        // Acquiring again through the same holder still succeeds, so a repeat call does not lock a
        // holder out of its own folder.
        QVERIFY(first.acquire());
        SingleInstance second(dir.path());
        QVERIFY(!second.acquire());
    }

    void crashedCopyLeavesNoStuckLock()
    {
        QTemporaryDir dir;
        const pid_t child = fork();
        if (child == 0) {
            SingleInstance crashed(dir.path());
            // _exit skips destructors, so any release tied to destruction never runs in the child.
            _exit(crashed.acquire() ? 0 : 1);  // ends without releasing, as a crash would
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The lock file is still on disk, yet the next acquire succeeds. The file's presence alone
        // does not block a new holder once the process that held it has ended.
        QVERIFY(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("zentrel.lock"))));

        SingleInstance next(dir.path());
        QVERIFY(next.acquire());
    }
};

QTEST_GUILESS_MAIN(TestSignInState)
#include "SignInStateTest.moc"
