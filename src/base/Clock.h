#pragma once

#include <QDateTime>

// The only source of "now" for rules: tokens, watermarks, reminders, periods.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
