/*
 * Checks fetching stored files, first through the description page, which gives a path, a size and
 * a method, and then through either numbered pieces or the fragment download. FetchStoredFile asks
 * where to save or, in view mode, writes into Tmp and opens the copy. A failed piece or fragment
 * must leave the target unchanged and no partial file behind. The temporary copy on the server is
 * removed once per fetch. ScriptPieces and Raw set up the replies. The helpers for names, filters
 * and piece counts are tested alone, and a final test shows an uploaded attachment joining a
 * TaskEditor.
 */
#include "DocsFixture.h"

#include "docs/StoredFiles.h"
#include "tasks/TaskEditor.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Needed so QFETCH and the data table can carry HttpFixture::Reply values.
Q_DECLARE_METATYPE(HttpFixture::Reply)

namespace {

HttpFixture::Reply Raw(const QByteArray& body, int status = 200)
{
    // Unlike Framed, the body goes out as given, with the chosen status (default 200).
    HttpFixture::Reply reply;
    reply.body = body;
    reply.status = status;
    return reply;
}

// A stored file of size bytes at "dl/T/<id>" whose pieces answer as given.
void ScriptPieces(DocsClient& c, const QString& id, qint64 size, const QList<HttpFixture::Reply>& pieces)
{
    // The description names path "./dl/T/<id>", the size and no encryption; piece k, counted from
    // 0, is served at "dl/T/<id>_<k>.rar", and the temporary delete is answered with success.
    c.server.on(c.page("DocDown.php"), Framed(u"SUCCESS:<BR><./dl/T/"_s + id + u"><BR>filesize:"_s
                                              + QString::number(size) + u"<BR>{加密方法:无}<BR>"_s));
    for (qsizetype k = 0; k < pieces.size(); ++k)
        c.server.on(c.page("dl/T/" + id.toLatin1() + '_' + QByteArray::number(k) + ".rar"), pieces[k]);
    c.server.on(c.page("DocTempDel.php"), Framed(u"SUCCESS:<BR>"_s));
}

}  // namespace

class StoredFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void descriptionAndNames();
    void pieceCounts_data();
    void pieceCounts();
    void downloadAsksAndWritesTheTarget();
    void viewReplacesTheCopyInTmp();
    void failedPieceLeavesTheOldFile_data();
    void failedPieceLeavesTheOldFile();
    void fragmentFormUsesTheFragmentDownload();
    void missingFileSays();
    void attachmentJoinsTheEditor();
};

void StoredFilesTest::descriptionAndNames()
{
    const StoredFileDescription d =
        ParseStoredFileDescription(u"SUCCESS:<BR><./KVXHEX001/31><BR>filesize:23456<BR>{加密方法:无}<BR>"_s);
    // The path is the text after "<./" up to ">", the size follows "filesize:" and the method
    // follows the colon inside the braces.
    QCOMPARE(d.path, u"KVXHEX001/31"_s);
    QCOMPARE(d.size, qint64(23456));
    QCOMPARE(d.method, u"无"_s);
    // This description takes the fragment form, which the fragment test below relies on.
    QVERIFY(d.fragmentForm());
    // An empty path still parses, with size 0.
    QCOMPARE(ParseStoredFileDescription(u"SUCCESS:<BR><./><BR>filesize:0<BR>"_s).size, qint64(0));

    // '?' is dropped, and the filter is "*." plus the extension, or "*.*" when the extension has
    // more than four characters or is absent.
    QCOMPARE(StoredFileName(u"报表?.xls"_s), u"报表.xls"_s);
    QCOMPARE(StoredFileFilter(u"报表.xls"_s), u"*.xls"_s);
    QCOMPARE(StoredFileFilter(u"图.jpeg2"_s), u"*.*"_s);
    QCOMPARE(StoredFileFilter(u"无扩展名"_s), u"*.*"_s);
    // A name never leads out of the folder it is written to.
    QCOMPARE(StoredFileName(u"../../.bashrc"_s), u".._.._.bashrc"_s);
    // Slashes become underscores, and a name made only of two dots becomes a single underscore.
    QCOMPARE(StoredFileName(u".."_s), u"_"_s);
}

void StoredFilesTest::pieceCounts_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("count");
    // A piece holds 1024000 bytes, so one more byte needs a second piece and an empty file needs
    // none.
    QTest::newRow("one whole piece") << qint64(1024000) << qint64(1);
    QTest::newRow("one byte more") << qint64(1024001) << qint64(2);
    QTest::newRow("empty") << qint64(0) << qint64(0);
}

void StoredFilesTest::pieceCounts()
{
    QFETCH(qint64, size);
    QFETCH(qint64, count);
    QCOMPARE(PieceCount(size), count);
}

void StoredFilesTest::downloadAsksAndWritesTheTarget()
{
    DocsClient c;
    // 1024001 bytes arrive as a full piece and a piece of one byte.
    const QByteArray bytes = PatternBytes(1024001);
    ScriptPieces(c, u"40"_s, bytes.size(), {Raw(bytes.left(1024000)), Raw(bytes.mid(1024000))});
    const QString target = c.writeFile(u"手册.bin"_s, "old");
    c.t.prompter.fileNames << target << target;
    // The chooser returns the target both times, and the overwrite question is answered no, then
    // yes.
    c.t.prompter.yesNo << false << true;
    QVERIFY(!FetchStoredFile(c.session, StoredFileKind::LibraryDocument, u"40"_s, u"手册.bin"_s, false));
    QCOMPARE(ReadAll(target), QByteArray("old"));
    QVERIFY(FetchStoredFile(c.session, StoredFileKind::LibraryDocument, u"40"_s, u"手册.bin"_s, false));
    QCOMPARE(ReadAll(target), bytes);
    QCOMPARE(c.t.prompter.shown.count(u"文件“手册.bin”已存在，是否覆盖？"_s), 2);
    QCOMPARE(c.t.progress.captions.last(), u"正在下载文档(关闭进度条可中断下载)..."_s);
    // One progress step per piece.
    QCOMPARE(c.t.progress.steps, 2);
    // A library document is fetched with Flag=1 and an attachment with Flag=2.
    QVERIFY(c.last("DocDown.php").query.contains("&ID=40&Flag=1&"));
    // The temporary copy is deleted on each call, the declined one included.
    QCOMPARE(c.count("DocTempDel.php"), 2);
    // Nothing is opened when the view argument is false.
    QVERIFY(c.t.prompter.opened.isEmpty());
}

void StoredFilesTest::viewReplacesTheCopyInTmp()
{
    DocsClient c;
    // In view mode the file goes to Tmp under the fixture folder without a chooser and is opened,
    // and a second fetch overwrites that copy.
    ScriptPieces(c, u"41"_s, 5, {Raw("first")});
    QVERIFY(FetchStoredFile(c.session, StoredFileKind::Attachment, u"41"_s, u"需求说明.txt"_s, true));
    ScriptPieces(c, u"41"_s, 6, {Raw("second")});
    QVERIFY(FetchStoredFile(c.session, StoredFileKind::Attachment, u"41"_s, u"需求说明.txt"_s, true));
    const QString copy = c.dir(u"Tmp/需求说明.txt"_s);
    QCOMPARE(ReadAll(copy), QByteArray("second"));
    QCOMPARE(c.t.prompter.opened, (QStringList{copy, copy}));
    QVERIFY(c.last("DocDown.php").query.contains("&Flag=2&"));
}

void StoredFilesTest::failedPieceLeavesTheOldFile_data()
{
    QTest::addColumn<HttpFixture::Reply>("secondPiece");
    // 1025000 bytes means a full first piece and a second piece of 1000 bytes; the rows spoil the
    // second with a 404, a cut after 10 bytes, or one byte too many.
    HttpFixture::Reply cut = Raw(QByteArray(1000, 'x'));
    cut.closeAfter = 10;
    QTest::newRow("expired ticket answers Not Found") << Raw("Not Found", 404);
    QTest::newRow("connection cut") << cut;
    QTest::newRow("piece too long") << Raw(QByteArray(1001, 'x'));
}

void StoredFilesTest::failedPieceLeavesTheOldFile()
{
    QFETCH(HttpFixture::Reply, secondPiece);
    DocsClient c;
    ScriptPieces(c, u"40"_s, 1025000, {Raw(QByteArray(1024000, 'a')), secondPiece});
    const QString target = c.writeFile(u"手册.bin"_s, "old");
    c.t.prompter.fileNames << target;
    QVERIFY(!FetchStoredFile(c.session, StoredFileKind::LibraryDocument, u"40"_s, u"手册.bin"_s, false));
    QCOMPARE(ReadAll(target), QByteArray("old"));
    QCOMPARE(c.t.prompter.shown.last(), u"下载错误！"_s);
    // No partial file is left beside the target, and the temporary delete still happens once.
    QCOMPARE(QDir(c.t.dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u"DATA.MDB"_s, u"手册.bin"_s}));
    QCOMPARE(c.count("DocTempDel.php"), 1);
}

void StoredFilesTest::fragmentFormUsesTheFragmentDownload()
{
    DocsClient c;
    const QByteArray bytes = PatternBytes(15000);
    c.server.on(c.page("DocDown.php"), Framed(u"SUCCESS:<BR><./KVXHEX001/31><BR>filesize:15000<BR>{加密方法:无}<BR>"_s));
    // 15000 bytes come as fragments of 10000 and 5000 bytes; the second is replaced by 10000 hex
    // characters containing a non-hex 'G', so its length is right but the content cannot be
    // decoded.
    c.scriptFragments("FragmentDownload.php", bytes, 2, u"0G"_s + QString(9998, u'0'));
    // On failure in view mode nothing is opened and no Tmp copy is made.
    QVERIFY(!FetchStoredFile(c.session, StoredFileKind::Attachment, u"31"_s, u"接口说明.txt"_s, true));
    QCOMPARE(c.t.prompter.shown.last(), u"下载错误！"_s);
    QVERIFY(c.t.prompter.opened.isEmpty());
    QVERIFY(!QFileInfo::exists(c.dir(u"Tmp/接口说明.txt"_s)));

    // Scripted again with good fragments, the same call succeeds.
    c.scriptFragments("FragmentDownload.php", bytes);
    QVERIFY(FetchStoredFile(c.session, StoredFileKind::Attachment, u"31"_s, u"接口说明.txt"_s, true));
    QCOMPARE(ReadAll(c.dir(u"Tmp/接口说明.txt"_s)), bytes);
}

void StoredFilesTest::missingFileSays()
{
    DocsClient c;
    // An empty path with size 0 is reported with a message naming the document, and the call
    // returns false.
    c.server.on(c.page("DocDown.php"), Framed(u"SUCCESS:<BR><./><BR>filesize:0<BR>{加密方法:无}<BR>"_s));
    QVERIFY(!FetchStoredFile(c.session, StoredFileKind::Attachment, u"9"_s, u"旧.doc"_s, true));
    QCOMPARE(c.t.prompter.shown, QStringList{u"文档《旧.doc》不存在,可能已经被本任务其他相关同事删除！"_s});
}

void StoredFilesTest::attachmentJoinsTheEditor()
{
    DocsClient c;
    c.session.organisation.Departments[0].Members = {MemberRec{5, u"张三"_s, u"zs"_s}};
    TaskEditor editor(c.session);
    editor.NewRec();
    const QString path = c.writeFile(u"a.doc"_s, PatternBytes(50));
    // The reply's "(31)" and 【【a.doc】】 give the new document's id and name.
    c.server.on(c.page("xmlupload.php"), Framed(u"SUCCESS:添加文件成功(31)【【a.doc】】<BR>"_s));
    c.t.prompter.fileNames << path;
    AddTaskAttachment(c.session, editor);
    QCOMPARE(c.t.prompter.shown.last(), u"添加成功！"_s);
    QCOMPARE(editor.documents().rowCount(), 1);
    QCOMPARE(editor.documents().text(0, 0), u"31"_s);
    // Column 0 holds the id and column 3 the uploader's name, taken from the session's staff 5.
    QCOMPARE(editor.documents().text(0, 3), u"张三"_s);
    // The list joins id, uploader id and name with "|||".
    QCOMPARE(editor.GetDocList(), u"31|||5|||a.doc"_s);
    QVERIFY(editor.isDirty());

    // A reply without the id and name counts as a failure, so no row is added.
    c.server.on(c.page("xmlupload.php"), Framed(u"SUCCESS:已接收<BR>"_s));
    c.t.prompter.fileNames << path;
    AddTaskAttachment(c.session, editor);
    QVERIFY(c.t.prompter.shown.last().startsWith(u"添加失败-"_s));
    QCOMPARE(editor.documents().rowCount(), 1);
}

QTEST_GUILESS_MAIN(StoredFilesTest)
#include "StoredFilesTest.moc"
