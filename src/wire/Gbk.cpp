#include "wire/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

bool IsLeadByte(uchar byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

bool IsTrailByte(uchar byte)
{
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

}  // namespace

QByteArray ToGbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString FromGbk(const QByteArray& bytes, bool* ok)
{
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
