#pragma once

// A signed-in client (company 3, staff 5) whose company server is a loopback fixture with
// scripted replies.

#include "HttpFixture.h"
#include "TaskFixture.h"

inline const QByteArray ScriptedFolder = "/task/e000003/";

inline HttpFixture::Reply Framed(const QString& payload)
{
    HttpFixture::Reply reply;
    reply.body = FrameReply(payload);
    return reply;
}

struct ScriptedClient {
    TestSession t;
    Session& session = t.session;
    HttpFixture server;

    ScriptedClient()
    {
        session.company.CompanyID = 3;
        session.company.CompanyPassword = u"cpw"_s;
        session.company.ServerAddress = server.url(QString::fromLatin1(ScriptedFolder));
        session.staff.StaffID = 5;
        session.staff.StaffPassword = u"pw"_s;
    }
};
