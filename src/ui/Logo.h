#pragma once

#include <QByteArray>
#include <QString>

class LocalDatabase;
class Session;

namespace ParamName {
inline const QString LogoPicture = QStringLiteral("Logo图片");
// "1" keeps a picture of the user's own; "0" or empty: the server's logo is downloaded.
inline const QString LogoAutoUpdate = QStringLiteral("Logo自动更新");
}  // namespace ParamName

inline const QString LogoFileName = QStringLiteral("logo.jpg");
inline const QString LogoBufferName = QStringLiteral("logo.tmp");

// The logo lies beside the server pages: the address of "down.php" cut before the page.
QString LogoAddress(Session& session);
// The title picture's tool tip for administrators.
QString LogoToolTip(const QString& logoAddress);
bool LogoAutoUpdate(LocalDatabase& db);

// A JPEG, PNG, GIF or BMP by its first bytes.
bool LooksLikePicture(const QByteArray& bytes);

// Fetches the server's logo into folder as "logo.jpg", through "logo.tmp" so that a
// broken transfer never replaces the picture held. Returns the new file's path, or empty
// when nothing changed: a failed request, a "Not Found" reply, or a body that is no picture.
QString DownloadLogo(Session& session, const QString& folder);

// A picture of the user's own as the logo: path, or the file picked in a dialog when path is
// empty. It is stored as "Logo图片" and automatic updates go off. Returns the picture; empty
// when none was picked, or when the file is no picture, which the user is told: then
// nothing changes.
QString ChooseLogo(Session& session, const QString& path);

// The picture to show: path, or the stored "Logo图片" when path is empty; empty when
// that file does not exist.
QString LogoToShow(LocalDatabase& db, const QString& path);
