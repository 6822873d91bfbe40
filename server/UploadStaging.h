#pragma once

#include "server/FileStore.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

class Db;

// Unfinished uploads older than this are dropped, and completed ones forgotten.
inline constexpr qint64 StagingSeconds = 24 * 3600;

struct StagedUpload {
    qint64 id = 0;
    qint64 expectedSize = 0;
    qint64 expectedCount = 0;
};

// Uploads in progress: each chunk written at its place in staging/<upload id>/data, with
// the checksum of the bytes received in its row, until the last has come; the data file
// then is the file. An upload is found again by its key; its retry key names the file
// whatever the attempt, so that a new attempt replaces what an old one left. Row changes
// run in the caller's transaction; the folders of dropped uploads go once it has committed
// (discardDropped).
class UploadStaging {
public:
    UploadStaging(Db& db, const FileStore& files, int companyId);

    std::optional<StagedUpload> find(qint64 staffId, const QString& page, const QString& key);
    // Still unfinished: not completed or dropped by another request meanwhile.
    bool exists(qint64 uploadId);
    // A new upload under the key forgets the one completed under it.
    qint64 start(qint64 staffId, const QString& page, const QString& key, qint64 expectedSize, qint64 expectedCount,
                 qint64 startedAt);
    // The staff member's unfinished uploads.
    int unfinished(qint64 staffId);
    // Bytes staged by the company's unfinished uploads, but those of `except`.
    qint64 stagedBytes(qint64 except = 0);
    // Uploads of the staff member and page for the same file (key starting with retryKey)
    // other than keepKey: an attempt the client gave up.
    void dropRetries(qint64 staffId, const QString& page, const QString& retryKey, const QString& keepKey);
    void drop(qint64 uploadId);
    // The chunk at offset, where the chunks before it end (every chunk but the last has the
    // same size). A repeated index replaces the earlier copy. Not flushed to disk: assembly
    // finds a chunk a crash lost by its checksum. Throws std::runtime_error.
    void stage(qint64 uploadId, qint64 index, qint64 offset, const QByteArray& bytes);
    // The first index of 1..expectedCount without a chunk; 0 when all are there.
    qint64 firstMissing(const StagedUpload& upload);

    struct Assembled {
        QString path;
        qint64 size = 0;
        QString sha256;
    };
    // The data file with every chunk checked, cut to their length and flushed to disk. Runs
    // outside a transaction. A chunk whose bytes are gone or differ from those received (a
    // crash after its commit) loses its row, and its index is the answer. Throws
    // std::runtime_error.
    std::variant<Assembled, qint64> assemble(const StagedUpload& upload);

    // Remembers the reply that completed the upload, with the checksum of its last chunk;
    // before the upload is dropped, in the transaction that stores its file.
    void remember(const StagedUpload& upload, const QString& reply, qint64 doneAt);
    // The reply of an upload completed since `after` under the key, when its last chunk had
    // these bytes: the repeat of a last chunk whose reply was lost.
    std::optional<QString> completedReply(qint64 staffId, const QString& page, const QString& key,
                                          const QByteArray& lastChunk, qint64 after);

    struct Swept {
        int uploads = 0;
        qint64 bytes = 0;
    };
    // Drops the uploads started before `before` (seconds since the epoch) and forgets those
    // completed before it.
    Swept dropStartedBefore(qint64 before);

    void discardDropped();

private:
    Db& db_;
    const FileStore& files_;
    const int companyId_;
    QList<qint64> dropped_;
};

// Drops every company's uploads that started more than 24 hours before `now`; run at start.
void SweepStaleUploads(Db& db, const FileStore& files, const QDateTime& now);
