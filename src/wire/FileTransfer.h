#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The two ways file bytes travel: hex fragments in form posts, and XML chunks carrying
// Base64.

// Hex fragments: 10,000 bytes each, two upper-case digits per byte; the first fragment of
// an upload starts with the marker.
inline constexpr qint64 FragmentBytes = 10000;
inline const QString FragmentMarker = QStringLiteral("KVXHEX001:");

// size div 10000, plus one for a rest; an empty file has none.
qint64 FragmentCount(qint64 size);
// The fragment's text; the marker in front when `first`.
QString EncodeFragment(QByteArrayView bytes, bool first);
// The bytes of a fragment's text, a leading marker dropped. Nothing unless every character
// is a hex digit (either case) and they come in pairs: a damaged fragment must not decode.
std::optional<QByteArray> DecodeFragment(QStringView text);

// XML chunks: 10,240 bytes, or 102,400 for a file above 5,242,880 bytes.
qint64 XmlChunkSize(qint64 fileSize);
qint64 XmlChunkCount(qint64 fileSize);

// One XML upload request: the element "file" under "root", its children in this order.
struct XmlChunk {
    qint64 userId = 0;
    QString timeText;   // the upload's start, the same for every chunk
    qint64 validation = 0;
    qint64 docId = 0;
    qint64 dirId = 0;
    QString fileName;
    qint64 fileCount = 0;
    qint64 fileIndex = 0;
    qint64 fileSize = 0;
    QByteArray content;
};

// The staff ID plus every number written in the time text (year, month, day, hour,
// minute, second when written "YYYY-MM-DD HH:MM:SS").
qint64 XmlValidation(qint64 userId, const QString& timeText);

QByteArray ComposeXmlChunk(const XmlChunk& chunk);
// Strict: a document type declaration (and with it any entity declaration) is refused, as
// is a missing, repeated or unknown element, a number that is not one, or content that is
// not Base64 (white space inside it is allowed).
std::optional<XmlChunk> ParseXmlChunk(QByteArrayView document);
