#pragma once

#include <QString>

#include <optional>

class Session;

// The company announcement a "BtnDown.php" payload carries: the text after "SUCCESS:",
// its "<BR>" line ends dropped and "<+>" back to line breaks. Nothing without "SUCCESS:".
std::optional<QString> AnnouncementFromPayload(const QString& payload);

// Downloads the announcement and stores it as "公告内容"; nothing on failure, when the
// stored text stays (with showErrors the user is told "公告下载失败！").
std::optional<QString> DownloadAnnouncement(Session& session, bool showErrors);

// Posts the announcement to "BtnUp.php" and, once the server took it, stores it as "公告内容"
// and tells the user "公告上传成功！"; otherwise the user is told why and nothing is stored.
bool UploadAnnouncement(Session& session, const QString& text);

// The announcement as the one-line bulletin shows it.
QString BulletinLine(const QString& announcement);
