/*
 * Serves the company's document space: reading or setting its capacity, and clearing files that
 * nothing needs. In one transaction, DocClearPage gathers old attachments no task links to and
 * removes their rows. The same transaction sweeps stale upload staging and expired download
 * tickets. Only after the commit does it delete those files on disk and the staged data.
 */
#include "server/SpacePages.h"

#include "server/Directory.h"
#include "server/DocumentStore.h"
#include "server/FileStore.h"
#include "server/PageContext.h"
#include "server/RequestDates.h"
#include "server/Site.h"
#include "server/Sqlite.h"
#include "server/UploadStaging.h"
#include "wire/Framing.h"
#include "wire/WireNumber.h"

#include <QFile>

namespace {

constexpr int MaxCapacityMb = 999999;
// An attachment younger than this may belong to a task still being edited.
constexpr qint64 KeepSeconds = 24 * 3600;

// The client shows the text inside "修改错误[...]".
HttpReply CapacityRefusal(const QString& why)
{
    return HttpReply::Error(QStringLiteral("修改错误[") + why + u']');
}

}  // namespace

HttpReply ModiDocCapcityPage(PageContext& ctx)
{
    DocumentStore store(ctx.db(), ctx.companyId());
    const QString value = ctx.fields().value(QStringLiteral("Capacity"));
    const std::optional<qint32> capacity = ParseWireNumber(value);
    // 0 (or nothing) only reads.
    if (!value.isEmpty() && capacity != 0) {
        // A non-administrator is refused before the value itself is checked.
        if (!ctx.staff().isAdmin)
            return CapacityRefusal(QStringLiteral("无权修改文档容量"));
        if (!capacity || *capacity < 1 || *capacity > MaxCapacityMb)
            return CapacityRefusal(QStringLiteral("容量必须是1-999999的整数"));
        Transaction transaction(ctx.db());
        store.setCapacityMb(*capacity);
        transaction.commit();
    }
    // The capacity goes out in megabytes and the usage in bytes.
    return HttpReply::Framed(Marker::Success + QStringLiteral("最大文档量:%1").arg(store.capacityMb()) + Marker::LineEnd
                             + QStringLiteral("已使文档量:%1").arg(store.usedBytes()) + Marker::LineEnd);
}

HttpReply DocClearPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    const FileStore files(ctx.settings().dataDir);
    UploadStaging staging(db, files, company);
    const qint64 now = ctx.now().toSecsSinceEpoch();

    Transaction transaction(db);
    // An attachment of a task still being edited is younger than a day: its task is not
    // saved yet, so no task lists it.
    Statement orphans = db.prepare(
        "SELECT id, size FROM file f WHERE company_id = ?1 AND kind = 'attachment' AND uploaded_at < ?2 "
        "AND NOT EXISTS (SELECT 1 FROM task_file tf WHERE tf.company_id = ?1 AND tf.file_id = f.id)");
    // Attachments uploaded less than KeepSeconds before the request survive.
    orphans.bind(1, company).bind(2, StoredServerDate(ctx.now().addSecs(-KeepSeconds)));
    QList<qint64> removed;
    qint64 freed = 0;
    while (orphans.step()) {
        removed.append(orphans.integer(0));
        freed += orphans.integer(1);
    }
    DocumentStore store(db, company);
    for (const qint64 id : std::as_const(removed))
        store.removeFile(id);
    const UploadStaging::Swept swept = staging.dropStartedBefore(now - StagingSeconds);
    db.prepare("DELETE FROM download_ticket WHERE company_id = ? AND expires_at <= ?").bind(1, company).bind(2, now).run();
    transaction.commit();

    // Files are deleted only after the commit, so a failed transaction leaves every file on disk.
    for (const qint64 id : std::as_const(removed))
        QFile::remove(files.filePath(company, id));
    staging.discardDropped();
    const qint64 count = removed.size() + swept.uploads;
    // Freed bytes in MiB to two places: 1,572,864 bytes give "1.50".
    const QString megabytes = QString::number(double(freed + swept.bytes) / 1048576.0, 'f', 2);
    return HttpReply::Framed(Marker::Success + QStringLiteral("已清除冗余文档%1个，释放%2MB").arg(count).arg(megabytes)
                             + Marker::LineEnd);
}
