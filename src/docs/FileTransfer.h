#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

class Session;

// The two ways files travel to and from the company server, and the one place that knows
// their formats: hex fragments (FragmentUpload.php, FragmentDownload.php) and XML chunks
// carrying Base64 (XmlCommDocUpload.php, xmlupload.php).

inline constexpr qint64 FragmentBytes = 10000;
// Leads the first fragment of an upload, and of a stored file's first fragment.
inline const QString FragmentMarker = QStringLiteral("KVXHEX001:");

qint64 FragmentCount(qint64 size);
// Two upper-case digits per byte; the marker before the first fragment of an upload.
QString EncodeFragment(const QByteArray& bytes, bool first);
// The bytes of a downloaded fragment, its leading marker dropped when present. Nothing for a
// text that is not hexadecimal of even length: a damaged fragment must not become bytes.
std::optional<QByteArray> DecodeFragment(QStringView text);

inline constexpr qint64 SmallChunkBytes = 10240;
inline constexpr qint64 LargeChunkBytes = 102400;
// Files above this size travel in large chunks, to keep the number of requests down.
inline constexpr qint64 LargeFileBytes = 5242880;

qint64 XmlChunkSize(qint64 fileSize);
qint64 XmlChunkCount(qint64 fileSize);
// The "validata" of an upload: the staff ID plus the six numbers of its time.
qint64 Validata(int staffId, const QDateTime& time);

// One request of an XML upload.
struct XmlUploadChunk {
    int userId = 0;
    QDateTime time;  // the upload's start, the same for every chunk
    int docId = 0;
    int dirId = 0;
    QString fileName;
    qint64 chunkCount = 0;
    qint64 chunkIndex = 0;  // 1-based
    qint64 fileSize = 0;
    QByteArray content;
};
// <root><file> with the elements in the order the server reads them.
QByteArray XmlUploadDocument(const XmlUploadChunk& chunk);

// Replaces a document's content by fragments read from the file one at a time; extraFields
// ("ID=..&CID=..") follow the fragment's fields. An empty path asks for the file. True with
// the last fragment's reply once every fragment was sent.
bool FragmentUploadFile(Session& session, QString& reply, QString path, const QString& extraFields);

// Fetches the fragments of file id into targetPath. The file is written beside the target and
// takes its place only when complete, so a failed or cancelled download leaves any old file
// as it was. expectedSize, when known (>= 0), must match the bytes received.
bool FragmentDownloadFile(Session& session, const QString& id, const QString& title, const QString& targetPath,
                          qint64 expectedSize = -1);

// Uploads a file in XML chunks to page, reading one chunk at a time. An empty path asks for
// the file. The last chunk's reply payload; empty on failure or when the user stopped.
QString XmlUploadFile(Session& session, QString path, int docId, int dirId, const QString& page);
