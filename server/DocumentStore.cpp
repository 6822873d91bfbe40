/*
 * Reads and writes one company's library folders, folder rights and stored-file rows, and decides
 * what a staff member may see and read. DocumentStore is a thin per-company wrapper: every
 * statement binds companyId_, so no call reaches another company's rows, and its writes open no
 * transaction of their own. DocumentAccess loads the company's folders, the rights and the
 * caller's department chain once, on the first folderVisible call that needs them, then caches
 * each folder's answer, so one instance serves a request's repeated checks. mayRead sends library
 * documents through folderVisible and attachments through task membership.
 */
#include "server/DocumentStore.h"

#include "server/Directory.h"
#include "server/Sqlite.h"
#include "server/ViewRule.h"

namespace {

constexpr qint64 Megabyte = 1048576;

const char* const FileColumns = "id, kind, folder_id, name, size, uploader_id, uploaded_at, form, sha256";

// Decodes a row selected with FileColumns by position, so the column order there and the indexes
// here must agree. Any kind text other than "attachment" reads as Library, and any form text other
// than "fragment" reads as Piece.
StoredFile ReadFile(const Statement& row)
{
    StoredFile file;
    file.id = row.integer(0);
    file.kind = row.text(1) == u"attachment" ? StoredFile::Kind::Attachment : StoredFile::Kind::Library;
    file.folderId = row.integer(2);
    file.name = row.text(3);
    file.size = row.integer(4);
    file.uploaderId = row.integer(5);
    file.uploadedAt = row.text(6);
    file.form = row.text(7) == u"fragment" ? StoredFile::Form::Fragment : StoredFile::Form::Piece;
    file.sha256 = row.text(8);
    return file;
}

// KindText and FormText give exactly the texts ReadFile tests for, so a written row reads back as
// the same kind and form.
QString KindText(StoredFile::Kind kind)
{
    return kind == StoredFile::Kind::Attachment ? QStringLiteral("attachment") : QStringLiteral("library");
}

QString FormText(StoredFile::Form form)
{
    return form == StoredFile::Form::Fragment ? QStringLiteral("fragment") : QStringLiteral("piece");
}

// Depth bound of every walk up a folder chain; the server never stores a cycle, but a
// damaged database must not hang a worker.
constexpr int MaxDepth = 1000;

}  // namespace

DocumentStore::DocumentStore(Db& db, int companyId) : db_(db), companyId_(companyId) {}

QList<FolderRow> DocumentStore::folders()
{
    QList<FolderRow> rows;
    Statement q = db_.prepare("SELECT id, parent_id, name FROM folder WHERE company_id = ? ORDER BY id");
    q.bind(1, companyId_);
    while (q.step())
        rows.append({q.integer(0), q.integer(1), q.text(2)});
    return rows;
}

std::optional<FolderRow> DocumentStore::folder(qint64 folderId)
{
    Statement q = db_.prepare("SELECT id, parent_id, name FROM folder WHERE company_id = ? AND id = ?");
    q.bind(1, companyId_).bind(2, folderId);
    if (!q.step())
        return std::nullopt;
    return FolderRow{q.integer(0), q.integer(1), q.text(2)};
}

// Walks parent links upward from folderId, comparing each step with ancestorId; a folder with no
// row reads as parent 0, which ends the walk. Example: with 9 under 4 under the root, isWithin(9,
// 4) checks 9, then 4, and returns true.
bool DocumentStore::isWithin(qint64 folderId, qint64 ancestorId)
{
    for (int depth = 0; folderId > 0 && depth < MaxDepth; ++depth) {
        if (folderId == ancestorId)
            return true;
        const std::optional<FolderRow> row = folder(folderId);
        folderId = row ? row->parentId : 0;
    }
    return false;
}

// True when the folder directly holds a subfolder or a library document; attachment rows are not
// counted. The first row found is enough to answer.
bool DocumentStore::holdsAnything(qint64 folderId)
{
    return db_.prepare("SELECT 1 FROM folder WHERE company_id = ?1 AND parent_id = ?2 "
                       "UNION ALL SELECT 1 FROM file WHERE company_id = ?1 AND kind = 'library' AND folder_id = ?2")
        .bind(1, companyId_)
        .bind(2, folderId)
        .singleInteger()
        .has_value();
}

qint64 DocumentStore::addFolder(qint64 parentId, const QString& name)
{
    db_.prepare("INSERT INTO folder (company_id, parent_id, name) VALUES (?, ?, ?)")
        .bind(1, companyId_)
        .bind(2, parentId)
        .bind(3, name)
        .run();
    return db_.lastInsertId();
}

void DocumentStore::changeFolder(qint64 folderId, qint64 parentId, const QString& name)
{
    db_.prepare("UPDATE folder SET parent_id = ?, name = ? WHERE company_id = ? AND id = ?")
        .bind(1, parentId)
        .bind(2, name)
        .bind(3, companyId_)
        .bind(4, folderId)
        .run();
}

void DocumentStore::removeFolder(qint64 folderId)
{
    db_.prepare("DELETE FROM folder WHERE company_id = ? AND id = ?").bind(1, companyId_).bind(2, folderId).run();
}

QList<qint64> DocumentStore::rights(qint64 folderId)
{
    QList<qint64> entries;
    Statement q = db_.prepare("SELECT entry FROM folder_right WHERE company_id = ? AND folder_id = ? ORDER BY entry");
    q.bind(1, companyId_).bind(2, folderId);
    while (q.step())
        entries.append(q.integer(0));
    return entries;
}

void DocumentStore::replaceRights(qint64 folderId, const QList<qint64>& entries)
{
    // The old entries are deleted first, so the folder ends up with exactly the given list. An
    // empty list leaves the folder open, because folderVisible treats a folder with no entries as
    // visible to all.
    db_.prepare("DELETE FROM folder_right WHERE company_id = ? AND folder_id = ?")
        .bind(1, companyId_)
        .bind(2, folderId)
        .run();
    Statement insert = db_.prepare(
        "INSERT OR IGNORE INTO folder_right (company_id, folder_id, entry) VALUES (?, ?, ?)");
    // One prepared statement serves every entry, and reset lets it run again for the next one. OR
    // IGNORE skips a row that hits a constraint conflict instead of failing the whole replacement.
    for (const qint64 entry : entries) {
        insert.bind(1, companyId_).bind(2, folderId).bind(3, entry).run();
        insert.reset();
    }
}

std::optional<StoredFile> DocumentStore::file(qint64 fileId)
{
    // Built once, on the first call, because FileColumns never changes.
    static const QByteArray sql = QByteArray("SELECT ") + FileColumns + " FROM file WHERE company_id = ? AND id = ?";
    Statement q = db_.prepare(sql.constData());
    q.bind(1, companyId_).bind(2, fileId);
    if (!q.step())
        return std::nullopt;
    return ReadFile(q);
}

QList<StoredFile> DocumentStore::libraryFiles()
{
    static const QByteArray sql =
        QByteArray("SELECT ") + FileColumns + " FROM file WHERE company_id = ? AND kind = 'library' ORDER BY id";
    Statement q = db_.prepare(sql.constData());
    q.bind(1, companyId_);
    QList<StoredFile> files;
    while (q.step())
        files.append(ReadFile(q));
    return files;
}

qint64 DocumentStore::insertFile(const StoredFile& file)
{
    db_.prepare("INSERT INTO file (company_id, kind, folder_id, name, size, uploader_id, uploaded_at, form, sha256) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, companyId_)
        .bind(2, KindText(file.kind))
        .bind(3, file.folderId)
        .bind(4, file.name)
        .bind(5, file.size)
        .bind(6, file.uploaderId)
        .bind(7, file.uploadedAt)
        .bind(8, FormText(file.form))
        .bind(9, file.sha256)
        .run();
    return db_.lastInsertId();
}

void DocumentStore::replaceContent(const StoredFile& file)
{
    db_.prepare("UPDATE file SET name = ?, size = ?, uploader_id = ?, uploaded_at = ?, form = ?, sha256 = ? "
                "WHERE company_id = ? AND id = ?")
        .bind(1, file.name)
        .bind(2, file.size)
        .bind(3, file.uploaderId)
        .bind(4, file.uploadedAt)
        .bind(5, FormText(file.form))
        .bind(6, file.sha256)
        .bind(7, companyId_)
        .bind(8, file.id)
        .run();
}

void DocumentStore::moveFile(qint64 fileId, qint64 folderId)
{
    db_.prepare("UPDATE file SET folder_id = ? WHERE company_id = ? AND id = ?")
        .bind(1, folderId)
        .bind(2, companyId_)
        .bind(3, fileId)
        .run();
}

void DocumentStore::renameFile(qint64 fileId, const QString& name)
{
    db_.prepare("UPDATE file SET name = ? WHERE company_id = ? AND id = ?")
        .bind(1, name)
        .bind(2, companyId_)
        .bind(3, fileId)
        .run();
}

void DocumentStore::removeFile(qint64 fileId)
{
    db_.prepare("DELETE FROM file WHERE company_id = ? AND id = ?").bind(1, companyId_).bind(2, fileId).run();
}

qint64 DocumentStore::usedBytes()
{
    // COALESCE turns the empty sum of a company with no files into 0. Library documents and
    // attachments both count.
    return db_.prepare("SELECT COALESCE(SUM(size), 0) FROM file WHERE company_id = ?")
        .bind(1, companyId_)
        .singleInteger()
        .value_or(0);
}

qint64 DocumentStore::capacityBytes()
{
    // The value is widened to qint64 before multiplying. 500 MB gives 524,288,000 bytes, but 4,096
    // MB gives 4,294,967,296, which is past the range of int.
    return qint64(capacityMb()) * Megabyte;
}

void DocumentStore::setCapacityMb(int megabytes)
{
    db_.prepare("UPDATE company SET capacity_mb = ? WHERE id = ?").bind(1, megabytes).bind(2, companyId_).run();
}

int DocumentStore::capacityMb()
{
    return int(db_.prepare("SELECT capacity_mb FROM company WHERE id = ?").bind(1, companyId_).singleInteger().value_or(0));
}

DocumentAccess::DocumentAccess(Db& db, int companyId, const StaffRow& caller)
    : db_(db), companyId_(companyId), callerId_(caller.id), admin_(caller.isAdmin)
{
}

bool DocumentAccess::folderVisible(qint64 folderId)
{
    if (folderId == 0 || admin_)
        return true;
    // The first call loads everything the walk needs: all folders by ID, all rights grouped by
    // folder, and the set of departments whose rights reach the caller.
    if (!loaded_) {
        loaded_ = true;
        for (const FolderRow& row : DocumentStore(db_, companyId_).folders())
            folders_.insert(row.id, row);
        Statement rights = db_.prepare("SELECT folder_id, entry FROM folder_right WHERE company_id = ?");
        rights.bind(1, companyId_);
        while (rights.step())
            rights_[rights.integer(0)].append(rights.integer(1));
        // The caller's departments and every department above them.
        Statement departments = db_.prepare(
            "WITH RECURSIVE above(id) AS ("
            "  SELECT dept_id FROM membership WHERE company_id = ?1 AND staff_id = ?2 AND dept_id > 0"
            "  UNION SELECT d.parent_id FROM department d JOIN above ON d.id = above.id"
            "  WHERE d.company_id = ?1 AND d.parent_id > 0) SELECT id FROM above");
        // UNION, unlike UNION ALL, drops departments already reached, so a cycle in the department
        // tree still ends the recursion. A parent of 0 marks the top and is never added.
        departments.bind(1, companyId_).bind(2, callerId_);
        while (departments.step())
            departments_.insert(departments.integer(0));
    }
    // Walks up to the first folder whose answer is known, then fills in the way back down.
    QList<qint64> chain;
    bool visible = true;
    // The upward walk stops at the root (id 0, which counts as visible), at a cached answer, or at
    // a folder missing from this company's table. A missing folder and the MaxDepth cap both count
    // as invisible.
    for (qint64 id = folderId; id > 0; id = folders_.value(id).parentId) {
        if (const auto known = visible_.constFind(id); known != visible_.cend()) {
            visible = *known;
            break;
        }
        if (!folders_.contains(id) || chain.size() >= MaxDepth) {
            visible = false;
            break;
        }
        chain.append(id);
    }
    // Goes back down from the topmost uncached folder. Once one folder is hidden, every folder
    // below it stays hidden, and each answer is cached. Example: chain [7, 3], with 3 unrestricted
    // and 7 limited to entry -5. A caller in department 5, or in one below it, sees 3 and then 7;
    // any other caller gets 7 cached as false.
    for (qsizetype i = chain.size() - 1; i >= 0; --i) {
        if (visible) {
            const QList<qint64> entries = rights_.value(chain[i]);
            // A positive entry matches the caller's own staff ID. A negative entry names a
            // department and matches when its negation is in departments_.
            visible = entries.isEmpty() || std::any_of(entries.begin(), entries.end(), [&](qint64 entry) {
                          return entry == callerId_ || (entry < 0 && departments_.contains(-entry));
                      });
        }
        visible_.insert(chain[i], visible);
    }
    return visible;
}

bool DocumentAccess::mayRead(const StoredFile& file)
{
    if (file.kind == StoredFile::Kind::Library)
        return folderVisible(file.folderId);
    // An attachment's uploader and any administrator can read it without a query.
    if (admin_ || file.uploaderId == callerId_)
        return true;
    // Collects every staff member on any task that lists this file. DISTINCT gives each person one
    // MayViewStaffTasks call, and the file is readable when any of them passes.
    Statement participants = db_.prepare(
        "SELECT DISTINCT tm.staff_id FROM task_file tf JOIN task_member tm "
        "ON tm.company_id = tf.company_id AND tm.task_id = tf.task_id WHERE tf.company_id = ? AND tf.file_id = ?");
    participants.bind(1, companyId_).bind(2, file.id);
    QList<qint64> staff;
    while (participants.step())
        staff.append(participants.integer(0));
    return std::any_of(staff.begin(), staff.end(),
                       [&](qint64 owner) { return MayViewStaffTasks(db_, companyId_, callerId_, owner); });
}
