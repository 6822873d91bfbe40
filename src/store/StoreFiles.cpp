/*
 * File helpers for the store: one creates a fresh owner-only file, the other renames one file over
 * another in a single call. Each reports failure as text in *error.
 */
#include "store/StoreFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

bool CreatePrivateFile(const QString& path, QString* error)
{
    // A directory, or a leftover that cannot be deleted, fails before opening; NewOnly then
    // refuses a file that appeared in between.
    if (QFileInfo(path).isDir() || (QFileInfo::exists(path) && !QFile::remove(path))) {
        *error = u"无法删除旧的临时文件 "_s + path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        *error = u"无法建立文件 "_s + path + u"："_s + file.errorString();
        // When setting permissions fails after the file was created, the half-made file is
        // removed.
        file.remove();
        return false;
    }
    return true;
}

bool ReplaceFile(const QString& from, const QString& to, QString* error)
{
    // QFile::rename falls back to copy-and-delete, which is not atomic.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = u"无法将 "_s + from + u" 改名为 "_s + to + u"："_s
             + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}
