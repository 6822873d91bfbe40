#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// A value placed in a GET address: "&" becomes the full-width "＆", "%" becomes "%25", then
// every character with a double-byte GBK code becomes "%LL%TT"; everything else stays as
// typed, including space, "=", "?", "+" and "#".
QString EncodeQueryText(const QString& text);

// A value placed in a POST body: each CR LF becomes "<+>", then every GBK byte is written
// as "%XX" (upper-case hex).
QString EncodeFormText(const QString& text);

// The bytes an address travels as: GBK, with bytes no request line may carry (controls,
// space, bytes >= 0x80, "#" and the like) written as "%XX". Existing "%XX" sequences are
// left as they are; a "%" that starts none becomes "%25".
QByteArray AddressToWire(const QString& address);

// Decoded key/value pairs in the order they arrived. Lookups give the first occurrence;
// values() gives every occurrence for the pages that take repeated keys.
class WireFields {
public:
    void append(const QString& key, const QString& value) { pairs_.append({key, value}); }
    bool contains(const QString& key) const;
    QString value(const QString& key, const QString& fallback = {}) const;
    QStringList values(const QString& key) const;
    const QList<std::pair<QString, QString>>& pairs() const { return pairs_; }
    qsizetype size() const { return pairs_.size(); }

private:
    QList<std::pair<QString, QString>> pairs_;
};

// Server side: a query string (without the "?"). Pairs split on "&", then at the first
// "="; "%XX" becomes that byte, any other byte is kept ("+" stays a plus); GBK text, with
// U+FFFD for each byte that is not GBK (FromStrictGbk). Empty pairs are skipped.
WireFields DecodeQuery(QByteArrayView query);
// Server side: a form body, decoded like a query, with "<+>" in values turned into CR LF.
WireFields DecodeForm(QByteArrayView body);
