/*
 * Stores and checks password digests as salted PBKDF2-HMAC-SHA256. HashDigest draws a fresh salt
 * and writes scheme, iteration count, salt and hash joined by "$". VerifyDigest splits that text,
 * re-derives the hash with the stored salt and iteration count, and compares the results. Both
 * paths derive through the same upper-casing step.
 */
#include "server/PasswordHash.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;

QByteArray Derive(const QString& digest, const QByteArray& salt, int iterations)
{
    // Upper-casing first makes "ab12…" and "AB12…" derive the same hash. VerifyDigest has already
    // checked the digest is hex, so toLatin1 loses nothing there.
    const QByteArray secret = digest.toUpper().toLatin1();
    QByteArray out(HashBytes, Qt::Uninitialized);
    // OpenSSL returns 1 on success. Any other result throws rather than returning a hash made of
    // uninitialised bytes.
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), HashBytes,
                          reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

}  // namespace

bool IsDigest(const QString& text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

QString HashDigest(const QString& digest, int iterations)
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    // Fails loudly if the system cannot supply randomness, instead of storing a predictable salt.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), SaltBytes) != 1)
        throw std::runtime_error("no random bytes for a salt");
    return Scheme + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64())
           + u'$' + QString::fromLatin1(Derive(digest, salt, iterations).toBase64());
}

bool VerifyDigest(const QString& digest, const QString& stored)
{
    if (!IsDigest(digest))
        return false;
    const QStringList parts = stored.split(u'$');
    // Exactly four "$"-separated parts with the known scheme; anything else, including an empty
    // stored text, never verifies.
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    // The iteration count comes from the stored text, so hashes written with an older setting
    // still verify.
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != HashBytes)
        return false;
    const QByteArray actual = Derive(digest, salt, iterations);
    // A constant-time comparison, so the response time does not reveal how many leading bytes
    // matched.
    return CRYPTO_memcmp(actual.constData(), expected.constData(), HashBytes) == 0;
}
