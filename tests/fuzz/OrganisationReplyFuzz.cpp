// The organisation download as the client reads it: the first line is the saved order
// ("depts||staff"), the rest the DepAllDown.php payload. The tree built from them holds
// each key once, parents before children, and a node for every department and person.

#include "FuzzInput.h"

#include "org/Organisation.h"
#include "org/StaffOrder.h"
#include "wire/Gbk.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FromGbk(FuzzBytes(data, size));
    const qsizetype newline = text.indexOf(u'\n');
    const QString company = QStringLiteral("公司");
    std::optional<ParsedOrganisation> parsed = ParseOrganisation(text.mid(newline + 1), company);
    if (!parsed)
        return 0;
    Organisation org;
    org.Departments = std::move(parsed->Departments);
    org.ViewRights = std::move(parsed->ViewRights);
    SetOrderText(org, newline < 0 ? QString() : text.left(newline));
    const OrgTree tree = FillOrganisationTree(org, company);

    QSet<QString> keys;
    for (const OrgTreeNode& node : tree) {
        Require(keys.isEmpty() ? node.parentKey.isEmpty() : keys.contains(node.parentKey),
                "a node's parent comes before it");
        Require(!keys.contains(node.key), "every key is used once");
        keys.insert(node.key);
    }
    for (qsizetype i = 1; i < org.Departments.size(); ++i)
        Require(keys.contains(u'E' + QString::number(org.Departments[i].DeptID)), "every department has a node");
    for (const MemberRec& member : org.Departments[0].Members) {
        Require(keys.contains(u'S' + QString::number(member.StaffID)), "every staff member has a node");
        DepartmentsOfStaff(org, member.StaffID);
    }
    return 0;
}
