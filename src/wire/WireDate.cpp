/*
 * Formats and parses wire date-times in the layout yyyy-MM-dd HH:mm:ss, with UnsetWireDateTime
 * standing for an invalid or absent moment.
 */
#include "wire/WireDate.h"

namespace {
const QString Layout = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QString FormatWireDateTime(const QDateTime& at)
{
    return at.isValid() ? at.toString(Layout) : UnsetWireDateTime;
}

QDateTime ParseWireDateTime(const QString& text, bool* ok)
{
    QDateTime at;
    if (text != UnsetWireDateTime)
        at = QDateTime::fromString(text, Layout);
    if (ok)
        *ok = text == UnsetWireDateTime || at.isValid();
    return at;
}
