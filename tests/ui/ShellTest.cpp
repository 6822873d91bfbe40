// The shell of the main window: the announcement dialog from the bulletin, the logo menu, the
// help menu and the about box.

#include "MainWindowFixture.h"

#include "app/UserGuide.h"
#include "store/Database.h"
#include "store/forms/CopyPasteMenu.h"
#include "store/Params.h"
#include "ui/forms/ContextMenus.h"
#include "ui/forms/MainWindow.h"
#include "ui/Logo.h"
#include "ui/MainWindowLogic.h"
#include "wire/Encoding.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace MainWindowFixture;

namespace {

bool WriteFile(const QString& path, const QByteArray& content)
{
    // True only when the file opens for writing and every byte goes out; a short write counts as a
    // failure.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Runs handle on the next modal dialog that opens, once, and closes the dialog should a
// failed check have left it open; ran tells that it did.
class ModalHandler : public QObject {
public:
    // Polling starts at once, every 10 ms, and the first modal dialog of any name is handled, so
    // no other modal may open before the one meant.
    explicit ModalHandler(std::function<void(QDialog&)> handle) : handle_(std::move(handle))
    {
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                // Stopped before the handler runs, since a handler that opens another modal would
                // otherwise be polled into again from the nested loop.
                poll_.stop();
                handle_(*dialog);
                if (dialog->isVisible())
                    dialog->reject();
                // Set only after the handler and the reject return, so a caller waiting on ran
                // knows the dialog is done with.
                ran = true;
            }
        });
        poll_.start(10);
    }
    bool ran = false;

private:
    std::function<void(QDialog&)> handle_;
    // Owned by the handler, so polling ends when the handler goes out of scope, even if no dialog
    // ever opened.
    QTimer poll_;
};

}  // namespace

class ShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void announcementFromTheBulletin_data();
    void announcementFromTheBulletin();
    void logoMenu_data();
    void logoMenu();
    void helpMenu();
};

void ShellTest::announcementFromTheBulletin_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<QString>("bulletin");
    // The line edit shows the bulletin on one line with its line break turned into a space, so two
    // lines in the dialog appear as two words in the edit.
    QTest::newRow("saved: the bulletin follows")
        << u"SUCCESS:<BR>"_s << u"公告上传成功！"_s << false << u"新公告 第二段"_s;
    // Closed by hand after the refusal, the dialog leaves the bulletin as the server has it.
    QTest::newRow("refused: the text stays to be mended")
        << u"ERROR:公告内容过长，最多4000个字<BR>"_s << u"公告内容过长，最多4000个字"_s << true << u"第一行 第二行"_s;
}

void ShellTest::announcementFromTheBulletin()
{
    QFETCH(QString, reply);
    QFETCH(QString, message);
    QFETCH(bool, staysOpen);
    QFETCH(QString, bulletin);
    Client c;
    c.server.on(Folder + "BtnUp.php", Framed(reply));
    MainWindow window(c.session, false);
    window.show();
    auto* sBtn = window.findChild<QLineEdit*>(u"sBtn"_s);
    // Counted before the click, since the window may already have fetched the bulletin; opening
    // the dialog must fetch it exactly once more.
    const int downloads = c.count("BtnDown.php");

    ModalHandler handler([&](QDialog& dialog) {
        QCOMPARE(dialog.objectName(), u"FBtn"_s);
        QCOMPARE(dialog.windowTitle(), u"修改公告内容"_s);
        QCOMPARE(c.count("BtnDown.php"), downloads + 1);
        auto* text = dialog.findChild<QPlainTextEdit*>();
        QCOMPARE(text->toPlainText(), u"第一行\n第二行"_s);
        QCOMPARE(text->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(dialog.findChild<CopyPasteMenu*>());

        text->setPlainText(u"新公告\n第二段"_s);
        dialog.findChild<QPushButton*>(u"Save"_s)->click();
        QCOMPARE(c.t.prompter.shown.constLast(), message);
        // Line breaks go to the server as CR LF: the decoded form value holds \r\n, and the raw
        // body holds the same text in the form encoding.
        QCOMPARE(DecodeForm(c.last("BtnUp.php").body).value(u"Btn"_s), u"新公告\r\n第二段"_s);
        QVERIFY(c.last("BtnUp.php").body.contains("Btn=" + EncodeFormText(u"新公告\r\n第二段"_s).toLatin1()));
        // On success the dialog closes itself; on a refusal it stays with the edited text kept,
        // and Close below ends it either way.
        QCOMPARE(dialog.isVisible(), staysOpen);
        QCOMPARE(text->toPlainText(), u"新公告\n第二段"_s);
        dialog.findChild<QPushButton*>(u"Close"_s)->click();
    });
    QTest::mouseClick(sBtn, Qt::LeftButton);
    QTRY_VERIFY(handler.ran);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // After closing, the line edit holds the server's bulletin: the new text when it was saved,
    // the old one when it was refused.
    QCOMPARE(sBtn->text(), bulletin);
}

void ShellTest::logoMenu_data()
{
    QTest::addColumn<QString>("autoUpdate");  // "Logo自动更新" before
    QTest::addColumn<QString>("item");
    QTest::addColumn<QByteArray>("file");     // the content of the file picked, if any
    QTest::addColumn<QString>("autoUpdateAfter");
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<QString>("shown");       // "picked", "server" or "" (unchanged)
    QTest::addColumn<QString>("message");

    // A short content that counts as a picture, in contrast to the second row's "%PDF-1.4"
    // content, which does not.
    const QByteArray png("\x89PNG\r\n\x1A\n....", 12);
    const QString notPicture = u"所选文件不是图片，请选择JPG、PNG、GIF或BMP格式的图片文件。"_s;
    QTest::newRow("a picture of one's own turns automatic updates off")
        << QString() << u"mUserPic"_s << png << u"1"_s << false << u"picked"_s << QString();
    QTest::newRow("a file that is no picture changes nothing")
        << QString() << u"mUserPic"_s << QByteArray("%PDF-1.4") << QString() << false << QString() << notPicture;
    // No file name is queued for this row, and the outcome expected is that of a cancelled file
    // dialog: nothing changes.
    QTest::newRow("the file dialog cancelled changes nothing")
        << u"0"_s << u"mUserPic"_s << QByteArray() << u"0"_s << false << QString() << QString();
    // From "1" the item switches updates on, stores "0" and fetches logo.jpg once, which becomes
    // the shown logo.
    QTest::newRow("switched on, the server's logo comes at once")
        << u"1"_s << u"mUpdatePic"_s << QByteArray() << u"0"_s << true << u"server"_s << QString();
    QTest::newRow("switched off, nothing is fetched")
        << u"0"_s << u"mUpdatePic"_s << QByteArray() << u"1"_s << false << QString() << QString();
}

void ShellTest::logoMenu()
{
    QFETCH(QString, autoUpdate);
    QFETCH(QString, item);
    QFETCH(QByteArray, file);
    QFETCH(QString, autoUpdateAfter);
    QFETCH(bool, fetched);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    Client c;
    SetParam(c.t.db, ParamName::LogoAutoUpdate, autoUpdate);
    const QString picked = QDir(c.t.dir.path()).filePath(u"picked.png"_s);
    // Only a non-empty content is written and queued as the file dialog's answer.
    if (!file.isEmpty()) {
        QVERIFY(WriteFile(picked, file));
        c.t.prompter.fileNames.enqueue(picked);
    }
    MainWindowLogic logic(c.session, false);
    QWidget window;
    ContextMenus menus(c.session, logic, &window);

    QMenu* menu = menus.logoMenu();
    QCOMPARE(menu->objectName(), u"mLogoPic"_s);
    QAction* automatic = menu->findChild<QAction*>(u"mUpdatePic"_s);
    QCOMPARE(automatic->text(), u"自动更新"_s);
    QCOMPARE(menu->findChild<QAction*>(u"mUserPic"_s)->text(), u"自定义图片"_s);
    // Checked when the stored value is anything but "1", empty included.
    QCOMPARE(automatic->isChecked(), autoUpdate != u"1");

    menu->findChild<QAction*>(item)->trigger();

    QCOMPARE(GetParam(c.t.db, ParamName::LogoAutoUpdate), autoUpdateAfter);
    // A fresh call to logoMenu gives the menu again with its check mark following the new stored
    // value.
    QCOMPARE(menus.logoMenu()->findChild<QAction*>(u"mUpdatePic"_s)->isChecked(), autoUpdateAfter != u"1");
    QCOMPARE(c.count("logo.jpg"), fetched ? 1 : 0);
    const QString serverLogo = QDir(c.t.dir.path()).filePath(LogoFileName);
    // The shown picture is the picked path, the server logo saved under LogoFileName in the data
    // directory, or empty when nothing changed.
    QCOMPARE(logic.logoPicture(), shown == u"picked" ? picked : shown == u"server" ? serverLogo : QString());
    QCOMPARE(GetParam(c.t.db, ParamName::LogoPicture), shown == u"picked" ? picked : QString());
    // A row without a message expects no empty entry among the prompts; a row with one expects
    // that refusal among them.
    QCOMPARE(c.t.prompter.shown.contains(message), !message.isEmpty());
}

void ShellTest::helpMenu()
{
    Client c;
    c.session.providerSite = u"http://site.example/"_s;
    MainWindow window(c.session, false);
    window.findChild<QAction*>(u"mHelp_0"_s)->trigger();
    // mHelp_0 opens the user guide under the application's directory through the prompter, and the
    // file must exist there.
    QCOMPARE(c.t.prompter.opened, QStringList{UserGuidePath(QCoreApplication::applicationDirPath())});
    QVERIFY(QFile::exists(c.t.prompter.opened.constFirst()));

    // The SQLite version comes from the database itself, so the notice is checked against the
    // library in use.
    Recordset sqlite = c.t.db.OpenRecordset(u"SELECT sqlite_version()"_s);
    QVERIFY(sqlite.next());
    ModalHandler handler([&](QDialog& about) {
        QCOMPARE(about.objectName(), u"Rightform"_s);
        QCOMPARE(about.windowTitle(), u"版权说明"_s);
        QCOMPARE(about.findChild<QLabel*>(u"Version"_s)->text(), u"版本 "_s + QStringLiteral(ZENTREL_VERSION));
        const QString notice = about.findChild<QLabel*>(u"Notice"_s)->text();
        QVERIFY(notice.contains(u"Qt "_s + QString::fromLatin1(qVersion())));
        QVERIFY(notice.contains(u"SQLite "_s + sqlite.value(0).toString()));
        // Emitting linkActivated stands for a click on the company link, which must open the
        // provider site.
        Q_EMIT about.findChild<QLabel*>(u"Company"_s)->linkActivated(c.session.providerSite);
        QCOMPARE(c.t.prompter.opened.constLast(), u"http://site.example/"_s);
        about.findChild<QPushButton*>(u"Com"_s)->click();
    });
    // mHelp_1 opens the about box modally, so trigger returns only after the handler has closed it
    // with Com, and ran is already set without waiting.
    window.findChild<QAction*>(u"mHelp_1"_s)->trigger();
    QVERIFY(handler.ran);
}

QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
