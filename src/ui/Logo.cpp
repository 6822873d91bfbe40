#include "ui/Logo.h"

#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/Params.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

std::filesystem::path FileSystemPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

QString LogoAddress(Session& session)
{
    const QString page = u"down.php"_s;
    const QString address = CompanyPageURL(session, page, false);
    return address.left(address.indexOf(page)) + LogoFileName;
}

QString LogoToolTip(const QString& logoAddress)
{
    return u"更换此图只需设计一张同样尺寸图片，保存成logo.jpg，替换服务器上文件（"_s + logoAddress + u"）即可。"_s;
}

bool LogoAutoUpdate(LocalDatabase& db)
{
    const QString value = GetParam(db, ParamName::LogoAutoUpdate);
    return value.isEmpty() || value == u"0";
}

bool LooksLikePicture(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG\r\n\x1A\n") || bytes.startsWith("GIF8")
           || bytes.startsWith("BM");
}

QString DownloadLogo(Session& session, const QString& folder)
{
    QByteArray body;
    int timeout = 0;
    if (!WebGetBytes(session, LogoAddress(session), body, timeout).isEmpty())
        return {};
    if (body.contains("Not Found") || !LooksLikePicture(body))
        return {};

    const QDir dir(folder);
    const QString buffer = dir.filePath(LogoBufferName);
    const QString logo = dir.filePath(LogoFileName);
    QFile file(buffer);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(body) != body.size() || !file.flush()) {
        file.close();
        QFile::remove(buffer);
        return {};
    }
    file.close();
    std::error_code error;
    std::filesystem::rename(FileSystemPath(buffer), FileSystemPath(logo), error);
    if (error) {
        QFile::remove(buffer);
        return {};
    }
    return logo;
}

QString LogoToShow(LocalDatabase& db, const QString& path)
{
    const QString file = path.isEmpty() ? GetParam(db, ParamName::LogoPicture) : path;
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}
