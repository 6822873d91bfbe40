#pragma once

#include <QString>

// The MD5 digest (RFC 1321) of the text's GBK bytes as 32 upper-case hex digits.
// Every password travels as this digest.
QString MD5Hex(const QString& text);
