/*
 * Drives the administrator windows through real widget input on the fixture organisation: clicks
 * on grid cells, key presses and button clicks. Controls are looked up by object name. Each test
 * then checks the keys the window sent to its page, or the session state that changed. Pages the
 * window needs beyond the fixture's are scripted per test.
 */
#include "AdminFixture.h"

#include "org/forms/PasswordDialog.h"
#include "org/forms/RightsWindows.h"
#include "org/forms/StaffOrderWindow.h"
#include "org/forms/StaffRecordWindow.h"
#include "store/forms/GridView.h"
#include "wire/Md5.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace AdminFixture;

namespace {

const HttpFixture::Reply Ok = Framed(u"SUCCESS:<BR>"_s);

// Clicks the centre of the cell's rectangle on the viewport, where the view actually receives
// mouse input.
void ClickCell(GridView* grid, int row, int column)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// Looks up a control by object name; a missing name stops the whole run with `qFatal` rather than
// failing with a null pointer.
template <typename T>
T* Find(const QWidget& window, const QString& name)
{
    T* found = window.findChild<T*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

}  // namespace

class AdminWindowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void passwordDialogEnterActsAsOk();
    void staffRecordWindowSaves();
    void staffInformationIsReadOnly();
    void viewRightsWindow();
    void administratorsWindow();
    void staffOrderWindow();
};

void AdminWindowsTest::passwordDialogEnterActsAsOk()
{
    Admin c;
    // The first submission is refused and the second succeeds, so the same dialog can be checked
    // on both paths.
    c.server.on(Page("PSDModi.php"), QList<HttpFixture::Reply>{Framed(u"ERROR:原密码错误！<BR>"_s), Ok});
    PasswordDialog dialog(c.session, PasswordKind::Staff);
    QCOMPARE(dialog.windowTitle(), u"修改用户登陆密码"_s);
    QCOMPARE(PasswordDialog(c.session, PasswordKind::Company).windowTitle(), u"修改企业登录密码"_s);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* old = Find<QLineEdit>(dialog, u"Text_0"_s);
    auto* fresh = Find<QLineEdit>(dialog, u"Text_1"_s);
    auto* again = Find<QLineEdit>(dialog, u"Text_2"_s);
    QCOMPARE(old->echoMode(), QLineEdit::Password);
    old->setFocus();
    QTest::keyClicks(old, u"pw"_s);
    // Return in the first two boxes only moves focus on; nothing is sent until the third.
    QTest::keyClick(old, Qt::Key_Return);
    QVERIFY(fresh->hasFocus());
    QTest::keyClicks(fresh, u"new1"_s);
    QTest::keyClick(fresh, Qt::Key_Return);
    QCOMPARE(c.count("PSDModi.php"), 0);
    QTest::keyClicks(again, u"new1"_s);

    QTest::keyClick(again, Qt::Key_Return);
    // After a refusal, the message is shown through the prompter and the dialog stays open for
    // another try.
    QCOMPARE(c.t.prompter.shown, QStringList{u"原密码错误！"_s});
    QVERIFY(dialog.isVisible());
    // The retried Return gets the success reply, which accepts the dialog and stores the new
    // password.
    QTest::keyClick(again, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(c.session.staff.StaffPassword, u"new1"_s);
}

void AdminWindowsTest::staffRecordWindowSaves()
{
    Admin c;
    // `providerSite` points at the scripted server.
    c.session.providerSite = c.server.url(u"/"_s);
    // The reply is split on <BR> into the record's fields; the memo's CRLF must survive the round
    // trip to the saved form.
    c.server.on(Page("StaffDown.php"),
                Framed(u"9<BR>赵六<BR>zhao<BR>销售部<BR>139<BR>员工<BR>z@x.cn<BR>2024-01-01<BR>行一\r\n行二<BR>"_s));
    c.server.on(Page("StaffModi.php"), Framed(u"SUCCESS:9<BR>"_s));
    StaffRecordWindow window(c.session, false);
    QCOMPARE(window.objectName(), u"ModiStaff"_s);
    QVERIFY(window.openRecord(9));
    window.show();
    QCOMPARE(Find<QLineEdit>(window, u"ID"_s)->text(), u"9"_s);
    // SPSD shows this value on open, yet the save sends SPSD empty when the box was not edited.
    QCOMPARE(Find<QLineEdit>(window, u"SPSD"_s)->text(), u"638150"_s);
    auto* name = Find<QLineEdit>(window, u"Name"_s);
    // Selecting all first makes the typed text replace the old name instead of appending to it.
    name->selectAll();
    QTest::keyClicks(name, u"ZhaoLL"_s);

    Find<QPushButton>(window, u"Save"_s)->click();
    QCOMPARE(window.result(), int(QDialog::Accepted));
    const WireFields keys = c.keys("StaffModi.php");
    QCOMPARE(keys.value(u"Name"_s), u"ZhaoLL"_s);
    QCOMPARE(keys.value(u"Memo"_s), u"行一\r\n行二"_s);
    QCOMPARE(keys.value(u"SPSD"_s), QString());
}

void AdminWindowsTest::staffInformationIsReadOnly()
{
    Admin c;
    c.server.on(Page("StaffDown.php"), Framed(u"9<BR>赵六<BR>zhao<BR><BR><BR>员工<BR><BR>2024-01-01<BR><BR>"_s));
    // Passing true opens the record for viewing: a different title, read-only boxes and no Save
    // button.
    StaffRecordWindow window(c.session, true);
    QVERIFY(window.openRecord(9));
    QCOMPARE(window.windowTitle(), u"用户信息"_s);
    QVERIFY(Find<QLineEdit>(window, u"Name"_s)->isReadOnly());
    QVERIFY(Find<QPushButton>(window, u"Save"_s)->isHidden());
}

void AdminWindowsTest::viewRightsWindow()
{
    Admin c;
    // The scripted rights reply marks only staff 9.
    c.server.on(Page("RightSchDown.php"), Framed(u"SUCCESS:<BR>9<BR>"_s));
    c.server.on(Page("RightSchModi.php"), Ok);
    ViewRightsWindow window(c.session);
    QCOMPARE(window.windowTitle(), u"工作任务查看权限设置"_s);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* grid = Find<GridView>(window, u"MSF_0"_s);
    QVERIFY(grid->isColumnHidden(StaffRightsGrid::SidColumn));

    // Clicking a name makes that row's staff (7) the subject and fetches its rights once.
    ClickCell(grid, 1, StaffRightsGrid::NameColumn);
    QCOMPARE(window.editor().subjectId(), 7);
    QCOMPARE(c.count("RightSchDown.php"), 1);
    // Marking another row keeps the subject.
    ClickCell(grid, 0, StaffRightsGrid::MarkColumn);
    QCOMPARE(window.editor().subjectId(), 7);
    QCOMPARE(c.count("RightSchDown.php"), 1);
    // Switching the option fetches again with FLG=RID, and the marks are reset from the reply (9
    // only). That is why row 0 must be marked a second time below.
    Find<QRadioButton>(window, u"Option_1"_s)->click();
    QCOMPARE(c.keys("RightSchDown.php").value(u"FLG"_s), u"RID"_s);
    ClickCell(grid, 0, StaffRightsGrid::MarkColumn);

    Find<QPushButton>(window, u"EB_0"_s)->click();
    // Buf lists the marked IDs, 5 and 9, and the save keeps the FLG of the selected option.
    QCOMPARE(c.keys("RightSchModi.php").value(u"Buf"_s), u"5;9"_s);
    QCOMPARE(c.keys("RightSchModi.php").value(u"FLG"_s), u"RID"_s);
}

void AdminWindowsTest::administratorsWindow()
{
    Admin c;
    // The reply marks staff 5 as the only administrator when the window opens.
    c.server.on(Page("AdminDown.php"), Framed(u"管理员:1<BR>SUCCESS:<BR>5<BR>"_s));
    c.server.on(Page("AdminEdit.php"), Ok);
    AdministratorsWindow window(c.session);
    QCOMPARE(window.windowTitle(), u"管理员权限设置"_s);
    QCOMPARE(Find<QLabel>(window, u"Label1"_s)->text(), AdministratorsEditor::hint());
    QCOMPARE(window.editor().staff().markedIds(), QList<int>{5});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Marking row 2 adds 9, so the saved list is "5;9".
    ClickCell(Find<GridView>(window, u"MSF_0"_s), 2, StaffRightsGrid::MarkColumn);
    Find<QPushButton>(window, u"EB_0"_s)->click();
    QCOMPARE(c.keys("AdminEdit.php").value(u"ID"_s), u"5;9"_s);
}

void AdminWindowsTest::staffOrderWindow()
{
    Admin c;
    c.server.on(Page("OrdUp.php"), Ok);
    StaffOrderWindow window(c.session);
    QSignalSpy saved(&window, &StaffOrderWindow::orderSaved);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(Find<QLabel>(window, u"Label1"_s)->text(), u"点选后按左侧按钮修改顺序"_s);
    // Row 2 of the staff grid is picked and moved, then the first department row is picked and
    // moved.
    ClickCell(Find<GridView>(window, u"MSF_1"_s), 2, StaffOrderEditor::StaffNameColumn);
    Find<QPushButton>(window, u"EB_3"_s)->click();
    ClickCell(Find<GridView>(window, u"MSF_0"_s), 0, StaffOrderEditor::DeptNameColumn);
    Find<QPushButton>(window, u"EB_1"_s)->click();

    Find<QPushButton>(window, u"EB_2"_s)->click();
    // Department order and staff order are joined by "||": 6 now precedes 5, and 9 now precedes 7.
    QCOMPARE(c.keys("OrdUp.php").value(u"Ord"_s), u"6;5||5;9;7"_s);
    QCOMPARE(saved.size(), 1);
}

// A full `QApplication` main is needed because these tests show and click real widgets.
QTEST_MAIN(AdminWindowsTest)
#include "AdminWindowsTest.moc"
