#pragma once

#include <QString>

class Session;
struct CompanyInfo;
struct CompanyRecord;
struct StaffInfo;

// How VerifyCompany established the company.
enum CompanyVerification { CompanyNotVerified = -1, VerifiedByCompanyServer = 0, VerifiedByProvider = 1 };

// The sign-in shared by the login window and the automatic login: the company first (its
// own server, then the provider), then the staff member. On success the session and both
// records hold the verified company and staff member, the local data belongs to this
// company, and a company verified by the provider has its record stored on its server.
// Fails without a message when a field is missing; otherwise every failure has been shown.
bool SignIn(Session& session, CompanyInfo& company, StaffInfo& staff);

// Verifies the company of record (ID and typed password; address as typed) and replaces
// record by the verified one. A failure is shown as "企业验证错误：" + reason.
CompanyVerification VerifyCompany(Session& session, CompanyRecord& record, bool providerOnly);

// The record the company's server at record's address keeps, its password position
// unwrapped with the typed password (empty when the server's digest does not match).
// The request is signed with record's company and password, which become the session's.
// An empty record when there is no address or no readable record.
CompanyRecord DownloadCompanyRecord(Session& session, const CompanyRecord& record);

// The record the provider knows for this ID and password, its address normalised; an
// empty record when the provider refuses. The session's company ID and password become
// these first: the provider knows the company only through the request token.
CompanyRecord FetchProviderRecord(Session& session, int companyId, const QString& companyPassword);

// Stores record (the session's company) on the company's server, its password replaced by
// the protected digest. Returns the error text, empty on success.
QString UploadCompanyRecord(Session& session, const CompanyRecord& record);

// Asks the company's server for the staff member with staff's login name and password and
// on success fills staff with the server's values. Returns the error text, empty on
// success; a refusal offers to open the request in the browser.
QString VerifyStaff(Session& session, StaffInfo& staff);

// "企业更新": verifies the session's company through the provider only and, when it did,
// stores the provider's record on the company's server.
void UpdateCompany(Session& session);
