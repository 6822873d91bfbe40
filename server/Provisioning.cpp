/*
 * Creates companies and staff rows. AddCompany validates the ID, name and both passwords before
 * touching the database. It then checks for an existing ID and inserts the company and its "admin"
 * staff member inside one transaction. Passwords are stored as a PBKDF2 hash of their MD5Hex
 * digest, the same form the clients send.
 */
#include "server/Provisioning.h"

#include "server/Directory.h"
#include "server/PasswordHash.h"
#include "server/Sqlite.h"
#include "server/TextRules.h"
#include "wire/Gbk.h"
#include "wire/Md5.h"
#include "wire/WireDate.h"

bool IsUsablePassword(const QString& password)
{
    if (password.isEmpty())
        return false;
    bool ok = false;
    // Round-trips through GBK. A character GBK cannot encode comes back different or sets ok
    // false, and such a password could never produce the digest a client sends.
    return FromGbk(ToGbk(password), &ok) == password && ok;
}

qint64 InsertStaff(Db& db, int companyId, const QString& name, const QString& login, const QString& password,
                   bool isAdmin, const QString& createdAt, int kdfIterations)
{
    // login_key is derived from the login, so lookups by key can differ from the login as typed.
    db.prepare("INSERT INTO staff (company_id, name, login, login_key, pw_hash, is_admin, created_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(1, companyId)
        .bind(2, name)
        .bind(3, login)
        .bind(4, LoginKey(login))
        .bind(5, HashDigest(MD5Hex(password), kdfIterations))
        .bind(6, isAdmin ? 1 : 0)
        .bind(7, createdAt)
        .run();
    return db.lastInsertId();
}

QString AddCompany(Db& db, const NewCompany& company, int kdfIterations, const QDateTime& now)
{
    // Every check returns a reason before the transaction starts, so a refused request writes
    // nothing.
    if (company.id < 1 || company.id > 999999)
        return QStringLiteral("the company ID must lie between 1 and 999999");
    const QString name = WireSafe(company.name).trimmed();
    // CheckName returning true means the name is refused. The name is made wire-safe and trimmed
    // first, so the check sees what will be stored.
    if (CheckName(name))
        return QStringLiteral("the company name must hold 1 to 100 characters and no \"‖\"");
    if (!IsUsablePassword(company.companyPassword) || !IsUsablePassword(company.adminPassword))
        return QStringLiteral("both passwords must be non-empty text that GBK can write");

    Transaction tx(db);
    // The existence check runs inside the transaction, so the check and both inserts form one
    // unit.
    if (FindCompany(db, company.id))
        return QStringLiteral("company %1 exists already").arg(company.id);
    const QString at = FormatWireDateTime(now);
    db.prepare("INSERT INTO company (id, name, pw_hash, changed_at) VALUES (?, ?, ?, ?)")
        .bind(1, company.id)
        .bind(2, name)
        .bind(3, HashDigest(MD5Hex(company.companyPassword), kdfIterations))
        .bind(4, at)
        .run();
    // The administrator gets the same timestamp as the company row.
    InsertStaff(db, company.id, QStringLiteral("管理员"), QStringLiteral("admin"), company.adminPassword, true, at,
                kdfIterations);
    tx.commit();
    // An empty string means success.
    return QString();
}
