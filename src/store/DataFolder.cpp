/*
 * Picks the folder that holds the data file and checks it is writable by actually creating a
 * temporary file in it.
 */
#include "store/DataFolder.h"

#include "store/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

QString ChooseDataFolder(const QString& given, const QString& programFolder, const QString& userDataFolder)
{
    if (!given.isEmpty())
        return given;
    if (QFileInfo::exists(QDir(programFolder).filePath(LocalDatabase::FileName)))
        return programFolder;
    return userDataFolder;
}

QString PrepareDataFolder(const QString& folder)
{
    const QString problem = u"无法建立数据库连接！数据文件夹不能写入：\n"_s + QDir::toNativeSeparators(folder);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return problem;
    // Permissions alone do not tell (a read-only mount, another owner's folder): try it.
    QTemporaryFile probe(QDir(folder).filePath(u"zentrel-probe-XXXXXX"_s));
    // QTemporaryFile removes its probe file when it goes out of scope, so a successful check
    // leaves nothing behind.
    return probe.open() ? QString() : problem;
}
