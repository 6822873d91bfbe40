/*
 * Keeps chunked uploads between requests: a row per upload, a row per received chunk with its size
 * and SHA-256, and all chunk bytes in one data file in the upload's staging folder. A request
 * finds or starts an upload, stages its chunk with pwrite at the chunk's offset and asks
 * firstMissing what is still needed. Once nothing is, assemble rereads every chunk against its
 * checksum and hashes the whole file, and remember lets completedReply answer a repeated last
 * chunk. Rows are deleted at once, but folders only in discardDropped, after the caller's commit.
 */
#include "server/UploadStaging.h"

#include "server/Sqlite.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace {

// stage writes and assemble reads this same path under the folder from stagingDir.
const QString DataFileName = QStringLiteral("/data");

// SHA-256 through the library that uses the processor's instructions for it: every staged
// byte is hashed on receipt and twice at assembly.
class Sha256 {
public:
    // ctx_ is already constructed when the check throws, so the context is freed even when
    // initialisation fails.
    Sha256() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("cannot hash");
    }
    void add(QByteArrayView bytes)
    {
        if (EVP_DigestUpdate(ctx_.get(), bytes.data(), size_t(bytes.size())) != 1)
            throw std::runtime_error("cannot hash");
    }
    // Finalises the digest, so it is called once per object; SHA-256 gives 32 bytes, 64 lowercase
    // hex characters.
    QString hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1)
            throw std::runtime_error("cannot hash");
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), length).toHex());
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

// stage stores this text and assemble and completedReply compare against it as text, so every side
// uses this same lowercase hex form.
QString Checksum(QByteArrayView bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}

}  // namespace

UploadStaging::UploadStaging(Db& db, const FileStore& files, int companyId)
    : db_(db), files_(files), companyId_(companyId)
{
}

// Steps once, so only the first matching row is read.
std::optional<StagedUpload> UploadStaging::find(qint64 staffId, const QString& page, const QString& key)
{
    Statement q = db_.prepare("SELECT id, expected_size, expected_count FROM upload "
                              "WHERE company_id = ? AND staff_id = ? AND page = ? AND upload_key = ?");
    q.bind(1, companyId_).bind(2, staffId).bind(3, page).bind(4, key);
    if (!q.step())
        return std::nullopt;
    return StagedUpload{q.integer(0), q.integer(1), q.integer(2)};
}

bool UploadStaging::exists(qint64 uploadId)
{
    return db_.prepare("SELECT 1 FROM upload WHERE company_id = ? AND id = ?")
        .bind(1, companyId_)
        .bind(2, uploadId)
        .singleInteger()
        .has_value();
}

qint64 UploadStaging::start(qint64 staffId, const QString& page, const QString& key, qint64 expectedSize,
                            qint64 expectedCount, qint64 startedAt)
{
    db_.prepare("INSERT INTO upload (company_id, staff_id, page, upload_key, expected_size, expected_count, started_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(1, companyId_)
        .bind(2, staffId)
        .bind(3, page)
        .bind(4, key)
        .bind(5, expectedSize)
        .bind(6, expectedCount)
        .bind(7, startedAt)
        .run();
    // Read right after the INSERT, which is the statement it reports on.
    const qint64 id = db_.lastInsertId();
    // Its last chunk may come with the bytes of the completed one's.
    db_.prepare("DELETE FROM upload_done WHERE company_id = ? AND staff_id = ? AND page = ? AND upload_key = ?")
        .bind(1, companyId_)
        .bind(2, staffId)
        .bind(3, page)
        .bind(4, key)
        .run();
    return id;
}

int UploadStaging::unfinished(qint64 staffId)
{
    return int(db_.prepare("SELECT COUNT(*) FROM upload WHERE company_id = ? AND staff_id = ?")
                   .bind(1, companyId_)
                   .bind(2, staffId)
                   .singleInteger()
                   .value_or(0));
}

// A re-staged index replaces its row, so a resent chunk counts once. Automatic SQLite row ids
// start at 1, so the default 0 leaves every upload in the sum.
qint64 UploadStaging::stagedBytes(qint64 except)
{
    return db_.prepare("SELECT COALESCE(SUM(size), 0) FROM upload_chunk WHERE company_id = ? AND upload_id <> ?")
        .bind(1, companyId_)
        .bind(2, except)
        .singleInteger()
        .value_or(0);
}

// The substr test is a prefix match: with retryKey "abc" and keepKey "abc-2", an upload keyed
// "abc-1" goes and "abc-2" stays. Ids are collected first so no DELETE runs while the SELECT is
// still stepping.
void UploadStaging::dropRetries(qint64 staffId, const QString& page, const QString& retryKey, const QString& keepKey)
{
    Statement q = db_.prepare("SELECT id FROM upload WHERE company_id = ? AND staff_id = ? AND page = ? "
                              "AND substr(upload_key, 1, ?) = ? AND upload_key <> ?");
    q.bind(1, companyId_).bind(2, staffId).bind(3, page).bind(4, retryKey.size()).bind(5, retryKey).bind(6, keepKey);
    QList<qint64> ids;
    while (q.step())
        ids.append(q.integer(0));
    for (const qint64 id : ids)
        drop(id);
}

// Only the row goes now; the id is queued so the folder is removed after commit, and a rollback
// leaves files whose rows still exist.
void UploadStaging::drop(qint64 uploadId)
{
    db_.prepare("DELETE FROM upload WHERE company_id = ? AND id = ?").bind(1, companyId_).bind(2, uploadId).run();
    dropped_.append(uploadId);
}

// No O_TRUNC below, so chunks already written stay. With 100000-byte chunks numbered from 1, index
// 3 goes at offset 200000.
void UploadStaging::stage(qint64 uploadId, qint64 index, qint64 offset, const QByteArray& bytes)
{
    const QString dir = files_.stagingDir(companyId_, uploadId);
    const QByteArray path = QFile::encodeName(dir + DataFileName);
    // One file written in place: no file to create and rename per chunk.
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // Only a missing folder earns one mkpath and a second open; any other failure throws below.
    if (fd < 0 && errno == ENOENT && QDir().mkpath(dir))
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot stage " + path.toStdString());
    qsizetype written = 0;
    while (written < bytes.size()) {
        // pwrite may write less than asked; the loop resumes where it stopped and retries on
        // EINTR, while zero or another error ends it and the size check throws.
        const ssize_t n = ::pwrite(fd, bytes.constData() + written, size_t(bytes.size() - written), offset + written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
    if (written != bytes.size())
        throw std::runtime_error("cannot stage " + path.toStdString());
    // The row follows the bytes, so a throw above leaves no row for a chunk that was never
    // written.
    db_.prepare("INSERT OR REPLACE INTO upload_chunk (upload_id, company_id, chunk_index, size, checksum) "
                "VALUES (?, ?, ?, ?, ?)")
        .bind(1, uploadId)
        .bind(2, companyId_)
        .bind(3, index)
        .bind(4, bytes.size())
        .bind(5, Checksum(bytes))
        .run();
}

// Walks indices upward while they run 1, 2, 3 and so on. With chunks 1, 2, 4 and expectedCount 5
// it returns 3; with all of 1 to 5, expected reaches 6, above 5, so 0.
qint64 UploadStaging::firstMissing(const StagedUpload& upload)
{
    Statement q = db_.prepare("SELECT chunk_index FROM upload_chunk WHERE upload_id = ? ORDER BY chunk_index");
    q.bind(1, upload.id);
    qint64 expected = 1;
    while (q.step() && q.integer(0) == expected)
        ++expected;
    return expected > upload.expectedCount ? 0 : expected;
}

// Reads from the file's start in index order, so each chunk must follow the one before, as it does
// once firstMissing returns 0. A short read counts as a lost chunk; a file that cannot be opened
// reports chunk 1.
std::variant<UploadStaging::Assembled, qint64> UploadStaging::assemble(const StagedUpload& upload)
{
    Assembled assembled;
    assembled.path = files_.stagingDir(companyId_, upload.id) + DataFileName;
    QFile data(assembled.path);
    if (!data.open(QIODevice::ReadWrite))
        return qint64(1);
    Sha256 hash;
    Statement chunks =
        db_.prepare("SELECT chunk_index, size, checksum FROM upload_chunk WHERE upload_id = ? ORDER BY chunk_index");
    chunks.bind(1, upload.id);
    while (chunks.step()) {
        const qint64 index = chunks.integer(0);
        // A chunk is at most a tenth of a megabyte: read whole.
        const QByteArray bytes = data.read(chunks.integer(1));
        if (bytes.size() != chunks.integer(1) || Checksum(bytes) != chunks.text(2)) {
            // The read statement is reset before deleting from the same table; the returned index
            // is the chunk to resend.
            chunks.reset();
            db_.prepare("DELETE FROM upload_chunk WHERE upload_id = ? AND chunk_index = ?")
                .bind(1, upload.id)
                .bind(2, index)
                .run();
            return index;
        }
        hash.add(bytes);
        assembled.size += bytes.size();
    }
    // Cuts off bytes past the last chunk, such as a longer earlier attempt left, and makes the
    // file durable before the caller records it.
    if (!data.resize(assembled.size) || !data.flush() || ::fsync(data.handle()) != 0)
        throw std::runtime_error("cannot write " + assembled.path.toStdString());
    assembled.sha256 = hash.hex();
    return assembled;
}

// The JOIN takes the checksum of the chunk whose index equals expected_count; once the upload row
// is dropped nothing is inserted, hence the call before drop.
void UploadStaging::remember(const StagedUpload& upload, const QString& reply, qint64 doneAt)
{
    db_.prepare("INSERT OR REPLACE INTO upload_done "
                "(company_id, staff_id, page, upload_key, last_checksum, reply, done_at) "
                "SELECT u.company_id, u.staff_id, u.page, u.upload_key, c.checksum, ?, ? FROM upload u "
                "JOIN upload_chunk c ON c.upload_id = u.id AND c.chunk_index = u.expected_count "
                "WHERE u.company_id = ? AND u.id = ?")
        .bind(1, reply)
        .bind(2, doneAt)
        .bind(3, companyId_)
        .bind(4, upload.id)
        .run();
}

// A different last chunk, or a record older than after, gives nullopt.
std::optional<QString> UploadStaging::completedReply(qint64 staffId, const QString& page, const QString& key,
                                                     const QByteArray& lastChunk, qint64 after)
{
    return db_.prepare("SELECT reply FROM upload_done WHERE company_id = ? AND staff_id = ? AND page = ? "
                       "AND upload_key = ? AND last_checksum = ? AND done_at >= ?")
        .bind(1, companyId_)
        .bind(2, staffId)
        .bind(3, page)
        .bind(4, key)
        .bind(5, Checksum(lastChunk))
        .bind(6, after)
        .singleText();
}

// Chunk sizes are summed with the selection, before drop deletes the rows.
UploadStaging::Swept UploadStaging::dropStartedBefore(qint64 before)
{
    Swept swept;
    Statement q = db_.prepare(
        "SELECT u.id, (SELECT COALESCE(SUM(c.size), 0) FROM upload_chunk c WHERE c.upload_id = u.id) "
        "FROM upload u WHERE u.company_id = ? AND u.started_at < ?");
    q.bind(1, companyId_).bind(2, before);
    QList<qint64> ids;
    while (q.step()) {
        ids.append(q.integer(0));
        swept.bytes += q.integer(1);
    }
    for (const qint64 id : ids)
        drop(id);
    swept.uploads = int(ids.size());
    // Completed records past the cutoff go too, so completedReply can no longer match them.
    db_.prepare("DELETE FROM upload_done WHERE company_id = ? AND done_at < ?").bind(1, companyId_).bind(2, before).run();
    return swept;
}

// The list is cleared, so a second call removes nothing.
void UploadStaging::discardDropped()
{
    for (const qint64 id : std::as_const(dropped_))
        QDir(files_.stagingDir(companyId_, id)).removeRecursively();
    dropped_.clear();
}

// Each company gets its own transaction and folders go only after its commit. With now at
// 1,000,000 seconds the cutoff is 913,600.
void SweepStaleUploads(Db& db, const FileStore& files, const QDateTime& now)
{
    QList<int> companies;
    Statement q = db.prepare("SELECT DISTINCT company_id FROM upload");
    while (q.step())
        companies.append(int(q.integer(0)));
    for (const int company : std::as_const(companies)) {
        UploadStaging staging(db, files, company);
        Transaction transaction(db);
        staging.dropStartedBefore(now.toSecsSinceEpoch() - StagingSeconds);
        transaction.commit();
        staging.discardDropped();
    }
}
