#pragma once

#include <QList>
#include <QString>
#include <QStringView>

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

QString ComposeRoleList(const QList<RoleEntry>& entries);
