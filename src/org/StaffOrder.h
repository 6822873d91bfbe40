#pragma once

#include "base/Organisation.h"

#include <QString>

class Session;

// Reads the saved order "Ord.txt" into DeptOrder and StaffOrder (both empty when the file
// is missing or the request fails) and returns StaffOrder.
QString DownloadOrder(Session& session);
// Stores the order text "depts||staff" on the server. Only once the server took it does it
// become this client's order, and the user is told; a failure is shown and the order held
// stays, so this client never shows an order the others do not see. True on success.
bool UploadOrder(Session& session, const QString& orderText);
// Splits an order text "depts||staff" into its halves.
void SetOrderText(Organisation& org, const QString& orderText);
// Listed IDs first, in the order of the list, in every member list (company included);
// the unlisted follow. Nothing happens for an empty order.
void ApplyStaffOrder(Organisation& org);
// The same for departments 1..n with DeptOrder; the company stays at index 0.
void ApplyDeptOrder(Organisation& org);
