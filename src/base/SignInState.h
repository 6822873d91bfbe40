#pragma once

#include <QString>

// The signed-in company account.
struct CompanyInfo {
    int CompanyID = 0;
    QString CompanyPassword;
    QString CompanyName;
    QString ServerAddress;
    QString LoginNames;  // each name enclosed in ";": ";li;wang;"
};

// The signed-in staff member.
struct StaffInfo {
    int StaffID = 0;
    QString StaffName;
    QString LoginName;
    QString StaffPassword;
    bool IsAdmin = false;
    bool RememberPassword = false;
    bool AutoLogin = false;
};
