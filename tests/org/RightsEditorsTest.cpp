/*
 * Tests the rights editors built on StaffRightsGrid, a grid of the organisation's staff with a
 * mark column. ViewRightsEditor picks a subject row and a side (SID or RID), downloads that
 * subject's list from RightSchDown.php to set the marks, and uploads the marks through
 * RightSchModi.php. AdministratorsEditor does the same for the administrator list through
 * AdminDown.php and AdminEdit.php. A subject must be chosen successfully before rights can be
 * uploaded.
 */
#include "AdminFixture.h"

#include "org/RightsEditors.h"
#include "store/Grid.h"

#include <QTest>

using namespace AdminFixture;

Q_DECLARE_METATYPE(HttpFixture::Reply)

namespace {

const HttpFixture::Reply Ok = Framed(u"SUCCESS:<BR>"_s);

// The IDs of the marked rows, as text, in the grid's order.
QStringList Marked(StaffRightsGrid& staff)
{
    QStringList ids;
    for (const int id : staff.markedIds())
        ids << QString::number(id);
    return ids;
}

}  // namespace

class RightsEditorsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void staffGrid();
    void subjectDownloadsItsRights();
    void failedDownloadLeavesNoSubject();
    void uploadLeavesOutTheSubject();
    void downloadAdmins_data();
    void downloadAdmins();
    void uploadAdmins();
};

void RightsEditorsTest::staffGrid()
{
    Admin c;
    // Member 2 of the company entry is made company manager, so that row's managed column shows
    // the company.
    c.session.organisation.Departments[0].Members[2].IsCompanyManager = true;
    StaffRightsGrid staff(c.session);
    const GridModel& grid = staff.grid();
    QCOMPARE(grid.titles(), (QStringList{u"SID"_s, u"序号"_s, u"姓名"_s, u"用户名"_s, u"所属部门"_s, u"主管部门"_s,
                                         u"选择"_s}));
    // Seven titles, one of them hidden.
    QCOMPARE(grid.hiddenColumnCount(), 1);
    QCOMPARE(grid.rowCount(), 3);
    QCOMPARE(grid.text(1, StaffRightsGrid::NameColumn), u"王五"_s);
    QCOMPARE(grid.text(1, StaffRightsGrid::ManagedColumn), u"销售部"_s);
    // A staff member in several departments has them joined with "、".
    QCOMPARE(grid.text(2, StaffRightsGrid::DepartmentColumn), u"销售部、北区"_s);
    QCOMPARE(grid.text(2, StaffRightsGrid::ManagedColumn), u"公司"_s);
    QCOMPARE(grid.text(2, StaffRightsGrid::LoginColumn), u"zhao"_s);
}

void RightsEditorsTest::subjectDownloadsItsRights()
{
    Admin c;
    // The first download answers the SID request, the second the RID one.
    c.server.on(Page("RightSchDown.php"),
                QList<HttpFixture::Reply>{Framed(u"SUCCESS:<BR>5<BR>9<BR>"_s), Framed(u"SUCCESS:<BR>9<BR>"_s)});
    ViewRightsEditor editor(c.session);
    QCOMPARE(ViewRightsEditor::sideCaption(ViewRightsEditor::Side::Sid), u"修改某员工查看其他人工作的权限"_s);
    QCOMPARE(ViewRightsEditor::sideCaption(ViewRightsEditor::Side::Rid), u"修改某员工的工作可被哪些人查询"_s);

    // Row 1 holds staff 7; choosing it downloads that subject's SID list at once.
    editor.chooseSubject(1);
    QCOMPARE(editor.subjectId(), 7);
    QCOMPARE(c.keys("RightSchDown.php").value(u"ID"_s), u"7"_s);
    QCOMPARE(c.keys("RightSchDown.php").value(u"FLG"_s), u"SID"_s);
    // Each ID after the SUCCESS line marks one row.
    QCOMPARE(Marked(editor.staff()), (QStringList{u"5"_s, u"9"_s}));
    // The chosen row gets a nonzero background.
    QVERIFY(editor.grid().background(1, 2) != 0);
    QCOMPARE(c.t.progress.captions.value(0), u"正在下载工作记录查看权限(关闭本进度可终止操作)..."_s);

    // The other side of the same subject: the marks are that side's alone.
    editor.chooseSide(ViewRightsEditor::Side::Rid);
    QCOMPARE(c.keys("RightSchDown.php").value(u"FLG"_s), u"RID"_s);
    QCOMPARE(c.keys("RightSchDown.php").value(u"ID"_s), u"7"_s);
    QCOMPARE(Marked(editor.staff()), QStringList{u"9"_s});
    QCOMPARE(c.count("RightSchDown.php"), 2);
}

void RightsEditorsTest::failedDownloadLeavesNoSubject()
{
    Admin c;
    // The download for the second choice fails.
    c.server.on(Page("RightSchDown.php"),
                QList<HttpFixture::Reply>{Framed(u"SUCCESS:<BR>5<BR>"_s), NotFound()});
    c.server.on(Page("RightSchModi.php"), Ok);
    ViewRightsEditor editor(c.session);
    editor.chooseSubject(1);
    editor.chooseSubject(2);
    QCOMPARE(c.t.prompter.shown, QStringList{u"网络错误！"_s});
    // After the failure there is no subject: the ID is 0, marks and highlight are cleared, and
    // upload is refused before any request.
    QCOMPARE(editor.subjectId(), 0);
    QVERIFY(Marked(editor.staff()).isEmpty());
    QCOMPARE(editor.grid().background(1, 2), 0u);
    QVERIFY(!editor.UploadViewRights());
    QCOMPARE(c.t.prompter.shown.constLast(), u"没有选择权限所有人或工作记录所有人！"_s);
    QCOMPARE(c.count("RightSchModi.php"), 0);
}

void RightsEditorsTest::uploadLeavesOutTheSubject()
{
    Admin c;
    // An empty SUCCESS list, so no row starts marked.
    c.server.on(Page("RightSchDown.php"), Framed(u"SUCCESS:<BR>"_s));
    c.server.on(Page("RightSchModi.php"), QList<HttpFixture::Reply>{Framed(u"ERROR:员工不存在<BR>"_s), Ok});
    ViewRightsEditor editor(c.session);
    editor.chooseSide(ViewRightsEditor::Side::Rid);
    editor.chooseSubject(1);
    // Every row is marked, the subject's own row included; only the mark column toggles.
    for (int row = 0; row < 3; ++row)
        QVERIFY(editor.toggle(row, StaffRightsGrid::MarkColumn));
    QVERIFY(!editor.toggle(0, StaffRightsGrid::NameColumn));

    QVERIFY(!editor.UploadViewRights());
    QCOMPARE(c.t.prompter.shown, QStringList{u"员工不存在"_s});
    // A refused upload keeps the marks for another try.
    QCOMPARE(Marked(editor.staff()), (QStringList{u"5"_s, u"7"_s, u"9"_s}));
    QVERIFY(editor.UploadViewRights());
    const WireFields keys = c.keys("RightSchModi.php");
    QCOMPARE(keys.value(u"ID"_s), u"7"_s);
    QCOMPARE(keys.value(u"FLG"_s), u"RID"_s);
    // The subject's own ID 7 is left out of the uploaded list.
    QCOMPARE(keys.value(u"Buf"_s), u"5;9"_s);
}

void RightsEditorsTest::downloadAdmins_data()
{
    // Columns: the AdminDown.php reply, the IDs marked after it, and the message shown (empty on
    // success).
    QTest::addColumn<HttpFixture::Reply>("reply");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QString>("message");

    // A first line, then SUCCESS, then one ID per line.
    QTest::newRow("listed") << Framed(u"管理员:2<BR>SUCCESS:<BR>5<BR>9<BR>"_s) << QStringList{u"5"_s, u"9"_s}
                            << QString();
    // With nothing after the first line the error is "未知错误"; a second line that isn't SUCCESS is
    // shown as it stands.
    QTest::newRow("nothing after the first line") << Framed(u"管理员:0<BR>"_s) << QStringList{} << u"未知错误"_s;
    QTest::newRow("no success") << Framed(u"管理员:0<BR>忙<BR>"_s) << QStringList{} << u"忙"_s;
    QTest::newRow("refused") << Framed(u"ERROR:用户验证失败，请重新登录<BR>"_s) << QStringList{}
                             << u"用户验证失败，请重新登录"_s;
    QTest::newRow("server gone") << NotFound() << QStringList{} << u"网络错误！"_s;
}

void RightsEditorsTest::downloadAdmins()
{
    QFETCH(HttpFixture::Reply, reply);
    QFETCH(QStringList, marked);
    QFETCH(QString, message);
    Admin c;
    c.server.on(Page("AdminDown.php"), reply);
    AdministratorsEditor editor(c.session);
    QCOMPARE(editor.DownloadAdmins(), message.isEmpty());
    QCOMPARE(Marked(editor.staff()), marked);
    QCOMPARE(c.t.prompter.shown, message.isEmpty() ? QStringList{} : QStringList{message});
    // The caption is recorded whatever the outcome.
    QCOMPARE(c.t.progress.captions, QStringList{u"正在下载管理员列表..."_s});
}

void RightsEditorsTest::uploadAdmins()
{
    Admin c;
    c.server.on(Page("AdminDown.php"), Framed(u"管理员:1<BR>SUCCESS:<BR>5<BR>"_s));
    c.server.on(Page("AdminEdit.php"), Ok);
    AdministratorsEditor editor(c.session);
    QCOMPARE(AdministratorsEditor::hint(), u"请在要设为系统管理员的员工“选择”列点击打“√”"_s);
    QVERIFY(editor.DownloadAdmins());

    // Starting from marks {5}, toggling row 0 unmarks 5 and toggling row 2 marks 9.
    editor.toggle(0, StaffRightsGrid::MarkColumn);
    editor.toggle(2, StaffRightsGrid::MarkColumn);
    // Dropping staff 5 from the list is refused locally as removing one's own rights, and no
    // request is sent.
    QVERIFY(!editor.UploadAdmins());
    QCOMPARE(c.t.prompter.shown, QStringList{u"错误：不能去掉自己的管理权限！"_s});
    QCOMPARE(c.count("AdminEdit.php"), 0);

    // Marking 5 again gives "5;9", which is sent.
    editor.toggle(0, StaffRightsGrid::MarkColumn);
    QVERIFY(editor.UploadAdmins());
    QCOMPARE(c.keys("AdminEdit.php").value(u"ID"_s), u"5;9"_s);
    QCOMPARE(c.t.progress.captions.constLast(), u"正在修改管理员列表..."_s);
}

QTEST_GUILESS_MAIN(RightsEditorsTest)
#include "RightsEditorsTest.moc"
