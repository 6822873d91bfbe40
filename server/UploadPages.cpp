/*
 * Receives uploaded files in chunks from three pages: library documents and task attachments
 * arrive as XML chunks, and new contents for a library document arrive as fragments. Each page
 * checks its request, fills a Chunk and hands it to Receive, which stages the chunk in a
 * transaction and, at the last chunk, assembles the file and calls the page's completion step.
 * That step runs its own transaction: it rechecks the staging row and the capacity, writes the
 * file row, remembers the reply so that a repeated last chunk gets it again, and moves the file
 * into place before committing.
 */
#include "server/UploadPages.h"

#include "server/Directory.h"
#include "server/DocumentStore.h"
#include "server/FileStore.h"
#include "server/Messages.h"
#include "server/PageContext.h"
#include "server/RequestDates.h"
#include "server/Site.h"
#include "server/Sqlite.h"
#include "server/TextRules.h"
#include "server/UploadStaging.h"
#include "wire/FileTransfer.h"
#include "wire/Framing.h"
#include "wire/WireNumber.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <variant>

namespace {

// The most unfinished uploads a staff member may have open when a new upload starts.
constexpr int MaxUnfinishedUploads = 5;
constexpr double Megabyte = 1048576.0;
// The page name is part of every staging lookup, so uploads from different pages never match each
// other.
const QString LibraryPage = QStringLiteral("xmlcommdocupload.php");
const QString AttachmentPage = QStringLiteral("xmlupload.php");
const QString FragmentPage = QStringLiteral("fragmentupload.php");

// One chunk of an upload as the pages hand it to Receive().
struct Chunk {
    QString page;
    qint64 staffId = 0;
    // The file whatever the attempt, and this attempt.
    QString retryKey;
    QString key;
    // Checked against the space left at chunk 1; 0 when only the end knows the size.
    qint64 announcedSize = 0;
    qint64 count = 0;
    qint64 index = 0;
    // The size of every chunk but the last.
    qint64 chunkSize = 0;
    QByteArray bytes;
    // Chunk 1 starts the upload afresh: the client sends in order, so a chunk 1 after others
    // is a new attempt.
    bool restartsAtFirst = false;
};

// The hex SHA-256 of the parts joined by newlines: the same parts always give the same key, so
// every attempt at one file shares it.
QString RetryKey(const QStringList& parts)
{
    return QString::fromLatin1(QCryptographicHash::hash(parts.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString Megabytes(qint64 bytes)
{
    // Two decimals: 1,572,864 bytes gives "1.50".
    return QString::number(double(bytes) / Megabyte, 'f', 2);
}

HttpReply CapacityRefusal(DocumentStore& store)
{
    return HttpReply::Error(
        QStringLiteral("文档容量不足(已用%1MB，最大%2MB)").arg(Megabytes(store.usedBytes())).arg(store.capacityMb()));
}

HttpReply Missing(qint64 index)
{
    return HttpReply::Error(QStringLiteral("缺少第%1块").arg(index));
}

// A file name as the client sends it, the part after the last "\" or "/", in stored form.
std::variant<QString, HttpReply> FileName(const std::optional<QString>& text, const QString& key)
{
    if (!text)
        return HttpReply::Error(Message::BadParameter(key));
    // The later of the two separator kinds wins, so "C:\a/b.txt" gives "b.txt". With neither
    // present, -1 + 1 keeps the whole name.
    const qsizetype separator = std::max(text->lastIndexOf(u'\\'), text->lastIndexOf(u'/'));
    const QString name = WireSafe(text->sliced(separator + 1)).trimmed();
    if (const std::optional<QString> refusal = NameRefusal(name, key))
        return HttpReply::Error(*refusal);
    return name;
}

// The assembled file under its ID: moved into files/ before the commit that names it, and
// removed again when that commit does not happen.
void MoveIntoPlace(const UploadStaging::Assembled& assembled, const QString& path, const std::function<void()>& commit)
{
    // A rename within the data directory, and it throws before the commit, so a failed move leaves
    // the database unchanged.
    if (::rename(QFile::encodeName(assembled.path).constData(), QFile::encodeName(path).constData()) != 0)
        throw std::runtime_error("cannot move " + assembled.path.toStdString());
    try {
        // The directory is synced before the commit. If the sync or the commit throws, the file is
        // removed and the exception passes on, so no file stays without its row.
        FileStore::SyncDirectory(QFileInfo(path).absolutePath());
        commit();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

// Stages the chunk; at the last, with every chunk there, assembles the file and lets
// `complete` store it (it runs its own transaction). The reply to the chunk.
HttpReply Receive(PageContext& ctx, const Chunk& chunk,
                  const std::function<HttpReply(const StagedUpload&, const UploadStaging::Assembled&)>& complete)
{
    Db& db = ctx.db();
    const FileStore files(ctx.settings().dataDir);
    UploadStaging staging(db, files, ctx.companyId());
    DocumentStore store(db, ctx.companyId());
    const qint64 now = ctx.now().toSecsSinceEpoch();

    // A chunk alone need not survive a power loss: assembly finds one lost by its checksum.
    Transaction transaction(db, Transaction::Durability::ProcessEnd);
    std::optional<StagedUpload> upload = staging.find(chunk.staffId, chunk.page, chunk.key);
    // The reply to the last chunk was lost and the client sends it again: the same success,
    // not a second file. A first fragment always starts anew.
    if (!upload && chunk.index == chunk.count && !(chunk.restartsAtFirst && chunk.index == 1)) {
        if (const std::optional<QString> reply =
                staging.completedReply(chunk.staffId, chunk.page, chunk.key, chunk.bytes, now - StagingSeconds))
            return HttpReply::Framed(*reply);
    }
    // Staging rows older than StagingSeconds are dropped only when an upload starts.
    if (chunk.index == 1) {
        staging.dropStartedBefore(now - StagingSeconds);
        if (upload && chunk.restartsAtFirst) {
            staging.drop(upload->id);
            upload.reset();
        }
        // A new attempt at the same file replaces what the last one left, so a client that
        // retries after a crash is never stopped by the limit below.
        staging.dropRetries(chunk.staffId, chunk.page, chunk.retryKey, chunk.key);
        if (!upload) {
            if (staging.unfinished(chunk.staffId) >= MaxUnfinishedUploads)
                return HttpReply::Error(QStringLiteral("未完成的上传过多，请稍后再试"));
            // The space check adds the used bytes, everything now staged and the announced size.
            // Fragment uploads announce 0, so only their completion step checks their size.
            if (store.usedBytes() + staging.stagedBytes() + chunk.announcedSize > store.capacityBytes())
                return CapacityRefusal(store);
            const qint64 id = staging.start(chunk.staffId, chunk.page, chunk.key, chunk.announcedSize, chunk.count, now);
            upload = StagedUpload{id, chunk.announcedSize, chunk.count};
        }
    }
    // A later chunk with no staging row gets a request for chunk 1, so the client starts the
    // upload again.
    if (!upload)
        return Missing(1);
    // Each chunk lands at its offset: with 65,536-byte chunks, chunk 3 starts at byte 131,072.
    staging.stage(upload->id, chunk.index, (chunk.index - 1) * chunk.chunkSize, chunk.bytes);
    transaction.commit();
    // Files of dropped rows are discarded only after the drop is committed.
    staging.discardDropped();

    if (chunk.index < chunk.count)
        return HttpReply::Framed(Marker::Success + QStringLiteral("已接收%1/%2").arg(chunk.index).arg(chunk.count)
                                 + Marker::LineEnd);
    // The first index still lacking a chunk; 0 means none is missing.
    if (const qint64 missing = staging.firstMissing(*upload))
        return Missing(missing);
    const auto assembled = staging.assemble(*upload);
    if (const qint64* missing = std::get_if<qint64>(&assembled))
        return Missing(*missing);
    // complete runs after this transaction has been committed and opens its own.
    return complete(*upload, std::get<UploadStaging::Assembled>(assembled));
}

// The final step shared by the two XML pages: a new file row with the assembled bytes.
HttpReply StoreNewFile(PageContext& ctx, const StagedUpload& upload, const UploadStaging::Assembled& assembled,
                       StoredFile file, const std::function<QString(const StoredFile&)>& reply)
{
    Db& db = ctx.db();
    const FileStore files(ctx.settings().dataDir);
    UploadStaging staging(db, files, ctx.companyId());
    DocumentStore store(db, ctx.companyId());

    Transaction transaction(db);
    // The staging row may have gone since the assembly; the assembled file is then removed and
    // chunk 1 is asked for.
    if (!staging.exists(upload.id)) {
        QFile::remove(assembled.path);
        return Missing(1);
    }
    // A refusal drops the staged upload and commits, so it no longer counts toward the limits.
    const auto refuse = [&](const HttpReply& refusal) {
        staging.drop(upload.id);
        transaction.commit();
        staging.discardDropped();
        return refusal;
    };
    // The assembled bytes must match the size announced at chunk 1.
    if (assembled.size != upload.expectedSize)
        return refuse(HttpReply::Error(Message::BadParameter(QStringLiteral("filesize"))));
    if (store.usedBytes() + staging.stagedBytes(upload.id) + assembled.size > store.capacityBytes())
        return refuse(CapacityRefusal(store));
    // A library folder is checked again, since it may have gone while the chunks arrived.
    if (file.kind == StoredFile::Kind::Library && file.folderId > 0 && !store.folder(file.folderId))
        return refuse(HttpReply::Error(QStringLiteral("文件夹不存在")));
    file.size = assembled.size;
    file.sha256 = assembled.sha256;
    file.uploadedAt = StoredServerDate(ctx.now());
    file.form = StoredFile::Form::Piece;
    file.id = store.insertFile(file);
    // The reply is built after the insert, so it carries the new file ID, and it is remembered for
    // a repeated last chunk.
    const QString payload = reply(file);
    staging.remember(upload, payload, ctx.now().toSecsSinceEpoch());
    staging.drop(upload.id);
    // The commit happens inside MoveIntoPlace, once the file is in files/ under its new ID.
    MoveIntoPlace(assembled, files.filePath(ctx.companyId(), file.id), [&] { transaction.commit(); });
    staging.discardDropped();
    return HttpReply::Framed(payload);
}

QString LibraryReply(const StoredFile& file)
{
    // Fields inside the brackets, in order: file ID, folder, size, upload date and name, separated
    // by "|".
    return Marker::Success + QStringLiteral("上传成功【【%1|%2|%3|%4|%5】】")
                                 .arg(file.id)
                                 .arg(file.folderId)
                                 .arg(file.size)
                                 .arg(file.uploadedAt, file.name)
           + Marker::LineEnd;
}

HttpReply XmlUpload(PageContext& ctx, const QString& page)
{
    const std::optional<XmlChunk> chunk = ParseXmlChunk(ctx.body());
    if (!chunk)
        return HttpReply::Error(QStringLiteral("上传内容格式错误"));
    // The only safeguard the protocol leaves: the named staff member's client has lately
    // shown valid credentials from this address.
    const std::optional<StaffRow> uploader = FindActiveStaff(ctx.db(), ctx.companyId(), chunk->userId);
    // All three checks must pass: the staff member is active, the validation matches their ID and
    // time text, and they have signed in lately from this address.
    if (!uploader || chunk->validation != XmlValidation(chunk->userId, chunk->timeText)
        || !ctx.site().recentSignIns().seen(ctx.companyId(), uploader->id, ctx.remoteAddress(), ctx.now()))
        return HttpReply::Error(QStringLiteral("请先登录后再上传"));

    const qint64 size = chunk->fileSize;
    if (size < 1)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("filesize")));
    if (size > ctx.settings().maxFileBytes)
        return HttpReply::Error(QStringLiteral("文件过大，最大允许%1MB").arg(ctx.settings().maxFileBytes / 1048576));
    // The chunk count must be the one XmlChunkCount derives from the size.
    if (chunk->fileCount != XmlChunkCount(size))
        return HttpReply::Error(Message::BadParameter(QStringLiteral("filenum")));
    if (chunk->fileIndex < 1 || chunk->fileIndex > chunk->fileCount)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("fileindex")));
    const qint64 chunkSize = XmlChunkSize(size);
    // Every chunk is chunkSize long except the last: with a size of 250,000 and 100,000-byte
    // chunks, chunk 3 must hold 50,000 bytes.
    const qint64 expected = std::min(chunkSize, size - (chunk->fileIndex - 1) * chunkSize);
    if (chunk->content.size() != expected)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("fileContent")));
    const auto name =
        FileName(IsBadText(chunk->fileName) ? std::nullopt : std::optional(chunk->fileName), QStringLiteral("filename"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&name))
        return *refusal;

    StoredFile file;
    file.uploaderId = uploader->id;
    file.name = std::get<QString>(name);
    if (page == LibraryPage) {
        // The library page takes only new documents, so docid must be 0.
        if (chunk->docId != 0)
            return HttpReply::Error(Message::BadParameter(QStringLiteral("docid")));
        DocumentAccess access(ctx.db(), ctx.companyId(), *uploader);
        // A dirId of 0 files the document at the top; a positive one must exist and be visible to
        // the uploader.
        if (chunk->dirId < 0 || (chunk->dirId > 0 && (!DocumentStore(ctx.db(), ctx.companyId()).folder(chunk->dirId)
                                                      || !access.folderVisible(chunk->dirId))))
            return HttpReply::Error(QStringLiteral("文件夹不存在"));
        file.kind = StoredFile::Kind::Library;
        file.folderId = chunk->dirId;
    } else {
        file.kind = StoredFile::Kind::Attachment;
    }

    Chunk in;
    in.page = page;
    in.staffId = uploader->id;
    // retryKey ties every attempt at one file together. key adds the time text and chunk count, so
    // each attempt is staged apart.
    in.retryKey = RetryKey({file.name, QString::number(size), QString::number(chunk->docId), QString::number(chunk->dirId)});
    in.key = in.retryKey + u'\n' + chunk->timeText + u'\n' + QString::number(chunk->fileCount);
    in.announcedSize = size;
    in.count = chunk->fileCount;
    in.index = chunk->fileIndex;
    in.chunkSize = chunkSize;
    in.bytes = chunk->content;
    const bool library = page == LibraryPage;
    return Receive(ctx, in, [&](const StagedUpload& upload, const UploadStaging::Assembled& assembled) {
        return StoreNewFile(ctx, upload, assembled, file, [library](const StoredFile& stored) {
            if (library)
                return LibraryReply(stored);
            return Marker::Success + QStringLiteral("添加文件成功(%1)【【%2】】").arg(stored.id).arg(stored.name)
                   + Marker::LineEnd;
        });
    });
}

}  // namespace

HttpReply XmlCommDocUploadPage(PageContext& ctx)
{
    return XmlUpload(ctx, LibraryPage);
}

HttpReply XmlUploadPage(PageContext& ctx)
{
    return XmlUpload(ctx, AttachmentPage);
}

HttpReply FragmentUploadPage(PageContext& ctx)
{
    const std::optional<qint32> id = ParseWireNumber(ctx.fields().value(QStringLiteral("ID")));
    if (!id)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("ID")));
    DocumentStore store(ctx.db(), ctx.companyId());
    const std::optional<StoredFile> document = store.file(*id);
    if (!document || document->kind != StoredFile::Kind::Library)
        return HttpReply::Error(QStringLiteral("文档不存在"));
    const StaffRow& caller = ctx.staff();
    // Only an administrator or the document's uploader may replace its contents.
    if (!caller.isAdmin && document->uploaderId != caller.id)
        return HttpReply::Error(QStringLiteral("只有管理员或上传者可以替换文档"));
    // The first CID is the token's company, the last the document's folder.
    const QStringList cids = ctx.fields().values(QStringLiteral("CID"));
    if (cids.size() < 2 || ParseWireNumber(cids.last()) != document->folderId)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("CID")));

    const std::optional<qint32> count = ParseWireNumber(ctx.fields().value(QStringLiteral("Num")));
    // The fragment count is bounded by what the largest allowed file needs.
    if (!count || *count < 1 || *count > FragmentCount(ctx.settings().maxFileBytes))
        return HttpReply::Error(Message::BadParameter(QStringLiteral("Num")));
    const std::optional<qint32> index = ParseWireNumber(ctx.fields().value(QStringLiteral("Index")));
    if (!index || *index < 1 || *index > *count)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("Index")));
    const QString text = ctx.fields().value(QStringLiteral("fCon"));
    const std::optional<QByteArray> bytes = DecodeFragment(text);
    const bool marked = text.startsWith(FragmentMarker);
    // Every fragment but the last must be exactly FragmentBytes long, and the last between 1 and
    // FragmentBytes. Only the first fragment may start with FragmentMarker.
    const bool sized = bytes && (*index < *count ? bytes->size() == FragmentBytes : !bytes->isEmpty() && bytes->size() <= FragmentBytes);
    if (!sized || marked != (*index == 1))
        return HttpReply::Error(Message::BadParameter(QStringLiteral("fCon")));
    const auto name = FileName(ctx.text(QStringLiteral("fName")), QStringLiteral("fName"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&name))
        return *refusal;

    Chunk in;
    in.page = FragmentPage;
    in.staffId = caller.id;
    // One retry key per document, so a new attempt replaces what an earlier one left.
    in.retryKey = RetryKey({QString::number(document->id)});
    in.key = in.retryKey + u'\n' + QString::number(*count);
    in.count = *count;
    in.index = *index;
    in.chunkSize = FragmentBytes;
    in.bytes = *bytes;
    // Fragments restart at 1, so a chunk 1 always drops the upload already staged under this key.
    in.restartsAtFirst = true;
    return Receive(ctx, in, [&](const StagedUpload& upload, const UploadStaging::Assembled& assembled) {
        Db& db = ctx.db();
        const FileStore files(ctx.settings().dataDir);
        UploadStaging staging(db, files, ctx.companyId());
        Transaction transaction(db);
        if (!staging.exists(upload.id)) {
            QFile::remove(assembled.path);
            return Missing(1);
        }
        const auto refuse = [&](const HttpReply& refusal) {
            staging.drop(upload.id);
            transaction.commit();
            staging.discardDropped();
            return refusal;
        };
        // The document is loaded again inside this transaction, since it may have been removed or
        // changed while the fragments arrived.
        std::optional<StoredFile> current = store.file(document->id);
        if (!current || current->kind != StoredFile::Kind::Library)
            return refuse(HttpReply::Error(QStringLiteral("文档不存在")));
        // The current size is taken off the used bytes, since the new contents replace it.
        const qint64 used = store.usedBytes() - current->size + staging.stagedBytes(upload.id);
        if (used + assembled.size > store.capacityBytes())
            return refuse(CapacityRefusal(store));
        current->name = std::get<QString>(name);
        current->size = assembled.size;
        current->sha256 = assembled.sha256;
        // The replacing staff member becomes the document's uploader.
        current->uploaderId = caller.id;
        current->uploadedAt = StoredServerDate(ctx.now());
        current->form = StoredFile::Form::Fragment;
        store.replaceContent(*current);
        const QString payload = LibraryReply(*current);
        staging.remember(upload, payload, ctx.now().toSecsSinceEpoch());
        staging.drop(upload.id);
        // The new bytes wait beside the old until the commit; start finishes the move
        // should the process die in between.
        const QString replacement = files.replacementPath(ctx.companyId(), current->id);
        MoveIntoPlace(assembled, replacement, [&] { transaction.commit(); });
        // After the commit the replacement takes the document's place. If the rename fails, the
        // file stays beside the old one until start finishes the move.
        if (::rename(QFile::encodeName(replacement).constData(),
                     QFile::encodeName(files.filePath(ctx.companyId(), current->id)).constData())
            == 0)
            FileStore::SyncDirectory(QFileInfo(replacement).absolutePath());
        staging.discardDropped();
        return HttpReply::Framed(payload);
    });
}
