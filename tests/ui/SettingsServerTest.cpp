// The settings dialog's server commands against a running zentrel-server with the demo
// company: the document space read, set and refused, kept for when the server is down, and
// the clean-up of the server's documents.

#include "DemoServer.h"
#include "SignedInClient.h"

#include "store/Params.h"
#include "ui/DocumentSpace.h"
#include "ui/SettingsEditor.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

class SettingsServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void documentCleanUp();
    void documentSpace();

private:
    DemoServer server_;
};

void SettingsServerTest::initTestCase()
{
    QVERIFY(server_.start());
}

void SettingsServerTest::documentCleanUp()
{
    SignedInClient admin;
    QVERIFY(admin.signIn(server_.site(), u"admin"_s, u"admin123"_s));
    ClearRedundantDocuments(admin.session);
    QCOMPARE(admin.t.prompter.shown, QStringList{u"已清除冗余文档0个，释放0.00MB"_s});

    SignedInClient member;
    QVERIFY(member.signIn(server_.site(), u"liming"_s));
    ClearRedundantDocuments(member.session);
    QCOMPARE(member.t.prompter.shown, QStringList{u"服务器上冗余文档清除失败！\n只有管理员才能执行此操作"_s});
}

void SettingsServerTest::documentSpace()
{
    SignedInClient admin;
    QVERIFY(admin.signIn(server_.site(), u"admin"_s, u"admin123"_s));
    Session& s = admin.session;
    const DocCapacity read = UpdateDocCapacity(s, 0);
    QVERIFY(QRegularExpression(u"^[1-9][0-9]*$"_s).match(read.maximum).hasMatch());
    QVERIFY(QRegularExpression(u"^[0-9]+\\.[0-9]{2}$"_s).match(read.used).hasMatch());
    QCOMPARE(GetParam(admin.t.db, u"最大文档量_1"_s), read.maximum);
    QCOMPARE(GetParam(admin.t.db, u"已用文档量_1"_s), read.used);

    // The administrator's button: a capacity too large is refused before the server is asked.
    SettingsEditor editor(s);
    QVERIFY(editor.mayChangeCapacity());
    editor.loadCapacity();
    admin.t.prompter.inputs << u"1000000"_s << u"2048"_s;
    editor.changeCapacity();
    QCOMPARE(admin.t.prompter.shown.constLast(), u"最大容量不能超过999999MB"_s);
    QCOMPARE(editor.capacityText(), DocCapacityText(read));
    editor.changeCapacity();
    QCOMPARE(editor.capacityText(), u"已用文档空间："_s + read.used + u"MB，最大容量：2048MB"_s);
    const DocCapacity set{u"2048"_s, read.used};
    QCOMPARE(UpdateDocCapacity(s, 0), set);

    // A colleague reads it, but the server refuses him a change: he is told why and keeps what
    // he read.
    SignedInClient member;
    QVERIFY(member.signIn(server_.site(), u"liming"_s));
    QVERIFY(!SettingsEditor(member.session).mayChangeCapacity());
    QCOMPARE(UpdateDocCapacity(member.session, 0), set);
    QCOMPARE(UpdateDocCapacity(member.session, 5), set);
    QCOMPARE(member.t.prompter.shown, QStringList{u"无权修改文档容量"_s});

    // Without the server the values read last are shown; a change says why it failed.
    server_.stop();
    admin.t.prompter.shown.clear();
    QCOMPARE(UpdateDocCapacity(s, 0), set);
    QCOMPARE(admin.t.prompter.shown, QStringList());
    QCOMPARE(UpdateDocCapacity(s, 100), set);
    QCOMPARE(admin.t.prompter.shown, QStringList{u"网络错误！"_s});
    SettingsEditor offline(s);
    offline.loadCapacity();
    QCOMPARE(offline.capacityText(), u"已用文档空间："_s + read.used + u"MB，最大容量：2048MB"_s);
}

QTEST_GUILESS_MAIN(SettingsServerTest)
#include "SettingsServerTest.moc"
