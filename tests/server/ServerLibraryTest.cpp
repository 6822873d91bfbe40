// The public document library of a live zentrel-server with the demo seed: the library
// download, who sees which folder, folder and document administration, folder rights.

#include "DemoRequests.h"

#include <QFile>
#include <QTest>

namespace {

// The reply any non-administrator gets for an administrator-only page.
const QString NotAdmin = u"ERROR:只有管理员才能执行此操作<BR>"_s;

// Demo staff (seed order) and library: folder 1 制度文件 open to all with documents 2 and 3;
// folder 2 技术资料 open to 技术部 (2) and so to its group 开发组 (3), with documents 4 and 5.
enum Staff { Admin = 1, LiMing = 2, WangFang = 3, ChenJing = 5, YangLi = 7, ZhouQiang = 8 };

}  // namespace

// One server serves all slots, which run in order and build on one another's changes: folders
// accumulate, document 2 is renamed and then restored, and document 3 is moved back before
// deleteDocument removes it.
class ServerLibraryTest : public QObject {
    Q_OBJECT

    ServerProcess server;

    QString get(const QString& page, int staff, const QString& query = {}) const
    {
        return DemoGet(server, page, staff, query);
    }

    // Every staff member sends the same DID and Admin fields, so any difference between the
    // replies comes from the staff ID alone.
    QString library(int staff) const { return get(u"CommDocClsAllDown.php"_s, staff, u"DID=1,2,3,4&Admin=true"_s); }

    // ID=0 asks for a new folder under parent. The new ID is read from the reply, and any other
    // reply gives 0, so callers detect a refusal by checking for a value above 0.
    qint64 newFolder(qint64 parent, const QString& name)
    {
        static const QRegularExpression reply(u"^SUCCESS:DocID:([0-9]+)<BR>$"_s);
        const QRegularExpressionMatch m =
            reply.match(get(u"CommDocClsAdd.php"_s, Admin, u"ID=0&FID=%1&CName=%2"_s.arg(parent).arg(EncodeQueryText(name))));
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        // Opens the server's database for the Stored queries below; cleanupTestCase closes it
        // before stopping the server.
        QVERIFY(OpenServerDatabase(server));
    }

    void cleanupTestCase()
    {
        CloseServerDatabase();
        QCOMPARE(server.stop(), 0);
    }

    void libraryLayout()
    {
        const QString payload = library(Admin);
        QVERIFY2(payload.startsWith(u"SUCCESS:<BR>[=DOCCLASS=]<BR>1[+]0[+]制度文件;<BR>2[+]0[+]技术资料;<BR>"_s),
                 qPrintable(payload));
        static const QRegularExpression document(
            u"<BR>2\\[\\+\\]1\\[\\+\\]1\\[\\+\\]员工手册\\.txt\\[\\+\\]\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\[\\+\\][1-9][0-9]*;<BR>"_s);
        const qsizetype documents = payload.indexOf(u"[=DOC=]<BR>"_s);
        QVERIFY(documents > 0);
        // The match starts at the [=DOC=] section, so folder lines earlier in the payload cannot
        // satisfy it.
        QVERIFY2(document.match(payload, documents).hasMatch(), qPrintable(payload));
        QVERIFY(payload.contains(u"[+]产品图册.bin[+]"_s));
        QVERIFY(payload.endsWith(u";<BR>"_s));
    }

    // Whatever DID and Admin the request claims.
    void folderVisibility_data()
    {
        QTest::addColumn<int>("staff");
        QTest::addColumn<bool>("seesTechnical");
        QTest::newRow("administrator") << int(Admin) << true;
        QTest::newRow("member of the department named") << int(LiMing) << true;
        QTest::newRow("member of a group below it") << int(WangFang) << true;
        QTest::newRow("member of it and of another") << int(ZhouQiang) << true;
        QTest::newRow("member of another department") << int(ChenJing) << false;
        QTest::newRow("claiming to be administrator") << int(YangLi) << false;
    }

    void folderVisibility()
    {
        QFETCH(int, staff);
        QFETCH(bool, seesTechnical);
        const QString payload = library(staff);
        // Folder 1 and its document are visible to every row.
        QVERIFY(payload.contains(u"1[+]0[+]制度文件;<BR>"_s));
        QVERIFY(payload.contains(u"[+]员工手册.txt[+]"_s));
        // The technical folder and both of its documents appear together or not at all.
        QCOMPARE(payload.contains(u"2[+]0[+]技术资料;<BR>"_s), seesTechnical);
        QCOMPARE(payload.contains(u"[+]接口说明.txt[+]"_s), seesTechnical);
        QCOMPARE(payload.contains(u"[+]产品图册.bin[+]"_s), seesTechnical);
    }

    void folders()
    {
        const qint64 top = newFolder(0, u"项目资料"_s);
        const qint64 inner = newFolder(top, u"合同"_s);
        // IDs grow with creation, so the inner folder's ID exceeds its parent's.
        QVERIFY(top > 0 && inner > top);
        // A new folder has an empty rights list (see folderRights), so even 陈静, who cannot see
        // folder 2, sees it.
        QVERIFY(library(ChenJing).contains(u"%1[+]%2[+]合同;<BR>"_s.arg(inner).arg(top)));

        // Rename and move in one: the client sends the folder's own ID.
        QCOMPARE(get(u"CommDocClsAdd.php"_s, Admin, u"ID=%1&FID=1&CName=%2"_s.arg(inner).arg(EncodeQueryText(u"合同扫描件"_s))),
                 u"SUCCESS:DocID:%1<BR>"_s.arg(inner));
        QVERIFY(library(Admin).contains(u"%1[+]1[+]合同扫描件;<BR>"_s.arg(inner)));
        QCOMPARE(get(u"CommDocClsAdd.php"_s, Admin, u"ID=%1&FID=%1&CName=x"_s.arg(top)),
                 u"ERROR:不能移到自己或下级文件夹之下<BR>"_s);
        // newFolder runs first as an argument and creates a child of top, so the move targets
        // top's own child. That child also stays in top, which is why deleting top is refused
        // below.
        QCOMPARE(get(u"CommDocClsAdd.php"_s, Admin, u"ID=%1&FID=%2&CName=x"_s.arg(top).arg(newFolder(top, u"子"_s))),
                 u"ERROR:不能移到自己或下级文件夹之下<BR>"_s);
        QCOMPARE(get(u"CommDocClsAdd.php"_s, Admin, u"ID=0&FID=99999&CName=x"_s), u"ERROR:文件夹不存在<BR>"_s);
        // Two encoded spaces count as an empty name.
        QCOMPARE(get(u"CommDocClsAdd.php"_s, Admin, u"ID=0&FID=0&CName=%20%20"_s), u"ERROR:参数错误：CName<BR>"_s);
        // 101 characters are refused, so the limit is at most 100.
        QCOMPARE(get(u"CommDocClsAdd.php"_s, Admin, u"ID=0&FID=0&CName="_s + QString(101, u'x')),
                 u"ERROR:内容过长：CName<BR>"_s);
        QCOMPARE(get(u"CommDocClsAdd.php"_s, LiMing, u"ID=0&FID=0&CName=x"_s), NotAdmin);

        // Folder 1 still holds documents 2 and 3.
        QCOMPARE(get(u"CommDocClsDel.php"_s, Admin, u"ID=1"_s), u"ERROR:文件夹不为空，不能删除<BR>"_s);
        QCOMPARE(get(u"CommDocClsDel.php"_s, Admin, u"ID=%1"_s.arg(top)), u"ERROR:文件夹不为空，不能删除<BR>"_s);
        QCOMPARE(get(u"CommDocClsDel.php"_s, LiMing, u"ID=%1"_s.arg(inner)), NotAdmin);
        // inner was moved under folder 1 and has no children, so it can be deleted; the second
        // delete then reports no such folder.
        QCOMPARE(get(u"CommDocClsDel.php"_s, Admin, u"ID=%1"_s.arg(inner)), u"SUCCESS:<BR>"_s);
        QVERIFY(!library(Admin).contains(u"合同扫描件"_s));
        QCOMPARE(get(u"CommDocClsDel.php"_s, Admin, u"ID=%1"_s.arg(inner)), u"ERROR:文件夹不存在<BR>"_s);
    }

    // Names are text in the database only: no name reaches a path.
    void namesAreText()
    {
        const QString traversal = u"../../zentrel.db"_s;
        // The name is stored verbatim, while the database and document 2's bytes, named by ID,
        // stay where they were.
        QCOMPARE(get(u"CommDocRename.php"_s, Admin, u"ID=2&NName="_s + traversal), u"SUCCESS:<BR>"_s);
        QCOMPARE(Stored(u"SELECT name FROM file WHERE id = 2"_s).toString(), traversal);
        QVERIFY(QFile::exists(server.dataDir() + u"/zentrel.db"_s));
        QVERIFY(QFile::exists(server.dataDir() + u"/companies/e000001/files/2"_s));
        const qint64 folder = newFolder(0, u"..\\..\\x"_s);
        QVERIFY(library(Admin).contains(u"%1[+]0[+]..\\..\\x;<BR>"_s.arg(folder)));
        // Puts the seed name back.
        QCOMPARE(get(u"CommDocRename.php"_s, Admin, u"ID=2&NName=%1"_s.arg(EncodeQueryText(u"员工手册.txt"_s))),
                 u"SUCCESS:<BR>"_s);
        QCOMPARE(get(u"CommDocRename.php"_s, LiMing, u"ID=2&NName=x"_s), NotAdmin);
        // ID 1 is not a library document (see the attachment row of moveDocument), so renaming it
        // reports no such document.
        QCOMPARE(get(u"CommDocRename.php"_s, Admin, u"ID=1&NName=x"_s), u"ERROR:文档不存在<BR>"_s);
    }

    void moveDocument_data()
    {
        QTest::addColumn<int>("staff");
        QTest::addColumn<int>("document");
        QTest::addColumn<int>("folder");
        QTest::addColumn<QString>("reply");
        // Rows come in pairs, moving a document and then back, so each pair leaves the seed layout
        // as it was.
        QTest::newRow("uploader") << int(LiMing) << 4 << 0 << u"SUCCESS:<BR>"_s;
        QTest::newRow("uploader back") << int(LiMing) << 4 << 2 << u"SUCCESS:<BR>"_s;
        QTest::newRow("administrator") << int(Admin) << 3 << 2 << u"SUCCESS:<BR>"_s;
        QTest::newRow("administrator back") << int(Admin) << 3 << 1 << u"SUCCESS:<BR>"_s;
        QTest::newRow("someone else") << int(WangFang) << 4 << 0 << u"ERROR:只有管理员或上传者可以移动文档<BR>"_s;
        QTest::newRow("no such folder") << int(Admin) << 3 << 99999 << u"ERROR:文件夹不存在<BR>"_s;
        QTest::newRow("an attachment") << int(Admin) << 1 << 0 << u"ERROR:文档不存在<BR>"_s;
    }

    void moveDocument()
    {
        QFETCH(int, staff);
        QFETCH(int, document);
        QFETCH(int, folder);
        QFETCH(QString, reply);
        // Read first so a refused move can be checked to leave the folder unchanged.
        const qint64 before = Stored(u"SELECT folder_id FROM file WHERE id = %1"_s.arg(document)).toLongLong();
        QCOMPARE(get(u"CommDocParentChang.php"_s, staff, u"ID=%1&FID=%2"_s.arg(document).arg(folder)), reply);
        QCOMPARE(Stored(u"SELECT folder_id FROM file WHERE id = %1"_s.arg(document)).toLongLong(),
                 reply.startsWith(u"SUCCESS:"_s) ? folder : before);
    }

    void moveIntoHiddenFolderRefused()
    {
        // 李明 uploaded document 4 but cannot see a folder closed to him.
        const qint64 closed = newFolder(0, u"财务"_s);
        // A negative entry names a department, as folder 2, open to department 2, lists -2. Here
        // only department 1 remains.
        QCOMPARE(get(u"CommDocFolderRightUpdate.php"_s, Admin, u"FID=%1&SID=-1"_s.arg(closed)), u"SUCCESS:<BR>"_s);
        // A folder hidden from the staff member gets the same reply as an unknown ID.
        QCOMPARE(get(u"CommDocParentChang.php"_s, LiMing, u"ID=4&FID=%1"_s.arg(closed)), u"ERROR:文件夹不存在<BR>"_s);
    }

    void deleteDocument()
    {
        // The bytes file is named by the document's ID and must disappear together with the row.
        const QString bytes = server.dataDir() + u"/companies/e000001/files/3"_s;
        QVERIFY(QFile::exists(bytes));
        QCOMPARE(get(u"CommDocDel.php"_s, LiMing, u"ID=3"_s), NotAdmin);
        QCOMPARE(get(u"CommDocDel.php"_s, Admin, u"ID=3"_s), u"SUCCESS:<BR>"_s);
        QVERIFY(!QFile::exists(bytes));
        QVERIFY(!library(Admin).contains(u"考勤制度"_s));
        QCOMPARE(get(u"CommDocDel.php"_s, Admin, u"ID=3"_s), u"ERROR:文档不存在<BR>"_s);
    }

    void folderRights()
    {
        const qint64 folder = newFolder(0, u"人事档案"_s);
        const QString down = u"FID=%1"_s.arg(folder);
        // A new folder has an empty rights list.
        QCOMPARE(get(u"CommDocFolderRightDown.php"_s, Admin, down), u"SUCCESS:<BR>[=FOLDERRIGHT=]<BR>"_s);
        QCOMPARE(get(u"CommDocFolderRightUpdate.php"_s, Admin, down + u"&SID=7;-4"_s), u"SUCCESS:<BR>"_s);
        QCOMPARE(get(u"CommDocFolderRightDown.php"_s, Admin, down),
                 u"SUCCESS:<BR>[=FOLDERRIGHT=]<BR>%1[+]-4;<BR>%1[+]7;<BR>"_s.arg(folder));
        QVERIFY(library(YangLi).contains(u"人事档案"_s));
        // 陈静 is not staff 7, so she gets in through the -4 entry.
        QVERIFY(library(ChenJing).contains(u"人事档案"_s));
        QVERIFY(!library(LiMing).contains(u"人事档案"_s));
        // A folder below a closed one is closed too, whatever its own list.
        const qint64 inner = newFolder(folder, u"入职"_s);
        QVERIFY(!library(LiMing).contains(u"入职"_s));
        QVERIFY(library(YangLi).contains(u"%1[+]%2[+]入职;<BR>"_s.arg(inner).arg(folder)));

        // An empty SID clears the list and reopens the folder and its child.
        QCOMPARE(get(u"CommDocFolderRightUpdate.php"_s, Admin, down + u"&SID="_s), u"SUCCESS:<BR>"_s);
        QVERIFY(library(LiMing).contains(u"入职"_s));

        const QString badList = u"ERROR:参数错误：SID<BR>"_s;
        // Unknown staff or department IDs, 0 and a part that is not a number each reject the list.
        for (const QString& list : {u"999"_s, u"-999"_s, u"0"_s, u"7;x"_s})
            QCOMPARE(get(u"CommDocFolderRightUpdate.php"_s, Admin, down + u"&SID="_s + list), badList);
        // FID=0 is refused as a bad parameter, while an unknown folder gets its own reply.
        QCOMPARE(get(u"CommDocFolderRightUpdate.php"_s, Admin, u"FID=0&SID=7"_s), u"ERROR:参数错误：FID<BR>"_s);
        QCOMPARE(get(u"CommDocFolderRightUpdate.php"_s, Admin, u"FID=99999&SID=7"_s), u"ERROR:文件夹不存在<BR>"_s);
        // Reading and setting rights are both administrator-only.
        QCOMPARE(get(u"CommDocFolderRightUpdate.php"_s, YangLi, down + u"&SID=7"_s), NotAdmin);
        QCOMPARE(get(u"CommDocFolderRightDown.php"_s, YangLi, down), NotAdmin);
        // The seed folder 2 lists only department 2.
        QCOMPARE(get(u"CommDocFolderRightDown.php"_s, Admin, u"FID=2"_s), u"SUCCESS:<BR>[=FOLDERRIGHT=]<BR>2[+]-2;<BR>"_s);
    }
};

QTEST_GUILESS_MAIN(ServerLibraryTest)
#include "ServerLibraryTest.moc"
