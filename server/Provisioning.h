#pragma once

#include <QDateTime>
#include <QString>

class Db;

// Companies come to exist only through the operator (the protocol has no registration
// page): a company with one administrator, login "admin".
struct NewCompany {
    int id = 0;
    QString name;
    QString companyPassword;
    QString adminPassword;
};

// Creates the company in one transaction; the reason it was refused, else empty.
QString AddCompany(Db& db, const NewCompany& company, int kdfIterations, const QDateTime& now);

// A password can be used when its GBK form (what MD5Hex digests) says the same text.
bool IsUsablePassword(const QString& password);

// Adds an active staff member with the given password; returns the new ID.
qint64 InsertStaff(Db& db, int companyId, const QString& name, const QString& login, const QString& password,
                   bool isAdmin, const QString& createdAt, int kdfIterations);
