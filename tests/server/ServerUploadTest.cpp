// Files coming into a live zentrel-server with the demo seed: XML chunks for new documents
// and attachments, hex fragments for new content, staging of unfinished uploads, capacity
// and clean-up.

#include "DemoRequests.h"

#include "wire/FileTransfer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

namespace {

// Exact reply the XML upload page gives when it does not accept the uploader's proof;
// uploaderProven expects it on every refused row rather than just any error.
const QString SignInFirst = u"ERROR:请先登录后再上传<BR>"_s;

// Demo staff; 李明 uploaded document 4 in folder 2 (open to 技术部), the administrator
// document 2 in folder 1 (open to all).
enum Staff { Admin = 1, LiMing = 2, WangFang = 3, ChenJing = 5, LiuYang = 6, YangLi = 7 };

// Deterministic test bytes: each byte mixes its position, the seed and a step every 251 bytes, so
// the pattern does not repeat every 256 bytes. Different seeds give different content; seeds 7 and
// 8 differ by 13 at every position.
QByteArray Content(qsizetype size, int seed)
{
    // Left uninitialized because the loop writes every byte before the array is returned.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed * 13 + i / 251) & 0xff);
    return bytes;
}

}  // namespace

// All tests share one server process and one open database handle, both set up once in
// initTestCase. init clears only the upload table and the staging folder, so file rows and used
// space carry over between tests; each test therefore measures changes against values it reads
// first.
class ServerUploadTest : public QObject {
    Q_OBJECT

    ServerProcess server;
    // Each upload attempt starts at its own second, as the client takes the time once.
    int attempts = 0;

    QString get(const QString& page, int staff, const QString& query = {}) const
    {
        // Same as DemoGet, always aimed at this test's server.
        return DemoGet(server, page, staff, query);
    }

    // A request with valid credentials, as the running client makes every minute.
    void signIn(int staff) const { QCOMPARE(get(u"DocTempDel.php"_s, staff), u"SUCCESS:<BR>"_s); }

    // Sends `body` as a raw POST with its exact Content-Length, so a test can tamper with the XML
    // freely. `from`, when given, is passed on as the source address; the row "another address"
    // uses it to post from 127.0.0.2.
    QString postBytes(const QString& page, const QByteArray& body, const QString& from = {}) const
    {
        const QByteArray request = "POST /task/e000001/" + page.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Type: text/xml\r\nConnection: close\r\nContent-Length: "
                                   + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        const QByteArray response = RawExchange(server.port, request, 10000, from);
        // Keeps only what follows the first blank line, that is the body after the headers,
        // decoded from GBK.
        const QString text = FromGbk(response.sliced(response.indexOf("\r\n\r\n") + 4));
        // A reply that cannot be unframed, such as a plain error page, comes back as the raw text,
        // so it can still be compared.
        return UnframeGetReply(text, Marker::End).value_or(text);
    }

    XmlChunk chunkOf(int staff, const QByteArray& bytes, qint64 index, const QString& name, qint64 dir)
    {
        XmlChunk chunk;
        chunk.userId = staff;
        // All chunks of one attempt carry the same time and the next attempt a later one: the
        // third attempt is three seconds after the fixed base. The validation is derived from the
        // staff number and this text, so both change together.
        chunk.timeText = QDateTime(QDate(2024, 3, 5), QTime(8, 0)).addSecs(attempts).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        chunk.validation = XmlValidation(staff, chunk.timeText);
        chunk.dirId = dir;
        chunk.fileName = name;
        chunk.fileSize = bytes.size();
        // Count and slice size both come from the whole file size. For 35000 bytes the chunks are
        // 10240 bytes, so the count is 4 and chunk 4 holds 35000 − 3 × 10240 = 4280 bytes; mid
        // returns that shorter remainder for the last index.
        chunk.fileCount = XmlChunkCount(bytes.size());
        chunk.fileIndex = index;
        const qint64 size = XmlChunkSize(bytes.size());
        chunk.content = bytes.mid((index - 1) * size, size);
        return chunk;
    }

    // One attempt at uploading `bytes`, sending the chunks listed (all when empty); the
    // reply to the last chunk sent.
    QString uploadXml(const QString& page, int staff, const QByteArray& bytes, const QString& name, qint64 dir = 0,
                      QList<qint64> indexes = {})
    {
        // Bumped once per call, so every chunk sent below shares one time and forms one attempt.
        ++attempts;
        // An empty list means every chunk, from 1 up to the count.
        if (indexes.isEmpty()) {
            for (qint64 i = 1; i <= XmlChunkCount(bytes.size()); ++i)
                indexes << i;
        }
        // Only the reply to the last chunk sent is kept; earlier replies go unchecked here.
        QString reply;
        for (const qint64 i : indexes)
            reply = postBytes(page, ComposeXmlChunk(chunkOf(staff, bytes, i, name, dir)));
        return reply;
    }

    // Replaces or fills the content of an existing document through the fragment page, with one
    // form post per index. Unlike uploadXml it leaves `attempts` alone, because fragment posts
    // carry no time. Only fragment 1 is encoded with the leading marker, which fragmentRefused
    // shows the server requires.
    QString uploadFragments(int staff, qint64 document, qint64 folder, const QByteArray& bytes, const QString& name,
                            QList<qint64> indexes = {})
    {
        const qint64 count = FragmentCount(bytes.size());
        if (indexes.isEmpty()) {
            for (qint64 i = 1; i <= count; ++i)
                indexes << i;
        }
        QString reply;
        for (const qint64 i : indexes) {
            // Body layout: credentials, company token, name, count, index, hex content, then
            // document ID and folder CID. The whole body is encoded as GBK before posting.
            const QString body = Credentials(staff, DemoPasswordOf(staff)) + u'&' + Token(1, DemoCompanyPassword) + u"&fName="_s
                                 + EncodeFormText(name) + u"&Num=%1&Index=%2&fCon="_s.arg(count).arg(i)
                                 + EncodeFragment(bytes.mid((i - 1) * FragmentBytes, FragmentBytes), i == 1)
                                 + u"&ID=%1&CID=%2"_s.arg(document).arg(folder);
            reply = Http(server.url(u"/task/e000001/FragmentUpload.php"_s), ToGbk(body)).payload();
        }
        return reply;
    }

    static qint64 NewId(const QString& reply)
    {
        // Matches both success forms: the library reply with the ID after the double brackets, and
        // the attachment reply with the ID in parentheses. A reply that matches neither yields an
        // empty capture, which converts to 0, so callers check for an ID greater than 0.
        static const QRegularExpression id(u"^SUCCESS:(?:上传成功【【|添加文件成功\\()([0-9]+)"_s);
        return id.match(reply).captured(1).toLongLong();
    }

    // The stored bytes as a client fetches them.
    QByteArray fetch(int staff, qint64 file) const
    {
        // Flag=1 asks for the stored location, which the reply carries between "<./" and ">".
        const QString payload = get(u"DocDown.php"_s, staff, u"ID=%1&Flag=1"_s.arg(file));
        const QString path = payload.section(u"<./"_s, 1).section(u'>', 0, 0);
        QByteArray bytes;
        // A path starting with the fragment marker means fragment form. Fragments are fetched by
        // index and decoded from between the "[+]" marks, and fetching stops once the count after
        // "(+)" is no larger than the current index. A fragment that fails to decode adds no
        // bytes.
        if (path.startsWith(u"KVXHEX001"_s)) {
            for (qint64 i = 1;; ++i) {
                const QString fragment = get(u"FragmentDownload.php"_s, staff, u"ID=%1&Index=%2"_s.arg(file).arg(i));
                bytes += DecodeFragment(fragment.section(u"[+]"_s, 1, 1)).value_or(QByteArray());
                if (fragment.section(u"(+)"_s, 1, 1).toLongLong() <= i)
                    return bytes;
            }
        }
        // Otherwise the content is in piece form: numbered pieces from _0 upward are concatenated
        // until the first status other than 200.
        for (int k = 0;; ++k) {
            const HttpResult piece = Http(server.url(u"/task/e000001/%1_%2.rar"_s.arg(path).arg(k)));
            if (piece.status != 200)
                return bytes;
            bytes += piece.body;
        }
    }

    qint64 usedSpace() const
    {
        // Staff 5 asks with Capacity=0, and only the used-amount field is read from the reply. If
        // that field is absent, the empty section converts to 0.
        const QString payload = get(u"ModiDocCapcity.php"_s, ChenJing, u"Capacity=0"_s);
        return payload.section(u"已使文档量:"_s, 1).section(u"<BR>"_s, 0, 0).toLongLong();
    }

    qint64 fileRows() const { return Stored(u"SELECT count(*) FROM file"_s).toLongLong(); }

    int stagingFolders() const
    {
        // Counts one folder per unfinished upload; brokenAndRetried expects exactly 1 after a
        // single broken attempt.
        return int(QDir(server.dataDir() + u"/companies/e000001/staging"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The database is opened beside the running server so tests can read and alter rows
        // directly through Stored and Run.
        QVERIFY(server.start());
        QVERIFY(OpenServerDatabase(server));
        // Only these four staff sign in. Staff 6 and 7 never do, which is what the "not signed in
        // lately" row relies on when it is refused.
        for (const int staff : {Admin, LiMing, WangFang, ChenJing})
            signIn(staff);
    }

    void cleanupTestCase()
    {
        // The database is closed before the server stops, and the server must exit with status 0.
        CloseServerDatabase();
        QCOMPARE(server.stop(), 0);
    }

    void init()
    {
        // Every test starts with no unfinished uploads on record and no staging folders on disk.
        QVERIFY(Run(u"DELETE FROM upload"_s));
        QVERIFY(QDir(server.dataDir() + u"/companies/e000001/staging"_s).removeRecursively());
    }

    // Staff 3 uploads 25000 bytes in three chunks into folder 2. Each intermediate reply is
    // checked, the final reply must contain the new ID, the folder, the size, a time and the name,
    // and a staff member with read access to folder 2 must get identical bytes back.
    void libraryDocument()
    {
        const QByteArray bytes = Content(25000, 1);
        const qint64 used = usedSpace();
        // Chunks here are built with chunkOf directly, so the attempt counter is bumped by hand,
        // as uploadXml would do.
        ++attempts;
        QCOMPARE(postBytes(u"XmlCommDocUpload.php"_s, ComposeXmlChunk(chunkOf(WangFang, bytes, 1, u"设计.doc"_s, 2))),
                 u"SUCCESS:已接收1/3<BR>"_s);
        QCOMPARE(postBytes(u"XmlCommDocUpload.php"_s, ComposeXmlChunk(chunkOf(WangFang, bytes, 2, u"设计.doc"_s, 2))),
                 u"SUCCESS:已接收2/3<BR>"_s);
        const QString reply =
            postBytes(u"XmlCommDocUpload.php"_s, ComposeXmlChunk(chunkOf(WangFang, bytes, 3, u"设计.doc"_s, 2)));
        static const QRegularExpression layout(
            u"^SUCCESS:上传成功【【([0-9]+)\\|2\\|25000\\|(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\\|设计\\.doc】】<BR>$"_s);
        const QRegularExpressionMatch m = layout.match(reply);
        QVERIFY2(m.hasMatch(), qPrintable(reply));
        const qint64 id = m.captured(1).toLongLong();
        QCOMPARE(Sha256(fetch(LiMing, id)), Sha256(bytes));
        // Used space grows by exactly the file's size.
        QCOMPARE(usedSpace(), used + 25000);
        // The listing line carries the ID, the uploader's number 3, folder 2, the name, the same
        // time as the upload reply and the size.
        QVERIFY(get(u"CommDocClsAllDown.php"_s, LiMing).contains(u"%1[+]3[+]2[+]设计.doc[+]%2[+]25000;<BR>"_s.arg(id).arg(m.captured(2))));
        QCOMPARE(stagingFolders(), 0);
    }

    void attachment()
    {
        const QByteArray bytes = Content(100, 2);
        // The name is sent as a Windows path containing "..", and directory 99 is also passed.
        const QString reply = uploadXml(u"xmlupload.php"_s, ChenJing, bytes, u"C:\\报表\\..\\季度报表.xls"_s, 99);
        const qint64 id = NewId(reply);
        // The stored name is only the last path component.
        QCOMPARE(reply, u"SUCCESS:添加文件成功(%1)【【季度报表.xls】】<BR>"_s.arg(id));
        // Concatenating kind and folder gives "attachment0": the attachment is kept under folder 0
        // even though 99 was sent.
        QCOMPARE(Stored(u"SELECT kind || folder_id FROM file WHERE id = %1"_s.arg(id)).toString(), u"attachment0"_s);
        QCOMPARE(fetch(ChenJing, id), bytes);
        // Bound to no task yet: its uploader alone reads it.
        QCOMPARE(get(u"DocDown.php"_s, LiMing, u"ID=%1&Flag=2"_s.arg(id)), u"ERROR:没有下载该文档的权限<BR>"_s);
    }

    // An upload is accepted only when the staff member has signed in lately, from the same
    // address, and with the right validation value. Each refused row breaks exactly one of these
    // conditions.
    void uploaderProven_data()
    {
        QTest::addColumn<int>("userId");
        QTest::addColumn<int>("validationOffset");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("signed in lately from here") << int(WangFang) << 0 << QString() << true;
        QTest::newRow("another address") << int(WangFang) << 0 << u"127.0.0.2"_s << false;
        QTest::newRow("not signed in lately") << int(YangLi) << 0 << QString() << false;
        QTest::newRow("wrong validata") << int(WangFang) << 1 << QString() << false;
        QTest::newRow("nobody") << 999 << 0 << QString() << false;
    }

    void uploaderProven()
    {
        QFETCH(int, userId);
        QFETCH(int, validationOffset);
        QFETCH(QString, from);
        QFETCH(bool, accepted);
        ++attempts;
        XmlChunk chunk = chunkOf(userId, Content(10, 3), 1, u"a.txt"_s, 0);
        // The validation is shifted after the chunk is built, so all other fields stay valid.
        chunk.validation += validationOffset;
        const qint64 rows = fileRows();
        const QString reply = postBytes(u"xmlupload.php"_s, ComposeXmlChunk(chunk), from);
        QCOMPARE(reply.startsWith(u"SUCCESS:添加文件成功("_s), accepted);
        if (!accepted)
            QCOMPARE(reply, SignInFirst);
        // A refused upload adds no file row; an accepted one adds exactly one.
        QCOMPARE(fileRows(), rows + (accepted ? 1 : 0));
    }

    // Each row rewrites one piece of the XML for chunk 1 of a 25000-byte upload, which has 3
    // chunks. In the "chunk larger than its size" row, a declared size of 20000 implies 2 chunks,
    // so the unchanged count of 3 is the field the reply names. Row "folder hidden from the
    // uploader" relies on staff 5 having no access to folder 2.
    void chunkRefused_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("reply");
        const QString lib = u"XmlCommDocUpload.php"_s;
        const QString att = u"xmlupload.php"_s;
        QTest::newRow("document type") << att << "<root>"_ba << "<!DOCTYPE root><root>"_ba
                                       << u"ERROR:上传内容格式错误<BR>"_s;
        QTest::newRow("entity") << att << "<root>"_ba << "<!DOCTYPE r [<!ENTITY e \"x\">]><root>"_ba
                                << u"ERROR:上传内容格式错误<BR>"_s;
        QTest::newRow("chunk count not the size's") << att << "<filenum>3"_ba << "<filenum>4"_ba
                                                    << u"ERROR:参数错误：filenum<BR>"_s;
        QTest::newRow("index past the count") << att << "<fileindex>1"_ba << "<fileindex>4"_ba
                                              << u"ERROR:参数错误：fileindex<BR>"_s;
        QTest::newRow("chunk larger than its size") << att << "<filesize>25000"_ba << "<filesize>20000"_ba
                                                    << u"ERROR:参数错误：filenum<BR>"_s;
        QTest::newRow("empty file") << att << "<filesize>25000"_ba << "<filesize>0"_ba << u"ERROR:参数错误：filesize<BR>"_s;
        QTest::newRow("replacing by XML") << lib << "<docid>0"_ba << "<docid>4"_ba << u"ERROR:参数错误：docid<BR>"_s;
        QTest::newRow("folder hidden from the uploader") << lib << "<dirid>0"_ba << "<dirid>2"_ba
                                                         << u"ERROR:文件夹不存在<BR>"_s;
        QTest::newRow("no such folder") << lib << "<dirid>0"_ba << "<dirid>99999"_ba << u"ERROR:文件夹不存在<BR>"_s;
        QTest::newRow("name of only a path") << att << "<filename>a.txt"_ba << "<filename>../"_ba
                                             << u"ERROR:参数错误：filename<BR>"_s;
    }

    void chunkRefused()
    {
        QFETCH(QString, page);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, reply);
        ++attempts;
        QByteArray document = ComposeXmlChunk(chunkOf(ChenJing, Content(25000, 4), 1, u"a.txt"_s, 0));
        // Guards the row itself: if the text to replace were absent, the unaltered chunk would be
        // sent and the test would check nothing.
        QVERIFY(document.contains(from));
        document.replace(from, to);
        const qint64 rows = fileRows();
        QCOMPARE(postBytes(page, document), reply);
        // A refused chunk leaves neither a file row nor an upload record.
        QCOMPARE(fileRows(), rows);
        QCOMPARE(Stored(u"SELECT count(*) FROM upload"_s).toInt(), 0);
    }

    // Names are stored as text; every file on disk is named by its number.
    void traversalNames()
    {
        // The name climbs out of the data folder, but only its last component is stored.
        const QString reply = uploadXml(u"XmlCommDocUpload.php"_s, Admin, Content(10, 5), u"../../zentrel.db"_s);
        QCOMPARE(Stored(u"SELECT name FROM file WHERE id = %1"_s.arg(NewId(reply))).toString(), u"zentrel.db"_s);
        // The fragment path uses backslashes to replace document 2 in folder 1, and again only the
        // last component survives.
        const QString fragments = uploadFragments(Admin, 2, 1, Content(10, 6), u"..\\..\\..\\server.lock"_s);
        QVERIFY2(fragments.endsWith(u"|server.lock】】<BR>"_s), qPrintable(fragments));
        const QDir files(server.dataDir() + u"/companies/e000001/files"_s);
        // Every file in the files folder must be named by a number without a leading zero.
        for (const QString& name : files.entryList(QDir::Files))
            QVERIFY2(QRegularExpression(u"^[1-9][0-9]*$"_s).match(name).hasMatch(), qPrintable(name));
        // The database name still appears in exactly three files of the data folder, so nothing
        // was written next to it.
        QCOMPARE(QDir(server.dataDir()).entryList(QDir::Files).filter(u"zentrel.db"_s).size(), 3);  // with -wal, -shm
    }

    // Broken at any chunk: no document, the used space as it was; a new attempt completes
    // with the same bytes and replaces what the broken one left.
    void brokenAndRetried_data()
    {
        // Each row uses 35000 bytes, so 4 chunks. A negative index sends that chunk one byte
        // short.
        QTest::addColumn<QList<qint64>>("sent");
        QTest::addColumn<QString>("reply");
        QTest::newRow("after chunk 1") << QList<qint64>{1} << u"SUCCESS:已接收1/4<BR>"_s;
        QTest::newRow("in the middle") << QList<qint64>{1, 2} << u"SUCCESS:已接收2/4<BR>"_s;
        QTest::newRow("last without one before") << QList<qint64>{1, 2, 4} << u"ERROR:缺少第3块<BR>"_s;
        QTest::newRow("last one short") << QList<qint64>{1, 2, 3, -4} << u"ERROR:参数错误：fileContent<BR>"_s;
    }

    void brokenAndRetried()
    {
        QFETCH(QList<qint64>, sent);
        QFETCH(QString, reply);
        // Seeding with the row's length gives each row different bytes.
        const QByteArray bytes = Content(35000, int(sent.size()));
        const qint64 used = usedSpace();
        const qint64 rows = fileRows();
        ++attempts;
        QString last;
        for (const qint64 index : sent) {
            XmlChunk chunk = chunkOf(LiMing, bytes, qAbs(index), u"图纸.dwg"_s, 2);
            if (index < 0)
                chunk.content.chop(1);
            last = postBytes(u"XmlCommDocUpload.php"_s, ComposeXmlChunk(chunk));
        }
        QCOMPARE(last, reply);
        QCOMPARE(fileRows(), rows);
        QCOMPARE(usedSpace(), used);
        // The broken attempt leaves exactly one staging folder behind.
        QCOMPARE(stagingFolders(), 1);

        // uploadXml starts a new attempt with a later time, and that attempt must take over the
        // leftover staging: once it completes, no upload record and no staging folder remain.
        const qint64 id = NewId(uploadXml(u"XmlCommDocUpload.php"_s, LiMing, bytes, u"图纸.dwg"_s, 2));
        QVERIFY(id > 0);
        QCOMPARE(Sha256(fetch(LiMing, id)), Sha256(bytes));
        QCOMPARE(usedSpace(), used + 35000);
        QCOMPARE(Stored(u"SELECT count(*) FROM upload"_s).toInt(), 0);
        QCOMPARE(stagingFolders(), 0);
    }

    // Broken at a random chunk 50 times: resumed, started again, or cut inside a request;
    // each time the stored file has the source's SHA-256.
    void randomBreaks()
    {
        // A fixed seed makes all 50 rounds the same on every run.
        QRandomGenerator random(20241213);
        for (int round = 0; round < 50; ++round) {
            const QByteArray bytes = Content(1 + random.bounded(40000), round);
            const qint64 count = XmlChunkCount(bytes.size());
            // The break point lies in 1 to count; at 1 nothing is sent before the break.
            const qint64 brokenAt = 1 + random.bounded(count);
            // Mode 0 resumes at the break under the same attempt. Mode 1 starts over from chunk 1
            // under a new attempt. Mode 2 first sends half of the break chunk's body with the full
            // Content-Length and a short wait, then resumes as in mode 0.
            const int mode = random.bounded(3);
            const qint64 used = usedSpace();
            const QString name = u"断点%1.bin"_s.arg(round);
            ++attempts;
            for (qint64 i = 1; i < brokenAt; ++i)
                QVERIFY(postBytes(u"xmlupload.php"_s, ComposeXmlChunk(chunkOf(WangFang, bytes, i, name, 0))).startsWith(u"SUCCESS:"_s));
            if (mode == 2) {
                const QByteArray body = ComposeXmlChunk(chunkOf(WangFang, bytes, brokenAt, name, 0));
                RawExchange(server.port, "POST /task/e000001/xmlupload.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                                             + QByteArray::number(body.size()) + "\r\n\r\n" + body.first(body.size() / 2), 50);
            }
            if (mode == 1)
                ++attempts;  // a new attempt, as after a restart of the client
            QString reply;
            for (qint64 i = mode == 1 ? 1 : brokenAt; i <= count; ++i)
                reply = postBytes(u"xmlupload.php"_s, ComposeXmlChunk(chunkOf(WangFang, bytes, i, name, 0)));
            const qint64 id = NewId(reply);
            QVERIFY2(id > 0, qPrintable(u"round %1: %2"_s.arg(round).arg(reply)));
            // Both the checksum recorded by the server and the bytes fetched back must equal the
            // source's SHA-256.
            QCOMPARE(Stored(u"SELECT sha256 FROM file WHERE id = %1"_s.arg(id)).toString(), Sha256(bytes));
            QCOMPARE(Sha256(fetch(WangFang, id)), Sha256(bytes));
            // Used space grows by the file size once per round, whichever mode ran.
            QCOMPARE(usedSpace(), used + bytes.size());
        }
        QCOMPARE(Stored(u"SELECT count(*) FROM upload"_s).toInt(), 0);
    }

    // Chunks of 102,400 bytes above 5,242,880 bytes; the XML pages take bodies up to 2 MiB.
    void largeChunks()
    {
        // One byte over the threshold, so 102400-byte chunks: 52 of them, the last holding 5242881
        // − 51 × 102400 = 20481 bytes.
        const QByteArray bytes = Content(5242881, 12);
        const qint64 id = NewId(uploadXml(u"xmlupload.php"_s, LiMing, bytes, u"大图.tif"_s));
        QVERIFY(id > 0);
        QCOMPARE(Sha256(fetch(LiMing, id)), Sha256(bytes));

        ++attempts;
        XmlChunk oversized = chunkOf(LiMing, bytes, 1, u"大图.tif"_s, 0);
        // The body is still under the 2 MiB limit, so the page parses it and refuses content
        // longer than a chunk.
        oversized.content = QByteArray(1100 * 1024, 'x');
        QCOMPARE(postBytes(u"xmlupload.php"_s, ComposeXmlChunk(oversized)), u"ERROR:参数错误：fileContent<BR>"_s);
        oversized.content = QByteArray(1600 * 1024, 'x');
        const QByteArray body = ComposeXmlChunk(oversized);
        // Checks that this content really pushes the encoded body past 2 MiB, rather than assuming
        // it.
        QVERIFY(body.size() > 2 * 1024 * 1024);
        const QByteArray refused = RawExchange(server.port, "POST /task/e000001/xmlupload.php HTTP/1.1\r\nContent-Length: "
                                                                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // The server answers 413 instead of parsing the XML.
        QVERIFY2(refused.startsWith("HTTP/1.1 413"), refused.left(100).constData());
    }

    void missingAndRepeatedChunks()
    {
        const QByteArray bytes = Content(30000, 7);
        ++attempts;
        // Overrides a chunk's content with the 10240-byte slice of `content` at that index, so a
        // chunk can carry other bytes under the same attempt.
        const auto send = [&](qint64 index, const QByteArray& content) {
            XmlChunk chunk = chunkOf(WangFang, bytes, index, u"合同.pdf"_s, 0);
            chunk.content = content.mid((index - 1) * 10240, 10240);
            return postBytes(u"xmlupload.php"_s, ComposeXmlChunk(chunk));
        };
        QCOMPARE(send(1, bytes), u"SUCCESS:已接收1/3<BR>"_s);
        // Chunk 3 before chunk 2 is refused and names the missing chunk.
        QCOMPARE(send(3, bytes), u"ERROR:缺少第2块<BR>"_s);
        QCOMPARE(send(2, Content(30000, 8)), u"SUCCESS:已接收2/3<BR>"_s);
        // The second copy of chunk 2 replaces the first; the final fetch equals `bytes` only if
        // the later copy won.
        QCOMPARE(send(2, bytes), u"SUCCESS:已接收2/3<BR>"_s);  // replaces the earlier copy
        const qint64 id = NewId(send(3, bytes));
        QVERIFY(id > 0);
        QCOMPARE(fetch(WangFang, id), bytes);
    }

    // Each chunk's checksum is taken on receipt: chunks lost or damaged on disk fail the
    // assembly, store nothing, and are asked for again one after the other.
    void alteredStagedChunk_data()
    {
        QTest::addColumn<qint64>("cutAt");        // the staged file's length after a crash; -1: kept
        QTest::addColumn<QByteArray>("chunkTwo");  // written over chunk 2; empty: nothing
        QTest::addColumn<QList<int>>("missing");  // the chunks asked for, in turn
        const QByteArray chunk = Content(35000, 13).mid(10240, 10240);
        QByteArray flipped = chunk;
        flipped[5000] = char(flipped[5000] ^ 1);
        QTest::newRow("zero-filled") << qint64(-1) << QByteArray(10240, '\0') << QList<int>{2};
        QTest::newRow("one bit changed") << qint64(-1) << flipped << QList<int>{2};
        QTest::newRow("cut short in chunk 2") << qint64(10240 + 4096) << QByteArray() << QList<int>{2, 3};
        QTest::newRow("gone") << qint64(0) << QByteArray() << QList<int>{1, 2, 3};
    }

    void alteredStagedChunk()
    {
        QFETCH(qint64, cutAt);
        QFETCH(QByteArray, chunkTwo);
        QFETCH(QList<int>, missing);
        const QByteArray bytes = Content(35000, 13);
        const qint64 used = usedSpace();
        const qint64 rows = fileRows();
        // Chunks 1 to 3 of 4 are staged, leaving the last chunk to trigger assembly.
        QCOMPARE(uploadXml(u"xmlupload.php"_s, WangFang, bytes, u"损坏.bin"_s, 0, {1, 2, 3}), u"SUCCESS:已接收3/4<BR>"_s);
        // The only upload record's ID names the staging folder that holds the data file.
        QFile staged(server.dataDir()
                     + u"/companies/e000001/staging/%1/data"_s.arg(Stored(u"SELECT id FROM upload"_s).toLongLong()));
        if (cutAt == 0) {
            QVERIFY(staged.remove());
        } else {
            QVERIFY(staged.open(QIODevice::ReadWrite));
            if (cutAt > 0)
                QVERIFY(staged.resize(cutAt));
            if (!chunkTwo.isEmpty())
                QVERIFY(staged.seek(10240) && staged.write(chunkTwo) == chunkTwo.size());
            staged.close();
        }
        const auto send = [&](qint64 index) {
            return postBytes(u"xmlupload.php"_s, ComposeXmlChunk(chunkOf(WangFang, bytes, index, u"损坏.bin"_s, 0)));
        };
        // For each damaged chunk in turn: the last chunk is refused and names it, nothing is
        // stored, used space is unchanged, and resending that chunk is accepted with its own index
        // in the reply.
        for (const int index : std::as_const(missing)) {
            QCOMPARE(send(4), u"ERROR:缺少第%1块<BR>"_s.arg(index));
            QCOMPARE(fileRows(), rows);
            QCOMPARE(usedSpace(), used);
            QCOMPARE(send(index), u"SUCCESS:已接收%1/4<BR>"_s.arg(index));
        }
        const qint64 id = NewId(send(4));
        QVERIFY(id > 0);
        QCOMPARE(fetch(WangFang, id), bytes);
    }

    // The reply to the last chunk was lost: its repeat answers the same success and stores
    // nothing twice; other bytes under the same key are no repeat.
    void lastChunkRepeated_data()
    {
        // Covers both XML pages, a file that is a single chunk, and fragments replacing document 5
        // in folder 2.
        QTest::addColumn<QString>("page");
        QTest::addColumn<qint64>("size");
        QTest::newRow("library document") << u"XmlCommDocUpload.php"_s << qint64(25000);
        QTest::newRow("attachment") << u"xmlupload.php"_s << qint64(25000);
        QTest::newRow("one chunk only") << u"xmlupload.php"_s << qint64(500);
        QTest::newRow("fragments") << u"FragmentUpload.php"_s << qint64(25000);
    }

    void lastChunkRepeated()
    {
        QFETCH(QString, page);
        QFETCH(qint64, size);
        const QByteArray bytes = Content(size, 14);
        const bool fragments = page == u"FragmentUpload.php"_s;
        const qint64 last = fragments ? FragmentCount(bytes.size()) : XmlChunkCount(bytes.size());
        QByteArray other = bytes;
        // Differs from `bytes` only in the final byte, so only the last chunk differs.
        other[other.size() - 1] = char(other.back() ^ 1);
        // For the XML pages, chunks are posted directly under the current attempt, so repeats
        // share the first send's time and validation.
        const auto send = [&](const QByteArray& content, const QList<qint64>& indexes) {
            if (fragments)
                return uploadFragments(Admin, 5, 2, content, u"产品图册v2.bin"_s, indexes);
            const QString name = u"重复.doc"_s;
            QString reply;
            for (const qint64 i : indexes)
                reply = postBytes(page, ComposeXmlChunk(chunkOf(LiMing, content, i, name, 0)));
            return reply;
        };
        QList<qint64> all;
        for (qint64 i = 1; i <= last; ++i)
            all << i;
        // Bumped once only, so every send below belongs to the same attempt.
        ++attempts;
        const QString first = send(bytes, all);
        QVERIFY2(first.contains(u"成功"_s), qPrintable(first));
        const qint64 rows = fileRows();
        const qint64 used = usedSpace();
        // Two repeats of the last chunk each return the first reply unchanged and add no row or
        // space.
        QCOMPARE(send(bytes, {last}), first);
        QCOMPARE(send(bytes, {last}), first);
        QCOMPARE(fileRows(), rows);
        QCOMPARE(usedSpace(), used);
        // Skipped for a one-chunk file, whose last chunk is also chunk 1.
        if (last > 1) {
            // Other bytes in the last chunk are not a repeat; they count as an attempt with no
            // earlier chunks.
            QCOMPARE(send(other, {last}), u"ERROR:缺少第1块<BR>"_s);
            QCOMPARE(fileRows(), rows);
        }
        // The refused send leaves no upload record.
        QCOMPARE(Stored(u"SELECT count(*) FROM upload"_s).toInt(), 0);
    }

    void capacity()
    {
        // Staff 6 may not change the capacity, and the administrator is refused any value outside
        // 1 to 999999.
        QCOMPARE(get(u"ModiDocCapcity.php"_s, LiuYang, u"Capacity=5"_s), u"ERROR:修改错误[无权修改文档容量]<BR>"_s);
        for (const QString& value : {u"1000000"_s, u"-1"_s, u"x"_s})
            QCOMPARE(get(u"ModiDocCapcity.php"_s, Admin, u"Capacity="_s + value),
                     u"ERROR:修改错误[容量必须是1-999999的整数]<BR>"_s);
        const qint64 used = usedSpace();
        // Room for a little under a megabyte or two.
        const qint64 capacityMb = used / 1048576 + 2;
        // The default capacity is restored even when a failed check ends the test early.
        const auto restore = qScopeGuard([&] { get(u"ModiDocCapcity.php"_s, Admin, u"Capacity=1024"_s); });
        QCOMPARE(get(u"ModiDocCapcity.php"_s, Admin, u"Capacity=%1"_s.arg(capacityMb)),
                 u"SUCCESS:最大文档量:%1<BR>已使文档量:%2<BR>"_s.arg(capacityMb).arg(used));
        const qint64 left = capacityMb * 1048576 - used;
        QVERIFY(left > 20000);
        const qint64 rows = fileRows();
        // Only chunk 1 is sent; it is refused because the declared size is one byte over the room
        // left.
        const QString refused = uploadXml(u"xmlupload.php"_s, WangFang, Content(left + 1, 9), u"大文件.zip"_s, 0, {1});
        QVERIFY2(QRegularExpression(u"^ERROR:文档容量不足\\(已用[0-9]+\\.[0-9]{2}MB，最大%1MB\\)<BR>$"_s.arg(capacityMb))
                     .match(refused)
                     .hasMatch(),
                 qPrintable(refused));
        QCOMPARE(fileRows(), rows);
        // Checked again at the end: two uploads cannot both take the last space.
        const QByteArray first = Content(left - 5000, 9);
        // Size of the final chunk: for 30000 bytes in 10240-byte chunks, 30000 − 2 × 10240 = 9520.
        const qint64 lastChunk = first.size() - (XmlChunkCount(first.size()) - 1) * XmlChunkSize(first.size());
        QList<qint64> allButLast;
        for (qint64 i = 1; i < XmlChunkCount(first.size()); ++i)
            allButLast << i;
        // Remembered so the final chunk can later be sent with this attempt's time.
        const int attempt = attempts;
        QVERIFY(uploadXml(u"xmlupload.php"_s, WangFang, first, u"一.zip"_s, 0, allButLast).startsWith(u"SUCCESS:已接收"_s));
        // Staff 5 completes a whole upload in between, taking 5000 + lastChunk bytes. The room
        // left is then smaller than the first upload's size, although the first upload had room
        // when its chunk 1 arrived.
        const qint64 second = NewId(uploadXml(u"xmlupload.php"_s, ChenJing, Content(5000 + lastChunk, 9), u"二.zip"_s));
        QVERIFY(second > 0);
        // With the counter reset, uploadXml's increment yields the same value as at the first
        // call. For example, 10 becomes 11 at the first call, is reset to 10, and becomes 11
        // again.
        attempts = attempt;  // the same attempt goes on
        QVERIFY(uploadXml(u"xmlupload.php"_s, WangFang, first, u"一.zip"_s, 0, {XmlChunkCount(first.size())})
                    .startsWith(u"ERROR:文档容量不足"_s));
        QCOMPARE(Stored(u"SELECT count(*) FROM upload"_s).toInt(), 0);
        // Replacing content needs room for the difference only.
        QVERIFY(uploadFragments(LiMing, 4, 2, Content(left, 10), u"接口说明.txt"_s).startsWith(u"ERROR:文档容量不足"_s));
        // The first 19 characters cover the reply through "1024<", so the used amount that follows
        // is not compared.
        QCOMPARE(get(u"ModiDocCapcity.php"_s, Admin, u"Capacity=1024"_s).left(19), u"SUCCESS:最大文档量:1024<BR>"_s.left(19));
        // Only staff 5's upload added space; the refused ones took nothing.
        QCOMPARE(usedSpace(), used + 5000 + lastChunk);
    }

    void fragments()
    {
        const QByteArray bytes = Content(25000, 11);
        const qint64 used = usedSpace();
        // Document 4's current size, so the change in used space can be checked exactly.
        const qint64 before = Stored(u"SELECT size FROM file WHERE id = 4"_s).toLongLong();
        // 25000 bytes make 3 fragments; only the first is sent here.
        QCOMPARE(uploadFragments(LiMing, 4, 2, bytes, u"接口说明v2.txt"_s, {1}), u"SUCCESS:已接收1/3<BR>"_s);
        // Started again: fragment 1 begins a new attempt.
        const QString reply = uploadFragments(LiMing, 4, 2, bytes, u"接口说明v2.txt"_s);
        QVERIFY2(QRegularExpression(u"^SUCCESS:上传成功【【4\\|2\\|25000\\|\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\|接口说明v2\\.txt】】<BR>$"_s)
                     .match(reply)
                     .hasMatch(),
                 qPrintable(reply));
        // The location is now in fragment form.
        QCOMPARE(get(u"DocDown.php"_s, Admin, u"ID=4&Flag=1"_s).section(u"<BR>"_s, 1, 1), u"<./KVXHEX001/4>"_s);
        QCOMPARE(fetch(WangFang, 4), bytes);
        // Used space changes by the new size minus the old one.
        QCOMPARE(usedSpace(), used - before + 25000);
        QCOMPARE(stagingFolders(), 0);
        // Completion leaves neither staging nor a temporary file beside the document's file.
        QVERIFY(!QFile::exists(server.dataDir() + u"/companies/e000001/files/4.new"_s));

        // A piece-form document replaced by fragments changes form.
        QVERIFY(uploadFragments(Admin, 5, 2, bytes, u"产品图册.bin"_s).startsWith(u"SUCCESS:上传成功【【5|"_s));
        QCOMPARE(fetch(Admin, 5), bytes);
    }

    void fragmentRefused_data()
    {
        QTest::addColumn<int>("staff");
        QTest::addColumn<QString>("fields");  // the body after the credentials and token
        QTest::addColumn<QString>("reply");
        // A full first fragment with its marker and a 10-byte tail without one. `hex.mid(10)`
        // drops the 10-character marker in the "too long" row, so the last fragment carries 10000
        // + 10 bytes.
        const QString hex = EncodeFragment(QByteArray(10000, 'a'), true);
        const QString tail = EncodeFragment(QByteArray(10, 'a'), false);
        QTest::newRow("neither uploader nor administrator")
            << int(WangFang) << u"fName=a&Num=1&Index=1&fCon=KVXHEX001:00&ID=4&CID=2"_s
            << u"ERROR:只有管理员或上传者可以替换文档<BR>"_s;
        QTest::newRow("folder not the document's") << int(LiMing) << u"fName=a&Num=1&Index=1&fCon=KVXHEX001:00&ID=4&CID=1"_s
                                                   << u"ERROR:参数错误：CID<BR>"_s;
        QTest::newRow("no folder") << int(LiMing) << u"fName=a&Num=1&Index=1&fCon=KVXHEX001:00&ID=4"_s
                                   << u"ERROR:参数错误：CID<BR>"_s;
        QTest::newRow("not hex") << int(LiMing) << u"fName=a&Num=1&Index=1&fCon=KVXHEX001:0G&ID=4&CID=2"_s
                                 << u"ERROR:参数错误：fCon<BR>"_s;
        QTest::newRow("no marker on the first") << int(LiMing) << u"fName=a&Num=1&Index=1&fCon=00&ID=4&CID=2"_s
                                                << u"ERROR:参数错误：fCon<BR>"_s;
        QTest::newRow("short before the last") << int(LiMing) << u"fName=a&Num=2&Index=1&fCon=KVXHEX001:00&ID=4&CID=2"_s
                                               << u"ERROR:参数错误：fCon<BR>"_s;
        QTest::newRow("too long") << int(LiMing) << u"fName=a&Num=2&Index=2&fCon=%1%2&ID=4&CID=2"_s.arg(hex.mid(10), tail)
                                  << u"ERROR:参数错误：fCon<BR>"_s;
        QTest::newRow("index past the count") << int(LiMing) << u"fName=a&Num=1&Index=2&fCon=00&ID=4&CID=2"_s
                                              << u"ERROR:参数错误：Index<BR>"_s;
        QTest::newRow("more fragments than a file may have")
            << int(LiMing) << u"fName=a&Num=60000&Index=1&fCon=%1&ID=4&CID=2"_s.arg(hex) << u"ERROR:参数错误：Num<BR>"_s;
        // ID 1 is an attachment, and the fragment page does not find it as a document.
        QTest::newRow("an attachment") << int(Admin) << u"fName=a&Num=1&Index=1&fCon=KVXHEX001:00&ID=1&CID=0"_s
                                       << u"ERROR:文档不存在<BR>"_s;
        QTest::newRow("a later fragment first") << int(LiMing) << u"fName=a&Num=2&Index=2&fCon=%1&ID=4&CID=2"_s.arg(tail)
                                                << u"ERROR:缺少第1块<BR>"_s;
    }

    void fragmentRefused()
    {
        QFETCH(int, staff);
        QFETCH(QString, fields);
        QFETCH(QString, reply);
        // Each refusal must leave document 4's checksum unchanged.
        const QString sha = Stored(u"SELECT sha256 FROM file WHERE id = 4"_s).toString();
        const QString body = Credentials(staff, DemoPasswordOf(staff)) + u'&' + Token(1, DemoCompanyPassword) + u'&' + fields;
        QCOMPARE(Http(server.url(u"/task/e000001/FragmentUpload.php"_s), ToGbk(body)).payload(), reply);
        QCOMPARE(Stored(u"SELECT sha256 FROM file WHERE id = 4"_s).toString(), sha);
    }

    // Retries after a crash are never stopped by the limit, since each replaces its file's staging.
    void unfinishedLimit()
    {
        // Staff 3 may hold five unfinished uploads; a sixth distinct file is refused.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(uploadXml(u"xmlupload.php"_s, WangFang, Content(20000, i), u"%1.txt"_s.arg(i), 0, {1}),
                     u"SUCCESS:已接收1/2<BR>"_s);
        QCOMPARE(uploadXml(u"xmlupload.php"_s, WangFang, Content(20000, 5), u"5.txt"_s, 0, {1}),
                 u"ERROR:未完成的上传过多，请稍后再试<BR>"_s);
        // Repeating file 0 in full still succeeds at the limit and finishes its record, leaving
        // four.
        QVERIFY(NewId(uploadXml(u"xmlupload.php"_s, WangFang, Content(20000, 0), u"0.txt"_s)) > 0);
        QCOMPARE(Stored(u"SELECT count(*) FROM upload"_s).toInt(), 4);
    }

    void stagingAge()
    {
        QCOMPARE(uploadXml(u"xmlupload.php"_s, WangFang, Content(20000, 1), u"旧.txt"_s, 0, {1}), u"SUCCESS:已接收1/2<BR>"_s);
        QCOMPARE(uploadXml(u"xmlupload.php"_s, ChenJing, Content(20000, 1), u"新.txt"_s, 0, {1}), u"SUCCESS:已接收1/2<BR>"_s);
        QCOMPARE(stagingFolders(), 2);
        // A day old: the next upload sweeps it.
        QVERIFY(Run(u"UPDATE upload SET started_at = started_at - 86401 WHERE staff_id = 3"_s));
        // Staff 2's upload sweeps staff 3's record; the folder count stays at 2, one removed and
        // one added.
        QCOMPARE(uploadXml(u"xmlupload.php"_s, LiMing, Content(20000, 1), u"另.txt"_s, 0, {1}), u"SUCCESS:已接收1/2<BR>"_s);
        QCOMPARE(Stored(u"SELECT count(*) FROM upload WHERE staff_id = 3"_s).toInt(), 0);
        QCOMPARE(stagingFolders(), 2);
    }

    void docClear()
    {
        // Only the administrator may clear.
        QCOMPARE(get(u"DocClear.php"_s, LiMing), u"ERROR:只有管理员才能执行此操作<BR>"_s);
        QCOMPARE(uploadXml(u"xmlupload.php"_s, WangFang, Content(20000, 1), u"半.txt"_s, 0, {1}), u"SUCCESS:已接收1/2<BR>"_s);
        const qint64 orphan = NewId(uploadXml(u"xmlupload.php"_s, WangFang, Content(1048576, 2), u"孤.txt"_s));
        const qint64 young = NewId(uploadXml(u"xmlupload.php"_s, WangFang, Content(10, 2), u"新.txt"_s));
        QVERIFY(orphan > 0 && young > 0);
        // All three files are recent, so nothing is cleared.
        QCOMPARE(get(u"DocClear.php"_s, Admin), u"SUCCESS:已清除冗余文档0个，释放0.00MB<BR>"_s);

        QVERIFY(Run(u"UPDATE upload SET started_at = started_at - 86401"_s));
        // Only the 1 MiB file and file 1 are made old; the 10-byte file stays recent.
        QVERIFY(Run(u"UPDATE file SET uploaded_at = '2001-01-01 00:00:00' WHERE id = %1 OR id = 1"_s.arg(orphan)));
        const qint64 used = usedSpace();
        // The demo attachment is old too, but a task lists it.
        QCOMPARE(get(u"DocClear.php"_s, Admin), u"SUCCESS:已清除冗余文档2个，释放1.01MB<BR>"_s);
        // Used space falls by exactly the 1 MiB file.
        QCOMPARE(usedSpace(), used - 1048576);
        QVERIFY(!QFile::exists(server.dataDir() + u"/companies/e000001/files/%1"_s.arg(orphan)));
        QVERIFY(QFile::exists(server.dataDir() + u"/companies/e000001/files/1"_s));
        QVERIFY(QFile::exists(server.dataDir() + u"/companies/e000001/files/%1"_s.arg(young)));
        QCOMPARE(stagingFolders(), 0);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(ServerUploadTest)
#include "ServerUploadTest.moc"
