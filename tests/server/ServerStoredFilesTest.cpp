// Stored files of a live zentrel-server with the demo seed going out: DocDown.php's
// description, piece files behind their tickets, fragments, and who may read what.

#include "DemoRequests.h"

#include "wire/FileTransfer.h"

#include <QTest>

namespace {

// Exact payload that both DocDown.php and FragmentDownload.php return when the caller may not read
// the file. readAccess compares each page's whole reply to it, which works because storedPath
// hands back the full payload whenever the success form does not match.
const QString NoReadAccess = u"ERROR:没有下载该文档的权限<BR>"_s;

// Demo files: 1 王芳's attachment on her task (roles: 王芳, 李明 confirmer, 赵磊 informed);
// 2 a document open to all; 4 (fragment form) and 5 (1,500,000 bytes, piece form) in the
// folder of 技术部.
enum Staff { Admin = 1, LiMing = 2, WangFang = 3, ZhaoLei = 4, ChenJing = 5, LiuYang = 6, YangLi = 7, ZhouQiang = 8 };

}  // namespace

// Every slot talks to the one server started in initTestCase, and the slots run in declaration
// order. ticketRules changes a folder right with CommDocFolderRightUpdate.php and sets it back
// with SID=-2 within the same row, so readAccess sees the seeded rights.
class ServerStoredFilesTest : public QObject {
    Q_OBJECT

    ServerProcess server;

    // All page requests of this class go through here, so every one of them reaches the server
    // started in initTestCase.
    QString get(const QString& page, int staff, const QString& query = {}) const
    {
        return DemoGet(server, page, staff, query);
    }

    // The stored path of DocDown.php's description, or its whole payload when it has none.
    QString storedPath(int staff, qint64 file) const
    {
        // Each call asks DocDown.php again, so callers such as ticketRules get a freshly issued
        // path every time.
        const QString payload = get(u"DocDown.php"_s, staff, u"ID=%1&Flag=1"_s.arg(file));
        // Capture 1 is the text between "<./" and ">", and capture 2, the size, is not used here.
        // For "SUCCESS:<BR><./KVXHEX001/4><BR>filesize:N<BR>{加密方法:无}<BR>" the result is
        // "KVXHEX001/4". An unknown file gives "<./>", so the capture and the result are empty.
        static const QRegularExpression path(u"^SUCCESS:<BR><\\./([^>]*)><BR>filesize:([0-9]+)<BR>\\{加密方法:无\\}<BR>$"_s);
        const QRegularExpressionMatch m = path.match(payload);
        // A refusal such as NoReadAccess fails the anchored match, so the caller gets the page's
        // whole reply and can compare it.
        return m.hasMatch() ? m.captured(1) : payload;
    }

    HttpResult piece(const QString& path, int k) const
    {
        // Piece numbers start at 0. Path "dl/<32 hex>/5" with k = 1 requests "/task/e000001/dl/<32
        // hex>/5_1.rar".
        return Http(server.url(u"/task/e000001/%1_%2.rar"_s.arg(path).arg(k)));
    }

    // The whole file by fragments, or nothing when a fragment fails.
    std::optional<QByteArray> fragments(int staff, qint64 file) const
    {
        QByteArray bytes;
        // Starting at 1 makes the loop send at least one request. Each reply then resets the bound
        // to the count the server states, so a file of three fragments asks for Index 1, 2 and 3.
        qint64 total = 1;
        for (qint64 i = 1; i <= total; ++i) {
            const QString payload = get(u"FragmentDownload.php"_s, staff, u"ID=%1&Index=%2"_s.arg(file).arg(i));
            // A success reads "SUCCESS:(+)<count>(+)<…>[+]<data>[+]<BR>", which splits into
            // exactly three fields. A refusal contains no "(+)" and gives one field.
            const QStringList fields = payload.split(u"(+)"_s);
            if (fields.size() != 3 || !payload.startsWith(u"SUCCESS:"_s))
                return std::nullopt;
            // A count that does not parse becomes 0 and ends the loop after this fragment.
            total = fields[1].toLongLong();
            // The data is the second "[+]" section of the last field, and DecodeFragment turns it
            // into bytes.
            const std::optional<QByteArray> part = DecodeFragment(fields[2].split(u"[+]"_s).value(1));
            if (!part)
                return std::nullopt;
            bytes += *part;
        }
        return bytes;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        // Opens the server's database file so Stored() can compare replies with its rows.
        QVERIFY(OpenServerDatabase(server));
    }

    void cleanupTestCase()
    {
        // The database is closed before the server stops, and the server must then exit with code
        // 0.
        CloseServerDatabase();
        QCOMPARE(server.stop(), 0);
    }

    void descriptions()
    {
        // File 4, kept in fragment form, describes a "KVXHEX001/<id>" path with the size stored in
        // its row.
        QCOMPARE(get(u"DocDown.php"_s, Admin, u"ID=4&Flag=1"_s),
                 u"SUCCESS:<BR><./KVXHEX001/4><BR>filesize:%1<BR>{加密方法:无}<BR>"_s.arg(
                     Stored(u"SELECT size FROM file WHERE id = 4"_s).toLongLong()));
        // File 5 gets a download path "dl/<32 lowercase hex>/5". ticketRules takes the hex section
        // as the ticket token.
        QVERIFY(QRegularExpression(u"^dl/[0-9a-f]{32}/5$"_s).match(storedPath(Admin, 5)).hasMatch());
        // The flag is advisory: an attachment asked for as a library document is served.
        QVERIFY(storedPath(Admin, 1).startsWith(u"dl/"_s));
        // An unknown ID is still a SUCCESS reply, with an empty path and size 0, where
        // FragmentDownload.php reports an error.
        const QString missing = u"SUCCESS:<BR><./><BR>filesize:0<BR>{加密方法:无}<BR>"_s;
        QCOMPARE(get(u"DocDown.php"_s, Admin, u"ID=99999&Flag=2"_s), missing);
        QCOMPARE(get(u"DocDown.php"_s, Admin, u"ID=x&Flag=2"_s), u"ERROR:参数错误：ID<BR>"_s);
        QCOMPARE(get(u"down.php"_s, Admin), u"ERROR:请使用分块下载<BR>"_s);
    }

    void pieces()
    {
        const QString path = storedPath(ZhaoLei, 5);
        const HttpResult first = piece(path, 0);
        const HttpResult second = piece(path, 1);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.contentType, QByteArray("application/octet-stream"));
        // The first piece is 1,024,000 bytes, so the second holds the remaining 1,500,000 −
        // 1,024,000 = 476,000. A piece 2 does not exist, and ticketRules shows that it gets 404.
        QCOMPARE(first.body.size(), 1024000);
        QCOMPARE(second.body.size(), 1500000 - 1024000);
        // Both pieces joined in order must hash to the file's stored sha256.
        QCOMPARE(Sha256(first.body + second.body), Stored(u"SELECT sha256 FROM file WHERE id = 5"_s).toString());
        // A query string after the piece name is ignored, and the same bytes are served.
        QCOMPARE(Http(server.url(u"/task/e000001/%1_1.rar?x=1"_s.arg(path))).body, second.body);
    }

    void ticketRules_data()
    {
        QTest::addColumn<QString>("change");  // SQL run on the ticket's row, or a page of the staff member named
        QTest::addColumn<int>("staff");
        QTest::addColumn<QString>("address");  // %1 ticket, %2 piece path of file 5
        QTest::addColumn<bool>("served");

        QTest::newRow("the ticket's own file") << QString() << 0 << u"%2_0.rar"_s << true;
        QTest::newRow("upper case") << QString() << 0 << u"%2_0.RAR"_s << true;
        // Replaces the file number in a valid ticket's path with 2: a ticket serves only the file
        // it was issued for.
        QTest::newRow("another file") << QString() << 0 << u"dl/%1/2_0.rar"_s << false;
        QTest::newRow("piece past the end") << QString() << 0 << u"%2_2.rar"_s << false;
        // Climbs out of the e000001 folder into e000002 with the same ticket path; this must not
        // be served.
        QTest::newRow("another company") << QString() << 0 << u"../e000002/%2_0.rar"_s << false;
        // An expires_at of 1 puts the expiry long in the past.
        QTest::newRow("expired") << u"UPDATE download_ticket SET expires_at = 1 WHERE token = '%1'"_s << 0
                                 << u"%2_0.rar"_s << false;
        // DocTempDel.php called by a staff member other than the ticket's holder leaves the ticket
        // working. The next row shows the holder's own call voids it.
        QTest::newRow("another caller's DocTempDel") << u"DocTempDel.php"_s << int(WangFang) << u"%2_0.rar"_s << true;
        QTest::newRow("the caller's DocTempDel") << u"DocTempDel.php"_s << int(ZhaoLei) << u"%2_0.rar"_s << false;
        // Changing the folder's rights after the ticket was issued voids the ticket. The row
        // restores the right with SID=-2 after its request.
        QTest::newRow("rights changed since") << u"CommDocFolderRightUpdate.php"_s << int(Admin) << u"%2_0.rar"_s
                                              << false;
    }

    void ticketRules()
    {
        QFETCH(QString, change);
        QFETCH(int, staff);
        QFETCH(QString, address);
        QFETCH(bool, served);
        // Every row gets a new ticket for ZhaoLei, so an earlier row's expiry or deletion does not
        // carry over.
        const QString path = storedPath(ZhaoLei, 5);
        const QString ticket = path.section(u'/', 1, 1);
        if (change.startsWith(u"UPDATE"_s)) {
            QVERIFY(Run(change.arg(ticket)));
        } else if (change == u"CommDocFolderRightUpdate.php"_s) {
            QCOMPARE(get(change, staff, u"FID=2&SID=-4"_s), u"SUCCESS:<BR>"_s);
        } else if (!change.isEmpty()) {
            QCOMPARE(get(change, staff), u"SUCCESS:<BR>"_s);
        }
        const HttpResult result =
            Http(server.url(u"/task/e000001/"_s + QString(address).replace(u"%1"_s, ticket).replace(u"%2"_s, path)));
        QCOMPARE(result.status, served ? 200 : 404);
        // Every refusal, whether expired, foreign or out of range, looks the same: 404 with body
        // "Not Found".
        if (!served)
            QCOMPARE(result.body, QByteArray("Not Found"));
        if (change == u"CommDocFolderRightUpdate.php"_s)
            QCOMPARE(get(change, staff, u"FID=2&SID=-2"_s), u"SUCCESS:<BR>"_s);
    }

    void fragments()
    {
        // A colleague of the department may read file 4, and the fragments join into the stored
        // bytes.
        const std::optional<QByteArray> bytes = fragments(ZhouQiang, 4);
        QVERIFY(bytes);
        QCOMPARE(Sha256(*bytes), Stored(u"SELECT sha256 FROM file WHERE id = 4"_s).toString());
        const QString first = get(u"FragmentDownload.php"_s, Admin, u"ID=4&Index=1"_s);
        // File 4 arrives in a single fragment, shown by the 1 right after "SUCCESS:(+)".
        QVERIFY2(first.startsWith(u"SUCCESS:(+)1(+)1[+]KVXHEX001:"_s) && first.endsWith(u"[+]<BR>"_s), qPrintable(first));
        // Files kept in piece form come as fragments too: the ID decides.
        const std::optional<QByteArray> album = fragments(Admin, 5);
        QVERIFY(album);
        QCOMPARE(album->size(), 1500000);
        // With file 4 in one fragment, Index 0 and 2 are out of range and "x" is no number, so all
        // three are refused alike.
        for (const QString& index : {u"0"_s, u"2"_s, u"x"_s})
            QCOMPARE(get(u"FragmentDownload.php"_s, Admin, u"ID=4&Index="_s + index), u"ERROR:参数错误：Index<BR>"_s);
        // Unlike DocDown.php, an unknown ID here is an error.
        QCOMPARE(get(u"FragmentDownload.php"_s, Admin, u"ID=99999&Index=1"_s), u"ERROR:文档不存在<BR>"_s);
    }

    // Library documents follow their folder; an attachment its uploader, administrators and
    // whoever may view the tasks of someone taking part in a task that lists it.
    void readAccess_data()
    {
        QTest::addColumn<int>("staff");
        // The library column covers files 4 and 5, and the attachment column covers file 1.
        QTest::addColumn<bool>("library");
        QTest::addColumn<bool>("attachment");
        QTest::newRow("administrator") << int(Admin) << true << true;
        QTest::newRow("uploader") << int(WangFang) << true << true;
        QTest::newRow("participant") << int(ZhaoLei) << true << true;
        QTest::newRow("manager of participants") << int(LiMing) << true << true;
        // A view right on a participant's tasks opens the attachment but not the folder's
        // documents.
        QTest::newRow("view right on a participant") << int(YangLi) << false << true;
        QTest::newRow("another department") << int(ChenJing) << false << false;
        QTest::newRow("colleague of the department") << int(ZhouQiang) << true << false;
        QTest::newRow("nobody to it") << int(LiuYang) << false << false;
    }

    void readAccess()
    {
        QFETCH(int, staff);
        QFETCH(bool, library);
        QFETCH(bool, attachment);
        // Both pages must apply the same rule: each file is checked through DocDown.php and
        // through FragmentDownload.php.
        for (const auto& [file, allowed] : {std::pair{4, library}, std::pair{5, library}, std::pair{1, attachment}}) {
            const QString path = storedPath(staff, file);
            // Only a refusal equals NoReadAccess, because a granted description comes back as just
            // its path.
            QCOMPARE(path == NoReadAccess, !allowed);
            const QString fragment = get(u"FragmentDownload.php"_s, staff, u"ID=%1&Index=1"_s.arg(file));
            QCOMPARE(fragment == NoReadAccess, !allowed);
        }
        // File 2 is open to all, so every row, even one refused everything else, gets a "dl/" path
        // for it.
        QVERIFY(storedPath(staff, 2).startsWith(u"dl/"_s));
    }
};

QTEST_GUILESS_MAIN(ServerStoredFilesTest)
#include "ServerStoredFilesTest.moc"
