/*
 * Reads company and staff rows into CompanyRow and StaffRow and answers existence checks. Every
 * query is scoped by company id. The Find and login lookups see only active staff, while
 * StaffExists also counts inactive ones. Staff queries share one column list with one reader, and
 * login lookups match on a case-folded key.
 */
#include "server/Directory.h"

#include "server/Sqlite.h"

namespace {

// The column order must match the indexes used by ReadStaff. COALESCE turns a missing last sign-in
// into an empty string.
const char* const StaffColumns =
    "id, company_id, name, login, pw_hash, email, mobile, is_admin, created_at, "
    "COALESCE(last_signin_at, ''), memo";

StaffRow ReadStaff(const Statement& row)
{
    StaffRow staff;
    staff.id = row.integer(0);
    staff.companyId = int(row.integer(1));
    staff.name = row.text(2);
    staff.login = row.text(3);
    staff.pwHash = row.text(4);
    staff.email = row.text(5);
    staff.mobile = row.text(6);
    staff.isAdmin = row.integer(7) != 0;
    staff.createdAt = row.text(8);
    staff.lastSignInAt = row.text(9);
    staff.memo = row.text(10);
    return staff;
}

CompanyRow ReadCompany(const Statement& row)
{
    return CompanyRow{int(row.integer(0)), row.text(1), row.text(2), row.text(3)};
}

}  // namespace

std::optional<CompanyRow> FindCompany(Db& db, int companyId)
{
    Statement q = db.prepare("SELECT id, name, pw_hash, changed_at FROM company WHERE id = ?");
    q.bind(1, companyId);
    if (!q.step())
        return std::nullopt;
    return ReadCompany(q);
}

QList<CompanyRow> AllCompanies(Db& db)
{
    QList<CompanyRow> companies;
    Statement q = db.prepare("SELECT id, name, pw_hash, changed_at FROM company ORDER BY id");
    while (q.step())
        companies.append(ReadCompany(q));
    return companies;
}

std::optional<StaffRow> FindActiveStaff(Db& db, int companyId, qint64 staffId)
{
    // The SQL text is built once and kept in a function-local static.
    static const QByteArray sql = QByteArray("SELECT ") + StaffColumns
                                  + " FROM staff WHERE company_id = ? AND id = ? AND active = 1";
    Statement q = db.prepare(sql.constData());
    q.bind(1, companyId).bind(2, staffId);
    if (!q.step())
        return std::nullopt;
    return ReadStaff(q);
}

std::optional<StaffRow> FindActiveStaffByLogin(Db& db, int companyId, const QString& login)
{
    static const QByteArray sql = QByteArray("SELECT ") + StaffColumns
                                  + " FROM staff WHERE company_id = ? AND login_key = ? AND active = 1";
    Statement q = db.prepare(sql.constData());
    // The case-folded key finds the row, but the stored login must also match exactly. With a
    // stored login of "Alice", a lookup for "alice" finds the row and then returns nullopt.
    q.bind(1, companyId).bind(2, LoginKey(login));
    if (!q.step())
        return std::nullopt;
    StaffRow staff = ReadStaff(q);
    if (staff.login != login)
        return std::nullopt;
    return staff;
}

QStringList ActiveLogins(Db& db, int companyId)
{
    QStringList logins;
    // Logins are returned in order of id, not sorted by name.
    Statement q = db.prepare("SELECT login FROM staff WHERE company_id = ? AND active = 1 ORDER BY id");
    q.bind(1, companyId);
    while (q.step())
        logins << q.text(0);
    return logins;
}

QStringList DepartmentNamesOf(Db& db, int companyId, qint64 staffId)
{
    QStringList names;
    // Only membership rows whose dept_id matches a department row of the same company produce a
    // name. Names are returned in order of department id.
    Statement q = db.prepare(
        "SELECT d.name FROM membership m JOIN department d ON d.company_id = m.company_id AND d.id = m.dept_id "
        "WHERE m.company_id = ? AND m.staff_id = ? ORDER BY d.id");
    q.bind(1, companyId).bind(2, staffId);
    while (q.step())
        names << q.text(0);
    return names;
}

bool StaffExists(Db& db, int companyId, qint64 staffId)
{
    // This check has no active filter, so deactivated staff also count as existing.
    return db.prepare("SELECT 1 FROM staff WHERE company_id = ? AND id = ?")
        .bind(1, companyId)
        .bind(2, staffId)
        .singleInteger()
        .has_value();
}

bool DepartmentExists(Db& db, int companyId, qint64 deptId)
{
    return db.prepare("SELECT 1 FROM department WHERE company_id = ? AND id = ?")
        .bind(1, companyId)
        .bind(2, deptId)
        .singleInteger()
        .has_value();
}

QString LoginKey(const QString& login)
{
    // Case folding rather than lowercasing gives a caseless key for non-ASCII letters as well.
    return login.toCaseFolded();
}
