#include "wire/RoleList.h"

#include "wire/WireNumber.h"

QString RoleEntryText(int role, qint64 staffId)
{
    return QString::number(role) + u'|' + QString::number(staffId) + u';';
}

QList<RoleEntry> ParseRoleList(QStringView roleList)
{
    QList<RoleEntry> entries;
    for (const QStringView element : roleList.split(u';', Qt::SkipEmptyParts)) {
        if (element.size() < 3 || element[1] != u'|' || element[0] < u'0' || element[0].unicode() >= u'0' + TaskRoleCount)
            continue;
        const std::optional<qint32> staff = ParseWireNumber(element.sliced(2));
        if (staff && *staff > 0)
            entries.append({element[0].unicode() - u'0', *staff});
    }
    return entries;
}

QString ComposeRoleList(const QList<RoleEntry>& entries)
{
    QString list;
    for (const RoleEntry& entry : entries)
        list += RoleEntryText(entry.role, entry.staffId);
    return list;
}
