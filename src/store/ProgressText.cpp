/*
 * Formats durations as h:mm:ss and builds the progress counter from the elapsed time and the
 * fraction done.
 */
#include "store/ProgressText.h"

#include <algorithm>

QString FormatDuration(qint64 msecs)
{
    // A negative duration shows as 0:00:00. For example, 3725000 ms gives "1:02:05".
    const qint64 seconds = std::max<qint64>(msecs, 0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ProgressCounterText(qint64 elapsedMsecs, qint64 done, qint64 total)
{
    // For example, with total 5000, done 4 shows nothing and done 5 shows a counter.
    if (total < 1 || done * 1000 < total)
        return {};
    const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    // Whole seconds first, so that elapsed + remaining always adds up to the estimate.
    const qint64 elapsed = elapsedMsecs / 1000 * 1000;
    const qint64 estimate =
        static_cast<qint64>(static_cast<double>(elapsedMsecs) / fraction) / 1000 * 1000;
    return QStringLiteral("%1/%2/%3(%4/%5)")
        .arg(FormatDuration(elapsed), FormatDuration(estimate - elapsed),
             FormatDuration(estimate))
        .arg(done)
        .arg(total);
}
