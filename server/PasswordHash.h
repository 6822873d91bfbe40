#pragma once

#include <QString>

// Passwords reach the server only as MD5Hex digests, and a digest is itself the wire
// credential, so a copied database must not hold them: each is stored as
// "pbkdf2-sha256$<iterations>$<salt>$<hash>" (base64), over the 32 upper-case hex digits.

// True for 32 hex digits, either case.
bool IsDigest(const QString& text);

// The stored form of a digest, with 16 fresh random salt bytes.
QString HashDigest(const QString& digest, int iterations);

// Compares in constant time; a malformed digest or stored text never verifies.
bool VerifyDigest(const QString& digest, const QString& stored);
