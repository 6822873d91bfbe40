/*
 * Parses the cached company document library into folders and documents, presents them as a tree
 * and a grid, and carries out the user's and admin's actions on them. downloadLibrary stores the
 * server's text as a parameter in the local database, and rebuild parses that copy back, so the
 * tree and grid always come from the cache. Each action sends one request. On success it changes
 * folders_ or documents_ in place and refills the grid, or reloads the whole library after a
 * folder delete; changed then tells views to redraw. Tree keys are "C" plus a folder ID and "D"
 * plus a document ID, with folder 0 as the root.
 */
#include "docs/Library.h"

#include "base/NodeDrag.h"
#include "base/Progress.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "docs/FileTransfer.h"
#include "docs/StoredFiles.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "org/Organisation.h"
#include "store/ColumnSettings.h"
#include "store/Grid.h"
#include "store/Params.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"
#include "wire/WireDate.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

const QString RecordEnd = u";<BR>"_s;
const QString DateLayout = u"yyyy-MM-dd HH:mm:ss"_s;

// The records of a section with exactly fieldCount fields; the others are passed over.
QList<QStringList> SectionRecords(QStringView section, qsizetype fieldCount)
{
    QList<QStringList> records;
    for (QStringView record : section.split(RecordEnd)) {
        if (record.isEmpty())
            continue;
        QStringList fields;
        for (QStringView field : record.split(Separator::Field))
            fields << field.toString();
        if (fields.size() == fieldCount)
            records << fields;
    }
    return records;
}

QDateTime ParseDocumentTime(const QString& text)
{
    bool ok = false;
    // The wire format is tried first. Failing that, a looser form with single-digit month, day and
    // time parts is accepted. A missing or unreadable time becomes midnight.
    const QDateTime time = ParseWireDateTime(text.trimmed(), &ok);
    if (ok)
        return time;
    const QStringList parts = text.trimmed().split(u' ', Qt::SkipEmptyParts);
    const QDate date = QDate::fromString(parts.value(0), u"yyyy-M-d"_s);
    const QTime clock = QTime::fromString(parts.value(1), u"H:m:s"_s);
    return QDateTime(date, clock.isValid() ? clock : QTime(0, 0));
}

}  // namespace

LibraryContents ParseLibrary(const QString& body)
{
    LibraryContents contents;
    QSet<int> folderIds{0};
    QSet<int> documentIds;
    // The folder section runs from just after its marker to the document marker, or to the end.
    // Documents are searched from the folder marker onward, or from the start when there is no
    // folder marker.
    const qsizetype folders = body.indexOf(Marker::DocClass);
    const qsizetype documents = body.indexOf(Marker::Doc, folders < 0 ? 0 : folders);
    if (folders >= 0) {
        const qsizetype start = folders + Marker::DocClass.size();
        const qsizetype end = documents < 0 ? body.size() : documents;
        for (const QStringList& f : SectionRecords(QStringView(body).sliced(start, end - start), 3)) {
            // The root's ID is taken; a repeated ID would give two nodes one key.
            if (const int id = f[0].toInt(); !folderIds.contains(id)) {
                folderIds.insert(id);
                // The fields are ID, parent ID and name. A non-numeric ID reads as 0 and is
                // dropped by the check above.
                contents.folders << LibraryFolder{id, f[1].toInt(), f[2]};
            }
        }
    }
    if (documents >= 0) {
        for (const QStringList& f : SectionRecords(QStringView(body).sliced(documents + Marker::Doc.size()), 6)) {
            if (const int id = f[0].toInt(); !documentIds.contains(id)) {
                documentIds.insert(id);
                // The uploader's name starts empty, and rebuild fills it from the uploader ID. A
                // repeated document ID keeps only its first record.
                contents.documents << LibraryDocument{id, f[1].toInt(), QString(), f[2].toInt(), f[3],
                                                      ParseDocumentTime(f[4]), f[5].toLongLong()};
            }
        }
    }
    return contents;
}

QString FolderKey(int folderId)
{
    return u'C' + QString::number(folderId);
}

QString DocumentKey(int documentId)
{
    return u'D' + QString::number(documentId);
}

DocumentNameParts SplitDocumentName(const QString& name)
{
    // A dot splits off an extension only when fewer than five characters follow it. "a.docx" gives
    // "a" and "docx"; "a.backup" and "a" keep the whole name; "a." gives an empty extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || name.size() - dot - 1 >= 5)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

std::optional<LibraryDocument> ParseUploadReply(const QString& reply)
{
    const qsizetype open = reply.indexOf(u"【【"_s);
    // close is searched from open + 2. When open is -1 the search starts at 1, and the open < 0
    // test below rejects the reply anyway.
    const qsizetype close = reply.indexOf(u"】】"_s, open + 2);
    if (!reply.contains(Marker::Success) || open < 0 || close < 0)
        return std::nullopt;
    // Parts 0 to 3 fill the ID, the uploader ID (which adoptUploaded replaces), the size and the
    // time. Everything after the fourth "|" is joined again as the name, so a name containing "|"
    // survives.
    const QStringList parts = reply.mid(open + 2, close - open - 2).split(u'|');
    if (parts.size() < 5)
        return std::nullopt;
    LibraryDocument document{parts[0].toInt(), 0, QString(), parts[1].toInt(), parts.mid(4).join(u'|'),
                             ParseDocumentTime(parts[3]), parts[2].toLongLong()};
    if (document.id <= 0)
        return std::nullopt;
    return document;
}

QList<LibraryNode> LibraryTree(const QList<LibraryFolder>& folders, const QList<LibraryDocument>& documents,
                               const QSet<QString>& checked)
{
    // The root comes first with no parent. Folders follow their parents and documents come last,
    // an order setChecked relies on.
    QList<LibraryNode> nodes{{FolderKey(0), u"公共文档"_s, QString(), checked.contains(FolderKey(0))}};
    QHash<int, qsizetype> byId;
    for (qsizetype i = 0; i < folders.size(); ++i)
        byId.insert(folders[i].id, i);
    QSet<int> placed{0};
    for (const LibraryFolder& start : folders) {
        QList<const LibraryFolder*> chain;
        QSet<int> seen;
        // From each folder not yet placed, the walk climbs parents until it meets a placed folder,
        // an unknown parent, or a folder already seen on this walk. Prepending makes the chain run
        // top-down.
        for (const LibraryFolder* f = &start; f && !placed.contains(f->id) && !seen.contains(f->id);
             f = byId.contains(f->parentId) ? &folders[byId.value(f->parentId)] : nullptr) {
            seen.insert(f->id);
            chain.prepend(f);
        }
        for (const LibraryFolder* f : std::as_const(chain)) {
            // A chain's top folder goes under the root when its parent is unknown or belongs to a
            // loop. Each folder ID is placed once.
            const bool underParent = placed.contains(f->parentId);
            const QString key = FolderKey(f->id);
            nodes << LibraryNode{key, f->name, FolderKey(underParent ? f->parentId : 0), checked.contains(key)};
            placed.insert(f->id);
        }
    }
    for (const LibraryDocument& document : documents) {
        const QString key = DocumentKey(document.id);
        // A document whose folder is not placed goes under the root.
        nodes << LibraryNode{key, document.name, FolderKey(placed.contains(document.folderId) ? document.folderId : 0),
                             checked.contains(key)};
    }
    return nodes;
}

DocumentLibrary::DocumentLibrary(Session& session, QObject* parent) : QObject(parent), session_(session) {}

bool DocumentLibrary::downloadLibrary()
{
    Progress& progress = session_.progress;
    progress.ShowProgress(u"正在更新公共文档信息..."_s, 2);
    QStringList departments;
    for (int id : DepartmentsOfStaff(session_.organisation, session_.staff.StaffID))
        departments << QString::number(id);
    const QString address = CompanyPageURL(session_, u"CommDocClsAllDown.php"_s) + u"&DID="_s
                            + departments.join(u',') + u"&Admin="_s
                            + (session_.staff.IsAdmin ? u"true"_s : u"false"_s);
    QString body;
    int timeout = 0;
    const bool reached = WebGetText(session_, address, body, Marker::End, timeout).isEmpty();
    if (reached)
        SetParam(session_.db, LibraryParam, body);
    progress.CloseProgress();
    // The rebuild runs even when the request failed, so the view shows the last cached library.
    rebuild();
    return reached;
}

void DocumentLibrary::rebuild()
{
    // The cached text is parsed again on every call, and all checks are cleared.
    LibraryContents contents = ParseLibrary(GetParam(session_.db, LibraryParam));
    const StaffNames names(session_.organisation);
    for (LibraryDocument& document : contents.documents)
        document.uploaderName = names.name(document.uploaderId);
    folders_ = std::move(contents.folders);
    documents_ = std::move(contents.documents);
    checked_.clear();
    fillGrid();
    Q_EMIT changed();
}

QList<LibraryNode> DocumentLibrary::tree() const
{
    return LibraryTree(folders_, documents_, checked_);
}

QString DocumentLibrary::parentKey(const QString& key) const
{
    // A document's parent is its folder's key, or the root when the folder is unknown. A folder's
    // parent follows the same rule. The root (ID 0) and unknown keys give empty text.
    if (IsDocumentKey(key)) {
        const LibraryDocument* d = document(key);
        return d ? FolderKey(folder(d->folderId) ? d->folderId : 0) : QString();
    }
    const int id = NodeId(key);
    const LibraryFolder* f = id > 0 ? folder(id) : nullptr;
    if (!f)
        return {};
    return FolderKey(folder(f->parentId) ? f->parentId : 0);
}

void DocumentLibrary::fillGrid()
{
    // Two fixed columns lead: the ID with no title, then row numbers with no field. The stored
    // layout follows, or LibraryColumns when none is stored.
    QStringList fields{u"ID"_s, QString()};
    QStringList titles{QString(), RowNumberTitle};
    QList<ColumnSetting> columns = StoredColumnSettings(session_.db, LibraryGridKey);
    if (columns.isEmpty())
        columns = ParseColumnList(LibraryColumns);
    for (const ColumnSetting& column : std::as_const(columns)) {
        fields << column.field;
        titles << column.title;
    }
    SetupGridColumns(grid_, fields, titles);
    QHash<int, QString> folderNames;
    for (const LibraryFolder& f : std::as_const(folders_))
        folderNames.insert(f.id, f.name);
    QList<GridModel::Row> rows;
    rows.reserve(documents_.size());
    for (const LibraryDocument& d : std::as_const(documents_)) {
        QStringList cells;
        cells.reserve(fields.size());
        // Cells follow the field list. An unknown field gets an empty cell, so every row has as
        // many cells as there are columns.
        for (const QString& field : std::as_const(fields)) {
            if (field == u"ID"_s)
                cells << QString::number(d.id);
            else if (field.isEmpty())
                cells << QString::number(rows.size() + 1);
            else if (field == u"DName"_s)
                cells << d.name;
            else if (field == u"ExName"_s)
                cells << SplitDocumentName(d.name).extension.toUpper();
            else if (field == u"Size"_s)
                cells << QString::number(d.size);
            else if (field == u"CName"_s)
                cells << folderNames.value(d.folderId);
            else if (field == u"SName"_s)
                cells << d.uploaderName;
            else if (field == u"Dat"_s)
                cells << d.time.toString(DateLayout);
            else
                cells << QString();
        }
        rows.append({cells, {}, 0});
    }
    if (const int size = grid_.columnOfField(u"Size"_s); size >= 0)
        grid_.setColumnAlignment(size, Qt::AlignRight | Qt::AlignVCenter);
    grid_.setRows(std::move(rows));
}

QString DocumentLibrary::documentKeyOfRow(int row) const
{
    if (row < 0 || row >= grid_.rowCount())
        return {};
    // The key is built from the row's ID cell, whose column is found by field name.
    return u'D' + grid_.text(row, grid_.columnOfField(u"ID"_s));
}

QString DocumentLibrary::folderName(const QString& key) const
{
    const int id = NodeId(key);
    if (id == 0)
        return u"公共文档"_s;
    const LibraryFolder* f = folder(id);
    return f ? f->name : QString();
}

FolderMenuState DocumentLibrary::folderMenu(const QString& key) const
{
    const bool admin = session_.staff.IsAdmin;
    const bool root = key == FolderKey(0);
    // Everyone gets the first entry and admins the next two. The last two go to admins on any
    // folder but the root.
    return {true, admin, admin, admin && !root, admin && !root};
}

DocumentMenuState DocumentLibrary::documentMenu() const
{
    const bool admin = session_.staff.IsAdmin;
    return {true, true, true, admin, admin};
}

bool DocumentLibrary::mayDrag() const
{
    return session_.staff.IsAdmin;
}

bool DocumentLibrary::folderRequest(const QString& caption, const QString& pageAndFields, QString& reply)
{
    Progress& progress = session_.progress;
    progress.ShowProgress(caption, 2);
    // The part up to and including ".php" becomes the company page address, and the rest is
    // appended to it: "CommDocClsDel.php&ID=5" sends page "CommDocClsDel.php" with "&ID=5".
    const qsizetype php = pageAndFields.indexOf(u".php"_s) + 4;
    const QString address = CompanyPageURL(session_, pageAndFields.left(php)) + pageAndFields.mid(php);
    int timeout = 0;
    const QString error = WebGetText(session_, address, reply, Marker::End, timeout);
    progress.CloseProgress();
    // A cancelled request fails silently. Any other failure shows the error text, or the reply
    // when there was no error.
    const bool ok = error.isEmpty() && reply.contains(u"SUCCESS"_s);
    if (!ok && error != RequestError::Cancelled)
        session_.prompter.message(error.isEmpty() ? reply : error);
    return ok;
}

bool DocumentLibrary::addFolder(const QString& key)
{
    const std::optional<QString> typed = session_.prompter.inputBox(u"请输入文件夹名称："_s, QString());
    // A cancel and a blank name both end here without a request.
    const QString name = typed.value_or(QString()).trimmed();
    if (name.isEmpty())
        return false;
    const int parent = NodeId(key);
    QString reply;
    if (!folderRequest(u"正在修改文档文件夹信息..."_s,
                       u"CommDocClsAdd.php&ID=0&FID="_s + QString::number(parent) + u"&CName="_s + EncodeQueryText(name),
                       reply))
        return false;
    const qsizetype at = reply.indexOf(u"DocID:"_s);
    // The new ID is read after "DocID:" up to the next "<", so "DocID: 42<BR>" gives 42. A missing
    // marker or an ID of 0 leaves the folder out of the local list even though the request
    // succeeded.
    const int id = at < 0 ? 0 : reply.mid(at + 6).section(u'<', 0, 0).trimmed().toInt();
    if (id <= 0)
        return false;
    // Added locally without a reload. The grid is not refilled because no document changed.
    folders_ << LibraryFolder{id, parent, name};
    Q_EMIT changed();
    return true;
}

bool DocumentLibrary::modifyFolder(const QString& key)
{
    LibraryFolder* target = nullptr;
    for (LibraryFolder& f : folders_)
        if (FolderKey(f.id) == key)
            target = &f;
    if (!target)
        return false;
    const std::optional<QString> typed = session_.prompter.inputBox(u"请输入文件夹名称："_s, target->name);
    const QString name = typed.value_or(QString()).trimmed();
    if (name.isEmpty() || name == target->name)
        return false;
    QString reply;
    // A rename sends CommDocClsAdd.php again, with the folder's own ID and parent.
    if (!folderRequest(u"正在修改文档文件夹信息..."_s,
                       u"CommDocClsAdd.php&ID="_s + QString::number(target->id) + u"&FID="_s
                           + QString::number(target->parentId) + u"&CName="_s + EncodeQueryText(name),
                       reply))
        return false;
    target->name = name;
    fillGrid();
    Q_EMIT changed();
    return true;
}

bool DocumentLibrary::deleteFolder(const QString& key)
{
    const int id = NodeId(key);
    QString reply;
    // The root and non-numeric keys are refused. After a delete, the whole library is fetched
    // again instead of being patched locally.
    if (id <= 0 || !folderRequest(u"正在删除文档文件夹信息..."_s, u"CommDocClsDel.php&ID="_s + QString::number(id), reply))
        return false;
    downloadLibrary();
    return true;
}

void DocumentLibrary::adoptUploaded(const LibraryDocument& uploaded)
{
    LibraryDocument document = uploaded;
    // The uploader becomes the signed-in staff member. An entry with the same ID is replaced;
    // otherwise the document is appended.
    document.uploaderId = session_.staff.StaffID;
    document.uploaderName = session_.staff.StaffName;
    if (LibraryDocument* existing = this->document(DocumentKey(document.id)))
        *existing = document;
    else
        documents_ << document;
    fillGrid();
    Q_EMIT changed();
}

bool DocumentLibrary::uploadDocument(const QString& folderKey, const QString& path)
{
    // The document ID sent is 0 and the folder ID comes from the key. An empty path makes
    // XmlUploadFile ask for a file.
    const QString reply = XmlUploadFile(session_, path, 0, NodeId(folderKey), u"XmlCommDocUpload.php"_s);
    const std::optional<LibraryDocument> uploaded = ParseUploadReply(reply);
    if (!uploaded)
        return false;
    adoptUploaded(*uploaded);
    return true;
}

bool DocumentLibrary::viewDocument(const QString& key)
{
    const LibraryDocument* d = document(key);
    return d && FetchStoredFile(session_, StoredFileKind::LibraryDocument, QString::number(d->id), d->name, true);
}

bool DocumentLibrary::downloadDocument(const QString& key)
{
    const LibraryDocument* d = document(key);
    return d && FetchStoredFile(session_, StoredFileKind::LibraryDocument, QString::number(d->id), d->name, false);
}

bool DocumentLibrary::replaceDocument(const QString& key, const QString& path)
{
    const LibraryDocument* d = document(key);
    if (!d)
        return false;
    QString reply;
    // The extra fields name the document and its folder. The last fragment's reply must carry the
    // bracketed document record, or the local entry stays as it was.
    if (!FragmentUploadFile(session_, reply, path,
                            u"ID="_s + QString::number(d->id) + u"&CID="_s + QString::number(d->folderId)))
        return false;
    const std::optional<LibraryDocument> replaced = ParseUploadReply(reply);
    if (!replaced)
        return false;
    adoptUploaded(*replaced);
    return true;
}

bool DocumentLibrary::deleteDocument(const QString& key)
{
    const LibraryDocument* d = document(key);
    if (!d)
        return false;
    QString reply;
    int timeout = 0;
    const QString error = WebGetText(session_, CompanyPageURL(session_, u"CommDocDel.php"_s) + u"&ID="_s
                                                    + QString::number(d->id),
                                     reply, Marker::End, timeout);
    if (!error.isEmpty() || !reply.contains(Marker::Success)) {
        if (error != RequestError::Cancelled)
            session_.prompter.message(error.isEmpty() ? reply : error);
        return false;
    }
    // The entry and its check are removed only after the server confirms.
    documents_.removeIf([&](const LibraryDocument& each) { return DocumentKey(each.id) == key; });
    checked_.remove(key);
    fillGrid();
    Q_EMIT changed();
    return true;
}

bool DocumentLibrary::renameDocument(const QString& key)
{
    LibraryDocument* d = document(key);
    if (!d)
        return false;
    const DocumentNameParts parts = SplitDocumentName(d->name);
    // Only the base name is edited and the old extension is put back, so "a.docx" renamed to "b"
    // becomes "b.docx".
    const QString base = session_.prompter.inputBox(u"请输入新的文件名："_s, parts.base).value_or(QString()).trimmed();
    if (base.isEmpty() || base == parts.base)
        return false;
    const QString name = parts.extension.isEmpty() ? base : base + u'.' + parts.extension;
    QString reply;
    int timeout = 0;
    const QString error = WebGetText(session_, CompanyPageURL(session_, u"CommDocRename.php"_s) + u"&ID="_s
                                                    + QString::number(d->id) + u"&NName="_s + EncodeQueryText(name),
                                     reply, Marker::End, timeout);
    if (!error.isEmpty() || !reply.contains(Marker::Success)) {
        if (error != RequestError::Cancelled)
            session_.prompter.message(u"修改失败！"_s);
        return false;
    }
    d->name = name;
    fillGrid();
    Q_EMIT changed();
    return true;
}

bool DocumentLibrary::moveNode(const QString& draggedKey, const QString& targetKey)
{
    const auto parentOf = [this](const QString& key) { return parentKey(key); };
    // AcceptsDrop judges the drop using the folder prefix 'C' and the parent lookup. A drop onto
    // the current parent is refused without a request.
    if (!AcceptsDrop(targetKey, draggedKey, u'C', parentOf) || parentKey(draggedKey) == targetKey)
        return false;
    const int target = NodeId(targetKey);
    QString reply;
    // A document key moves the document. Any other key must name a known folder, which is sent
    // again through CommDocClsAdd.php with its own name and the new parent.
    if (LibraryDocument* d = document(draggedKey)) {
        if (!folderRequest(u"正在修改文档所属文件夹..."_s,
                           u"CommDocParentChang.php&ID="_s + QString::number(d->id) + u"&FID="_s + QString::number(target),
                           reply))
            return false;
        d->folderId = target;
    } else {
        LibraryFolder* moved = nullptr;
        for (LibraryFolder& f : folders_)
            if (FolderKey(f.id) == draggedKey)
                moved = &f;
        if (!moved)
            return false;
        if (!folderRequest(u"正在修改文档文件夹信息..."_s,
                           u"CommDocClsAdd.php&ID="_s + QString::number(moved->id) + u"&FID="_s
                               + QString::number(target) + u"&CName="_s + EncodeQueryText(moved->name),
                           reply))
            return false;
        moved->parentId = target;
    }
    fillGrid();
    Q_EMIT changed();
    return true;
}

void DocumentLibrary::setChecked(const QString& key, bool checked)
{
    // Checking a folder marks it and everything below it. Ancestors are never recomputed, so
    // checks do not roll up.
    QSet<QString> affected{key};
    if (IsFolderKey(key)) {
        // Every node below: walk the tree once, parents before children.
        for (const LibraryNode& node : tree())
            if (affected.contains(node.parentKey))
                affected.insert(node.key);
    }
    for (const QString& each : std::as_const(affected)) {
        if (checked)
            checked_.insert(each);
        else
            checked_.remove(each);
    }
    Q_EMIT changed();
}

bool DocumentLibrary::search(const QString& keyword)
{
    return SearchGrid(grid_, keyword, session_.prompter);
}

const LibraryDocument* DocumentLibrary::document(const QString& key) const
{
    // Non-document keys give nullptr. Otherwise documents_ is searched linearly by ID.
    if (!IsDocumentKey(key))
        return nullptr;
    const int id = NodeId(key);
    for (const LibraryDocument& d : documents_)
        if (d.id == id)
            return &d;
    return nullptr;
}

LibraryDocument* DocumentLibrary::document(const QString& key)
{
    // The non-const overload reuses the const search and removes const from its result; this
    // object is non-const here.
    return const_cast<LibraryDocument*>(std::as_const(*this).document(key));
}

const LibraryFolder* DocumentLibrary::folder(int id) const
{
    // Nothing is found for ID 0, because no folder with that ID enters folders_, so callers handle
    // the root themselves.
    for (const LibraryFolder& f : folders_)
        if (f.id == id)
            return &f;
    return nullptr;
}
