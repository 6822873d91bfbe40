#pragma once

#include <QHash>
#include <QString>

struct Organisation;

// The role list sSID: entries role digit + "|" + staff ID + ";", role by role (0
// originator, 1 executor, 2 confirmer, 3 informed). Staff S holds role R exactly when the
// list contains the text RoleEntry(R, S).

QString RoleEntry(int role, int staffId);

// Staff names by ID from the company list, for fills that look up thousands of IDs.
class StaffNames {
public:
    explicit StaffNames(const Organisation& org);
    // Empty when the ID is not in the model.
    QString name(int staffId) const { return names_.value(staffId); }

private:
    QHash<int, QString> names_;
};

// The model's name for a staff ID; empty when the ID is not in the model.
QString StaffNameById(const Organisation& org, int staffId);

// The entries of role (one digit) for a ";"-separated ID list, in the list's order; empty,
// zero, negative and non-numeric elements are dropped.
QString EncodeRoleList(const QString& ids, const QString& role);

// Names of the staff holding role, joined by ";"; staff missing from the model are left
// out. An entry counts only when the text before its "|" is exactly the role.
QString RoleNamesOf(const StaffNames& names, const QString& roleList, const QString& role);

// The list without ownId and without every ID found in either other list (all three
// ";"-separated), joined by ";" without empty elements.
QString ExcludeIds(int ownId, const QString& list, const QString& firstOther, const QString& secondOther);

// The IDs of role in role-list order, joined by ";".
QString IdsOfRole(const QString& roleList, const QString& role);

// True when an element of the ";"-separated list has the ID's value.
bool IdListContains(const QString& list, int staffId);

// The names of the listed staff joined by CR LF. An ID the model does not hold (the
// organisation lists active staff only) shows as DepartedStaffName(ID), so a participant
// who left is still seen.
QString IdListToNames(const StaffNames& names, const QString& list);
QString DepartedStaffName(int staffId);  // "已离职(<ID>)"
