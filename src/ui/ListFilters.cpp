/*
 * Provides the fixed entries of the task-page filter boxes and the date range that a period choice
 * selects.
 */
#include "ui/ListFilters.h"

#include "base/Settings.h"

using namespace Qt::StringLiterals;

const QList<FilterItem>& PeriodItems()
{
    // A function-local static is built once, so the returned reference stays valid for the whole
    // run.
    static const QList<FilterItem> items = {
        {AllPeriod, u"所有"_s}, {ThisMonth, u"本月"_s}, {ThisWeek, u"本周"_s}, {Today, u"今天"_s}};
    return items;
}

const QList<FilterItem>& StateFilterItems()
{
    static const QList<FilterItem> items = {{-1, u"所有任务"_s}, {0, u"待执行"_s}, {1, u"执行中"_s},
                                            {2, u"待确认"_s},    {3, u"已完成"_s}, {4, u"已取消"_s},
                                            {5, u"已暂停"_s}};
    return items;
}

const QList<FilterItem>& RoleFilterItems()
{
    static const QList<FilterItem> items = {{-1, u"所有任务"_s}, {0, u"我发起的"_s}, {1, u"我执行的"_s},
                                            {2, u"我确认的"_s},  {3, u"我知情的"_s}};
    return items;
}

DateRange PeriodRange(int choice, QDate today, const Settings& settings)
{
    switch (choice) {
    case ThisMonth: {
        const QDate first(today.year(), today.month(), 1);
        // The first day of next month minus one day gives the last day of this month, whatever its
        // length.
        return {first, first.addMonths(1).addDays(-1)};
    }
    case ThisWeek: {
        const int daysSinceMonday = today.dayOfWeek() - 1;
        // dayOfWeek() is 1 for Monday. On a Wednesday, daysSinceMonday is 2, so the range runs
        // from 2 days back to 4 days ahead.
        return {today.addDays(-daysSinceMonday), today.addDays(6 - daysSinceMonday)};
    }
    case Today:
        return {today, today};
    default:
        // Covers AllPeriod and any unknown value: from the configured number of days back up to
        // today.
        return {today.addDays(-static_cast<qint64>(settings.number(MaxDaysSetting))), today};
    }
}
