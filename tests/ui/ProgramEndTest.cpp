// "注销" and "退出" while a request waits on a server that never answers: the wait ends at
// once, no attempt is made again, an open editor still hands its lock back within the
// grace, and after an exit nothing is sent any more. The exit runs last: once the
// application quits, no event loop of this process waits again.

#include "MainWindowFixture.h"

#include "net/Requests.h"
#include "store/forms/CloseOtherForms.h"
#include "tasks/forms/TaskEditorWindow.h"
#include "ui/forms/MainWindow.h"
#include "ui/forms/ProgramEnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace MainWindowFixture;

namespace {

HttpFixture::Reply Silent()
{
    HttpFixture::Reply reply;
    reply.never = true;
    return reply;
}

// An own task, opened for editing (its lock taken) in an editor window.
QPointer<TaskEditorWindow> OpenEditor(Client& c)
{
    c.server.on(Folder + "TaskLock.php", HttpFixture::Reply{FrameReply(u"SUCCESS:已锁定<BR>"_s)});
    c.t.db.CopyTableStructure(u"TK"_s, u"000042"_s);
    c.t.db.ExecuteSql(u"INSERT INTO [000042] (nID, sTCON, sSID, D1, D3) VALUES (31, '月报', '0|42;1|42;2|42;', "
                      u"'2024-03-10', '2024-03-10')"_s);
    auto* editor = new TaskEditorWindow(c.session);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    if (!editor->setTaskId(u"000042"_s, 31))
        return nullptr;
    editor->show();
    return editor;
}

}  // namespace

class ProgramEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void logOffEndsTheWaitAtOnce()
    {
        Client c;
        c.server.on(Folder + "TaskView.php", Silent());
        c.server.on(Folder + "TaskUnlock.php", HttpFixture::Reply{FrameReply(u"SUCCESS:解锁成功<BR>"_s)});
        auto* window = new MainWindow(c.session, false);
        // Only the download the user asked for: no background download joins in.
        window->findChild<QTimer*>(u"ClearOBJ"_s)->stop();
        window->show();
        const QPointer<TaskEditorWindow> editor = OpenEditor(c);
        QVERIFY(editor);
        bool loginShown = false;
        QTimer::singleShot(300, window, [&] { LogOff(c.session, [&] { loginShown = true; }); });

        QElapsedTimer waited;
        waited.start();
        window->logic().refreshClicked(MainWindowLogic::MyTasksPage);
        QVERIFY2(waited.elapsed() < 1300, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(loginShown);
        QCOMPARE(c.count("TaskView.php"), 1);
        // The editor handed its lock back; the cancelled download is no error to show.
        QCOMPARE(c.count("TaskUnlock.php"), 1);
        QVERIFY(c.t.prompter.shown.isEmpty());
        QTRY_VERIFY(!editor);

        // Signed out, not stopped: the next sign-in's requests go out as ever.
        c.server.on(Folder + "TaskView.php", HttpFixture::Reply{FrameReply(u"<BR>"_s)});
        QString reply;
        int timeout = 5;
        QCOMPARE(WebGetText(c.session, c.server.url(QString::fromLatin1(Folder + "TaskView.php")), reply,
                            u"[=END=]"_s, timeout),
                 QString());
    }

    void exitEndsWithinASecond()
    {
        Client c;
        c.server.on(Folder + "TaskView.php", Silent());
        // The server stops answering altogether: not even the lock goes back.
        c.server.on(Folder + "TaskUnlock.php", Silent());
        auto* window = new MainWindow(c.session, false);
        // Only the download the user asked for: no background download joins in.
        window->findChild<QTimer*>(u"ClearOBJ"_s)->stop();
        window->show();
        const QPointer<TaskEditorWindow> editor = OpenEditor(c);
        QVERIFY(editor);
        QTimer::singleShot(300, window, [&] { ExitProgram(c.session, *window); });

        QElapsedTimer waited;
        waited.start();
        window->logic().refreshClicked(MainWindowLogic::MyTasksPage);
        // The wait in flight, then the editor's lock within the grace, and no more.
        QVERIFY2(waited.elapsed() < 300 + ClosingGraceMs + 500, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(c.count("TaskView.php"), 1);
        QVERIFY(c.t.prompter.shown.isEmpty());
        QVERIFY(c.session.requestsStopped);

        // Nothing starts after an exit.
        const int sent = c.server.requests().size();
        waited.restart();
        QString reply;
        int timeout = 30;
        QCOMPARE(WebGetText(c.session, c.server.url(QString::fromLatin1(Folder + "TaskView.php")), reply,
                            u"[=END=]"_s, timeout),
                 RequestError::Cancelled);
        QVERIFY(waited.elapsed() < 200);
        QCOMPARE(c.server.requests().size(), sent);
    }
};

QTEST_MAIN(ProgramEndTest)
#include "ProgramEndTest.moc"
