/*
 * Builds a test client whose session points at a loopback HttpFixture and reads back the requests
 * made to that company's folder on it. signIn instead performs a real provider lookup, sign-in and
 * organisation download against the fixed demo company.
 */
#include "SignedInClient.h"

#include "app/ServerAddress.h"
#include "app/SignIn.h"
#include "org/Organisation.h"

using namespace Qt::StringLiterals;

// Zero-pads the id to six digits, so 3 becomes "/task/e000003/"; rightJustified does not truncate
// by default, so a seven-digit id keeps all seven digits.
QByteArray CompanyFolder(int companyId)
{
    return "/task/e" + QByteArray::number(companyId).rightJustified(6, '0') + '/';
}

SignedInClient::SignedInClient(const SignedInAs& as)
{
    session.company.CompanyID = as.companyId;
    session.company.CompanyPassword = as.companyPassword;
    // The server address ends in the company folder, so the client's requests arrive at
    // CompanyFolder(id) + page, which is the path that count() and last() rebuild.
    session.company.ServerAddress = server.url(QString::fromLatin1(CompanyFolder(as.companyId)));
    session.staff.StaffID = as.staffId;
    session.staff.StaffPassword = as.staffPassword;
}

int SignedInClient::count(const QByteArray& page) const
{
    return server.count(CompanyFolder(session.company.CompanyID) + page);
}

HttpFixture::Request SignedInClient::last(const QByteArray& page) const
{
    return server.last(CompanyFolder(session.company.CompanyID) + page);
}

bool SignedInClient::signIn(const QString& providerSite, const QString& login, const QString& password)
{
    t.clock.set(QDateTime::currentDateTime());
    session.providerSite = providerSite;
    LookupProvider(session);
    CompanyInfo company;
    company.CompanyID = 1;
    company.CompanyPassword = u"demo2024"_s;
    StaffInfo staff;
    staff.LoginName = login;
    staff.StaffPassword = password;
    // The organisation is downloaded only when sign-in succeeded; a failure in either step gives
    // false.
    return SignIn(session, company, staff) && DownloadOrganisation(session);
}
