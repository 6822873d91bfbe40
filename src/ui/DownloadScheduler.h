#pragma once

#include <QDateTime>

// When the background task download is due: 下载间隔 seconds after the last one. A reset
// (window load, "立即更新") makes the next tick due.
class DownloadScheduler {
public:
    // The last-download time after a reset.
    static QDateTime resetTime();

    void reset() { last_ = resetTime(); }
    QDateTime lastDownload() const { return last_; }

    // True when a download is due at now; the last-download time then becomes now.
    // A clock set back behind the last download makes it due rather than waiting for
    // the clock to catch up.
    bool tick(const QDateTime& now, double intervalSecs);

private:
    QDateTime last_ = resetTime();
};
