/*
 * Parses a decimal integer with an optional leading minus, refusing empty text, a lone minus, any
 * non-digit (a leading plus too) or a value outside 32 bits.
 */
#include "wire/WireNumber.h"

#include <limits>

std::optional<qint32> ParseWireNumber(QStringView text)
{
    const qsizetype digitsFrom = text.startsWith(u'-') ? 1 : 0;
    const qsizetype digits = text.size() - digitsFrom;
    if (digits < 1 || digits > 10)
        return std::nullopt;
    // Ten digits at most fit qint64, so 2147483648 adds up safely and is then refused by the range
    // check, while -2147483648 passes.
    qint64 value = 0;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    if (digitsFrom == 1)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}
