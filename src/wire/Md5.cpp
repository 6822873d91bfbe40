/*
 * Hashes a text's GBK bytes with MD5 and returns the digest as upper-case hex.
 */
#include "wire/Md5.h"

#include "wire/Gbk.h"

#include <QCryptographicHash>

QString MD5Hex(const QString& text)
{
    const QByteArray digest = QCryptographicHash::hash(ToGbk(text), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex().toUpper());
}
