#include "wire/FileTransfer.h"

#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>

namespace {

constexpr qint64 SmallChunk = 10240;
constexpr qint64 LargeChunk = 102400;
constexpr qint64 LargeFileAbove = 5242880;

// The children of "file", in the order the request writes them.
enum Element { UserId, TimeText, Validation, DocId, DirId, FileName, FileCount, FileIndex, FileSize, Content, Count };
constexpr std::array<const char*, Count> ElementNames{"userid",  "timestr",  "validata",  "docid",    "dirid",
                                                      "filename", "filenum", "fileindex", "filesize", "fileContent"};

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// Optional "-", then 1 to 18 decimal digits.
std::optional<qint64> Decimal(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView digits = text.sliced(negative ? 1 : 0);
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

}  // namespace

qint64 FragmentCount(qint64 size)
{
    return size / FragmentBytes + (size % FragmentBytes > 0 ? 1 : 0);
}

QString EncodeFragment(QByteArrayView bytes, bool first)
{
    const QByteArray hex = bytes.toByteArray().toHex().toUpper();
    return (first ? FragmentMarker : QString()) + QString::fromLatin1(hex);
}

std::optional<QByteArray> DecodeFragment(QStringView text)
{
    if (text.startsWith(FragmentMarker))
        text = text.sliced(FragmentMarker.size());
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = char(high << 4 | low);
    }
    return bytes;
}

qint64 XmlChunkSize(qint64 fileSize)
{
    return fileSize > LargeFileAbove ? LargeChunk : SmallChunk;
}

qint64 XmlChunkCount(qint64 fileSize)
{
    const qint64 chunk = XmlChunkSize(fileSize);
    return (fileSize + chunk - 1) / chunk;
}

qint64 XmlValidation(qint64 userId, const QString& timeText)
{
    qint64 sum = userId;
    qint64 number = 0;
    int digits = 0;
    for (const QChar c : timeText + u' ') {
        if (c >= u'0' && c <= u'9' && digits < 9) {
            number = number * 10 + (c.unicode() - u'0');
            ++digits;
        } else {
            sum += number;
            number = 0;
            digits = 0;
        }
    }
    return sum;
}

QByteArray ComposeXmlChunk(const XmlChunk& chunk)
{
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("root"));
    xml.writeStartElement(QStringLiteral("file"));
    const auto text = [&](Element element, const QString& value) {
        xml.writeTextElement(QString::fromLatin1(ElementNames[element]), value);
    };
    text(UserId, QString::number(chunk.userId));
    text(TimeText, chunk.timeText);
    text(Validation, QString::number(chunk.validation));
    text(DocId, QString::number(chunk.docId));
    text(DirId, QString::number(chunk.dirId));
    text(FileName, chunk.fileName);
    text(FileCount, QString::number(chunk.fileCount));
    text(FileIndex, QString::number(chunk.fileIndex));
    text(FileSize, QString::number(chunk.fileSize));
    xml.writeStartElement(QString::fromLatin1(ElementNames[Content]));
    xml.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:datatypes"), QStringLiteral("dt"));
    xml.writeAttribute(QStringLiteral("urn:schemas-microsoft-com:datatypes"), QStringLiteral("dt"),
                       QStringLiteral("bin.base64"));
    xml.writeCharacters(QString::fromLatin1(chunk.content.toBase64()));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return document;
}

std::optional<XmlChunk> ParseXmlChunk(QByteArrayView document)
{
    QXmlStreamReader xml(document.toByteArray());
    QHash<QString, int> indexOf;
    for (int i = 0; i < Count; ++i)
        indexOf.insert(QString::fromLatin1(ElementNames[i]), i);
    std::array<std::optional<QString>, Count> values;
    // Depth 1 is "root", 2 "file", 3 its children, which hold text only.
    int depth = 0;
    int current = -1;
    int files = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QString name = xml.name().toString();
            if ((depth == 1 && name != u"root") || (depth == 2 && (name != u"file" || ++files > 1)) || depth > 3)
                return std::nullopt;
            if (depth == 3) {
                current = indexOf.value(name, -1);
                if (current < 0 || values[current])
                    return std::nullopt;
                values[current] = QString();
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = -1;
            break;
        case QXmlStreamReader::Characters:
            if (current >= 0)
                *values[current] += xml.text();
            else if (!xml.isWhitespace())
                return std::nullopt;
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return std::nullopt;
    for (const std::optional<QString>& value : values) {
        if (!value)
            return std::nullopt;
    }

    XmlChunk chunk;
    const std::array<std::pair<Element, qint64*>, 7> numbers{{{UserId, &chunk.userId},
                                                               {Validation, &chunk.validation},
                                                               {DocId, &chunk.docId},
                                                               {DirId, &chunk.dirId},
                                                               {FileCount, &chunk.fileCount},
                                                               {FileIndex, &chunk.fileIndex},
                                                               {FileSize, &chunk.fileSize}}};
    for (const auto& [element, out] : numbers) {
        const std::optional<qint64> n = Decimal(values[element]->trimmed());
        if (!n)
            return std::nullopt;
        *out = *n;
    }
    chunk.timeText = *values[TimeText];
    chunk.fileName = *values[FileName];
    QByteArray base64 = values[Content]->toLatin1();
    base64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    QByteArray::FromBase64Result content =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!content)
        return std::nullopt;
    chunk.content = std::move(*content);
    return chunk;
}
