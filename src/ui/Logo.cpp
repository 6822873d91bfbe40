/*
 * Locates, downloads, chooses and selects the title logo. A downloaded logo is written to a buffer
 * file and renamed over the held one, so a failed transfer leaves the old picture. A picture the
 * user chooses is stored as a parameter and turns automatic updates off, which LogoAutoUpdate()
 * then reports.
 */
#include "ui/Logo.h"

#include "base/Prompter.h"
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
    // QFile::encodeName gives the file name in the local 8-bit encoding, so std::filesystem
    // receives the bytes the system expects.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

QString LogoAddress(Session& session)
{
    const QString page = u"down.php"_s;
    const QString address = CompanyPageURL(session, page, false);
    // Keeps the address up to the page name and appends the logo name. If the page is missing,
    // left(-1) keeps the whole address.
    return address.left(address.indexOf(page)) + LogoFileName;
}

QString LogoToolTip(const QString& logoAddress)
{
    return u"更换此图只需设计一张同样尺寸图片，保存成logo.jpg，替换服务器上文件（"_s + logoAddress + u"）即可。"_s;
}

bool LogoAutoUpdate(LocalDatabase& db)
{
    const QString value = GetParam(db, ParamName::LogoAutoUpdate);
    // Empty or "0" means the server's logo is downloaded; any other value keeps the user's
    // picture.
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
    // A non-empty error string means the request failed.
    if (!WebGetBytes(session, LogoAddress(session), body, timeout).isEmpty())
        return {};
    // A body containing "Not Found" is rejected even if it starts like a picture.
    if (body.contains("Not Found") || !LooksLikePicture(body))
        return {};

    const QDir dir(folder);
    const QString buffer = dir.filePath(LogoBufferName);
    const QString logo = dir.filePath(LogoFileName);
    QFile file(buffer);
    // A failed open, a short write or a failed flush removes the buffer, and the held logo stays
    // untouched.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(body) != body.size() || !file.flush()) {
        file.close();
        QFile::remove(buffer);
        return {};
    }
    file.close();
    std::error_code error;
    // The error_code overload reports a failure instead of throwing, and the rename replaces any
    // existing logo.
    std::filesystem::rename(FileSystemPath(buffer), FileSystemPath(logo), error);
    if (error) {
        QFile::remove(buffer);
        return {};
    }
    return logo;
}

QString ChooseLogo(Session& session, const QString& path)
{
    const QString file = path.isEmpty() ? session.prompter.openFileName(
                                              u"选择Logo图片"_s, u"图片文件 (*.jpg *.jpeg *.png *.gif *.bmp)"_s)
                                        : path;
    if (file.isEmpty())
        return {};
    QFile picture(file);
    // The longest signature LooksLikePicture reads is eight bytes.
    if (!picture.open(QIODevice::ReadOnly) || !LooksLikePicture(picture.read(8))) {
        session.prompter.message(u"所选文件不是图片，请选择JPG、PNG、GIF或BMP格式的图片文件。"_s);
        return {};
    }
    const QString absolute = QFileInfo(file).absoluteFilePath();
    // The absolute path still resolves if the working directory changes. If the first store fails,
    // the second is skipped.
    if (!SetParam(session.db, ParamName::LogoPicture, absolute)
        || !SetParam(session.db, ParamName::LogoAutoUpdate, u"1"_s))
        return {};
    return absolute;
}

QString LogoToShow(LocalDatabase& db, const QString& path)
{
    const QString file = path.isEmpty() ? GetParam(db, ParamName::LogoPicture) : path;
    // Returns empty when the file is missing or is not a regular file, such as a directory.
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}
