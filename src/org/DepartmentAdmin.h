#pragma once

#include <QString>

class Session;

// The administrator's changes to the departments. Each is one request to the company's
// server; after a change the organisation is downloaded again (a department move changes
// the model alone), and the model and tree change only when the server accepted. Each shows
// its own message and returns it (empty on success or when the user stopped).

// Asks for the name of a new department, which the server puts directly under the company.
QString AddDepartment(Session& session);
// Asks before it deletes; nothing for the company (0).
QString DeleteDepartment(Session& session, int deptID);
// Asks for the new name; refuses a name another department has.
QString RenameDepartment(Session& session, int deptID, const QString& currentName);
// On success the first department with that ID gets the new parent (0: the company) in the
// model and the tree is built again from it.
QString MoveDepartment(Session& session, int deptID, int parentID);
// From one department to another; 0 is the company level (no department).
QString MoveStaff(Session& session, int staffID, int oldDeptID, int newDeptID);
// Appoints or removes the manager of a department, or of the company with deptID 0.
bool SetManager(Session& session, int staffID, int deptID, bool appoint);
