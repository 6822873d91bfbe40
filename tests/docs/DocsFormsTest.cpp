/*
 * Exercises the document library window, the folder rights dialog and the task editor's
 * attachments against scripted server pages. The library body lists folders as id, parent and
 * name, plus one document whose first field is its id and whose third is its folder, so the tree
 * runs C0, C2, C3, D11 downwards. Tree items are found by their DragTree key, which starts with C
 * for a folder and D for a document. The organisation tree uses E keys for departments and S keys
 * for members.
 */
#include "DocsFixture.h"

#include "docs/forms/DocumentLibraryWindow.h"
#include "docs/forms/FolderRightsDialog.h"
#include "org/Organisation.h"
#include "store/Params.h"
#include "store/forms/DragTree.h"
#include "tasks/forms/TaskEditorWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

namespace {

const QString LibraryBody = u"SUCCESS:<BR>[=DOCCLASS=]<BR>2[+]0[+]制度文件;<BR>3[+]2[+]合同;<BR>[=DOC=]<BR>"
                            u"11[+]5[+]3[+]报告.doc[+]2024-03-05 14:30:59[+]2048;<BR>"_s;

QTreeWidgetItem* Item(QTreeWidget* tree, const QString& key)
{
    // Walks every item, collapsed ones included, and returns the first whose key matches, or
    // nullptr when none does.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (DragTree::keyOf(*it) == key)
            return *it;
    return nullptr;
}

QStringList Enabled(QMenu* menu)
{
    QStringList names;
    // Collects object names in menu order, so comparisons also check the order of the enabled
    // actions.
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled())
            names << action->objectName();
    return names;
}

struct WindowClient : DocsClient {
    // Administrators get the fuller menus. The library page is scripted before any window is
    // built, because a window shows the loaded tree straight after construction.
    explicit WindowClient(bool admin = true)
    {
        session.staff.IsAdmin = admin;
        server.on(page("CommDocClsAllDown.php"), Framed(LibraryBody));
    }
};

}  // namespace

class DocsFormsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void libraryWindowShowsTheLibrary();
    void popupsOfferWhatTheLibrarySays();
    void checkingAFolderChecksWhatIsBelow();
    void droppedDocumentMoves();
    void sizeIsKeptBetweenOpenings();
    void rightsDialogButtons();
    void editorHandsDocumentsToTheOpener();
};

void DocsFormsTest::libraryWindowShowsTheLibrary()
{
    WindowClient c;
    DocumentLibraryWindow window(c.session);
    QCOMPARE(window.objectName(), u"CommDoc"_s);
    auto* tree = window.findChild<QTreeWidget*>(u"TV"_s);
    QVERIFY(tree);
    // Only the root folder is top-level; C3 is expanded so its document shows, and the grid lists
    // the single document.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(Item(tree, u"D11"_s)->parent(), Item(tree, u"C3"_s));
    QCOMPARE(Item(tree, u"C3"_s)->text(0), u"合同"_s);
    QVERIFY(Item(tree, u"C3"_s)->isExpanded());
    auto* grid = window.findChild<QTableView*>(u"MSF"_s);
    QCOMPARE(grid->model()->rowCount(), 1);
}

void DocsFormsTest::popupsOfferWhatTheLibrarySays()
{
    WindowClient admin;
    DocumentLibraryWindow window(admin.session);
    QCOMPARE(window.folderMenu(u"C0"_s)->objectName(), u"mFolder"_s);
    // For an administrator, the root folder offers upload, rights and new folder, while an
    // ordinary folder and a document each offer five actions.
    QCOMPARE(Enabled(window.folderMenu(u"C0"_s)), (QStringList{u"mUpDoc"_s, u"mSetFolderRight"_s, u"mAddFolder"_s}));
    QCOMPARE(Enabled(window.folderMenu(u"C2"_s)).size(), 5);
    QCOMPARE(Enabled(window.documentMenu(u"D11"_s)).size(), 5);

    WindowClient staff(false);
    DocumentLibraryWindow other(staff.session);
    // A non-administrator may only upload into a folder, and may only view, download or replace a
    // document.
    QCOMPARE(Enabled(other.folderMenu(u"C2"_s)), QStringList{u"mUpDoc"_s});
    QCOMPARE(Enabled(other.documentMenu(u"D11"_s)), (QStringList{u"mViewFile"_s, u"mDownFile"_s, u"mReplaceFile"_s}));
    QCOMPARE(other.documentMenu(u"D11"_s)->objectName(), u"mDocFile"_s);
}

void DocsFormsTest::checkingAFolderChecksWhatIsBelow()
{
    WindowClient c;
    DocumentLibraryWindow window(c.session);
    auto* tree = window.findChild<QTreeWidget*>(u"TV"_s);
    // Checking a folder checks its subfolders and documents, but not the folder above it.
    Item(tree, u"C2"_s)->setCheckState(0, Qt::Checked);
    QCOMPARE(Item(tree, u"C3"_s)->checkState(0), Qt::Checked);
    QCOMPARE(Item(tree, u"D11"_s)->checkState(0), Qt::Checked);
    QCOMPARE(Item(tree, u"C0"_s)->checkState(0), Qt::Unchecked);
}

void DocsFormsTest::droppedDocumentMoves()
{
    WindowClient c;
    c.server.on(c.page("CommDocParentChang.php"), Framed(u"SUCCESS:<BR>"_s));
    DocumentLibraryWindow window(c.session);
    auto* tree = window.findChild<DragTree*>(u"TV"_s);
    // When nodeDropped is emitted as a drag would emit it, the window moves the item under the
    // target folder and posts the move exactly once.
    Q_EMIT tree->nodeDropped(u"D11"_s, u"C2"_s);
    QCOMPARE(Item(tree, u"D11"_s)->parent(), Item(tree, u"C2"_s));
    QCOMPARE(c.count("CommDocParentChang.php"), 1);
}

void DocsFormsTest::sizeIsKeptBetweenOpenings()
{
    WindowClient c;
    {
        DocumentLibraryWindow window(c.session);
        window.resize(700, 500);
        // Closing the window stores its size in the parameters. The scope destroys this window
        // before the next one reads the size back.
        window.close();
    }
    QCOMPARE(GetParam(c.session.db, LibraryWidthParam), u"700"_s);
    QCOMPARE(GetParam(c.session.db, LibraryHeightParam), u"500"_s);
    DocumentLibraryWindow again(c.session);
    QCOMPARE(again.size(), QSize(700, 500));
}

void DocsFormsTest::rightsDialogButtons()
{
    DocsClient c;
    Organisation& org = c.session.organisation;
    // The root department gets members 5 and 6, and a new department 1 under it holds member 5, so
    // the tree has items E0, E1, S5 and S6.
    org.Departments[0].Members = {MemberRec{5, u"张三"_s, u"zs"_s}, MemberRec{6, u"李四"_s, u"ls"_s}};
    org.Departments << DepartmentRec{1, 0, u"技术部"_s, {}, {org.Departments[0].Members[0]}};
    org.Tree = FillOrganisationTree(org, u"公司"_s);
    c.server.on(c.page("CommDocFolderRightDown.php"), Framed(u"SUCCESS:<BR>[=FOLDERRIGHT=]<BR>4[+]-1;<BR>"_s));
    c.server.on(c.page("CommDocFolderRightUpdate.php"), Framed(u"SUCCESS:<BR>"_s));

    FolderRightsDialog dialog(c.session, 4, u"合同"_s);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), u"设置目录权限"_s);
    QCOMPARE(dialog.findChild<QLabel*>(u"LBL"_s)->text(), u"目录：合同"_s);
    // The dialog loads its rights from a timer after showing, not in its constructor, so the test
    // waits until the timer has stopped and the rights page has been fetched once.
    auto* timer = dialog.findChild<QTimer*>(u"Timer1"_s);
    QVERIFY(timer->isActive());
    QTRY_VERIFY(!timer->isActive() && c.count("CommDocFolderRightDown.php") == 1);
    auto* tree = dialog.findChild<QTreeWidget*>(u"TV"_s);
    QCOMPARE(Item(tree, u"E1"_s)->checkState(0), Qt::Checked);
    QCOMPARE(Item(tree, u"S5"_s)->checkState(0), Qt::Checked);
    QCOMPARE(Item(tree, u"S6"_s)->checkState(0), Qt::Unchecked);

    // Once both members of the root department are checked, its item E0 becomes checked too.
    Item(tree, u"S6"_s)->setCheckState(0, Qt::Checked);
    QCOMPARE(Item(tree, u"E0"_s)->checkState(0), Qt::Checked);
    // Com_2 sends the rights and keeps the dialog open; the update it sends carries an empty SID
    // field.
    dialog.findChild<QPushButton*>(u"Com_2"_s)->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(FormFields(c.last("CommDocFolderRightUpdate.php").query)[u"SID"_s], QString());

    // Com_1 hides the dialog without sending again, while Com_0 sends a second update and then
    // hides it.
    dialog.findChild<QPushButton*>(u"Com_1"_s)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(c.count("CommDocFolderRightUpdate.php"), 1);
    dialog.show();
    dialog.findChild<QPushButton*>(u"Com_0"_s)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(c.count("CommDocFolderRightUpdate.php"), 2);
}

void DocsFormsTest::editorHandsDocumentsToTheOpener()
{
    DocsClient c;
    TaskEditorWindow editor(c.session);
    // The add button stays disabled until attachment actions are supplied, and becomes disabled
    // again once the editor is view-only.
    auto* add = editor.findChild<QPushButton*>(u"EB_6"_s);
    QVERIFY(!add->isEnabled());
    QStringList opened;
    // The first action runs on add and puts one document in the grid. The second receives the id
    // and name when a row is double-clicked, here in column 4.
    editor.setAttachmentActions({[](TaskEditor& e) { e.addDocument({u"31"_s, u"5"_s, u"需求说明.txt"_s}); },
                                 [&](const QString& id, const QString& name) { opened << id + u' ' + name; }});
    QVERIFY(add->isEnabled());
    add->click();
    auto* grid = editor.findChild<QTableView*>(u"MSF_0"_s);
    QCOMPARE(grid->model()->rowCount(), 1);
    const QModelIndex cell = grid->model()->index(0, 4);
    Q_EMIT grid->doubleClicked(cell);
    QCOMPARE(opened, QStringList{u"31 需求说明.txt"_s});
    editor.setViewOnly(true);
    QVERIFY(!add->isEnabled());
}

QTEST_MAIN(DocsFormsTest)
#include "DocsFormsTest.moc"
