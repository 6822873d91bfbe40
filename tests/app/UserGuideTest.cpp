/*
 * Checks where the user guide is looked for relative to the program's folder, that the build
 * places it there, and how OpenUserGuide reacts when the file is present or absent.
 */
#include "TestSession.h"

#include "app/UserGuide.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class UserGuideTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void besideTheExecutablesFolder_data()
    {
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<QString>("guide");
        // The guide sits in share/zentrel under the parent of the program folder, so
        // /work/build/bin gives /work/build/share/zentrel/guide.html, and a trailing slash on the
        // folder changes nothing.
        QTest::newRow("the build tree") << u"/work/build/bin"_s << u"/work/build/share/zentrel/guide.html"_s;
        QTest::newRow("an installation") << u"/usr/local/bin"_s << u"/usr/local/share/zentrel/guide.html"_s;
        QTest::newRow("a folder with a trailing slash") << u"/opt/z/bin/"_s << u"/opt/z/share/zentrel/guide.html"_s;
    }

    void besideTheExecutablesFolder()
    {
        QFETCH(QString, programFolder);
        QFETCH(QString, guide);
        QCOMPARE(UserGuidePath(programFolder), guide);
    }

    // The build copies the guide where this test's executable finds it, as the client's does.
    void theBuildShipsIt()
    {
        QFile guide(UserGuidePath(QCoreApplication::applicationDirPath()));
        QVERIFY2(guide.open(QIODevice::ReadOnly), qPrintable(guide.fileName()));
        QVERIFY(QString::fromUtf8(guide.readAll()).contains(u"<title>Zentrel工作项目管理软件 使用说明</title>"_s));
    }

    void openedOrMissing_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("present: handed to the desktop") << true;
        QTest::newRow("missing: the user is told where it was looked for") << false;
    }

    void openedOrMissing()
    {
        QFETCH(bool, present);
        TestSession t;
        const QDir root(t.dir.path());
        // Builds the same bin and share/zentrel layout inside the session's temporary folder, so
        // the path UserGuidePath builds from its bin folder points at the file written below.
        QVERIFY(root.mkpath(u"bin"_s) && root.mkpath(u"share/zentrel"_s));
        const QString guide = root.filePath(u"share/zentrel/guide.html"_s);
        if (present) {
            QFile file(guide);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("<html></html>") > 0);
        }

        // A present file returns true and is added to the prompter's opened list; a missing one
        // returns false, and the prompter shows the message followed by the full path that was
        // looked at.
        QCOMPARE(OpenUserGuide(t.session, root.filePath(u"bin"_s)), present);

        QCOMPARE(t.prompter.opened, present ? QStringList{guide} : QStringList());
        QCOMPARE(t.prompter.shown, present ? QStringList() : QStringList{u"找不到使用说明文件："_s + guide});
    }
};

QTEST_GUILESS_MAIN(UserGuideTest)
#include "UserGuideTest.moc"
