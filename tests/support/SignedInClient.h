#pragma once

// A client of its own (data folder, session, scripted prompter and clock) signed in to a
// company: at once, as a scripted staff member whose company server is a loopback fixture,
// or through a running zentrel-server with signIn().

#include "HttpFixture.h"
#include "TestSession.h"

// Who the scripted client is signed in as.
struct SignedInAs {
    int companyId = 3;
    QString companyPassword = QStringLiteral("cpw");
    int staffId = 5;
    QString staffPassword = QStringLiteral("pw");
};

// The folder of a company on its server: 3 -> "/task/e000003/".
QByteArray CompanyFolder(int companyId);
inline const QByteArray ScriptedFolder = CompanyFolder(SignedInAs{}.companyId);

struct SignedInClient {
    TestSession t;
    Session& session = t.session;
    HttpFixture server;  // the scripted company server, at CompanyFolder(companyId)

    explicit SignedInClient(const SignedInAs& as = {});

    // Requests for a page of the company folder so far, and the last one.
    int count(const QByteArray& page) const;
    HttpFixture::Request last(const QByteArray& page) const;

    // Signs in anew through the provider of a running server to the demo company and loads
    // its organisation, as the program does before the main window opens; the clock shows
    // the real time, as the server's does.
    bool signIn(const QString& providerSite, const QString& login, const QString& password = QStringLiteral("123456"));
};
