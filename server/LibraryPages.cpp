/*
 * Serves the company's document library pages. Each page reads its wire fields through
 * PageContext, checks them, and answers with a framed reply through a DocumentStore bound to the
 * caller's company. Pages that write open a Transaction before checking that folders and documents
 * exist, so the checks and the change run inside one transaction. They commit only after every
 * check passes, so any refusal returned earlier leaves the transaction uncommitted. DocumentAccess
 * decides folder visibility for the listing and for moves.
 */
#include "server/LibraryPages.h"

#include "server/Directory.h"
#include "server/DocumentStore.h"
#include "server/FileStore.h"
#include "server/Messages.h"
#include "server/PageContext.h"
#include "server/Site.h"
#include "server/Sqlite.h"
#include "server/TextRules.h"
#include "wire/Framing.h"
#include "wire/WireNumber.h"

#include <QFile>

#include <variant>

namespace {

// Caps the entries in one SID list. The cap is checked before RightEntries, which does one
// database lookup per entry.
constexpr qsizetype MaxRightEntries = 2000;
const QString FolderGone = QStringLiteral("文件夹不存在");
const QString DocumentGone = QStringLiteral("文档不存在");

// Builds one record: the fields joined by the field separator, then ';' and the line end. For
// example, {"3","0","A"} gives 3, sep, 0, sep, "A;" and then the line end.
QString Record(const QStringList& fields)
{
    return fields.join(Separator::Field) + u';' + Marker::LineEnd;
}

std::optional<qint32> NumberField(const PageContext& ctx, const QString& key)
{
    // A missing key is passed on as an empty string. The result is empty whenever the text is not
    // a wire number.
    return ParseWireNumber(ctx.fields().value(key));
}

// A name field in stored form, or the refusal.
std::variant<QString, HttpReply> NameField(const PageContext& ctx, const QString& key)
{
    const std::optional<QString> text = ctx.text(key);
    if (!text)
        return HttpReply::Error(Message::BadParameter(key));
    // WireSafe and trimming happen before NameRefusal, so the checked name is exactly the one that
    // gets stored.
    const QString name = WireSafe(*text).trimmed();
    if (const std::optional<QString> refusal = NameRefusal(name, key))
        return HttpReply::Error(*refusal);
    return name;
}

// A library document the page may act on, or the refusal.
std::variant<StoredFile, HttpReply> LibraryDocument(PageContext& ctx, DocumentStore& store)
{
    const std::optional<qint32> id = NumberField(ctx, QStringLiteral("ID"));
    if (!id)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("ID")));
    const std::optional<StoredFile> file = store.file(*id);
    // A file of another kind under this id gets the same refusal as a missing one.
    if (!file || file->kind != StoredFile::Kind::Library)
        return HttpReply::Error(DocumentGone);
    return *file;
}

// Signed entries joined by ";": active staff, or minus a department; nothing when one is not.
std::optional<QList<qint64>> RightEntries(Db& db, int company, const QString& list)
{
    // One bad, zero or unknown entry rejects the whole list. A list that is empty or only
    // separators yields an empty list, not nothing. For example, "2;-5" needs active staff 2 and
    // department 5, and gives {2, -5}.
    QList<qint64> entries;
    for (const QString& part : list.split(u';', Qt::SkipEmptyParts)) {
        const std::optional<qint32> entry = ParseWireNumber(part.trimmed());
        if (!entry || *entry == 0)
            return std::nullopt;
        const bool known = *entry > 0 ? FindActiveStaff(db, company, *entry).has_value()
                                      : DepartmentExists(db, company, -qint64(*entry));
        if (!known)
            return std::nullopt;
        entries.append(*entry);
    }
    return entries;
}

}  // namespace

// After the success line come two sections. The first holds visible folders as id, parent and
// name. The second holds library files in visible folders as id, uploader, folder, name, upload
// time and size. A file in a hidden folder is left out even for its uploader.
HttpReply CommDocClsAllDownPage(PageContext& ctx)
{
    DocumentStore store(ctx.db(), ctx.companyId());
    DocumentAccess access(ctx.db(), ctx.companyId(), ctx.staff());
    QString payload = Marker::Success + Marker::LineEnd + Marker::DocClass;
    for (const FolderRow& folder : store.folders()) {
        if (access.folderVisible(folder.id))
            payload += Record({QString::number(folder.id), QString::number(folder.parentId), folder.name});
    }
    payload += Marker::Doc;
    for (const StoredFile& file : store.libraryFiles()) {
        if (access.folderVisible(file.folderId))
            payload += Record({QString::number(file.id), QString::number(file.uploaderId),
                               QString::number(file.folderId), file.name, file.uploadedAt, QString::number(file.size)});
    }
    return HttpReply::Framed(payload);
}

// ID 0 creates a folder under FID. A positive ID moves and renames that folder. FID 0 is the root,
// so only positive ids are looked up.
HttpReply CommDocClsAddPage(PageContext& ctx)
{
    const std::optional<qint32> id = NumberField(ctx, QStringLiteral("ID"));
    if (!id || *id < 0)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("ID")));
    const std::optional<qint32> parent = NumberField(ctx, QStringLiteral("FID"));
    if (!parent || *parent < 0)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("FID")));
    const auto name = NameField(ctx, QStringLiteral("CName"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&name))
        return *refusal;

    DocumentStore store(ctx.db(), ctx.companyId());
    Transaction transaction(ctx.db());
    if ((*id > 0 && !store.folder(*id)) || (*parent > 0 && !store.folder(*parent)))
        return HttpReply::Error(FolderGone);
    // Refuses to put a folder under itself or under one of its own descendants, since either would
    // form a cycle.
    if (*id > 0 && store.isWithin(*parent, *id))
        return HttpReply::Error(QStringLiteral("不能移到自己或下级文件夹之下"));
    qint64 folderId = *id;
    if (folderId == 0)
        folderId = store.addFolder(*parent, std::get<QString>(name));
    else
        store.changeFolder(folderId, *parent, std::get<QString>(name));
    transaction.commit();
    // The reply carries the new or changed folder id after "DocID:".
    return HttpReply::Framed(Marker::Success + QStringLiteral("DocID:") + QString::number(folderId) + Marker::LineEnd);
}

HttpReply CommDocClsDelPage(PageContext& ctx)
{
    const std::optional<qint32> id = NumberField(ctx, QStringLiteral("ID"));
    if (!id)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("ID")));
    DocumentStore store(ctx.db(), ctx.companyId());
    Transaction transaction(ctx.db());
    // Ids below 1 include the root, so the root can never be deleted.
    if (*id < 1 || !store.folder(*id))
        return HttpReply::Error(FolderGone);
    // Nothing goes by cascade: a document deleted with its folder by a slip is lost.
    if (store.holdsAnything(*id))
        return HttpReply::Error(QStringLiteral("文件夹不为空，不能删除"));
    store.removeFolder(*id);
    transaction.commit();
    return HttpReply::Ok();
}

// Refusals come in this order: a bad or missing document, then a caller who is neither admin nor
// uploader, then a bad FID, then a target that is missing or hidden. FID 0 moves the document to
// the root.
HttpReply CommDocParentChangPage(PageContext& ctx)
{
    DocumentStore store(ctx.db(), ctx.companyId());
    DocumentAccess access(ctx.db(), ctx.companyId(), ctx.staff());
    const std::optional<qint32> target = NumberField(ctx, QStringLiteral("FID"));
    Transaction transaction(ctx.db());
    const auto document = LibraryDocument(ctx, store);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&document))
        return *refusal;
    if (!ctx.staff().isAdmin && std::get<StoredFile>(document).uploaderId != ctx.staff().id)
        return HttpReply::Error(QStringLiteral("只有管理员或上传者可以移动文档"));
    if (!target || *target < 0)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("FID")));
    if (*target > 0 && (!store.folder(*target) || !access.folderVisible(*target)))
        return HttpReply::Error(FolderGone);
    store.moveFile(std::get<StoredFile>(document).id, *target);
    transaction.commit();
    return HttpReply::Ok();
}

// The check for a library document runs inside the transaction, so the row is removed only if it
// was found within it.
HttpReply CommDocDelPage(PageContext& ctx)
{
    DocumentStore store(ctx.db(), ctx.companyId());
    Transaction transaction(ctx.db());
    const auto document = LibraryDocument(ctx, store);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&document))
        return *refusal;
    const qint64 id = std::get<StoredFile>(document).id;
    store.removeFile(id);
    transaction.commit();
    // After the commit: a crash in between leaves bytes no row names, which start sweeps.
    QFile::remove(FileStore(ctx.settings().dataDir).filePath(ctx.companyId(), id));
    return HttpReply::Ok();
}

HttpReply CommDocRenamePage(PageContext& ctx)
{
    // The name is parsed first, but its refusal is returned after the document's, so an unknown ID
    // is reported ahead of a bad name.
    const auto name = NameField(ctx, QStringLiteral("NName"));
    DocumentStore store(ctx.db(), ctx.companyId());
    Transaction transaction(ctx.db());
    const auto document = LibraryDocument(ctx, store);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&document))
        return *refusal;
    if (const HttpReply* refusal = std::get_if<HttpReply>(&name))
        return *refusal;
    store.renameFile(std::get<StoredFile>(document).id, std::get<QString>(name));
    transaction.commit();
    return HttpReply::Ok();
}

HttpReply CommDocFolderRightDownPage(PageContext& ctx)
{
    // FID 0, the root, is accepted and lists whatever rights are stored for it. Each record is the
    // folder id and one signed entry: positive for staff, negative for a department.
    const std::optional<qint32> id = NumberField(ctx, QStringLiteral("FID"));
    if (!id || *id < 0)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("FID")));
    DocumentStore store(ctx.db(), ctx.companyId());
    if (*id > 0 && !store.folder(*id))
        return HttpReply::Error(FolderGone);
    QString payload = Marker::Success + Marker::LineEnd + Marker::FolderRight;
    for (const qint64 entry : store.rights(*id))
        payload += Record({QString::number(*id), QString::number(entry)});
    return HttpReply::Framed(payload);
}

HttpReply CommDocFolderRightUpdatePage(PageContext& ctx)
{
    const std::optional<qint32> id = NumberField(ctx, QStringLiteral("FID"));
    // The root carries no rights: everyone sees it.
    if (!id || *id < 1)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("FID")));
    const std::optional<QString> list = ctx.text(QStringLiteral("SID"));
    if (!list)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("SID")));
    // Counting before the transaction rejects an oversized list without any database lookups.
    if (list->split(u';', Qt::SkipEmptyParts).size() > MaxRightEntries)
        return HttpReply::Error(QStringLiteral("内容过长：SID"));

    DocumentStore store(ctx.db(), ctx.companyId());
    Transaction transaction(ctx.db());
    if (!store.folder(*id))
        return HttpReply::Error(FolderGone);
    // Entries are validated inside the transaction, after the folder check. The stored set then
    // replaces the folder's rights as a whole.
    const std::optional<QList<qint64>> entries = RightEntries(ctx.db(), ctx.companyId(), *list);
    if (!entries)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("SID")));
    store.replaceRights(*id, *entries);
    transaction.commit();
    return HttpReply::Ok();
}
