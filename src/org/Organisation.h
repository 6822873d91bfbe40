#pragma once

#include "base/Organisation.h"

#include <QList>
#include <QString>

#include <optional>

class Session;

// The departments and view rights of a "DepAllDown.php" payload. Nothing when a section
// marker is missing or out of order (a cut or foreign reply), so the caller keeps what it
// held.
struct ParsedOrganisation {
    QList<DepartmentRec> Departments;
    QString ViewRights;
};
std::optional<ParsedOrganisation> ParseOrganisation(const QString& payload, const QString& companyName);

// Downloads "DepAllDown.php", replaces Departments and ViewRights, fetches the saved order
// and rebuilds Tree from whatever is held. True when the download and its parse succeeded;
// on failure the previous model stays.
bool DownloadOrganisation(Session& session);

// Applies the saved order to the model, then builds the tree from it. Resets PlaceCount.
OrgTree FillOrganisationTree(Organisation& org, const QString& companyName);

// Builds the session's tree again from its model (a changed parent, a new order), each node
// as expanded or collapsed as it was.
void RefillOrganisationTree(Session& session);

// Adds the node of Departments[deptIndex] (and its missing ancestors) to tree unless it is
// there; returns the position of the department's node in tree, -1 for an index outside
// 1..n.
qsizetype AddDepartmentNode(Organisation& org, OrgTree& tree, qsizetype deptIndex);

