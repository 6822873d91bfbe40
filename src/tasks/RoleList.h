#pragma once

#include "base/IdList.h"
#include "base/Organisation.h"
#include "wire/RoleList.h"

#include <QString>

// What the editor and the lists make of role lists (wire/RoleList) and ";"-separated ID
// lists: the IDs of a role, the names shown for them, the lists composed from a choice.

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

// The names of the listed staff joined by CR LF. An ID the model does not hold (the
// organisation lists active staff only) shows as DepartedStaffName(ID), so a participant
// who left is still seen.
QString IdListToNames(const StaffNames& names, const QString& list);
QString DepartedStaffName(int staffId);  // "已离职(<ID>)"
