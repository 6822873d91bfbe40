#pragma once

#include <QByteArrayView>
#include <QString>

// The address a request counts as coming from, for every per-address rule and the log: the
// peer's, or, when the peer is the trusted proxy (empty: none), the last address of its
// X-Forwarded-For, the one that proxy appended itself. Anything there that is not an
// address leaves the proxy's own.
// An IPv4 or IPv6 address in its canonical text, or empty when the text is no address.
QString CanonicalAddress(QByteArrayView text);

QString ClientAddress(const QString& peer, QByteArrayView forwardedFor, const QString& trustedProxy);
