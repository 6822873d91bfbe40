/*
 * Serves stored files to the client. DocDownPage checks the ID and the caller's read rights and
 * answers with a description. A fragment-form file is described by its ID alone; a piece-form file
 * gets a one-hour ticket row, which PieceFilePage later accepts in place of a session.
 * FragmentDownloadPage returns one numbered, encoded fragment, and PieceFilePage returns one raw
 * slice of at most PieceBytes. DocTempDelPage deletes the caller's tickets.
 */
#include "server/FilePages.h"

#include "server/Directory.h"
#include "server/DocumentStore.h"
#include "server/FileStore.h"
#include "server/Messages.h"
#include "server/PageContext.h"
#include "server/Site.h"
#include "server/Sqlite.h"
#include "wire/FileTransfer.h"
#include "wire/Framing.h"
#include "wire/WireNumber.h"

#include <QFile>
#include <QRandomGenerator>

#include <array>

namespace {

constexpr qint64 PieceBytes = 1024000;
constexpr qint64 TicketSeconds = 3600;
const QString NoReadAccess = QStringLiteral("没有下载该文档的权限");

// The bytes [offset, offset + length) of a stored file; nothing when it cannot give them all.
std::optional<QByteArray> ReadStored(const PageContext& ctx, qint64 fileId, qint64 offset, qint64 length)
{
    QFile file(FileStore(ctx.settings().dataDir).filePath(ctx.companyId(), fileId));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return std::nullopt;
    QByteArray bytes = file.read(length);
    if (bytes.size() != length)
        return std::nullopt;
    return bytes;
}

QString NewTicket()
{
    // Four 32-bit words from the system generator give 128 random bits, written out as 32 hex
    // digits.
    std::array<quint32, 4> bits{};
    QRandomGenerator::system()->fillRange(bits.data(), bits.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bits.data()), sizeof bits).toHex());
}

HttpReply Description(const QString& path, qint64 size)
{
    return HttpReply::Framed(Marker::Success + Marker::LineEnd + QStringLiteral("<./") + path + u'>' + Marker::LineEnd
                             + QStringLiteral("filesize:") + QString::number(size) + Marker::LineEnd
                             + QStringLiteral("{加密方法:无}") + Marker::LineEnd);
}

}  // namespace

HttpReply DocDownPage(PageContext& ctx)
{
    // Flag names the kind the client expects; the ID alone decides.
    const std::optional<qint32> id = ParseWireNumber(ctx.fields().value(QStringLiteral("ID")));
    if (!id)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("ID")));
    Db& db = ctx.db();
    const std::optional<StoredFile> file = DocumentStore(db, ctx.companyId()).file(*id);
    // A size below 1 tells the client the file does not exist.
    if (!file || file->size < 1)
        return Description(QString(), 0);
    if (!DocumentAccess(db, ctx.companyId(), ctx.staff()).mayRead(*file))
        return HttpReply::Error(NoReadAccess);
    // Fragment-form files get no ticket; their path carries only the file ID.
    if (file->form == StoredFile::Form::Fragment)
        return Description(QStringLiteral("KVXHEX001/") + QString::number(file->id), file->size);

    // Piece files carry no credentials: an unguessable address, bound to the caller and the
    // file, that ends after an hour or when the caller's client says it is done.
    const QString ticket = NewTicket();
    const qint64 now = ctx.now().toSecsSinceEpoch();
    // Expired tickets of this company are purged in the same transaction that adds the new one, so
    // stale rows do not pile up between download requests.
    Transaction transaction(db);
    db.prepare("DELETE FROM download_ticket WHERE company_id = ? AND expires_at <= ?")
        .bind(1, ctx.companyId())
        .bind(2, now)
        .run();
    db.prepare("INSERT INTO download_ticket (token, company_id, file_id, staff_id, expires_at) VALUES (?, ?, ?, ?, ?)")
        .bind(1, ticket)
        .bind(2, ctx.companyId())
        .bind(3, file->id)
        .bind(4, ctx.staff().id)
        .bind(5, now + TicketSeconds)
        .run();
    transaction.commit();
    return Description(QStringLiteral("dl/") + ticket + u'/' + QString::number(file->id), file->size);
}

HttpReply FragmentDownloadPage(PageContext& ctx)
{
    const std::optional<qint32> id = ParseWireNumber(ctx.fields().value(QStringLiteral("ID")));
    if (!id)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("ID")));
    const std::optional<qint32> index = ParseWireNumber(ctx.fields().value(QStringLiteral("Index")));
    if (!index)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("Index")));
    const std::optional<StoredFile> file = DocumentStore(ctx.db(), ctx.companyId()).file(*id);
    if (!file || file->size < 1)
        return HttpReply::Error(QStringLiteral("文档不存在"));
    if (!DocumentAccess(ctx.db(), ctx.companyId(), ctx.staff()).mayRead(*file))
        return HttpReply::Error(NoReadAccess);
    // Index counts from 1: index 1 starts at offset 0. The last fragment is cut to what remains of
    // the file, so it may be shorter than FragmentBytes.
    const qint64 total = FragmentCount(file->size);
    if (*index < 1 || *index > total)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("Index")));
    const qint64 offset = (*index - 1) * FragmentBytes;
    const std::optional<QByteArray> bytes = ReadStored(ctx, file->id, offset, std::min(FragmentBytes, file->size - offset));
    if (!bytes)
        return HttpReply::Error(Message::ServerFault);
    // The header gives the fragment count and then this index. EncodeFragment is told whether this
    // is the first fragment.
    return HttpReply::Framed(Marker::Success + QStringLiteral("(+)%1(+)%2").arg(total).arg(*index) + Separator::Field
                             + EncodeFragment(*bytes, *index == 1) + Separator::Field + Marker::LineEnd);
}

HttpReply DocTempDelPage(PageContext& ctx)
{
    // Deletes every ticket the caller holds in this company, for any file, not only one.
    Transaction transaction(ctx.db());
    ctx.db()
        .prepare("DELETE FROM download_ticket WHERE company_id = ? AND staff_id = ?")
        .bind(1, ctx.companyId())
        .bind(2, ctx.staff().id)
        .run();
    transaction.commit();
    return HttpReply::Ok();
}

HttpReply PieceFilePage(PageContext& ctx)
{
    const Route& route = ctx.route();
    Db& db = ctx.db();
    // Here the ticket alone identifies the caller. It must match the route's file and the company,
    // and it must not have expired.
    Statement ticket = db.prepare(
        "SELECT staff_id FROM download_ticket WHERE token = ? AND company_id = ? AND file_id = ? AND expires_at > ?");
    ticket.bind(1, route.ticket).bind(2, ctx.companyId()).bind(3, route.fileId).bind(4, ctx.now().toSecsSinceEpoch());
    if (!ticket.step())
        return HttpReply::NotFound();
    // The holder must still be allowed to read it: rights may have changed since.
    const std::optional<StaffRow> holder = FindActiveStaff(db, ctx.companyId(), ticket.integer(0));
    const std::optional<StoredFile> file = DocumentStore(db, ctx.companyId()).file(route.fileId);
    // Every failure, from a wrong ticket to an unreadable slice, gets the same NotFound, so the
    // reply does not tell the cases apart.
    if (!holder || !file || !DocumentAccess(db, ctx.companyId(), *holder).mayRead(*file))
        return HttpReply::NotFound();
    // route.piece counts from 0. Example: for a 2,500,000-byte file, piece 2 starts at 2,048,000
    // and is 452,000 bytes long. Piece 3 would start at 3,072,000, past the end, and gets
    // NotFound.
    const qint64 offset = route.piece * PieceBytes;
    if (offset >= file->size)
        return HttpReply::NotFound();
    const std::optional<QByteArray> bytes = ReadStored(ctx, file->id, offset, std::min(PieceBytes, file->size - offset));
    if (!bytes)
        return HttpReply::NotFound();
    HttpReply reply;
    reply.contentType = QByteArrayLiteral("application/octet-stream");
    reply.body = *bytes;
    reply.outcome = QStringLiteral("ok");
    return reply;
}

HttpReply DownPage(PageContext&)
{
    // Only an anchor the client cuts addresses from.
    return HttpReply::Error(QStringLiteral("请使用分块下载"));
}
