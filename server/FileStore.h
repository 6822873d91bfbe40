#pragma once

#include <QByteArray>
#include <QString>

class Db;

// Stored file contents under DIR/companies/eNNNNNN/, named only by numbers: files/<id>,
// staging/<upload id>/<index>, and the company's logo.jpg. No name from a request ever
// becomes part of a path.
class FileStore {
public:
    explicit FileStore(QString dataDir);

    QString companyDir(int companyId) const;
    QString filePath(int companyId, qint64 fileId) const;
    QString logoPath(int companyId) const;
    QString stagingDir(int companyId, qint64 uploadId) const;
    // Where a document's new content waits between the commit that describes it and its
    // move over files/<id>.
    QString replacementPath(int companyId, qint64 fileId) const;

    // `path` ends up holding either nothing new or all the bytes: they are written under
    // a temporary name, flushed to disk and renamed, and the rename is flushed too.
    // Throws std::runtime_error.
    static void WriteDurably(const QString& path, const QByteArray& bytes);

    // Flushes the directory entries of `dir` to disk (after a rename into it).
    static void SyncDirectory(const QString& dir);

    // Bytes are written before the commit that references them, so a crash can leave files
    // no row names; run at start, before any request. A replacement whose commit went
    // through is moved into place; other leftovers are removed. Returns how many were.
    int sweepUnreferenced(Db& db) const;

private:
    QString dataDir_;
};
