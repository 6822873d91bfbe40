/*
 * Finds the shipped guide relative to the executable's folder and opens it, reporting through the
 * session's prompter when the file is missing or cannot be opened.
 */
#include "app/UserGuide.h"

#include "base/Prompter.h"
#include "base/Session.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString UserGuidePath(const QString& programFolder)
{
    // cleanPath folds the "..": "/opt/app/bin" gives "/opt/app/share/zentrel/guide.html".
    return QDir::cleanPath(QDir(programFolder).filePath(u"../share/zentrel/guide.html"_s));
}

bool OpenUserGuide(Session& session, const QString& programFolder)
{
    const QString guide = UserGuidePath(programFolder);
    if (!QFileInfo(guide).isFile()) {
        session.prompter.message(u"找不到使用说明文件："_s + QDir::toNativeSeparators(guide));
        return false;
    }
    if (!session.prompter.openWithDesktop(guide)) {
        session.prompter.message(u"无法打开使用说明文件："_s + QDir::toNativeSeparators(guide));
        return false;
    }
    return true;
}
