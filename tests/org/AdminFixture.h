#pragma once

// A signed-in administrator whose scripted company server holds a small organisation:
// 销售部 (5) with 王五 (7, manager) and 赵六 (9), 北区 (6) under it with 赵六 again, and 张三
// (5, the user) at the company level.

#include "OrgPayload.h"
#include "SignedInClient.h"

#include "wire/Encoding.h"
#include "wire/Framing.h"

namespace AdminFixture {

inline const QString Payload = OrgPayload({u"5[+]0[+]销售部[+]2"_s, u"6[+]5[+]北区[+]1"_s},
                                          {u"5[+]张三[+]zhang"_s, u"7[+]王五[+]wang"_s, u"9[+]赵六[+]zhao"_s},
                                          {u"5[+]7[+]1"_s, u"5[+]9[+]0"_s, u"6[+]9[+]0"_s});

inline QByteArray Page(const char* page)
{
    return ScriptedFolder + page;
}

inline HttpFixture::Reply NotFound()
{
    HttpFixture::Reply reply;
    reply.status = 404;
    reply.body = "Not Found";
    return reply;
}

struct Admin : SignedInClient {
    Admin()
    {
        session.company.CompanyName = u"公司"_s;
        session.company.LoginNames = u";zhang;wang;zhao;"_s;
        session.staff.StaffName = u"张三"_s;
        session.staff.LoginName = u"zhang"_s;
        session.staff.IsAdmin = true;
        server.on(Page("DepAllDown.php"), Framed(Payload));
        server.on(Page("Ord.txt"), Framed(u"<BR>"_s));
        DownloadOrganisation(session);
    }

    // The decoded keys of the last request for a page: the query of a GET, the body of a POST.
    WireFields keys(const char* page) const
    {
        const HttpFixture::Request request = last(page);
        return request.method == "POST" ? DecodeForm(request.body) : DecodeQuery(request.query);
    }
    int reloads() const { return count("DepAllDown.php"); }
};

}  // namespace AdminFixture
