#pragma once

#include <QDate>
#include <QList>
#include <QString>

class Settings;

// An entry of a filter box of the task pages: the text shown and the value behind it.
struct FilterItem {
    int value = 0;
    QString text;
};

// Period boxes CMB(0), CMB(6), CMB(10).
enum PeriodChoice { AllPeriod = -1, ThisMonth = 0, ThisWeek = 1, Today = 2 };

const QList<FilterItem>& PeriodItems();
// State boxes CMB(3), CMB(1), CMB(9): "所有任务" (-1), then the states 0..5.
const QList<FilterItem>& StateFilterItems();
// Role boxes CMB(4), CMB(5): "所有任务" (-1), then the roles 0..3.
const QList<FilterItem>& RoleFilterItems();

struct DateRange {
    QDate from;
    QDate to;
    friend bool operator==(const DateRange&, const DateRange&) = default;
};

// The dates a period box puts into its page's two pickers. "所有" reaches back 最大天数
// days; a week runs Monday to Sunday.
DateRange PeriodRange(int choice, QDate today, const Settings& settings);
