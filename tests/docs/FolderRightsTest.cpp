/*
 * Checks FolderRights against an organisation tree built in RightsClient and rights records
 * scripted as the folder-right download reply. The records name departments by negative ids and
 * staff by positive ids. load turns them into checked tree nodes keyed "E" plus department and "S"
 * plus staff. setChecked spreads a change down to the members and up to the departments, and
 * entriesToSave folds the checks back into the shortest list of ids, which SaveFolderRight sends
 * joined by ';'. The tests also cover failed loads and failed saves.
 */
#include "DocsFixture.h"

#include "docs/FolderRights.h"
#include "org/Organisation.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// 技术部 (1) holds 张三 5, 李四 6 and 开发组 (2) with 王五 7, 赵六 8; 销售部 (3) holds 陈七 9 and
// 张三 again, whose second node is "E3_2".
struct RightsClient : DocsClient {
    // The same MemberRec values are reused for the sub-departments, so staff 5 sits in both
    // department 1 and department 3, and FillOrganisationTree builds the tree from these lists.
    RightsClient()
    {
        Organisation& org = session.organisation;
        org.Departments[0].Members = {MemberRec{5, u"张三"_s, u"zs"_s}, MemberRec{6, u"李四"_s, u"ls"_s},
                                      MemberRec{7, u"王五"_s, u"ww"_s}, MemberRec{8, u"赵六"_s, u"zl"_s},
                                      MemberRec{9, u"陈七"_s, u"cq"_s}};
        const QList<MemberRec> all = org.Departments[0].Members;
        org.Departments << DepartmentRec{1, 0, u"技术部"_s, {}, {all[0], all[1]}}
                        << DepartmentRec{2, 1, u"开发组"_s, {}, {all[2], all[3]}}
                        << DepartmentRec{3, 0, u"销售部"_s, {}, {all[4], all[0]}};
        org.Tree = FillOrganisationTree(org, u"公司"_s);
    }
    void rightsAre(const QString& records)
    {
        // The reply is a SUCCESS header, the [=FOLDERRIGHT=] section marker and then the given
        // records, which may be empty.
        server.on(page("CommDocFolderRightDown.php"), Framed(u"SUCCESS:<BR>[=FOLDERRIGHT=]<BR>"_s + records));
    }
};

QStringList Checked(const FolderRights& rights)
{
    // Keys come out in node order, which the expected lists show to be depth first from E0.
    QStringList keys;
    for (const FolderRights::Node& node : rights.nodes())
        if (node.checked)
            keys << node.key;
    return keys;
}

}  // namespace

class FolderRightsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadAndSave_data();
    void loadAndSave();
    void checkRuleUpAndDown();
    void failedLoadLeavesEverythingCleared();
    void failedSaveSays();
};

void FolderRightsTest::loadAndSave_data()
{
    QTest::addColumn<QString>("records");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("saved");
    // An empty record list reads as everyone allowed, and saving everyone sends an empty SID.
    QTest::newRow("no records: everyone, saved as nobody named")
        << QString() << QStringList{u"E0"_s, u"E1"_s, u"S5"_s, u"S6"_s, u"E2"_s, u"S7"_s, u"S8"_s, u"E3"_s, u"S9"_s,
                                    u"E3_2"_s}
        << QString();
    // In "4[+]-2;" the first field is the folder and the second is the entry: -2 is department 2,
    // checking it and its members, and 9 is one staff member.
    QTest::newRow("a department and a staff member")
        << u"4[+]-2;<BR>4[+]9;<BR>"_s << QStringList{u"E2"_s, u"S7"_s, u"S8"_s, u"S9"_s} << u"-2;9"_s;
    // Staff 5 is checked under department 1 as S5 and under department 3 as E3_2, but one id is
    // saved.
    QTest::newRow("a member of two departments is checked in both")
        << u"4[+]5;<BR>"_s << QStringList{u"S5"_s, u"E3_2"_s} << u"5"_s;
    // 99 and -77 match no node, and a record with a third field is dropped, so only 8 is left.
    QTest::newRow("unknown entries and malformed records are passed over")
        << u"4[+]99;<BR>4[+]-77;<BR>4[+]7[+]x;<BR>4[+]8;<BR>"_s << QStringList{u"S8"_s} << u"8"_s;
}

void FolderRightsTest::loadAndSave()
{
    QFETCH(QString, records);
    QFETCH(QStringList, checked);
    QFETCH(QString, saved);
    RightsClient c;
    c.rightsAre(records);
    c.server.on(c.page("CommDocFolderRightUpdate.php"), Framed(u"SUCCESS:<BR>"_s));
    FolderRights rights(c.session, 4, u"合同"_s);
    QCOMPARE(rights.label(), u"目录：合同"_s);
    QVERIFY(rights.load());
    // The folder id goes out as FID on the load and again on the save.
    QCOMPARE(FormFields(c.last("CommDocFolderRightDown.php").query)[u"FID"_s], u"4"_s);
    QCOMPARE(Checked(rights), checked);
    QVERIFY(rights.SaveFolderRight());
    const QHash<QString, QString> sent = FormFields(c.last("CommDocFolderRightUpdate.php").query);
    QCOMPARE(sent[u"FID"_s], u"4"_s);
    QCOMPARE(sent[u"SID"_s], saved);
    QCOMPARE(c.t.progress.captions.last(), u"保存权限设置至服务器"_s);
}

void FolderRightsTest::checkRuleUpAndDown()
{
    RightsClient c;
    c.rightsAre(QString());
    FolderRights rights(c.session, 4, u"合同"_s);
    QVERIFY(rights.load());

    // One staff member out: the department and every ancestor clear; the rest go one by one.
    rights.setChecked(u"S7"_s, false);
    // Unchecking S7 clears E2, E1 and E0 above it, while department 3 stays whole.
    QCOMPARE(Checked(rights), (QStringList{u"S5"_s, u"S6"_s, u"S8"_s, u"E3"_s, u"S9"_s, u"E3_2"_s}));
    // Department 3 is fully checked and saves as -3. Departments 1 and 2 are not, so their
    // remaining checked members 5, 6 and 8 are listed singly.
    QCOMPARE(rights.entriesToSave(), (QList<int>{-3, 5, 6, 8}));

    // Every member checked again checks the department, and the save names the department.
    rights.setChecked(u"S7"_s, true);
    // With S7 back everything is checked again; unchecking E1 and E3 clears both subtrees and the
    // root with them.
    rights.setChecked(u"E1"_s, false);
    rights.setChecked(u"E3"_s, false);
    QVERIFY(Checked(rights).isEmpty());
    rights.setChecked(u"S7"_s, true);
    rights.setChecked(u"S8"_s, true);
    QCOMPARE(Checked(rights), (QStringList{u"E2"_s, u"S7"_s, u"S8"_s}));
    // S7 and S8 complete department 2, so the save names -2 instead of the two staff.
    QCOMPARE(rights.entriesToSave(), QList<int>{-2});
    rights.setChecked(u"S5"_s, true);
    rights.setChecked(u"S6"_s, true);
    // S5 and S6 complete department 1, and -1 takes in department 2 as well.
    QCOMPARE(rights.entriesToSave(), QList<int>{-1});
    rights.setChecked(u"E3"_s, true);
    QVERIFY(rights.isChecked(u"E0"_s));
    // Checking E3 completes the root, and a fully checked tree saves as the empty list, as in the
    // first data row.
    QVERIFY(rights.entriesToSave().isEmpty());
}

void FolderRightsTest::failedLoadLeavesEverythingCleared()
{
    RightsClient c;
    c.server.on(c.page("CommDocFolderRightDown.php"), Framed(u"ERROR:没有权限<BR>"_s));
    FolderRights rights(c.session, 4, u"合同"_s);
    // A check made before load is wiped when the load fails.
    rights.setChecked(u"E1"_s, true);
    QVERIFY(!rights.load());
    QVERIFY(Checked(rights).isEmpty());
}

void FolderRightsTest::failedSaveSays()
{
    RightsClient c;
    c.server.on(c.page("CommDocFolderRightUpdate.php"), Framed(u"ERROR:参数错误：SID<BR>"_s));
    FolderRights rights(c.session, 4, u"合同"_s);
    // The save is tried without any load.
    rights.setChecked(u"S9"_s, true);
    QVERIFY(!rights.SaveFolderRight());
    QCOMPARE(c.t.prompter.shown, QStringList{u"上传失败！"_s});
}

QTEST_GUILESS_MAIN(FolderRightsTest)
#include "FolderRightsTest.moc"
