// File transfer against a local zentrel-server (demo seed, signed in as the administrator),
// each figure beside a raw baseline measured in the same run:
// - fragment upload of a 20 MB file (2,000 POSTs of 20,000 hex digits) against 2,000
//   sequential raw 20 KB POSTs on one reused connection with TCP_NODELAY; goal >= 0.5x;
// - XML upload of a 20 MB file (196 chunks of 102,400 bytes) against raw POSTs of the same
//   bytes in the same number of requests on one reused connection; goal >= 0.3x;
//   the raw POSTs go to an upload page that reads the whole body and refuses it as no XML
//   document, so they cost the server its reading and nothing it stores;
// - piece download of that file against raw GETs of the same pieces on one reused
//   connection; goal >= 0.6x;
// - peak memory of the client above idle while it uploads a 200 MB file in fragments; goal
//   < 64 MB.
#include "DemoServer.h"
#include "SignedInClient.h"

#include "docs/FileTransfer.h"
#include "docs/Library.h"
#include "docs/StoredFiles.h"
#include "net/KeepAliveConnection.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "wire/FileTransfer.h"
#include "wire/Framing.h"
#include "wire/Gbk.h"
#include "wire/Md5.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 FileBytes = 20'000'000;
constexpr qint64 LargeFileBytes = 200'000'000;
constexpr qint64 MemoryGoalBytes = qint64(64) << 20;

// A connection of its own to the server, with Nagle off, that sends requests one after the
// other and reads each reply whole.
class RawConnection {
public:
    explicit RawConnection(quint16 port)
    {
        sock_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(sock_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        ok_ = ::connect(sock_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~RawConnection() { ::close(sock_); }

    // The reply's body size; -1 on failure.
    qint64 exchange(const QByteArray& head, const QByteArray& body)
    {
        if (!ok_ || !sendAll(head) || !sendAll(body))
            return -1;
        std::string reply;
        char buffer[65536];
        size_t headEnd = std::string::npos;
        qint64 length = -1;
        while (true) {
            if (headEnd == std::string::npos && (headEnd = reply.find("\r\n\r\n")) != std::string::npos) {
                const size_t at = reply.find("Content-Length: ");
                length = at == std::string::npos || at > headEnd ? -1 : std::stoll(reply.substr(at + 16));
            }
            if (headEnd != std::string::npos && length >= 0 && qint64(reply.size() - headEnd - 4) >= length)
                return length;
            const ssize_t n = recv(sock_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return -1;
            reply.append(buffer, size_t(n));
        }
    }

private:
    bool sendAll(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(sock_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    int sock_ = -1;
    bool ok_ = false;
};

QByteArray PostHead(const QByteArray& path, qint64 length)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
           "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

// The server ends a connection after this many requests.
constexpr int RequestsPerConnection = 1000;

// Seconds for count raw POSTs of bodyBytes each to path, on one connection per
// RequestsPerConnection.
double RawPosts(quint16 port, const QByteArray& path, int count, qint64 bodyBytes)
{
    std::unique_ptr<RawConnection> connection;
    const QByteArray body(bodyBytes, 'A');
    const QByteArray head = PostHead(path, bodyBytes);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        if (i % RequestsPerConnection == 0)
            connection = std::make_unique<RawConnection>(port);
        if (connection->exchange(head, body) < 0) {
            std::fprintf(stderr, "raw POST %d failed\n", i);
            return -1;
        }
    }
    return clock.nsecsElapsed() / 1e9;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((written + i) * 31 / 7);
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
    return file.fileName();
}

qint64 ResidentBytes()
{
    QFile status(u"/proc/self/status"_s);
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

void Report(const char* what, double seconds, double baselineSeconds, double goal)
{
    const double mbPerSecond = FileBytes / 1e6 / seconds;
    const double ratio = baselineSeconds / seconds;
    std::printf("%-34s %7.3f s  %7.1f MB/s  baseline %7.3f s  ratio %.2fx (goal >= %.1fx) %s\n", what, seconds,
                mbPerSecond, baselineSeconds, ratio, goal, ratio >= goal ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DemoServer demo;
    if (!demo.start()) {
        std::fprintf(stderr, "zentrel-server did not start\n");
        return 2;
    }
    SignedInClient client;
    if (!client.signIn(demo.site(), u"admin"_s, u"admin123"_s)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 2;
    }
    Session& session = client.session;
    const quint16 port = quint16(QUrl(demo.site()).port());
    const QByteArray folderPath = QUrl(session.company.ServerAddress).path().toLatin1();
    QTemporaryDir dir;
    const QString twenty = WriteFile(dir, u"二十兆.bin"_s, FileBytes);

    // XML upload into the root; its ID then takes the fragment upload.
    QElapsedTimer clock;
    clock.start();
    const QString uploaded = XmlUploadFile(session, twenty, 0, 0, u"XmlCommDocUpload.php"_s);
    const double xmlSeconds = clock.nsecsElapsed() / 1e9;
    const std::optional<LibraryDocument> document = ParseUploadReply(uploaded);
    if (!document) {
        std::fprintf(stderr, "XML upload failed: %s\n", qPrintable(uploaded));
        return 2;
    }
    const int chunks = int(XmlChunkCount(FileBytes));
    const double xmlBaseline = RawPosts(port, folderPath + "xmlupload.php", chunks, XmlChunkSize(FileBytes));

    // Piece download of the same file.
    client.t.prompter.fileNames << dir.filePath(u"下载.bin"_s);
    clock.start();
    if (!FetchStoredFile(session, StoredFileKind::LibraryDocument, QString::number(document->id), document->name, false)) {
        std::fprintf(stderr, "piece download failed\n");
        return 2;
    }
    const double pieceSeconds = clock.nsecsElapsed() / 1e9;
    QString description;
    int timeout = 0;
    WebGetText(session, CompanyPageURL(session, u"DocDown.php"_s) + u"&ID=%1&Flag=1"_s.arg(document->id), description,
               Marker::End, timeout);
    const StoredFileDescription stored = ParseStoredFileDescription(description);
    double pieceBaseline = 0;
    {
        RawConnection connection(port);
        clock.start();
        for (qint64 k = 0; k < PieceCount(stored.size); ++k) {
            const QByteArray head = "GET " + folderPath + stored.path.toLatin1() + '_' + QByteArray::number(k)
                                    + ".rar HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            if (connection.exchange(head, {}) < 0) {
                std::fprintf(stderr, "raw GET of piece %lld failed\n", qlonglong(k));
                return 2;
            }
        }
        pieceBaseline = clock.nsecsElapsed() / 1e9;
    }

    // Fragment upload replacing that document.
    const QString extra = u"ID=%1&CID=0"_s.arg(document->id);
    QString reply;
    clock.start();
    if (!FragmentUploadFile(session, reply, twenty, extra)) {
        std::fprintf(stderr, "fragment upload failed: %s\n", qPrintable(reply));
        return 2;
    }
    const double fragmentSeconds = clock.nsecsElapsed() / 1e9;
    const int fragments = int(FragmentCount(FileBytes));
    const double fragmentBaseline = RawPosts(port, folderPath + "xmlupload.php", fragments, 2 * FragmentBytes);
    // The client's own share: the same posts through the request layer, refused by the server
    // before it stores anything (no such document).
    const QString refusedBody = u"fName=x.bin&Num=%1&Index=1&fCon="_s.arg(fragments) + QString(2 * FragmentBytes, u'A')
                                + u"&ID=0&CID=0"_s;
    double refusedSeconds = 0;
    {
        const KeepAliveConnection connection(session);
        clock.start();
        for (int i = 0; i < fragments; ++i) {
            int postTimeout = 0;
            WebPostForm(session, CompanyPageURL(session, u"FragmentUpload.php"_s), refusedBody, reply, Marker::End,
                        postTimeout);
        }
        refusedSeconds = clock.nsecsElapsed() / 1e9;
    }
    // The server's share: the whole fragment upload again, its bodies sent by the raw connection.
    double serverSeconds = 0;
    {
        QFile source(twenty);
        source.open(QIODevice::ReadOnly);
        const QString credentials = u"MyID=%1&PSD=%2&"_s.arg(session.staff.StaffID).arg(MD5Hex(session.staff.StaffPassword));
        const QByteArray path = QUrl(CompanyPageURL(session, u"FragmentUpload.php"_s)).path().toLatin1();
        std::unique_ptr<RawConnection> connection;
        clock.start();
        for (int index = 1; index <= fragments; ++index) {
            if ((index - 1) % RequestsPerConnection == 0)
                connection = std::make_unique<RawConnection>(port);
            const QByteArray body = ToGbk(credentials + RequestToken(session) + u"&fName=x.bin&Num=%1&Index=%2&fCon="_s.arg(fragments).arg(index)
                                          + EncodeFragment(source.read(FragmentBytes), index == 1) + u"&"_s + extra);
            QByteArray head = PostHead(path, body.size());
            head.replace("application/octet-stream", "application/x-www-form-urlencoded");
            if (connection->exchange(head, body) < 0) {
                std::fprintf(stderr, "raw fragment %d failed\n", index);
                return 2;
            }
        }
        serverSeconds = clock.nsecsElapsed() / 1e9;
    }

    std::printf("20 MB file (%lld bytes) to and from a local zentrel-server\n", qlonglong(FileBytes));
    Report("fragment upload (2000 POSTs)", fragmentSeconds, fragmentBaseline, 0.5);
    Report("XML upload (196 chunks of 102400)", xmlSeconds, xmlBaseline, 0.3);
    Report("piece download (20 pieces)", pieceSeconds, pieceBaseline, 0.6);
    std::printf("the client's share of the fragment upload: the same 2000 POSTs refused before storing: %.3f s "
                "(%.2f ms each)\n",
                refusedSeconds, refusedSeconds * 1000 / fragments);
    std::printf("the server's share: the same fragments sent by a raw connection: %.3f s (%.2f ms each)\n",
                serverSeconds, serverSeconds * 1000 / fragments);

    // Memory: the resident size sampled while a 200 MB file goes up in fragments.
    const QString large = WriteFile(dir, u"二百兆.bin"_s, LargeFileBytes);
    const qint64 idle = ResidentBytes();
    qint64 peak = idle;
    int samples = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        peak = std::max(peak, ResidentBytes());
        ++samples;
    });
    sampler.start(20);
    clock.start();
    const bool largeSent = FragmentUploadFile(session, reply, large, extra);
    sampler.stop();
    const double largeSeconds = clock.nsecsElapsed() / 1e9;
    std::printf("200 MB fragment upload: %s in %.1f s; resident memory idle %.1f MB, peak %.1f MB above idle in %d "
                "samples (goal < 64 MB) %s\n",
                largeSent ? "sent" : "FAILED", largeSeconds, idle / 1048576.0, (peak - idle) / 1048576.0, samples,
                largeSent && peak - idle < MemoryGoalBytes ? "met" : "MISSED");
    return 0;
}
