// Where DATA.MDB lives, and a folder that cannot be written said so instead of a silent end.

#include "store/Database.h"
#include "store/DataFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class DataFolderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choice_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("programFolderHoldsData");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("given on the command line") << u"/given"_s << true << u"/given"_s;
        QTest::newRow("a copy run from its own folder") << QString() << true << u"program"_s;
        QTest::newRow("installed: the user's own folder") << QString() << false << u"user"_s;
    }

    void choice()
    {
        QFETCH(QString, given);
        QFETCH(bool, programFolderHoldsData);
        QFETCH(QString, chosen);
        QTemporaryDir program;
        if (programFolderHoldsData) {
            QFile data(program.filePath(LocalDatabase::FileName));
            QVERIFY(data.open(QIODevice::WriteOnly));
        }
        const QString user = u"/home/somebody/.local/share/zentrel"_s;
        const QString expected = chosen == u"program"_s ? program.path() : chosen == u"user"_s ? user : chosen;
        QCOMPARE(ChooseDataFolder(given, program.path(), user), expected);
    }

    void preparation()
    {
        QTemporaryDir dir;
        // Created when missing, and proven writable.
        const QString fresh = dir.filePath(u"a/b"_s);
        QCOMPARE(PrepareDataFolder(fresh), QString());
        QVERIFY(QFileInfo(fresh).isDir());
        QCOMPARE(QDir(fresh).entryList(QDir::Files), QStringList());

        // A folder that cannot be made (a file stands in the way; root may write anywhere
        // else) is named in the message.
        QFile blocker(dir.filePath(u"file"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString blocked = dir.filePath(u"file/data"_s);
        const QString problem = PrepareDataFolder(blocked);
        QVERIFY(problem.startsWith(u"无法建立数据库连接！"_s));
        QVERIFY(problem.contains(QDir::toNativeSeparators(blocked)));
        QVERIFY(!PrepareDataFolder(QString()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(DataFolderTest)
#include "DataFolderTest.moc"
