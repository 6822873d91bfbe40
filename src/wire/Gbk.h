#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// GBK is the code page of every byte on the wire; inside the program all text is QString.
QByteArray ToGbk(const QString& text);
// ok (when given) tells whether Qt's decoder found no error. It finds none in a lone 0x80,
// which it reads as "€", nor in a lone 0xFF, which it reads as a private-use character.
QString FromGbk(const QByteArray& bytes, bool* ok = nullptr);
// Text a request carries: every byte that is neither ASCII nor part of a double-byte code
// (lead 0x81-0xFE, trail 0x40-0xFE other than 0x7F) becomes U+FFFD, which no GBK code
// stands for. So the text holds U+FFFD exactly when the bytes were not GBK, and otherwise
// ToGbk gives the bytes back.
QString FromStrictGbk(QByteArrayView bytes);
