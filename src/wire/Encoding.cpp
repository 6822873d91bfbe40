/*
 * Converts text to and from the GBK percent-encoded forms used on the wire. Query text keeps ASCII
 * as it is and escapes two-byte GBK characters, while form text escapes every byte. Addresses
 * escape only the bytes MustEscapeOnWire names, plus stray "%". Decoding splits at "&",
 * percent-decodes each key and value, reads them as strict GBK, and keeps the pairs in order in a
 * WireFields, duplicates included.
 */
#include "wire/Encoding.h"

#include "wire/Framing.h"
#include "wire/Gbk.h"

#include <QStringEncoder>

#include <cstring>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Writes one byte as "%" and two upper-case hex digits, so 0xB0 becomes "%B0". The two overloads
// differ only in their output type.
void AppendPercent(QString& out, uchar byte)
{
    out += QLatin1Char('%');
    out += QLatin1Char(HexDigits[byte >> 4]);
    out += QLatin1Char(HexDigits[byte & 0x0F]);
}

void AppendPercent(QByteArray& out, uchar byte)
{
    out += '%';
    out += HexDigits[byte >> 4];
    out += HexDigits[byte & 0x0F];
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// True only when both hex digits exist inside the data, so a "%4" at the end is not an escape.
bool StartsPercentEscape(QByteArrayView bytes, qsizetype i)
{
    return i + 2 < bytes.size() && bytes[i] == '%' && HexValue(bytes[i + 1]) >= 0
           && HexValue(bytes[i + 2]) >= 0;
}

// Bytes up to and including the space, bytes from 0x7F up, and the listed punctuation are escaped.
bool MustEscapeOnWire(uchar byte)
{
    if (byte <= 0x20 || byte >= 0x7F)
        return true;
    switch (byte) {
    case '"': case '#': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
        return true;
    default:
        return false;
    }
}

// The output is never longer than the input, so a buffer of the input's size is filled and then
// truncated. A "%" not followed by two hex digits stays as it is: "%41" becomes "A", while "50%x"
// stays "50%x".
QByteArray PercentDecode(QByteArrayView bytes)
{
    // Copied in runs between escapes: a fragment's 20,000 hex digits hold none.
    QByteArray out(bytes.size(), Qt::Uninitialized);
    char* to = out.data();
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype escape = bytes.indexOf('%', i);
        const qsizetype runEnd = escape < 0 ? bytes.size() : escape;
        std::memcpy(to, bytes.data() + i, size_t(runEnd - i));
        to += runEnd - i;
        i = runEnd;
        if (escape < 0)
            break;
        if (StartsPercentEscape(bytes, i)) {
            *to++ = char(HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2]));
            i += 3;
        } else {
            *to++ = '%';
            ++i;
        }
    }
    out.truncate(to - out.constData());
    return out;
}

WireFields Decode(QByteArrayView text, bool formValues)
{
    WireFields fields;
    qsizetype from = 0;
    // The loop also runs when from equals the size, so a trailing empty pair is reached and
    // skipped, like the empty pairs from "&&". A pair without "=" gives its key with an empty
    // value.
    while (from <= text.size()) {
        qsizetype to = text.indexOf('&', from);
        if (to < 0)
            to = text.size();
        const QByteArrayView pair = text.sliced(from, to - from);
        from = to + 1;
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        // Percent-decoding comes before GBK decoding, so escaped multi-byte characters are rebuilt
        // from their bytes.
        const QString key = FromStrictGbk(PercentDecode(eq < 0 ? pair : pair.first(eq)));
        QString value = eq < 0 ? QString() : FromStrictGbk(PercentDecode(pair.sliced(eq + 1)));
        // The cheap search first: most values (a fragment's 20,000 digits) hold no "<".
        if (formValues && value.contains(QLatin1Char('<')))
            value.replace(Separator::LineBreak, QStringLiteral("\r\n"));
        fields.append(key, value);
    }
    return fields;
}

}  // namespace

QString EncodeQueryText(const QString& text)
{
    QString source = text;
    // A literal "&" becomes the full-width ampersand U+FF06 so that it cannot split the query's
    // pairs.
    source.replace(QLatin1Char('&'), QChar(0xFF06));

    QStringEncoder encoder("GBK", QStringEncoder::Flag::Stateless);
    QString out;
    out.reserve(source.size() * 2);
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        // A "%" goes as "%25": as typed it would start an escape ("A%41" arriving as "AA").
        if (c == QLatin1Char('%')) {
            AppendPercent(out, '%');
            continue;
        }
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        // A surrogate pair is encoded as one character. Only a two-byte result with a lead byte of
        // 0x81 or more is escaped; any other result goes out as the original characters.
        const qsizetype units =
            (c.isHighSurrogate() && i + 1 < source.size() && source.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QStringView character = QStringView(source).sliced(i, units);
        const QByteArray bytes = encoder.encode(character);
        if (bytes.size() == 2 && uchar(bytes[0]) >= 0x81) {
            AppendPercent(out, uchar(bytes[0]));
            AppendPercent(out, uchar(bytes[1]));
        } else {
            out += character;
        }
        i += units - 1;
    }
    return out;
}

QString EncodeFormText(const QString& text)
{
    QString source = text;
    // CR LF becomes the form line-break separator, which DecodeForm turns back; every byte is then
    // escaped, tripling the length.
    source.replace(QStringLiteral("\r\n"), Separator::LineBreak);
    const QByteArray bytes = ToGbk(source);
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char byte : bytes)
        AppendPercent(out, uchar(byte));
    return out;
}

QByteArray AddressToWire(const QString& address)
{
    const QByteArray bytes = ToGbk(address);
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar byte = uchar(bytes[i]);
        // A "%" that already starts a valid escape passes through unchanged; any other "%" becomes
        // "%25".
        if (byte == '%' && !StartsPercentEscape(bytes, i))
            AppendPercent(out, byte);
        else if (MustEscapeOnWire(byte))
            AppendPercent(out, byte);
        else
            out += char(byte);
    }
    return out;
}

// Lookups search the pairs in insertion order: contains and value stop at the first match, and
// values collects every match.
bool WireFields::contains(const QString& key) const
{
    for (const auto& [k, v] : pairs_) {
        if (k == key)
            return true;
    }
    return false;
}

QString WireFields::value(const QString& key, const QString& fallback) const
{
    for (const auto& [k, v] : pairs_) {
        if (k == key)
            return v;
    }
    return fallback;
}

QStringList WireFields::values(const QString& key) const
{
    QStringList found;
    for (const auto& [k, v] : pairs_) {
        if (k == key)
            found << v;
    }
    return found;
}

WireFields DecodeQuery(QByteArrayView query)
{
    return Decode(query, false);
}

WireFields DecodeForm(QByteArrayView body)
{
    return Decode(body, true);
}
