/*
 * Checks DocumentLibrary, which downloads folder and document records in one reply, keeps the raw
 * reply in the parameter store and rebuilds a folder tree and a document grid from it. The tree
 * uses "C" plus folder id and "D" plus document id as keys and is read through Render. Folder and
 * document commands send one request each and then update the tree and the grid in place, except
 * delete folder, which downloads the whole library again. The menu states depend on the
 * administrator flag and the node chosen. Moves, renames, uploads, replacements and checking
 * cascades are each driven through the library's own methods.
 */
#include "DocsFixture.h"

#include "docs/Library.h"
#include "store/Params.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Folder 3 lists its parent 2 after itself; one folder and one document record are malformed.
const QString LibraryBody = u"SUCCESS:<BR>[=DOCCLASS=]<BR>3[+]2[+]合同;<BR>2[+]0[+]制度文件;<BR>9[+]0;<BR>"
                            u"4[+]0[+]技术资料;<BR>[=DOC=]<BR>"
                            u"11[+]5[+]3[+]报告.doc[+]2024-03-05 14:30:59[+]2048;<BR>"
                            u"12[+]6[+]4[+]接口说明.txt[+]2024-03-06 09:00:00[+]10;<BR>"
                            u"13[+]5[+]2[+]bad;<BR>"_s;

// Each line is key, '<', parent key, a space and the text, plus a mark when checked; the root has
// an empty parent key.
QStringList Render(const QList<LibraryNode>& nodes)
{
    QStringList lines;
    for (const LibraryNode& node : nodes)
        lines << node.key + u'<' + node.parentKey + u' ' + node.text + (node.checked ? u" √"_s : QString());
    return lines;
}

struct LibraryClient : DocsClient {
    // The member is initialised from the base's session before the constructor body runs, so it
    // can download at once.
    DocumentLibrary library{session};
    explicit LibraryClient(bool admin = true)
    {
        // The administrator flag decides the menu states and the &Admin query field.
        session.staff.IsAdmin = admin;
        session.staff.StaffName = u"张三"_s;
        // Staff 5 and 6 give the uploader names shown for the two documents.
        session.organisation.Departments[0].Members = {MemberRec{5, u"张三"_s, u"zs"_s}, MemberRec{6, u"李四"_s, u"ls"_s}};
        server.on(page("CommDocClsAllDown.php"), Framed(LibraryBody));
        library.downloadLibrary();
    }
};

}  // namespace

class LibraryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void downloadBuildsTreeAndGrid();
    void unreachableServerShowsTheStoredLibrary();
    void emptyStoreShowsOnlyTheRoot();
    void menusFollowTheAdministratorRule_data();
    void menusFollowTheAdministratorRule();
    void folderCommands();
    void failedFolderCommandShowsTheReplyAndChangesNothing();
    void documentNameSplits_data();
    void documentNameSplits();
    void renameKeepsTheExtension();
    void deleteRemovesTheDocumentEverywhere();
    void uploadAndReplaceAdoptTheReply();
    void drops_data();
    void drops();
    void checksCascadeToEverythingBelow();
};

void LibraryTest::downloadBuildsTreeAndGrid()
{
    LibraryClient c;
    // Folder 2 comes before its child 3 even though the reply lists it later; the malformed
    // records 9 and 13 leave no node; documents follow the folders under their folder keys.
    QCOMPARE(Render(c.library.tree()), (QStringList{u"C0< 公共文档"_s, u"C2<C0 制度文件"_s, u"C3<C2 合同"_s,
                                                    u"C4<C0 技术资料"_s, u"D11<C3 报告.doc"_s, u"D12<C4 接口说明.txt"_s}));
    const QByteArray query = c.last("CommDocClsAllDown.php").query;
    QVERIFY(query.contains("&Admin=true"));
    QCOMPARE(c.t.progress.captions, QStringList{u"正在更新公共文档信息..."_s});
    // The raw reply body is stored under LibraryParam in the session's database, which the next
    // test falls back on.
    QCOMPARE(GetParam(c.session.db, LibraryParam), LibraryBody);

    GridModel& grid = c.library.grid();
    QCOMPARE(grid.rowCount(), 2);
    // The first column has an empty title.
    QCOMPARE(grid.titles(), (QStringList{QString(), u"序号"_s, u"文件名"_s, u"文件类型"_s, u"文件大小"_s, u"所属目录"_s,
                                          u"所属员工"_s, u"上传/更新日期"_s}));
    // The type column shows the extension of 报告.doc in capitals, the folder column shows folder
    // 3's name and the uploader column shows staff 5's name.
    QCOMPARE(grid.text(0, DocumentLibrary::TypeColumn), u"DOC"_s);
    QCOMPARE(grid.text(0, DocumentLibrary::FolderColumn), u"合同"_s);
    QCOMPARE(grid.text(0, DocumentLibrary::UploaderColumn), u"张三"_s);
    QCOMPARE(grid.text(0, DocumentLibrary::DateColumn), u"2024-03-05 14:30:59"_s);
    // Grid rows follow the document records, so row 1 is document 12.
    QCOMPARE(c.library.documentKeyOfRow(1), u"D12"_s);
}

void LibraryTest::unreachableServerShowsTheStoredLibrary()
{
    LibraryClient c;
    c.server.on(c.page("CommDocClsAllDown.php"), Framed(u"ERROR:用户验证失败，请重新登录<BR>"_s));
    // A second library over the same session fails its download but rebuilds from the stored body,
    // giving the same tree and two rows.
    DocumentLibrary again(c.session);
    QVERIFY(!again.downloadLibrary());
    QCOMPARE(Render(again.tree()), Render(c.library.tree()));
    QCOMPARE(again.grid().rowCount(), 2);
}

void LibraryTest::emptyStoreShowsOnlyTheRoot()
{
    DocsClient c;
    DocumentLibrary library(c.session);
    // rebuild with no stored body yields only the root folder and an empty grid.
    library.rebuild();
    QCOMPARE(Render(library.tree()), QStringList{u"C0< 公共文档"_s});
    QCOMPARE(library.grid().rowCount(), 0);
}

void LibraryTest::menusFollowTheAdministratorRule_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("enabled");  // upload rights add modify remove | view download replace remove rename
    QTest::newRow("administrator on a folder") << true << u"C2"_s << u"11111|11111"_s;
    // On the root, modify and remove are off for the administrator.
    QTest::newRow("administrator on the root") << true << u"C0"_s << u"11100|11111"_s;
    // Staff may only upload on folders, and may view, download and replace documents but not
    // remove or rename them.
    QTest::newRow("staff on a folder") << false << u"C2"_s << u"10000|11100"_s;
}

void LibraryTest::menusFollowTheAdministratorRule()
{
    QFETCH(bool, admin);
    QFETCH(QString, key);
    QFETCH(QString, enabled);
    LibraryClient c(admin);
    const FolderMenuState f = c.library.folderMenu(key);
    // documentMenu takes no key, so in these rows the document menu changes with the administrator
    // flag alone.
    const DocumentMenuState d = c.library.documentMenu();
    QString shown;
    for (bool on : {f.upload, f.rights, f.add, f.modify, f.remove})
        shown += on ? u'1' : u'0';
    shown += u'|';
    for (bool on : {d.view, d.download, d.replace, d.remove, d.rename})
        shown += on ? u'1' : u'0';
    QCOMPARE(shown, enabled);
    QCOMPARE(c.library.mayDrag(), admin);
}

void LibraryTest::folderCommands()
{
    LibraryClient c;
    c.server.on(c.page("CommDocClsAdd.php"), Framed(u"SUCCESS:DocID:21<BR>"_s));
    c.t.prompter.inputs << u"  新 文件夹&1 "_s;
    // The add sends ID 0 with the parent id as FID, and the DocID of 21 in the reply becomes the
    // new key C21.
    QVERIFY(c.library.addFolder(u"C2"_s));
    QVERIFY(Render(c.library.tree()).contains(u"C21<C2 新 文件夹&1"_s));
    const QHash<QString, QString> added = FormFields(c.last("CommDocClsAdd.php").query);
    QCOMPARE(added[u"ID"_s], u"0"_s);
    QCOMPARE(added[u"FID"_s], u"2"_s);
    // The ends are trimmed and the inner space is kept, and '&' goes out as a full-width '＆' while
    // the tree shows the typed '&'.
    QCOMPARE(added[u"CName"_s], u"新 文件夹＆1"_s);
    QCOMPARE(c.t.progress.captions.last(), u"正在修改文档文件夹信息..."_s);

    c.t.prompter.inputs << u"规章"_s;
    // Modify uses the same page with the folder's own ID and its current parent as FID, and the
    // grid's folder column for document 11 follows the new name.
    QVERIFY(c.library.modifyFolder(u"C3"_s));
    QVERIFY(Render(c.library.tree()).contains(u"C3<C2 规章"_s));
    QCOMPARE(c.library.grid().text(0, DocumentLibrary::FolderColumn), u"规章"_s);
    const QHash<QString, QString> changed = FormFields(c.last("CommDocClsAdd.php").query);
    QCOMPARE(changed[u"ID"_s], u"3"_s);
    QCOMPARE(changed[u"FID"_s], u"2"_s);

    // The same name, or nothing typed, sends nothing.
    c.t.prompter.inputs << u"规章"_s << std::nullopt;
    QVERIFY(!c.library.modifyFolder(u"C3"_s));
    QVERIFY(!c.library.addFolder(u"C0"_s));
    QCOMPARE(c.count("CommDocClsAdd.php"), 2);

    c.server.on(c.page("CommDocClsDel.php"), Framed(u"SUCCESS:<BR>"_s));
    // A successful delete downloads the library again, which the second download count and the
    // last two captions show.
    QVERIFY(c.library.deleteFolder(u"C4"_s));
    QCOMPARE(c.count("CommDocClsAllDown.php"), 2);
    QCOMPARE(c.t.progress.captions.mid(c.t.progress.captions.size() - 2),
             (QStringList{u"正在删除文档文件夹信息..."_s, u"正在更新公共文档信息..."_s}));
}

void LibraryTest::failedFolderCommandShowsTheReplyAndChangesNothing()
{
    LibraryClient c;
    // The error text is shown without its prefix and <BR>, the tree is untouched and no new
    // download follows.
    c.server.on(c.page("CommDocClsDel.php"), Framed(u"ERROR:文件夹不为空，不能删除<BR>"_s));
    const QStringList before = Render(c.library.tree());
    QVERIFY(!c.library.deleteFolder(u"C2"_s));
    QCOMPARE(c.t.prompter.shown, QStringList{u"文件夹不为空，不能删除"_s});
    QCOMPARE(Render(c.library.tree()), before);
    QCOMPARE(c.count("CommDocClsAllDown.php"), 1);
}

void LibraryTest::documentNameSplits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("extension");
    // The extension is the text after the last dot when it has at most four characters; "tar12" is
    // too long and stays in the base, as does a name with no dot.
    QTest::newRow("common extension") << u"报告.doc"_s << u"报告"_s << u"doc"_s;
    QTest::newRow("four characters") << u"a.b.xlsx"_s << u"a.b"_s << u"xlsx"_s;
    QTest::newRow("five characters is no extension") << u"备份.tar12"_s << u"备份.tar12"_s << QString();
    QTest::newRow("no dot") << u"README"_s << u"README"_s << QString();
}

void LibraryTest::documentNameSplits()
{
    QFETCH(QString, name);
    QFETCH(QString, base);
    QFETCH(QString, extension);
    const DocumentNameParts parts = SplitDocumentName(name);
    QCOMPARE(parts.base, base);
    QCOMPARE(parts.extension, extension);
}

void LibraryTest::renameKeepsTheExtension()
{
    LibraryClient c;
    c.server.on(c.page("CommDocRename.php"), Framed(u"SUCCESS:<BR>"_s));
    // Only the base is typed, and the old extension is put back before the name is sent as NName.
    c.t.prompter.inputs << u"总结"_s;
    QVERIFY(c.library.renameDocument(u"D11"_s));
    QCOMPARE(FormFields(c.last("CommDocRename.php").query)[u"NName"_s], u"总结.doc"_s);
    QVERIFY(Render(c.library.tree()).contains(u"D11<C3 总结.doc"_s));
    QCOMPARE(c.library.grid().text(0, DocumentLibrary::NameColumn), u"总结.doc"_s);

    // On failure a fixed message is shown and the grid keeps the last name that succeeded.
    c.server.on(c.page("CommDocRename.php"), Framed(u"ERROR:名称不合法<BR>"_s));
    c.t.prompter.inputs << u"再改"_s;
    QVERIFY(!c.library.renameDocument(u"D11"_s));
    QCOMPARE(c.t.prompter.shown.last(), u"修改失败！"_s);
    QCOMPARE(c.library.grid().text(0, DocumentLibrary::NameColumn), u"总结.doc"_s);
}

void LibraryTest::deleteRemovesTheDocumentEverywhere()
{
    LibraryClient c;
    c.server.on(c.page("CommDocDel.php"), Framed(u"SUCCESS:<BR>"_s));
    QVERIFY(c.library.deleteDocument(u"D11"_s));
    QVERIFY(!Render(c.library.tree()).join(u'\n').contains(u"D11"_s));
    QCOMPARE(c.library.grid().rowCount(), 1);
    QCOMPARE(c.library.documents().size(), 1);
}

void LibraryTest::uploadAndReplaceAdoptTheReply()
{
    LibraryClient c;
    const QString path = c.writeFile(u"新方案.pdf"_s, PatternBytes(300));
    // The reply's id|folder|size|date|name record becomes D30 under C4 and a third grid row, with
    // the session's staff name as uploader.
    c.server.on(c.page("XmlCommDocUpload.php"),
                Framed(u"SUCCESS:上传成功【【30|4|300|2024-04-01 08:00:00|新方案.pdf】】<BR>"_s));
    QVERIFY(c.library.uploadDocument(u"C4"_s, path));
    QCOMPARE(ParseXmlChunk(c.last("XmlCommDocUpload.php").body)->dirId, 4);
    QVERIFY(Render(c.library.tree()).contains(u"D30<C4 新方案.pdf"_s));
    QCOMPARE(c.library.grid().rowCount(), 3);
    QCOMPARE(c.library.grid().text(2, DocumentLibrary::UploaderColumn), u"张三"_s);

    // Replacing goes through the fragment upload with the document's ID and its folder as CID,
    // updates row 1 from the reply and adds no document.
    c.server.on(c.page("FragmentUpload.php"),
                Framed(u"SUCCESS:上传成功【【12|4|300|2024-04-02 08:00:00|新方案.pdf】】<BR>"_s));
    QVERIFY(c.library.replaceDocument(u"D12"_s, path));
    QVERIFY(c.last("FragmentUpload.php").body.endsWith("&ID=12&CID=4"));
    QCOMPARE(c.library.documents().size(), 3);
    QCOMPARE(c.library.grid().text(1, DocumentLibrary::NameColumn), u"新方案.pdf"_s);
    QCOMPARE(c.library.grid().text(1, DocumentLibrary::SizeColumn), u"300"_s);
}

void LibraryTest::drops_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("page");  // empty: nothing sent
    QTest::addColumn<QString>("movedLine");
    QTest::newRow("document onto a folder") << u"D11"_s << u"C4"_s << QByteArray("CommDocParentChang.php")
                                            << u"D11<C4 报告.doc"_s;
    // A folder move goes through the folder add page with the folder's own name, while a document
    // move uses CommDocParentChang.
    QTest::newRow("folder onto the root") << u"C3"_s << u"C0"_s << QByteArray("CommDocClsAdd.php") << u"C3<C0 合同"_s;
    // A folder cannot go onto itself or below its own child, and nothing can be dropped on a
    // document; these rows send nothing and leave the tree as it was.
    QTest::newRow("folder onto its own child") << u"C2"_s << u"C3"_s << QByteArray() << u"C3<C2 合同"_s;
    QTest::newRow("folder onto itself") << u"C2"_s << u"C2"_s << QByteArray() << u"C2<C0 制度文件"_s;
    QTest::newRow("onto a document") << u"D11"_s << u"D12"_s << QByteArray() << u"D11<C3 报告.doc"_s;
}

void LibraryTest::drops()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(QByteArray, page);
    QFETCH(QString, movedLine);
    LibraryClient c;
    c.server.on(c.page("CommDocParentChang.php"), Framed(u"SUCCESS:<BR>"_s));
    c.server.on(c.page("CommDocClsAdd.php"), Framed(u"SUCCESS:DocID:3<BR>"_s));
    // moveNode returns true only when a request was sent.
    QCOMPARE(c.library.moveNode(dragged, target), !page.isEmpty());
    QVERIFY(Render(c.library.tree()).contains(movedLine));
    // The one request always present is the constructor's download.
    QCOMPARE(c.server.requests().size(), page.isEmpty() ? 1 : 2);
    if (page.isEmpty())
        return;
    const QHash<QString, QString> sent = FormFields(c.last(page).query);
    // ID and FID are the keys without their leading letter.
    QCOMPARE(sent[u"ID"_s], dragged.mid(1));
    QCOMPARE(sent[u"FID"_s], target.mid(1));
    if (page == "CommDocClsAdd.php")
        QCOMPARE(sent[u"CName"_s], u"合同"_s);
}

void LibraryTest::checksCascadeToEverythingBelow()
{
    LibraryClient c;
    // Checking a folder checks every folder and document beneath it.
    c.library.setChecked(u"C2"_s, true);
    QCOMPARE(Render(c.library.tree()).filter(u"√"_s),
             (QStringList{u"C2<C0 制度文件 √"_s, u"C3<C2 合同 √"_s, u"D11<C3 报告.doc √"_s}));
    // Unchecking C3 clears its subtree but leaves C2 checked, since nothing spreads upwards.
    c.library.setChecked(u"C3"_s, false);
    QCOMPARE(Render(c.library.tree()).filter(u"√"_s), QStringList{u"C2<C0 制度文件 √"_s});
    c.library.setChecked(u"D12"_s, true);
    // D12 is checked alone and its folder C4 stays unchecked, so only C2 and D12 carry the mark.
    QCOMPARE(Render(c.library.tree()).filter(u"√"_s).size(), 2);
}

QTEST_GUILESS_MAIN(LibraryTest)
#include "LibraryTest.moc"
