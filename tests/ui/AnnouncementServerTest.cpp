// The announcement between two clients of a running zentrel-server with the demo company:
// 李明, no administrator, edits it in the dialog; the administrator's client reads it back.

#include "DemoServer.h"
#include "SignedInClient.h"

#include "store/Params.h"
#include "ui/Announcement.h"
#include "ui/forms/AnnouncementDialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// The server starts once. Both clients sign in once and are shared by both slots, which run in
// declaration order, so refusedAndNothingStored finds the two-line announcement already stored.
class AnnouncementServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.start());
        QVERIFY(li_.signIn(server_.site(), u"liming"_s));
        QVERIFY(admin_.signIn(server_.site(), u"admin"_s, u"admin123"_s));
    }

    void twoLinesComeBackAsTwoLines()
    {
        AnnouncementDialog dialog(li_.session);
        auto* text = dialog.findChild<QPlainTextEdit*>();
        QVERIFY(text->toPlainText().startsWith(u"欢迎使用"_s));
        // The stored announcement opens as two lines: exactly one \n.
        QCOMPARE(text->toPlainText().count(u'\n'), 1);

        text->setPlainText(u"第一行\n第二行"_s);
        // Saving through the dialog uploads, shows the success message and accepts the dialog.
        dialog.findChild<QPushButton*>(u"Save"_s)->click();
        QCOMPARE(li_.t.prompter.shown, QStringList{u"公告上传成功！"_s});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Typed with \n, the text is stored locally with \r\n between the lines.
        QCOMPARE(GetParam(li_.t.db, ParamName::Announcement), u"第一行\r\n第二行"_s);

        // The administrator's client downloads the same CRLF text and stores it in its own
        // database.
        QCOMPARE(DownloadAnnouncement(admin_.session, true), std::optional<QString>(u"第一行\r\n第二行"_s));
        QCOMPARE(GetParam(admin_.t.db, ParamName::Announcement), u"第一行\r\n第二行"_s);
    }

    void refusedAndNothingStored_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // One character over the 4000-character limit.
        QTest::newRow("4,001 characters") << QString(4001, u'字') << u"公告内容过长，最多4000个字"_s;
        // Text of spaces alone counts as empty.
        QTest::newRow("only spaces") << u"   "_s << u"公告内容不能为空"_s;
    }

    void refusedAndNothingStored()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const QString before = GetParam(li_.t.db, ParamName::Announcement);
        li_.t.prompter.shown.clear();

        // Refused before upload: one message. Neither the local copy nor the server copy changes.
        QVERIFY(!UploadAnnouncement(li_.session, text));

        QCOMPARE(li_.t.prompter.shown, QStringList{message});
        QCOMPARE(GetParam(li_.t.db, ParamName::Announcement), before);
        QCOMPARE(DownloadAnnouncement(admin_.session, true), std::optional<QString>(before));
    }

private:
    DemoServer server_;
    SignedInClient li_;
    SignedInClient admin_;
};

QTEST_MAIN(AnnouncementServerTest)
#include "AnnouncementServerTest.moc"
