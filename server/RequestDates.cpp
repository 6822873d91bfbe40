/*
 * Parses dates as clients send them and formats the server's own stored dates. Unset values come
 * back as an invalid QDateTime, unreadable text as nothing.
 */
#include "server/RequestDates.h"

#include "wire/WireDate.h"

#include <QRegularExpression>

std::optional<QDateTime> ParseRequestDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == UnsetWireDateTime)
        return QDateTime();
    // The \2 backreference forces the same separator both times, so mixing "-" and "/" fails.
    static const QRegularExpression layout(
        QRegularExpression::anchoredPattern(QStringLiteral(
            "(\\d{4})([-/])(\\d{1,2})\\2(\\d{1,2})"
            "(?:\\s*(上午|下午|AM|PM)?\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*(上午|下午|AM|PM)?)?")),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = layout.match(trimmed);
    if (!m.hasMatch())
        return std::nullopt;
    const QString before = m.captured(5).toUpper();
    const QString after = m.captured(9).toUpper();
    // A half-day marker both before and after the time is refused.
    if (!before.isEmpty() && !after.isEmpty())
        return std::nullopt;
    const QString half = before.isEmpty() ? after : before;
    int hour = m.captured(6).toInt();
    if (!half.isEmpty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        const bool afternoon = half == QStringLiteral("下午") || half == QStringLiteral("PM");
        // hour % 12 maps 12 AM to 0, and 3 with 下午 or PM to 15. Without a marker the hour is used
        // as given, and QTime rejects 24 and above.
        hour = hour % 12 + (afternoon ? 12 : 0);
    }
    const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    // A date with no time leaves the captures empty, so toInt gives 0 and the time is midnight.
    const QTime time(hour, m.captured(7).toInt(), m.captured(8).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // A valid date in 1900 or earlier still means "not set".
    if (date.year() <= 1900)
        return QDateTime();
    return QDateTime(date, time);
}

QString StoredServerDate(const QDateTime& at)
{
    return FormatWireDateTime(at);
}
