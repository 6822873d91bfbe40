/*
 * Converts between ";"-separated staff ID lists and role lists (parsed and composed by the
 * wire/RoleList helpers) and turns IDs into display names through StaffNames. Every element is
 * read with TaskNumber, and each function stands alone with no shared state.
 */
#include "tasks/RoleList.h"

#include "org/Organisation.h"
#include "tasks/TaskRecord.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString EncodeRoleList(const QString& ids, const QString& role)
{
    // The role text is not length-checked here, unlike in RoleNamesOf and IdsOfRole.
    const int code = int(TaskNumber(role));
    QList<RoleEntry> entries;
    for (const QStringView element : QStringView(ids).split(u';')) {
        const qint64 id = TaskNumber(element);
        // Only IDs from 1 up to the qint32 maximum become entries, so "5;0;-2" yields one entry,
        // for 5.
        if (id > 0 && id <= std::numeric_limits<qint32>::max())
            entries.append({code, id});
    }
    return ComposeRoleList(entries);
}

QString RoleNamesOf(const StaffNames& names, const QString& roleList, const QString& role)
{
    // A role of any length other than one character matches nothing, so the result is empty.
    if (role.size() != 1)
        return {};
    const qint64 wanted = TaskNumber(role);
    QString found;
    ForEachRoleEntry(roleList, [&](const RoleEntry& entry) {
        if (entry.role != wanted)
            return;
        const QString name = names.name(int(entry.staffId));
        // Unlike IdListToNames, an ID unknown to the names model is simply skipped here.
        if (name.isEmpty())
            return;
        if (!found.isEmpty())
            found += u';';
        found += name;
    });
    return found;
}

QString ExcludeIds(int ownId, const QString& list, const QString& firstOther, const QString& secondOther)
{
    if (list.isEmpty())
        return {};
    const auto contains = [](const QString& other, qint64 id) { return IdListContains(other, int(id)); };
    QStringList kept;
    for (const QString& element : list.split(u';', Qt::SkipEmptyParts)) {
        const qint64 id = TaskNumber(element);
        // The kept element is the text as written, not the parsed number, so its spelling survives
        // into the result.
        if (id != ownId && !contains(firstOther, id) && !contains(secondOther, id))
            kept << element;
    }
    return kept.join(u';');
}

QString IdsOfRole(const QString& roleList, const QString& role)
{
    QStringList ids;
    // The role's length is tested inside the loop, so a role that is not one character yields an
    // empty list.
    for (const RoleEntry& entry : ParseRoleList(roleList))
        if (role.size() == 1 && entry.role == TaskNumber(role))
            ids << QString::number(entry.staffId);
    return ids.join(u';');
}

QString IdListToNames(const StaffNames& names, const QString& list)
{
    QStringList found;
    for (const QStringView element : QStringView(list).split(u';', Qt::SkipEmptyParts)) {
        const int id = int(TaskNumber(element));
        // IDs below 1 are skipped and get neither a name nor a departed-staff label.
        if (id < 1)
            continue;
        const QString name = names.name(id);
        found << (name.isEmpty() ? DepartedStaffName(id) : name);
    }
    return found.join(u"\r\n"_s);
}

QString DepartedStaffName(int staffId)
{
    return u"已离职("_s + QString::number(staffId) + u')';
}
