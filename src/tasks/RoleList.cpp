#include "tasks/RoleList.h"

#include "org/Organisation.h"
#include "tasks/TaskRecord.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString RoleEntry(int role, int staffId)
{
    return QString::number(role) + u'|' + QString::number(staffId) + u';';
}

StaffNames::StaffNames(const Organisation& org)
{
    const QList<MemberRec>& everyone = org.Departments.constFirst().Members;
    names_.reserve(everyone.size());
    for (const MemberRec& member : everyone)
        if (!names_.contains(member.StaffID))
            names_.insert(member.StaffID, member.MemberName);
}

QString StaffNameById(const Organisation& org, int staffId)
{
    const qsizetype index = FindStaffIndex(org, staffId);
    return index < 0 ? QString() : org.Departments.constFirst().Members.at(index).MemberName;
}

QString EncodeRoleList(const QString& ids, const QString& role)
{
    QString list;
    for (const QStringView element : QStringView(ids).split(u';')) {
        const qint64 id = TaskNumber(element);
        if (id > 0 && id <= std::numeric_limits<qint32>::max())
            list += role + u'|' + QString::number(id) + u';';
    }
    return list;
}

QString RoleNamesOf(const StaffNames& names, const QString& roleList, const QString& role)
{
    if (roleList.isEmpty() || role.isEmpty())
        return {};
    QString result;
    for (const QStringView element : QStringView(roleList).split(u';')) {
        const qsizetype bar = element.indexOf(u'|');
        if (bar < 0 || element.first(bar) != role)
            continue;
        const QString name = names.name(int(TaskNumber(element.sliced(bar + 1))));
        if (!name.isEmpty())
            result += name + u';';
    }
    result.chop(result.endsWith(u';') ? 1 : 0);
    return result;
}

QString ExcludeIds(int ownId, const QString& list, const QString& firstOther, const QString& secondOther)
{
    if (list.isEmpty())
        return {};
    const auto contains = [](const QString& other, qint64 id) { return IdListContains(other, int(id)); };
    QStringList kept;
    for (const QString& element : list.split(u';', Qt::SkipEmptyParts)) {
        const qint64 id = TaskNumber(element);
        if (id != ownId && !contains(firstOther, id) && !contains(secondOther, id))
            kept << element;
    }
    return kept.join(u';');
}

QString IdsOfRole(const QString& roleList, const QString& role)
{
    const qint64 wanted = TaskNumber(role);
    QStringList ids;
    for (const QStringView element : QStringView(roleList).split(u';')) {
        const qsizetype bar = element.indexOf(u'|');
        if (bar >= 0 && TaskNumber(element.first(bar)) == wanted)
            ids << QString::number(TaskNumber(element.sliced(bar + 1)));
    }
    return ids.join(u';');
}

bool IdListContains(const QString& list, int staffId)
{
    for (const QStringView element : QStringView(list).split(u';', Qt::SkipEmptyParts))
        if (TaskNumber(element) == staffId)
            return true;
    return false;
}

QString IdListToNames(const StaffNames& names, const QString& list)
{
    QStringList found;
    for (const QStringView element : QStringView(list).split(u';', Qt::SkipEmptyParts)) {
        const int id = int(TaskNumber(element));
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
