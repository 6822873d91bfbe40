/*
 * Builds the about-box texts. The program version comes from a build-time macro, and the Qt and
 * SQLite versions are read from the loaded libraries at run time.
 */
#include "ui/About.h"

#include <QtGlobal>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

AboutText About()
{
    return {
        u"Zentrel工作项目管理软件"_s,
        u"版本 "_s + QStringLiteral(ZENTREL_VERSION),
        u"本软件依照服务商与贵公司签订的使用许可提供，仅供贵公司员工管理本公司的工作任务使用。"_s,
        {u"本软件使用 Qt %1，版权所有 © The Qt Company Ltd. 及其他贡献者，依 GNU 宽通用公共许可证（LGPL）第3版使用。"_s
             .arg(QString::fromLatin1(qVersion())),
         u"本软件使用 SQLite %1，SQLite 的代码属于公有领域。"_s.arg(QString::fromLatin1(sqlite3_libversion()))},
    };
}
