#pragma once

#include "org/Organisation.h"

#include <QStringList>

using namespace Qt::StringLiterals;

// A "DepAllDown.php" payload from its lines; fields within a line are written "[+]".
inline QString OrgPayload(const QStringList& departments, const QStringList& staff, const QStringList& memberships,
                          const QString& viewRights = {})
{
    const auto section = [](const QString& marker, const QStringList& lines) {
        QString text = marker;
        for (const QString& line : lines)
            text += line + u"<BR>"_s;
        return text;
    };
    return section(u"[=DEPART=]<BR>"_s, departments) + section(u"[=STAFF=]<BR>"_s, staff)
           + section(u"[=DE_STAFF=]<BR>"_s, memberships) + section(u"[=VIEWRIGHT=]<BR>"_s, {viewRights});
}

// An organisation parsed from a payload that must parse.
inline Organisation OrgFrom(const QString& payload, const QString& companyName = u"示范公司"_s)
{
    Organisation org;
    std::optional<ParsedOrganisation> parsed = ParseOrganisation(payload, companyName);
    if (parsed) {
        org.Departments = std::move(parsed->Departments);
        org.ViewRights = std::move(parsed->ViewRights);
    }
    return org;
}

// One line per node, "key<parentKey text", plus " #tag" when the node has one.
inline QStringList Render(const OrgTree& tree)
{
    QStringList lines;
    for (const OrgTreeNode& node : tree)
        lines << node.key + u'<' + node.parentKey + u' ' + node.text + (node.tag.isEmpty() ? QString() : u" #"_s + node.tag);
    return lines;
}
