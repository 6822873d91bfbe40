/*
 * Picks the address a request is attributed to: the peer, or, when the peer is the configured
 * proxy, the last X-Forwarded-For entry once inet_pton parses it and inet_ntop rewrites it in
 * canonical text.
 */
#include "server/ClientAddress.h"

#include <arpa/inet.h>

#include <QByteArray>

QString CanonicalAddress(QByteArrayView view)
{
    const QByteArray text = view.toByteArray();
    unsigned char binary[16];
    char canonical[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET, text.constData(), binary) == 1)
        return QString::fromLatin1(inet_ntop(AF_INET, binary, canonical, sizeof canonical));
    if (inet_pton(AF_INET6, text.constData(), binary) == 1)
        return QString::fromLatin1(inet_ntop(AF_INET6, binary, canonical, sizeof canonical));
    return {};
}

QString ClientAddress(const QString& peer, QByteArrayView forwardedFor, const QString& trustedProxy)
{
    if (trustedProxy.isEmpty() || peer != trustedProxy || forwardedFor.isEmpty())
        return peer;
    // With no comma, lastIndexOf gives -1, so the slice starts at 0 and the whole header is the
    // entry.
    const qsizetype comma = forwardedFor.lastIndexOf(',');
    const QString client = CanonicalAddress(forwardedFor.sliced(comma + 1).trimmed());
    return client.isEmpty() ? peer : client;
}
