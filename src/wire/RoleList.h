#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The role list sSID of a task: entries role digit + "|" + staff ID + ";", in the order
// they were given. Staff S holds role R exactly when the list contains RoleEntryText(R, S).

enum class TaskRole { Originator, Executor, Confirmer, Informed };
inline constexpr int TaskRoleCount = 4;

struct RoleEntry {
    int role = 0;
    qint64 staffId = 0;
    friend bool operator==(const RoleEntry&, const RoleEntry&) = default;
};

QString RoleEntryText(int role, qint64 staffId);

// The well-formed entries of a list, in order: one role digit 0-3, "|", a staff ID above 0
// within 32 bits. Anything else between the ";" is passed over.
QList<RoleEntry> ParseRoleList(QStringView roleList);

// The well-formed entry of one element between the ";", if it is one.
std::optional<RoleEntry> ParseRoleEntry(QStringView element);

// Calls visit(RoleEntry) for each well-formed entry, in order, without building a list: the
// task lists read several roles of every row.
template <typename Visit>
void ForEachRoleEntry(QStringView roleList, Visit&& visit)
{
    qsizetype start = 0;
    while (start < roleList.size()) {
        qsizetype end = roleList.indexOf(u';', start);
        if (end < 0)
            end = roleList.size();
        if (const std::optional<RoleEntry> entry = ParseRoleEntry(roleList.sliced(start, end - start)))
            visit(*entry);
        start = end + 1;
    }
}

QString ComposeRoleList(const QList<RoleEntry>& entries);
