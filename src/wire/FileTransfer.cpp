/*
 * Converts file bytes to and from the two wire forms: hex fragment text, with the marker in front
 * of the first fragment only, and XML upload documents whose content element holds Base64.
 * ComposeXmlChunk writes the document with the content element empty and splices the Base64 in at
 * the end. ParseXmlChunk first cuts the content text out and decodes it directly, then has the
 * reader check the rest with the cut as a cross-check. Any failure on that path falls back to a
 * full reader pass that uses the library's Base64 decoder.
 */
#include "wire/FileTransfer.h"

#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>

namespace {

constexpr qint64 SmallChunk = 10240;
constexpr qint64 LargeChunk = 102400;
// The comparison is strictly "above", so a file of exactly 5,242,880 bytes still goes in
// 10,240-byte chunks (512 of them).
constexpr qint64 LargeFileAbove = 5242880;

// The children of "file", in the order the request writes them.
enum Element { UserId, TimeText, Validation, DocId, DirId, FileName, FileCount, FileIndex, FileSize, Content, Count };
// Indexed by Element, so the names must stay in the enum's order; Count (10) sizes the array and
// ends the enum.
constexpr std::array<const char*, Count> ElementNames{"userid",  "timestr",  "validata",  "docid",    "dirid",
                                                      "filename", "filenum", "fileindex", "filesize", "fileContent"};

// Both letter cases are accepted; -1 marks any other character so callers can reject the pair.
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
    // A lone "-" leaves no digits and fails; capping at 18 digits keeps the value below 10^18, so
    // the loop cannot overflow qint64. No "+" or surrounding spaces are accepted, which is why
    // callers trim first.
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
    // Ceiling division: 25,000 bytes gives 2 + 1 = 3 fragments, 20,000 gives 2, and 0 gives 0.
    return size / FragmentBytes + (size % FragmentBytes > 0 ? 1 : 0);
}

QString EncodeFragment(QByteArrayView bytes, bool first)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    // The marker goes in first so the hex digits are written after it; with empty bytes and first
    // set, the text is the marker alone.
    QString text = first ? FragmentMarker : QString();
    const qsizetype start = text.size();
    // Sized once for two digits per byte, then filled through a raw pointer; byte 0x3C becomes
    // "3C".
    text.resize(start + 2 * bytes.size());
    QChar* out = text.data() + start;
    for (const char byte : bytes) {
        *out++ = QLatin1Char(Digits[uchar(byte) >> 4]);
        *out++ = QLatin1Char(Digits[uchar(byte) & 0xF]);
    }
    return text;
}

std::optional<QByteArray> DecodeFragment(QStringView text)
{
    // The marker is optional here, so a marker-less fragment decodes too; a marker anywhere but
    // the front fails as non-hex.
    if (text.startsWith(FragmentMarker))
        text = text.sliced(FragmentMarker.size());
    // Empty text, or the marker alone, gives an empty byte array rather than nothing.
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    char* out = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out[i] = char(high << 4 | low);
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
    // Ceiling division with the size chosen above: 5,242,881 bytes uses 102,400-byte chunks and
    // needs 52, the last holding 20,481 bytes; a zero-byte file needs none.
    return (fileSize + chunk - 1) / chunk;
}

qint64 XmlValidation(qint64 userId, const QString& timeText)
{
    qint64 sum = userId;
    qint64 number = 0;
    int digits = 0;
    // The appended space flushes the last number. A run of digits counts at most 9 digits; a tenth
    // digit ends the run and is itself dropped, and the next digit starts a new number. Example:
    // userId 7 with "12:30" gives 7 + 12 + 30 = 49.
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
    // Declares the "dt" prefix for the datatypes namespace so the attribute below is written as
    // dt:dt="bin.base64".
    xml.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:datatypes"), QStringLiteral("dt"));
    xml.writeAttribute(QStringLiteral("urn:schemas-microsoft-com:datatypes"), QStringLiteral("dt"),
                       QStringLiteral("bin.base64"));
    // The Base64 text needs no escaping: it goes in after the writer is done, which saves
    // the writer's character-by-character pass over it.
    xml.writeCharacters(QString());
    // The empty writeCharacters above makes the writer close the start tag, so this writes a
    // separate closing tag instead of a self-closing one; the insertion below searches for that
    // closing tag.
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Base64 uses only letters, digits, "+", "/" and "=", none of which XML must escape. Text
    // values from the writer have "<" escaped, so the last literal closing tag is the content
    // element's own.
    document.insert(document.lastIndexOf("</" + QByteArray(ElementNames[Content]) + '>'), chunk.content.toBase64());
    return document;
}

namespace {

// The value of each Base64 character; Space marks white space, Invalid anything else.
constexpr uchar Space = 0x40;
constexpr uchar Invalid = 0x80;
// Maps each byte to its 6-bit value 0-63, or to Space (0x40) or Invalid (0x80). Both flags lie
// above 63, so OR-ing a group's values exposes any character outside the alphabet. "=" is not in
// the table and maps to Invalid, so only the padding code path may read it.
constexpr std::array<uchar, 256> Base64Values = [] {
    std::array<uchar, 256> values{};
    values.fill(Invalid);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uchar i = 0; i < 64; ++i)
        values[uchar(alphabet[i])] = i;
    for (const char c : {' ', '\t', '\r', '\n'})
        values[uchar(c)] = Space;
    return values;
}();

// Base64 in whole groups of four with its padding, decoded four characters at a time (the
// library's decoder goes one by one); nothing for any other text, which the library decides.
std::optional<QByteArray> DecodeWholeBase64(QByteArrayView text)
{
    // White space usually breaks the multiple of four, which sends the caller to its stripping
    // pass. Empty text passes and decodes to an empty array.
    if (text.size() % 4 != 0)
        return std::nullopt;
    const qsizetype padding = text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0;
    // Three bytes per group less the padding: 8 characters ending in "==" give 6 - 2 = 4 bytes.
    QByteArray bytes(text.size() / 4 * 3 - padding, Qt::Uninitialized);
    char* out = bytes.data();
    const auto* in = reinterpret_cast<const uchar*>(text.data());
    // The padded last group is left out of the loop and decoded on its own, reading only its
    // non-"=" characters.
    const qsizetype whole = text.size() - (padding > 0 ? 4 : 0);
    uchar invalid = 0;
    for (qsizetype i = 0; i < whole; i += 4) {
        const uchar a = Base64Values[in[i]], b = Base64Values[in[i + 1]], c = Base64Values[in[i + 2]],
                    d = Base64Values[in[i + 3]];
        // Flags are gathered instead of checked per group. Decoding runs on over bad values and
        // the output is thrown away at the end, which keeps the loop free of branches.
        invalid |= (a | b | c | d) & (Space | Invalid);
        *out++ = char(a << 2 | b >> 4);
        *out++ = char(b << 4 | c >> 2);
        *out++ = char(c << 6 | d);
    }
    if (padding > 0) {
        const uchar a = Base64Values[in[whole]], b = Base64Values[in[whole + 1]];
        const uchar c = padding == 1 ? Base64Values[in[whole + 2]] : 0;
        invalid |= (a | b | c) & (Space | Invalid);
        *out++ = char(a << 2 | b >> 4);
        if (padding == 1)
            *out++ = char(b << 4 | c >> 2);
    }
    if (invalid)
        return std::nullopt;
    return bytes;
}

// The content cut out of a document, which is left with the element empty, and decoded: the
// reader spends most of its time on those characters, which need no XML parsing when they
// are Base64 and white space only.
struct CutContent {
    QByteArray rest;
    qsizetype at = 0;  // where the text was, in bytes of rest
    QByteArray content;
};

std::optional<CutContent> CutOutContent(QByteArrayView document)
{
    const QByteArray name = ElementNames[Content];
    // Only the first "<fileContent" is taken; the reader later confirms it is the real content
    // element.
    const qsizetype tag = document.indexOf("<" + name);
    const qsizetype start = tag < 0 ? -1 : document.indexOf('>', tag);
    // A self-closing content tag has no text to cut; a missing tag leaves start at -1 and is
    // refused the same way.
    if (start < 0 || document[start - 1] == '/')
        return std::nullopt;
    const qsizetype end = document.indexOf("</" + name + ">", start);
    if (end < 0)
        return std::nullopt;
    const QByteArrayView text = document.sliced(start + 1, end - start - 1);
    std::optional<QByteArray> content = DecodeWholeBase64(text);
    // Lines or spaces in the text: decoded again without them.
    if (!content) {
        QByteArray base64(text.size(), Qt::Uninitialized);
        char* to = base64.data();
        for (const char c : text) {
            // "=" is given value 0 so it survives the stripping for the strict decoder to place.
            // Any other non-alphabet character, such as the "&" of an entity, refuses the fast
            // path and leaves the content to the full parse.
            const uchar value = c == '=' ? 0 : Base64Values[uchar(c)];
            if (value & Invalid)
                return std::nullopt;
            if (!(value & Space))
                *to++ = c;
        }
        base64.truncate(to - base64.constData());
        content = DecodeWholeBase64(base64);
        if (!content)
            return std::nullopt;
    }
    CutContent cut;
    cut.content = std::move(*content);
    cut.at = start + 1;
    // The kept text runs up to and including the start tag's ">" and resumes at the closing tag,
    // so the element is left empty. at is its byte offset.
    cut.rest = document.first(cut.at).toByteArray();
    cut.rest += document.sliced(end);
    return cut;
}

// With cut, the document is its rest, and the content element must be the one emptied.
std::optional<XmlChunk> ParseXmlDocument(QByteArrayView document, const CutContent* cut)
{
    QXmlStreamReader xml(document.toByteArray());
    QHash<QString, int> indexOf;
    for (int i = 0; i < Count; ++i)
        indexOf.insert(QString::fromLatin1(ElementNames[i]), i);
    // An unset entry means the element has not been seen yet. This catches repeats at the start
    // tag and missing elements after the loop.
    std::array<std::optional<QString>, Count> values;
    qint64 contentOffset = -1;
    // Depth 1 is "root", 2 "file", 3 its children, which hold text only.
    int depth = 0;
    int current = -1;
    int files = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        // A document type declaration and any entity the reader cannot resolve end the parse;
        // predefined entities such as "&amp;" arrive as Characters.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QString name = xml.name().toString();
            // Exactly one "root", one "file" under it, and the children hold text only; any deeper
            // element is refused.
            if ((depth == 1 && name != u"root") || (depth == 2 && (name != u"file" || ++files > 1)) || depth > 3)
                return std::nullopt;
            if (depth == 3) {
                current = indexOf.value(name, -1);
                if (current < 0 || values[current])
                    return std::nullopt;
                // Set to empty at the start tag, so a child with no text counts as present: empty
                // for the text fields, but a failure for the numeric ones.
                values[current] = QString();
                if (current == Content)
                    contentOffset = xml.characterOffset();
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
    // Catches malformed or truncated XML, which ends the loop early.
    if (xml.hasError())
        return std::nullopt;
    for (const std::optional<QString>& value : values) {
        if (!value)
            return std::nullopt;
    }
    // The reader's content element must be empty and must start where the cut was made. The cut's
    // byte offset is turned into UTF-16 units by decoding the rest's prefix as UTF-8.
    if (cut && (!values[Content]->isEmpty() || contentOffset != QString::fromUtf8(cut->rest.first(cut->at)).size()))
        return std::nullopt;

    XmlChunk chunk;
    const std::array<std::pair<Element, qint64*>, 7> numbers{{{UserId, &chunk.userId},
                                                               {Validation, &chunk.validation},
                                                               {DocId, &chunk.docId},
                                                               {DirId, &chunk.dirId},
                                                               {FileCount, &chunk.fileCount},
                                                               {FileIndex, &chunk.fileIndex},
                                                               {FileSize, &chunk.fileSize}}};
    for (const auto& [element, out] : numbers) {
        // Trimmed first, so white space around a number is accepted.
        const std::optional<qint64> n = Decimal(values[element]->trimmed());
        if (!n)
            return std::nullopt;
        *out = *n;
    }
    chunk.timeText = *values[TimeText];
    chunk.fileName = *values[FileName];
    if (cut) {
        chunk.content = cut->content;
        return chunk;
    }
    // Characters outside Latin-1 become "?", which the strict decoder below refuses.
    QByteArray base64 = values[Content]->toLatin1();
    base64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    QByteArray::FromBase64Result content =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!content)
        return std::nullopt;
    chunk.content = std::move(*content);
    return chunk;
}

}  // namespace

std::optional<XmlChunk> ParseXmlChunk(QByteArrayView document)
{
    // Either failure on the fast path, in the cut or in the reader's check of the rest, falls
    // through to the full parse of the untouched document.
    if (const std::optional<CutContent> cut = CutOutContent(document))
        if (std::optional<XmlChunk> chunk = ParseXmlDocument(cut->rest, &*cut))
            return chunk;
    return ParseXmlDocument(document, nullptr);
}
