#pragma once

#include <QString>
#include <QtGlobal>

// "h:mm:ss" for a duration; hours are not wrapped at 24.
QString FormatDuration(qint64 msecs);

// The progress counter: elapsed/remaining/estimated total "(done/total)", the estimate being
// the elapsed time divided by the fraction done. Empty until 0.1 % is done, when an estimate
// would be noise.
QString ProgressCounterText(qint64 elapsedMsecs, qint64 done, qint64 total);
