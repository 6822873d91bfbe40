#include "wire/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

bool IsLeadByte(uchar byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

bool IsTrailByte(uchar byte)
{
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// Most of what travels (forms, hex fragments, Base64) is ASCII, the same in GBK as in Latin-1;
// skipping the codec for it saves its set-up and its per-character cost on every request.
bool IsAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return uchar(byte) < 0x80; });
}

bool IsAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

QByteArray ToGbk(const QString& text)
{
    if (IsAscii(text))
        return text.toLatin1();
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString FromGbk(const QByteArray& bytes, bool* ok)
{
    if (IsAscii(bytes)) {
        if (ok)
            *ok = true;
        return QString::fromLatin1(bytes);
    }
    // Stateless, so a lead byte cut off at the end counts as an error instead of
    // being held back silently for input that never comes.
    QStringDecoder decoder("GBK", QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (ok)
        *ok = !decoder.hasError();
    return text;
}

QString FromStrictGbk(QByteArrayView bytes)
{
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder("GBK", QStringDecoder::Flag::Stateless);
    QString text;
    // The bytes from run on are valid and not yet decoded.
    qsizetype run = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar byte = uchar(bytes[i]);
        if (byte < 0x80) {
            ++i;
        } else if (IsLeadByte(byte) && i + 1 < bytes.size() && IsTrailByte(uchar(bytes[i + 1]))) {
            i += 2;
        } else {
            text += QString(decoder.decode(bytes.sliced(run, i - run)));
            text += QChar::ReplacementCharacter;
            run = ++i;
        }
    }
    return text + QString(decoder.decode(bytes.sliced(run)));
}
