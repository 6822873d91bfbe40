#pragma once

#include <QByteArray>
#include <QString>

// GBK is the code page of every byte on the wire; inside the program all text is QString.
QByteArray ToGbk(const QString& text);
// Invalid sequences become U+FFFD; ok (when given) reports whether the bytes were valid GBK.
QString FromGbk(const QByteArray& bytes, bool* ok = nullptr);
