#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class Db;

// Companies and staff as the pages read them. Every lookup is scoped to one company.
struct CompanyRow {
    int id = 0;
    QString name;
    QString pwHash;
    QString changedAt;
};

struct StaffRow {
    qint64 id = 0;
    int companyId = 0;
    QString name;
    QString login;
    QString pwHash;
    QString email;
    QString mobile;
    QString memo;
    bool isAdmin = false;
    QString createdAt;
    QString lastSignInAt;
};

std::optional<CompanyRow> FindCompany(Db& db, int companyId);
QList<CompanyRow> AllCompanies(Db& db);
std::optional<StaffRow> FindActiveStaff(Db& db, int companyId, qint64 staffId);
// The exact login (case included) of an active staff member.
std::optional<StaffRow> FindActiveStaffByLogin(Db& db, int companyId, const QString& login);
// Login names of the company's active staff, by ID.
QStringList ActiveLogins(Db& db, int companyId);
// Names of the departments the staff member belongs to, by department ID.
QStringList DepartmentNamesOf(Db& db, int companyId, qint64 staffId);
// A staff member of the company, active or not.
bool StaffExists(Db& db, int companyId, qint64 staffId);
bool DepartmentExists(Db& db, int companyId, qint64 deptId);

// The key that makes login names unique among active staff regardless of case.
QString LoginKey(const QString& login);
