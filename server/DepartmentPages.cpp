/*
 * Administrators create, delete, rename and re-parent departments, move staff between them and set
 * manager flags, each handler answering with an HttpReply. Every handler opens a Transaction
 * before reading request fields and commits only after its writes, so a refusal returns before the
 * commit. Department ids arrive through DepartmentField, where 0 stands for the company level and
 * is accepted only where the handler allows it. Department membership and manager flags share the
 * membership table. Folder rights refer to departments by negated id, and deletion also updates
 * the department half of the stored order.
 */
#include "server/DepartmentPages.h"

#include "server/AdminInput.h"
#include "server/Directory.h"
#include "server/Messages.h"
#include "server/PageContext.h"
#include "server/Sqlite.h"
#include "wire/Framing.h"

namespace {

const QString NameTaken = QStringLiteral("该名称已经存在！");
const QString DepartmentLabel = QStringLiteral("部门名称");

// Another department of the company already has the name.
bool NameTakenByOther(Db& db, int company, const QString& name, qint64 deptId = 0)
{
    return db.prepare("SELECT 1 FROM department WHERE company_id = ? AND name = ? AND id <> ?")
        .bind(1, company)
        .bind(2, name)
        .bind(3, deptId)
        .singleInteger()
        .has_value();
}

// A department of the company named by the key; 0, the company level, only when allowed.
std::variant<qint32, HttpReply> DepartmentField(PageContext& ctx, const QString& key, bool companyLevel)
{
    // The id's outcome is passed through unchanged when the field is missing or not a number.
    const auto id = NumberField(ctx, key);
    if (std::holds_alternative<HttpReply>(id))
        return id;
    const qint32 dept = std::get<qint32>(id);
    if (dept < 0)
        return HttpReply::Error(Message::BadParameter(key));
    // Zero is the company level and has no department row, so it passes only when companyLevel is
    // set. Any positive id must be a department of this company.
    if (dept == 0 ? !companyLevel : !DepartmentExists(ctx.db(), ctx.companyId(), dept))
        return HttpReply::Error(NoSuchDepartment);
    return dept;
}

bool IsMember(Db& db, int company, qint64 deptId, qint64 staffId)
{
    return db.prepare("SELECT 1 FROM membership WHERE company_id = ? AND dept_id = ? AND staff_id = ?")
        .bind(1, company)
        .bind(2, deptId)
        .bind(3, staffId)
        .singleInteger()
        .has_value();
}

// dept is ancestor itself or lies below it.
bool IsWithin(Db& db, int company, qint64 dept, qint64 ancestor)
{
    // UNION, not UNION ALL: the walk ends even on a cycle.
    return db
        .prepare("WITH RECURSIVE up(id) AS (SELECT ?2 UNION SELECT d.parent_id FROM department d "
                 "JOIN up ON d.id = up.id WHERE d.company_id = ?1 AND d.parent_id > 0) "
                 "SELECT 1 FROM up WHERE id = ?3")
        .bind(1, company)
        .bind(2, dept)
        .bind(3, ancestor)
        .singleInteger()
        .has_value();
}

}  // namespace

HttpReply DepAddPage(PageContext& ctx)
{
    const auto name = NameField(ctx, QStringLiteral("Name"), DepartmentLabel);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&name))
        return *refusal;
    Db& db = ctx.db();
    Transaction transaction(db);
    if (NameTakenByOther(db, ctx.companyId(), std::get<QString>(name)))
        return HttpReply::Error(NameTaken);
    // New departments always start at the top level, with parent 0.
    db.prepare("INSERT INTO department (company_id, parent_id, name) VALUES (?, 0, ?)")
        .bind(1, ctx.companyId())
        .bind(2, std::get<QString>(name))
        .run();
    const qint64 id = db.lastInsertId();
    transaction.commit();
    // The new id goes back to the client so it can place the department without reloading.
    return HttpReply::Framed(Marker::Success + QStringLiteral("DepID:") + QString::number(id) + Marker::LineEnd);
}

HttpReply DepDelPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    Transaction transaction(db);
    // Zero is refused here because the company level cannot be deleted.
    const auto id = DepartmentField(ctx, QStringLiteral("ID"), false);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&id))
        return *refusal;
    const qint32 dept = std::get<qint32>(id);
    // Only direct children are checked; a department with sub-departments must have them moved or
    // deleted first.
    if (db.prepare("SELECT 1 FROM department WHERE company_id = ? AND parent_id = ?")
            .bind(1, company)
            .bind(2, dept)
            .singleInteger())
        return HttpReply::Error(QStringLiteral("该部门还有下级部门，不能删除！"));
    // Dropping the entry could leave the folder open to everyone.
    if (db.prepare("SELECT 1 FROM folder_right WHERE company_id = ? AND entry = ?")
            .bind(1, company)
            .bind(2, -dept)
            .singleInteger())
        return HttpReply::Error(QStringLiteral("该部门在文件夹权限中被引用，不能删除！"));
    // Membership rows go first, so no row is left pointing at the deleted id.
    db.prepare("DELETE FROM membership WHERE company_id = ? AND dept_id = ?").bind(1, company).bind(2, dept).run();
    db.prepare("DELETE FROM department WHERE company_id = ? AND id = ?").bind(1, company).bind(2, dept).run();
    DropFromOrder(db, company, OrderHalf::Departments, dept);
    transaction.commit();
    return HttpReply::Ok();
}

HttpReply DepRenamePage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    Transaction transaction(db);
    const auto id = DepartmentField(ctx, QStringLiteral("ID"), false);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&id))
        return *refusal;
    const auto name = NameField(ctx, QStringLiteral("NName"), DepartmentLabel);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&name))
        return *refusal;
    if (NameTakenByOther(db, company, std::get<QString>(name), std::get<qint32>(id)))
        return HttpReply::Error(NameTaken);
    db.prepare("UPDATE department SET name = ? WHERE company_id = ? AND id = ?")
        .bind(1, std::get<QString>(name))
        .bind(2, company)
        .bind(3, std::get<qint32>(id))
        .run();
    transaction.commit();
    return HttpReply::Ok();
}

HttpReply DepModiParentPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    Transaction transaction(db);
    const auto id = DepartmentField(ctx, QStringLiteral("ID"), false);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&id))
        return *refusal;
    // A parent of 0 moves the department to the top level. IsWithin cannot refuse this, because
    // the walk from 0 reaches no positive id.
    const auto parent = DepartmentField(ctx, QStringLiteral("FID"), true);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&parent))
        return *refusal;
    // A cycle would leave the client's tree fill without an end.
    if (IsWithin(db, company, std::get<qint32>(parent), std::get<qint32>(id)))
        return HttpReply::Error(QStringLiteral("不能移到自己或下级部门之下"));
    db.prepare("UPDATE department SET parent_id = ? WHERE company_id = ? AND id = ?")
        .bind(1, std::get<qint32>(parent))
        .bind(2, company)
        .bind(3, std::get<qint32>(id))
        .run();
    transaction.commit();
    return HttpReply::Ok();
}

HttpReply StaffDepModiPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    Transaction transaction(db);
    const auto staff = ActiveStaffField(ctx, QStringLiteral("ID"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&staff))
        return *refusal;
    // Either end may be 0. An old department of 0 skips the membership check and deletes nothing,
    // and a new department of 0 adds no row, so NID 0 only removes the staff member from OID.
    const auto from = DepartmentField(ctx, QStringLiteral("OID"), true);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&from))
        return *refusal;
    const auto to = DepartmentField(ctx, QStringLiteral("NID"), true);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&to))
        return *refusal;
    const qint64 staffId = std::get<qint64>(staff);
    const qint32 oldDept = std::get<qint32>(from);
    const qint32 newDept = std::get<qint32>(to);
    if (oldDept > 0 && !IsMember(db, company, oldDept, staffId))
        return HttpReply::Error(QStringLiteral("该员工不在原部门中"));
    // A move to where the member already is keeps the manager flag.
    if (oldDept != newDept) {
        // Deleting the old row also drops any manager flag the staff member held in that
        // department.
        if (oldDept > 0)
            db.prepare("DELETE FROM membership WHERE company_id = ? AND dept_id = ? AND staff_id = ?")
                .bind(1, company)
                .bind(2, oldDept)
                .bind(3, staffId)
                .run();
        // If the staff member already belongs to the new department, the existing row and its flag
        // are kept.
        if (newDept > 0)
            db.prepare("INSERT OR IGNORE INTO membership (company_id, dept_id, staff_id) VALUES (?, ?, ?)")
                .bind(1, company)
                .bind(2, newDept)
                .bind(3, staffId)
                .run();
    }
    transaction.commit();
    return HttpReply::Ok();
}

HttpReply SetManagerPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    Transaction transaction(db);
    const auto staff = ActiveStaffField(ctx, QStringLiteral("ID"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&staff))
        return *refusal;
    const auto dept = DepartmentField(ctx, QStringLiteral("DID"), true);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&dept))
        return *refusal;
    const auto man = NumberField(ctx, QStringLiteral("Man"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&man))
        return *refusal;
    const qint32 flag = std::get<qint32>(man);
    // Only -1, 0 and 1 are accepted, and both -1 and 1 count as an appointment.
    if (flag < -1 || flag > 1)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("Man")));
    const bool appoint = flag != 0;
    const qint64 staffId = std::get<qint64>(staff);
    const qint32 deptId = std::get<qint32>(dept);
    // For a real department, only an existing member can be flagged; the flag is set on that
    // member's row.
    if (deptId > 0) {
        if (!IsMember(db, company, deptId, staffId))
            return HttpReply::Error(QStringLiteral("该员工不是本部门成员"));
        db.prepare("UPDATE membership SET is_manager = ? WHERE company_id = ? AND dept_id = ? AND staff_id = ?")
            .bind(1, appoint ? 1 : 0)
            .bind(2, company)
            .bind(3, deptId)
            .bind(4, staffId)
            .run();
    } else if (appoint) {
        // The company level has no members: its row exists only to carry the flag.
        db.prepare("INSERT OR IGNORE INTO membership (company_id, dept_id, staff_id, is_manager) VALUES (?, 0, ?, 1)")
            .bind(1, company)
            .bind(2, staffId)
            .run();
    } else {
        // Removing the company-level flag deletes the whole row, because it exists only to carry
        // that flag.
        db.prepare("DELETE FROM membership WHERE company_id = ? AND dept_id = 0 AND staff_id = ?")
            .bind(1, company)
            .bind(2, staffId)
            .run();
    }
    transaction.commit();
    return HttpReply::Ok();
}
