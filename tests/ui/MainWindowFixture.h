#pragma once

// A signed-in client over a fresh DATA.MDB whose company server is a loopback fixture
// serving a small organisation, an announcement of two lines and a logo.

#include "SignedInClient.h"

#include "wire/Framing.h"

#include <QByteArray>

using namespace Qt::StringLiterals;

namespace MainWindowFixture {

// Company root, one department, two staff members: three tree nodes.
inline const QString Organisation = u"[=DEPART=]<BR>5[+]0[+]销售部[+]x<BR>"
                                    u"[=STAFF=]<BR>42[+]张三[+]i<BR>7[+]王五[+]i<BR>"
                                    u"[=DE_STAFF=]<BR>5[+]7[+]0<BR>"
                                    u"[=VIEWRIGHT=]<BR><BR>"_s;
inline const QString Announcement = u"SUCCESS:第一行<+>第二行<BR>"_s;
inline const QByteArray Logo = QByteArray("\xFF\xD8\xFF\xE0", 4) + "JFIF picture";
inline const QByteArray Folder = CompanyFolder(1);

// The sunday the tests' clock shows.
inline const QDateTime Sunday(QDate(2024, 3, 10), QTime(9, 30));

struct Client : SignedInClient {
    explicit Client(bool admin = true) : SignedInClient({1, u"cpw"_s, 42, u"secret"_s})
    {
        session.company.CompanyName = u"示范公司"_s;
        session.staff.StaffName = u"张三"_s;
        session.staff.LoginName = u"zhang"_s;
        session.staff.IsAdmin = admin;
        t.clock.set(Sunday);
        server.on(Folder + "DepAllDown.php", Framed(Organisation));
        server.on(Folder + "BtnDown.php", Framed(Announcement));
        server.on(Folder + "logo.jpg", HttpFixture::Reply{Logo});
    }
};

}  // namespace MainWindowFixture
