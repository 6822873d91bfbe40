/*
 * A Clock whose now() returns only what the test sets, starting at a fixed date and time and moved
 * with set or advanceSecs.
 */
#pragma once

#include "base/Clock.h"

// A clock tests set by hand.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime t = QDateTime(QDate(2010, 5, 6), QTime(7, 8, 9))) : t_(t) {}
    QDateTime now() const override { return t_; }
    void set(const QDateTime& t) { t_ = t; }
    void advanceSecs(qint64 s) { t_ = t_.addSecs(s); }

private:
    QDateTime t_;
};
