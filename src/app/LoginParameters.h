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
