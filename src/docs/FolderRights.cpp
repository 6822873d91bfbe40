/*
 * Keeps a checkable copy of the organisation tree for one library folder and syncs it with the
 * server's list of who may see that folder. The constructor gives each node a signed entry. load
 * reads the server list and checks the nodes it names; setChecked applies user clicks.
 * entriesToSave reduces the checks to the topmost checked nodes, and SaveFolderRight sends them.
 * Every check change goes through applyCheck, which relies on nodes_ keeping the tree's
 * parents-first order. changed is emitted after load and after each effective setChecked.
 */
#include "docs/FolderRights.h"

#include "base/NodeDrag.h"
#include "base/Progress.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "wire/Framing.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// The check rule walks up no further than this.
constexpr int MaxLevels = 500;

}  // namespace

FolderRights::FolderRights(Session& session, int folderId, const QString& folderName, QObject* parent)
    : QObject(parent), session_(session), folderId_(folderId), label_(u"目录："_s + folderName)
{
    // A member of several departments has a node in each; every one stands for the same ID,
    // found by the login name its nodes carry.
    QHash<QString, int> byLogin;
    // Maps login name to ID from the first department's member list. A staff node whose key does
    // not start with "S" gets its ID through this map, or 0 when its tag is not found.
    for (const MemberRec& member : session.organisation.Departments.constFirst().Members)
        byLogin.insert(member.StaffTag, member.StaffID);
    for (const OrgTreeNode& node : session.organisation.Tree) {
        int entry = 0;
        // Departments store minus their ID, so one int list holds both kinds. Any other image
        // keeps entry 0.
        if (node.image == OrgImage::Department)
            entry = -NodeId(node.key);
        else if (node.image == OrgImage::Staff)
            entry = node.key.startsWith(u'S') ? NodeId(node.key) : byLogin.value(node.tag);
        nodes_ << Node{node.key, node.text, node.parentKey, node.image, entry, false};
    }
}

bool FolderRights::isChecked(const QString& key) const
{
    const qsizetype index = indexOf(key);
    return index >= 0 && nodes_[index].checked;
}

QList<int> FolderRights::ParseFolderRights(const QString& payload)
{
    QList<int> entries;
    // The section is searched only after the success marker, so a payload without that marker
    // yields no entries.
    const qsizetype success = payload.indexOf(Marker::Success);
    if (success < 0)
        return entries;
    const qsizetype section = payload.indexOf(Marker::FolderRight, success);
    if (section < 0)
        return entries;
    // Records end at ";<BR>". A record counts only with exactly two fields and a non-zero integer
    // second field; a second field of "-12" gives -12, a department.
    for (QStringView record : QStringView(payload).sliced(section + Marker::FolderRight.size()).split(u";<BR>"_s)) {
        const QList<QStringView> fields = record.split(Separator::Field);
        bool ok = false;
        const int entry = fields.size() == 2 ? fields[1].trimmed().toInt(&ok) : 0;
        if (ok && entry != 0)
            entries << entry;
    }
    return entries;
}

bool FolderRights::load()
{
    // Checks are cleared first, so a failed read leaves nothing checked and the signal still
    // fires.
    for (Node& node : nodes_)
        node.checked = false;
    QString payload;
    int timeout = 0;
    const bool read = WebGetText(session_,
                                 CompanyPageURL(session_, u"CommDocFolderRightDown.php"_s) + u"&FID="_s
                                     + QString::number(folderId_),
                                 payload, Marker::End, timeout)
                          .isEmpty();
    if (read) {
        const QList<int> entries = ParseFolderRights(payload);
        // An entry below 0 names a department by the key "E" plus its ID, so -7 becomes "E7". A
        // positive entry checks every staff node with that ID, one per department the member sits
        // in.
        for (int entry : entries) {
            const QString departmentKey = u'E' + QString::number(-entry);
            for (qsizetype i = 0; i < nodes_.size(); ++i) {
                const Node& node = nodes_[i];
                const bool named = entry < 0 ? node.key == departmentKey
                                             : node.image == OrgImage::Staff && node.entry == entry;
                if (named)
                    applyCheck(i, true);
            }
        }
        // An empty list means everyone, so the first node, the top of the tree, is checked and
        // passes its state down to all nodes.
        if (entries.isEmpty() && !nodes_.isEmpty())
            applyCheck(0, true);
    }
    Q_EMIT changed();
    return read;
}

void FolderRights::setChecked(const QString& key, bool checked)
{
    if (const qsizetype index = indexOf(key); index >= 0) {
        applyCheck(index, checked);
        Q_EMIT changed();
    }
}

void FolderRights::applyCheck(qsizetype index, bool checked)
{
    nodes_[index].checked = checked;
    // Nodes come parents first, so one pass reaches every descendant.
    if (nodes_[index].image != OrgImage::Staff) {
        // below grows during the pass, so a grandchild listed after its parent is reached in the
        // same pass. A staff node changes only itself.
        QSet<QString> below{nodes_[index].key};
        for (Node& node : nodes_) {
            if (below.contains(node.parentKey)) {
                node.checked = checked;
                below.insert(node.key);
            }
        }
    }
    QString parent = nodes_[index].parentKey;
    // Each step up recomputes one ancestor from all its direct children: checked only when every
    // child is. Unchecking one member therefore unchecks its department and every ancestor above
    // it.
    for (int level = 0; level < MaxLevels && !parent.isEmpty(); ++level) {
        const qsizetype at = indexOf(parent);
        if (at < 0)
            break;
        bool any = false;
        bool all = true;
        for (const Node& node : std::as_const(nodes_)) {
            if (node.parentKey == parent) {
                any = true;
                all = all && node.checked;
            }
        }
        nodes_[at].checked = any && all;
        parent = nodes_[at].parentKey;
    }
}

QList<int> FolderRights::entriesToSave() const
{
    QList<int> entries;
    // A checked first node means everyone, which is sent as an empty list.
    if (nodes_.isEmpty() || nodes_.constFirst().checked)
        return entries;
    QHash<QString, QList<qsizetype>> children;
    for (qsizetype i = 0; i < nodes_.size(); ++i)
        children[nodes_[i].parentKey] << i;
    // Breadth-first from the first node's children. A checked node is taken and its subtree
    // skipped, because it covers everything below. An unchecked non-staff node opens its children
    // for the next level. Entries of 0, and repeats such as a member seen under two departments,
    // are dropped.
    QList<qsizetype> level = children.value(nodes_.constFirst().key);
    while (!level.isEmpty()) {
        QList<qsizetype> next;
        for (qsizetype i : std::as_const(level)) {
            const Node& node = nodes_[i];
            if (node.checked) {
                if (node.entry != 0 && !entries.contains(node.entry))
                    entries << node.entry;
            } else if (node.image != OrgImage::Staff) {
                next << children.value(node.key);
            }
        }
        level = std::move(next);
    }
    return entries;
}

bool FolderRights::SaveFolderRight()
{
    QStringList list;
    // The entries are joined with ";" into SID. An empty list sends "SID=" with no value.
    for (int entry : entriesToSave())
        list << QString::number(entry);
    Progress& progress = session_.progress;
    progress.ShowProgress(u"保存权限设置至服务器"_s, 2);
    QString reply;
    int timeout = 0;
    const QString error = WebGetText(session_,
                                     CompanyPageURL(session_, u"CommDocFolderRightUpdate.php"_s) + u"&FID="_s
                                         + QString::number(folderId_) + u"&SID="_s + list.join(u';'),
                                     reply, Marker::End, timeout);
    progress.CloseProgress();
    // A transport error, a cancel or a reply without the success marker all give the same failure
    // message.
    if (!error.isEmpty() || !reply.contains(Marker::Success)) {
        session_.prompter.message(u"上传失败！"_s);
        return false;
    }
    return true;
}

qsizetype FolderRights::indexOf(const QString& key) const
{
    // A linear search by key that returns -1 when the key is absent; each caller checks for -1.
    for (qsizetype i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].key == key)
            return i;
    return -1;
}
