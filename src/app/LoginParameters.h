#pragma once

#include <QString>

class Session;
struct CompanyInfo;
struct StaffInfo;

// The remembered login: seven fields joined by ";" (address; staff password, empty unless
// remembered; company password; company ID; login name; remember flag; auto-login flag).
QString EncodeLoginPara(const CompanyInfo& company, const StaffInfo& staff);
// Resets both records, then fills them from "LoginPara" when it has at least seven fields.
void ReadLoginParameters(Session& session);
// After the signed-in user's password or login name, or the company password, changed: the
// remembered login takes the session's values, the staff password only where one was
// remembered. Nothing when no login is remembered.
void RememberChangedLogin(Session& session);
