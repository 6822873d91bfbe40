/*
 * Maps company and file IDs to paths under the data directory, writes bytes so that they survive a
 * crash, and clears up what an interrupted write leaves behind. WriteDurably writes to a .tmp
 * sibling, fsyncs it, renames it over the target, and then fsyncs the directory through
 * SyncDirectory. sweepUnreferenced compares each company's files and staging directories with the
 * file and upload rows, and keeps, promotes or deletes each entry.
 */
#include "server/FileStore.h"

#include "server/Routes.h"
#include "server/Sqlite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

namespace {

bool IsNumber(const QString& name)
{
    // Accepts one to eighteen digits with no leading zero. Such a name always fits in a qint64,
    // and names such as 0, 007 or 12.tmp never match.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{0,17}")));
    return digits.match(name).hasMatch();
}

bool RowExists(Db& db, const char* sql, int companyId, const QString& id)
{
    return db.prepare(sql).bind(1, companyId).bind(2, id.toLongLong()).singleInteger().has_value();
}

QString Sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

void FileStore::SyncDirectory(const QString& dir)
{
    // Fsyncing a directory's entries needs a descriptor for the directory itself. It is closed
    // before either throw, so no descriptor is left open.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + dir.toStdString());
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0)
        throw std::runtime_error("cannot flush " + dir.toStdString());
}

FileStore::FileStore(QString dataDir) : dataDir_(std::move(dataDir)) {}

QString FileStore::companyDir(int companyId) const
{
    return QDir(dataDir_).filePath(QStringLiteral("companies/") + CompanyFolderName(companyId));
}

QString FileStore::filePath(int companyId, qint64 fileId) const
{
    return companyDir(companyId) + QStringLiteral("/files/") + QString::number(fileId);
}

QString FileStore::logoPath(int companyId) const
{
    return companyDir(companyId) + QStringLiteral("/logo.jpg");
}

QString FileStore::stagingDir(int companyId, qint64 uploadId) const
{
    return companyDir(companyId) + QStringLiteral("/staging/") + QString::number(uploadId);
}

QString FileStore::replacementPath(int companyId, qint64 fileId) const
{
    return filePath(companyId, fileId) + QStringLiteral(".new");
}

void FileStore::WriteDurably(const QString& path, const QByteArray& bytes)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw std::runtime_error("cannot create " + dir.toStdString());
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    // flush moves Qt's buffer into the descriptor, and fsync then forces it to disk. Both must
    // succeed before the rename makes the bytes visible under path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()
        || ::fsync(file.handle()) != 0)
        throw std::runtime_error("cannot write " + temporary.toStdString());
    file.close();
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        throw std::runtime_error("cannot rename " + temporary.toStdString());
    // Without this step, a crash could lose the rename itself even though the data was flushed.
    SyncDirectory(dir);
}

int FileStore::sweepUnreferenced(Db& db) const
{
    // Company folders are named e followed by six digits; any other directory is left alone.
    static const QRegularExpression folderName(QRegularExpression::anchoredPattern(QStringLiteral("e([0-9]{6})")));
    int removed = 0;
    const QDir companies(QDir(dataDir_).filePath(QStringLiteral("companies")));
    for (const QString& folder : companies.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = folderName.match(folder);
        if (!m.hasMatch())
            continue;
        const int companyId = m.captured(1).toInt();
        const QDir files(companies.filePath(folder + QStringLiteral("/files")));
        for (const QString& name : files.entryList(QDir::Files | QDir::Hidden)) {
            // A numeric name with a file row is live content and stays.
            if (IsNumber(name) && RowExists(db, "SELECT 1 FROM file WHERE company_id = ? AND id = ?", companyId, name))
                continue;
            // For 42.new this gives 42. It is used only when the name ends in .new.
            const QString id = name.chopped(4);
            if (name.endsWith(QStringLiteral(".new")) && IsNumber(id)) {
                const std::optional<QString> sha = db.prepare("SELECT sha256 FROM file WHERE company_id = ? AND id = ?")
                                                       .bind(1, companyId)
                                                       .bind(2, id.toLongLong())
                                                       .singleText();
                // A .new file whose digest equals the row's sha256 belongs to a committed
                // replacement, so it is renamed over files/<id>. On a mismatch, a missing row or a
                // failed rename, it falls through and is deleted.
                if (sha && *sha == Sha256Of(files.filePath(name))
                    && ::rename(QFile::encodeName(files.filePath(name)).constData(),
                                QFile::encodeName(files.filePath(id)).constData())
                           == 0) {
                    ++removed;
                    continue;
                }
            }
            removed += QFile::remove(files.filePath(name)) ? 1 : 0;
        }
        const QDir staging(companies.filePath(folder + QStringLiteral("/staging")));
        // Hidden names are listed too, so dot-files left in staging are not skipped. An upload
        // directory is kept only while its upload row exists.
        for (const QString& name : staging.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (IsNumber(name) && RowExists(db, "SELECT 1 FROM upload WHERE company_id = ? AND id = ?", companyId, name))
                continue;
            const QString path = staging.filePath(name);
            removed += (QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path)) ? 1 : 0;
        }
    }
    return removed;
}
