/*
 * Checks the two upload paths and the fragment download against a scripted HTTP server in
 * DocsClient. Each test queues the server's framed replies, calls the transfer function once or
 * twice, then reads back the recorded requests, the prompter's questions and the progress captions
 * and steps. The fragment upload sends form bodies, and each fragment is decoded and joined again
 * to prove the stream is whole. The XML upload sends text/xml documents that ParseXmlChunk reads
 * back. The download tests check that a broken fragment leaves the target file as it was and no
 * stray file behind.
 */
#include "DocsFixture.h"

#include "docs/FileTransfer.h"
#include "wire/FileTransfer.h"

#include <QTest>

using namespace Qt::StringLiterals;

class FileTransferTest : public QObject {
    Q_OBJECT
private Q_SLOTS:

    void fragmentUploadStreamsTheFile();
    void fragmentUploadRetriesThenAsks();
    void fragmentDownloadAssemblesTheFile();
    void brokenDownloadLeavesTheOldFile_data();
    void brokenDownloadLeavesTheOldFile();
    void xmlUploadSendsEveryChunk();
    void xmlUploadFailureKeepsErrorXmlAndAsks();
    void xmlUploadStopsAtTheCapacityReply();
    void xmlUploadRefusesMissingAndEmptyFiles();
};

void FileTransferTest::fragmentUploadStreamsTheFile()
{
    DocsClient c;
    // Twenty-five thousand bytes go up as three fragments, one request and one progress step each.
    // The reply string receives the server's final answer, the one carrying the 【【…】】 record.
    const QByteArray bytes = PatternBytes(25000);
    const QString path = c.writeFile(u"资料.bin"_s, bytes);
    c.server.on(c.page("FragmentUpload.php"), {Framed(u"SUCCESS:已接收1/3<BR>"_s), Framed(u"SUCCESS:已接收2/3<BR>"_s),
                                               Framed(u"SUCCESS:上传成功【【9|4|25000|2024-01-01 10:00:00|资料.bin】】<BR>"_s)});
    QString reply;
    // The last argument is appended to every request body after the fragment, so CID ends each
    // body.
    QVERIFY(FragmentUploadFile(c.session, reply, path, u"ID=9&CID=4"_s));
    QVERIFY(reply.contains(u"【【9|4|"_s));
    QCOMPARE(c.t.progress.captions, QStringList{u"正在上传文件..."_s});
    QCOMPARE(c.t.progress.steps, 3);

    QByteArray assembled;
    int index = 0;
    for (const HttpFixture::Request& request : c.server.requests()) {
        const QHash<QString, QString> fields = FormFields(request.body);
        ++index;
        QCOMPARE(fields[u"fName"_s], u"资料.bin"_s);
        QCOMPARE(fields[u"Num"_s], u"3"_s);
        // Index counts from 1 in request order, while Num repeats the total of 3 in every request.
        QCOMPARE(fields[u"Index"_s], QString::number(index));
        QCOMPARE(fields[u"ID"_s], u"9"_s);
        const QString fragment = fields[u"fCon"_s];
        // Only the first fragment starts with FragmentMarker; the comparison with index == 1 also
        // fails if a later fragment carries it.
        QCOMPARE(fragment.startsWith(FragmentMarker), index == 1);
        // The extra fields follow the fragment: the folder is the body's last CID.
        QVERIFY(request.body.endsWith("&ID=9&CID=4"));
        // DecodeFragment yields an optional that is dereferenced here, so an undecodable fragment
        // fails the test instead of adding nothing.
        assembled += *DecodeFragment(fragment);
    }
    QCOMPARE(index, 3);
    QCOMPARE(assembled, bytes);
}

void FileTransferTest::fragmentUploadRetriesThenAsks()
{
    DocsClient c;
    const QString path = c.writeFile(u"a.bin"_s, PatternBytes(10));
    c.server.on(c.page("FragmentUpload.php"), Framed(u"ERROR:写入失败<BR>"_s));
    // The queued answers are yes to the first question and no to the second, which ends the upload
    // with false.
    c.t.prompter.yesNo << true << false;
    QString reply;
    QVERIFY(!FragmentUploadFile(c.session, reply, path, QString()));
    // Four attempts, the question, a series of three, the question again.
    QCOMPARE(c.count("FragmentUpload.php"), 7);
    QCOMPARE(c.t.prompter.shown, (QStringList{u"上传出错，继续尝试？"_s, u"上传出错，继续尝试？"_s}));
    // The progress is closed once, even though the upload fails.
    QCOMPARE(c.t.progress.closes, 1);
}

void FileTransferTest::fragmentDownloadAssemblesTheFile()
{
    DocsClient c;
    const QByteArray bytes = PatternBytes(23456);
    // A middle fragment of this download is 20000 hex characters, as the broken rows show, so
    // 23456 bytes arrive as 10000 + 10000 + 3456 in three steps.
    c.scriptFragments("FragmentDownload.php", bytes);
    const QString target = c.dir(u"out.bin"_s);
    QVERIFY(FragmentDownloadFile(c.session, u"31"_s, u"说明.txt"_s, target, bytes.size()));
    QCOMPARE(ReadAll(target), bytes);
    QCOMPARE(c.t.progress.captions.first(), u"正在下载文件（说明.txt）..."_s);
    QCOMPARE(c.t.progress.steps, 3);
    // The final request asks for Index=3 of document 31.
    QVERIFY(c.last("FragmentDownload.php").query.contains("&ID=31&Index=3&"));
}

void FileTransferTest::brokenDownloadLeavesTheOldFile_data()
{
    QTest::addColumn<int>("brokenIndex");
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("closeEarly");
    // closeEarly rows drop the connection partway through the reply; the other rows answer
    // completely with a bad body.
    QTest::newRow("first fragment cut") << 1 << QString() << true;
    QTest::newRow("middle fragment cut") << 2 << QString() << true;
    QTest::newRow("last fragment cut") << 3 << QString() << true;
    // "ZZ" plus 19998 zeros has the full 20000-character length with digits that are not hex;
    // 19998 zeros alone decode to one byte too few.
    QTest::newRow("damaged hex") << 2 << (u"ZZ"_s + QString(19998, u'0')) << false;
    QTest::newRow("fragment too short") << 2 << QString(19998, u'0') << false;
    // The last fragment arrives complete but empty, so the assembled file would be 3456 bytes
    // short.
    QTest::newRow("empty last fragment") << 3 << QString() << false;
}

void FileTransferTest::brokenDownloadLeavesTheOldFile()
{
    QFETCH(int, brokenIndex);
    QFETCH(QString, fragment);
    QFETCH(bool, closeEarly);
    DocsClient c;
    const QByteArray bytes = PatternBytes(23456);
    c.scriptFragments("FragmentDownload.php", bytes, brokenIndex, fragment, closeEarly);
    const QString target = c.writeFile(u"old.bin"_s, "old content");
    // No expected size is passed here, unlike the successful download.
    QVERIFY(!FragmentDownloadFile(c.session, u"31"_s, u"t"_s, target));
    QCOMPARE(ReadAll(target), QByteArray("old content"));
    // Hidden files are listed too, so a leftover partial file would show up beside the store and
    // the old file.
    QCOMPARE(QDir(c.t.dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u"DATA.MDB"_s, u"old.bin"_s}));
}

void FileTransferTest::xmlUploadSendsEveryChunk()
{
    DocsClient c;
    const QByteArray bytes = PatternBytes(25000);
    const QString path = c.writeFile(u"图纸.dwg"_s, bytes);
    c.server.on(c.page("XmlCommDocUpload.php"),
                {Framed(u"SUCCESS:已接收1/3<BR>"_s), Framed(u"SUCCESS:已接收2/3<BR>"_s),
                 Framed(u"SUCCESS:上传成功【【12|4|25000|2024-01-01 10:00:00|图纸.dwg】】<BR>"_s)});
    const QString reply = XmlUploadFile(c.session, path, 0, 4, u"XmlCommDocUpload.php"_s);
    QCOMPARE(reply, u"SUCCESS:上传成功【【12|4|25000|2024-01-01 10:00:00|图纸.dwg】】<BR>"_s);
    // The whole upload uses a single caption.
    QCOMPARE(c.t.progress.captions, QStringList{u"正在上传文档（关闭进度条可中断上传）..."_s});

    QByteArray assembled;
    qint64 index = 0;
    for (const HttpFixture::Request& request : c.server.requests()) {
        // The identity travels in the document, not in the address.
        QVERIFY(request.query.isEmpty());
        QCOMPARE(request.header("Content-Type"), QByteArray("text/xml"));
        // ParseXmlChunk returns an empty optional on a body it cannot read, which QVERIFY catches
        // before the dereferences below.
        const std::optional<XmlChunk> chunk = ParseXmlChunk(request.body);
        QVERIFY(chunk);
        // The user id 5 and the fixed time come from the DocsClient session, and the validation
        // field must equal XmlValidation of those same two values.
        QCOMPARE(chunk->userId, 5);
        QCOMPARE(chunk->timeText, u"2010-05-06 07:08:09"_s);
        QCOMPARE(chunk->validation, XmlValidation(5, chunk->timeText));
        QCOMPARE(chunk->dirId, 4);
        QCOMPARE(chunk->fileName, u"图纸.dwg"_s);
        QCOMPARE(chunk->fileCount, 3);
        // fileIndex counts from 1, while fileCount and fileSize give the totals in every chunk.
        QCOMPARE(chunk->fileIndex, ++index);
        QCOMPARE(chunk->fileSize, 25000);
        assembled += chunk->content;
    }
    QCOMPARE(assembled, bytes);
}

void FileTransferTest::xmlUploadFailureKeepsErrorXmlAndAsks()
{
    DocsClient c;
    const QString path = c.writeFile(u"a.txt"_s, PatternBytes(100));
    c.server.on(c.page("xmlupload.php"),
                {Framed(u"ERROR:缺少第1块<BR>"_s), Framed(u"SUCCESS:添加文件成功(31)【【a.txt】】<BR>"_s)});
    c.t.prompter.yesNo << true;
    QCOMPARE(XmlUploadFile(c.session, path, 0, 0, u"xmlupload.php"_s), u"SUCCESS:添加文件成功(31)【【a.txt】】<BR>"_s);
    // The question quotes the server's text without its ERROR: prefix and trailing <BR>.
    QCOMPARE(c.t.prompter.shown, QStringList{u"上传出错，是否需要重试？错误信息：缺少第1块"_s});
    QCOMPARE(c.count("xmlupload.php"), 2);
    // The chunk that failed is written as error.xml in the fixture folder, and its index of 1
    // shows it was the first chunk.
    const QByteArray failed = ReadAll(c.dir(u"error.xml"_s));
    QCOMPARE(ParseXmlChunk(failed)->fileIndex, 1);

    // Second round: the log is cleared and a single no answer is queued, so the refusal returns an
    // empty string after one question.
    c.t.prompter.shown.clear();
    c.t.prompter.yesNo << false;
    c.server.on(c.page("xmlupload.php"), Framed(u"ERROR:请先登录后再上传<BR>"_s));
    QVERIFY(XmlUploadFile(c.session, path, 0, 0, u"xmlupload.php"_s).isEmpty());
    QCOMPARE(c.t.prompter.shown.size(), 1);
}

void FileTransferTest::xmlUploadStopsAtTheCapacityReply()
{
    DocsClient c;
    const QString path = c.writeFile(u"a.txt"_s, PatternBytes(30000));
    c.server.on(c.page("XmlCommDocUpload.php"), Framed(u"ERROR:文档容量不足(已用1024MB，最大1024MB)<BR>"_s));
    // 30000 bytes would need several chunks, but the capacity reply ends the upload after the
    // first request, shows the text without asking to retry, and returns empty.
    QVERIFY(XmlUploadFile(c.session, path, 0, 0, u"XmlCommDocUpload.php"_s).isEmpty());
    QCOMPARE(c.t.prompter.shown, QStringList{u"文档容量不足(已用1024MB，最大1024MB)"_s});
    QCOMPARE(c.count("XmlCommDocUpload.php"), 1);
}

void FileTransferTest::xmlUploadRefusesMissingAndEmptyFiles()
{
    DocsClient c;
    const QString empty = c.writeFile(u"空.txt"_s, QByteArray());
    QVERIFY(XmlUploadFile(c.session, empty, 0, 0, u"xmlupload.php"_s).isEmpty());
    QVERIFY(XmlUploadFile(c.session, c.dir(u"无.txt"_s), 0, 0, u"xmlupload.php"_s).isEmpty());
    // An empty path makes the function ask for a file; the queued empty name stands for the user
    // cancelling.
    c.t.prompter.fileNames << QString();
    QVERIFY(XmlUploadFile(c.session, QString(), 0, 0, u"xmlupload.php"_s).isEmpty());
    QCOMPARE(c.t.prompter.shown,
             (QStringList{u"文件“空.txt”没有任何内容！"_s, u"文件“无.txt”不存在！"_s, u"选择文件"_s}));
    // None of the three refusals reaches the server.
    QCOMPARE(c.server.requests().size(), 0);
}

QTEST_GUILESS_MAIN(FileTransferTest)
#include "FileTransferTest.moc"
