/*
 * Runs the document library against the demo server through a BreakingProxy, so that chosen
 * requests are lost either before the server sees them or after it has acted. DemoClient signs in
 * directly, then routes the session through the proxy and sets breaks relative to the requests
 * already made. The tests check that the library loads and both download forms work, and that
 * broken uploads retry to an exact copy stored once. They also check that an abandoned upload
 * leaves nothing behind and that a broken download keeps the file it would have replaced.
 */
#include "BreakingProxy.h"
#include "DemoServer.h"
#include "DocsFixture.h"

#include "docs/FileTransfer.h"
#include "docs/Library.h"
#include "docs/StoredFiles.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "wire/Framing.h"
#include "wire/Gbk.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray Sha256(const QByteArray& bytes)
{
    // Comparing hex digests keeps failed comparisons short instead of printing whole files.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The demo's administrator, whose requests go through a proxy that breaks the chosen ones.
struct DemoClient : DocsClient {
    DemoServer demo;
    std::unique_ptr<BreakingProxy> proxy;
    QString direct;
    QString proxied;

    // Sign-in happens before the proxy exists, so it is never broken. Afterwards the demo's host
    // and port in the company address are swapped for the proxy's loopback port, so every later
    // request is counted by the proxy.
    bool start()
    {
        if (!demo.start() || !signIn(demo.site(), u"admin"_s, u"admin123"_s))
            return false;
        direct = session.company.ServerAddress;
        proxy = std::make_unique<BreakingProxy>(quint16(demo.hostAndPort().section(u':', 1).toUInt()));
        proxied = direct;
        proxied.replace(demo.hostAndPort(), u"127.0.0.1:"_s + QString::number(proxy->port()));
        session.company.ServerAddress = proxied;
        return true;
    }
    // Breaks the request that comes number `later` from now on (1 = the next), and count - 1 after it.
    void breakAhead(int later, BreakingProxy::Cut cut, int count = 1)
    {
        // For example, with 10 requests already seen, later 3 and count 2 cut requests 13 and 14.
        proxy->breakRequests(proxy->requests() + later, count, cut);
    }
    // A count of zero leaves no request broken.
    void healed() { proxy->breakRequests(0, 0, BreakingProxy::Before); }

    // Returns -1 when no folder has that name; documentId below does the same for documents.
    int folderId(DocumentLibrary& library, const QString& name) const
    {
        for (const LibraryFolder& folder : library.folders())
            if (folder.name == name)
                return folder.id;
        return -1;
    }
    int documentId(DocumentLibrary& library, const QString& name) const
    {
        for (const LibraryDocument& document : library.documents())
            if (document.name == name)
                return document.id;
        return -1;
    }
    // The used space ModiDocCapcity.php reports.
    qint64 usedBytes()
    {
        QString reply;
        int timeout = 0;
        WebGetText(session, CompanyPageURL(session, u"ModiDocCapcity.php"_s) + u"&Capacity=0"_s, reply, Marker::End,
                   timeout);
        // Skips the six-character marker and reads the digits up to the next tag; the result is -1
        // when the reply lacks the marker.
        const qsizetype at = reply.indexOf(u"已使文档量:"_s);
        return at < 0 ? -1 : reply.mid(at + 6).section(u'<', 0, 0).toLongLong();
    }
    QByteArray viewed(int id, const QString& name)
    {
        // Viewing saves the file into the Tmp subfolder of the temporary folder under the
        // document's name; an empty result means the fetch failed.
        if (!FetchStoredFile(session, StoredFileKind::LibraryDocument, QString::number(id), name, true))
            return {};
        return ReadAll(dir(u"Tmp/"_s + name));
    }
};

}  // namespace

class DocsServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void libraryLoadsAndBothFormsDownload();
    void uploadsBrokenAtRandomChunksAssembleTheSource();
    void lastReplyLostStoresOnce_data();
    void lastReplyLostStoresOnce();
    void abandonedUploadLeavesNoDocument();
    void downloadBrokenAtAnyPieceLeavesTheOldFile();
};

void DocsServerTest::libraryLoadsAndBothFormsDownload()
{
    DemoClient c;
    QVERIFY(c.start());
    DocumentLibrary library(c.session);
    QVERIFY(library.downloadLibrary());
    QStringList texts;
    for (const LibraryNode& node : library.tree())
        texts << node.text;
    for (const QString& name : {u"制度文件"_s, u"员工手册.txt"_s, u"考勤制度.txt"_s, u"技术资料"_s, u"接口说明.txt"_s,
                                u"产品图册.bin"_s})
        QVERIFY2(texts.contains(name), qPrintable(name));
    // The grid has one row per document.
    QCOMPARE(library.grid().rowCount(), library.documents().size());

    // One document is stored in fragment form and decodes from GBK; the other arrives in pieces
    // totalling 1500000 bytes. Each view is added to the prompter's opened list.
    const QByteArray fragmentForm = c.viewed(c.documentId(library, u"接口说明.txt"_s), u"接口说明.txt"_s);
    QVERIFY(FromGbk(fragmentForm).startsWith(u"接口说明"_s));
    const QByteArray pieces = c.viewed(c.documentId(library, u"产品图册.bin"_s), u"产品图册.bin"_s);
    QCOMPARE(pieces.size(), 1500000);
    QCOMPARE(c.t.prompter.opened.size(), 2);
}

void DocsServerTest::uploadsBrokenAtRandomChunksAssembleTheSource()
{
    DemoClient c;
    QVERIFY(c.start());
    DocumentLibrary library(c.session);
    library.downloadLibrary();
    const int folder = c.folderId(library, u"制度文件"_s);
    const qsizetype before = library.documents().size();
    // The seed is logged so that a failing run can be repeated with the same sizes and breaks.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);

    int replaced = -1;
    for (int round = 0; round < 50; ++round) {
        // Sizes run from 15000 to 69999 bytes, and the round number is appended so that no two
        // files are alike.
        const QByteArray bytes = PatternBytes(random.bounded(15000, 70000)) + QByteArray::number(round);
        const QString name = u"资料%1.bin"_s.arg(round);
        const QString path = c.writeFile(name, bytes);
        // Even rounds upload a new document in XML chunks, and odd rounds replace the previous
        // round's document in hex fragments, which leaves 25 new documents after 50 rounds.
        const bool xml = round % 2 == 0;
        const qint64 requests = xml ? XmlChunkCount(bytes.size()) : FragmentCount(bytes.size());
        // at runs from 1 to requests, so any chunk may be cut, the first and the last included.
        const int at = int(random.bounded(qint64(1), requests + 1));
        const auto cut = random.bounded(2) ? BreakingProxy::After : BreakingProxy::Before;
        // Two in a row: Qt sends a request again by itself once when a reused connection closes.
        c.breakAhead(at, cut, 2);
        const QString info = u"round %1, %2 of %3 requests, cut %4"_s.arg(round).arg(at).arg(requests).arg(int(cut));
        if (xml) {
            QVERIFY2(library.uploadDocument(FolderKey(folder), path), qPrintable(info));
            replaced = c.documentId(library, name);
        } else {
            QVERIFY2(library.replaceDocument(DocumentKey(replaced), path), qPrintable(info));
        }
        c.healed();
        // Once the proxy is healed, the stored content is checked by viewing the document under
        // this round's name.
        QCOMPARE(Sha256(c.viewed(c.documentId(library, name), name)), Sha256(bytes));
    }
    library.downloadLibrary();
    // Twenty-five new documents, none twice.
    QCOMPARE(library.documents().size(), before + 25);
}

void DocsServerTest::lastReplyLostStoresOnce_data()
{
    QTest::addColumn<bool>("xml");
    QTest::newRow("XML chunks") << true;
    QTest::newRow("hex fragments") << false;
}

// The server stored the file but the reply to the last chunk was lost: the retry of that
// chunk succeeds, the user hears of no failure and the document exists once.
void DocsServerTest::lastReplyLostStoresOnce()
{
    QFETCH(bool, xml);
    DemoClient c;
    QVERIFY(c.start());
    DocumentLibrary library(c.session);
    library.downloadLibrary();
    const QByteArray bytes = PatternBytes(xml ? 25000 : 30000);
    const QString name = u"回复丢失.bin"_s;
    const QString path = c.writeFile(name, bytes);
    const qint64 used = c.usedBytes();
    const qsizetype before = library.documents().size();
    const int replaced = c.documentId(library, u"考勤制度.txt"_s);
    // freed counts the replaced document's size only in the fragment case, because an XML upload
    // replaces nothing. Used space should then grow by the file size minus freed, for example by
    // 25000 for XML.
    qint64 freed = 0;
    for (const LibraryDocument& document : library.documents())
        freed += !xml && document.id == replaced ? document.size : 0;
    // Two in a row: Qt sends a request again by itself once when a reused connection closes.
    c.breakAhead(int(xml ? XmlChunkCount(bytes.size()) : FragmentCount(bytes.size())), BreakingProxy::After, 2);
    // The break set just above falls on the last chunk, so the server stores the file but its
    // reply is lost.
    QVERIFY(xml ? library.uploadDocument(FolderKey(0), path) : library.replaceDocument(DocumentKey(replaced), path));
    c.healed();
    library.downloadLibrary();
    // An XML upload adds one document and a replace adds none, which shows the retried last chunk
    // did not store the file twice.
    QCOMPARE(library.documents().size(), before + (xml ? 1 : 0));
    QCOMPARE(Sha256(c.viewed(c.documentId(library, name), name)), Sha256(bytes));
    QCOMPARE(c.usedBytes(), used - freed + bytes.size());
}

void DocsServerTest::abandonedUploadLeavesNoDocument()
{
    DemoClient c;
    QVERIFY(c.start());
    DocumentLibrary library(c.session);
    library.downloadLibrary();
    const qsizetype before = library.documents().size();
    const qint64 used = c.usedBytes();
    QVERIFY(used > 0);
    const QByteArray bytes = PatternBytes(60000);
    const QString path = c.writeFile(u"半途.bin"_s, bytes);

    // Every request from the fourth on is dropped before the server sees it, and the queued false
    // answers the prompter's yes/no question, so the upload gives up.
    c.breakAhead(4, BreakingProxy::Before, 1000);
    c.t.prompter.yesNo << false;
    QVERIFY(!library.uploadDocument(FolderKey(0), path));
    c.healed();
    library.downloadLibrary();
    QCOMPARE(library.documents().size(), before);
    // The abandoned upload leaves no document and no used space behind.
    QCOMPARE(c.usedBytes(), used);

    // After healing, the same file uploads once and adds exactly its 60000 bytes.
    QVERIFY(library.uploadDocument(FolderKey(0), path));
    QCOMPARE(library.documents().size(), before + 1);
    QCOMPARE(c.usedBytes(), used + bytes.size());
    QCOMPARE(Sha256(c.viewed(c.documentId(library, u"半途.bin"_s), u"半途.bin"_s)), Sha256(bytes));
}

void DocsServerTest::downloadBrokenAtAnyPieceLeavesTheOldFile()
{
    DemoClient c;
    QVERIFY(c.start());
    DocumentLibrary library(c.session);
    library.downloadLibrary();
    // A document in fragment form of three fragments.
    const QByteArray fragments = PatternBytes(25000);
    const int replaced = c.documentId(library, u"考勤制度.txt"_s);
    QVERIFY(library.replaceDocument(DocumentKey(replaced), c.writeFile(u"考勤制度.txt"_s, fragments)));

    struct Case {
        int id;
        QString name;
        int requests;
    };
    // The pieces document takes two requests after DocDown.php, and the three-fragment document
    // takes three.
    const QList<Case> cases{{c.documentId(library, u"产品图册.bin"_s), u"产品图册.bin"_s, 2},
                            {replaced, u"考勤制度.txt"_s, 3}};
    const QString target = c.writeFile(u"旧文件.bin"_s, "old content");
    for (const Case& each : cases) {
        for (int broken = 1; broken <= each.requests; ++broken) {
            for (BreakingProxy::Cut cut : {BreakingProxy::Before, BreakingProxy::After}) {
                // Past DocDown.php, every request from the broken one on fails, retries too.
                c.breakAhead(1 + broken, cut, 1000);
                // Each failing fetch takes its save path from the prompter, which points at a file
                // already holding old content.
                c.t.prompter.fileNames << target;
                QVERIFY(!FetchStoredFile(c.session, StoredFileKind::LibraryDocument, QString::number(each.id),
                                         each.name, false));
                c.healed();
                // A failed download leaves the old file unchanged and shows the download error. It
                // also leaves no other file starting with that name, hidden ones included.
                QCOMPARE(ReadAll(target), QByteArray("old content"));
                QCOMPARE(c.t.prompter.shown.last(), u"下载错误！"_s);
                QCOMPARE(QDir(c.t.dir.path()).entryList({u"旧文件*"_s}, QDir::Files | QDir::Hidden),
                         QStringList{u"旧文件.bin"_s});
            }
        }
    }
    c.t.prompter.fileNames << target;
    // With the proxy healed, the same save path receives the replaced document's exact bytes.
    QVERIFY(FetchStoredFile(c.session, StoredFileKind::LibraryDocument, QString::number(replaced), u"考勤制度.txt"_s,
                            false));
    QCOMPARE(ReadAll(target), fragments);
}

QTEST_GUILESS_MAIN(DocsServerTest)
#include "DocsServerTest.moc"
