/*
 * Writes task role lists entry by entry and reads them back, passing over malformed elements
 * instead of failing the whole list.
 */
#include "wire/RoleList.h"

#include "wire/WireNumber.h"

QString RoleEntryText(int role, qint64 staffId)
{
    return QString::number(role) + u'|' + QString::number(staffId) + u';';
}

std::optional<RoleEntry> ParseRoleEntry(QStringView element)
{
    // Needs one role digit 0-3, then "|", then at least one staff character. "2|15" gives role 2
    // and staff 15, while "4|15", "12|15" and "2|" are refused.
    if (element.size() < 3 || element[1] != u'|' || element[0] < u'0' || element[0].unicode() >= u'0' + TaskRoleCount)
        return std::nullopt;
    const std::optional<qint32> staff = ParseWireNumber(element.sliced(2));
    // Zero and negative staff IDs are refused along with unparsable ones.
    if (!staff || *staff <= 0)
        return std::nullopt;
    return RoleEntry{element[0].unicode() - u'0', *staff};
}

QList<RoleEntry> ParseRoleList(QStringView roleList)
{
    QList<RoleEntry> entries;
    ForEachRoleEntry(roleList, [&](const RoleEntry& entry) { entries.append(entry); });
    return entries;
}

QString ComposeRoleList(const QList<RoleEntry>& entries)
{
    QString list;
    for (const RoleEntry& entry : entries)
        list += RoleEntryText(entry.role, entry.staffId);
    return list;
}
