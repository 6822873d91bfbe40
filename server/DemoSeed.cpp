/*
 * Fills an empty database with a demo company in a single transaction: staff and departments from
 * fixed tables, memberships, view rights, tasks with their derived rows, one deleted task, a
 * document library of folders and stored files, the announcement, the order text and the logo. The
 * tables name staff by one-letter keys and departments by name. Seeder keeps the IDs that the
 * inserts return in two hashes, so staff() must run before anything that names a staff member, and
 * departments() before openTo and orderText. Every time is an hour offset from the seeding minute,
 * turned into wire text by at().
 */
#include "server/DemoSeed.h"

#include "server/DemoLogo.h"
#include "server/DerivedRows.h"
#include "server/FileStore.h"
#include "server/PasswordHash.h"
#include "server/Provisioning.h"
#include "server/Sqlite.h"
#include "wire/DocumentList.h"
#include "wire/Gbk.h"
#include "wire/Md5.h"
#include "wire/RoleList.h"
#include "wire/WireDate.h"

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>

namespace {

// One demo account. Its key is how the task, department and right tables refer to it; its
// departments are names from Departments(), and each one gives one membership row.
struct DemoStaff {
    const char* key;
    QString login;
    QString name;
    QString password;
    QStringList departments;
    bool admin;
};

// Staff IDs are handed out in this order, and orderText and DemoAccounts list staff in the same
// order; key "Q" belongs to two departments.
const QList<DemoStaff>& Staff()
{
    static const QList<DemoStaff> staff{
        {"A", QStringLiteral("admin"), QStringLiteral("张建国"), QStringLiteral("admin123"), {QStringLiteral("总经办")}, true},
        {"L", QStringLiteral("liming"), QStringLiteral("李明"), QStringLiteral("123456"), {QStringLiteral("技术部")}, false},
        {"W", QStringLiteral("wangfang"), QStringLiteral("王芳"), QStringLiteral("123456"), {QStringLiteral("开发组")}, false},
        {"Z", QStringLiteral("zhaolei"), QStringLiteral("赵磊"), QStringLiteral("123456"), {QStringLiteral("开发组")}, false},
        {"C", QStringLiteral("chenjing"), QStringLiteral("陈静"), QStringLiteral("123456"), {QStringLiteral("销售部")}, false},
        {"Y", QStringLiteral("liuyang"), QStringLiteral("刘洋"), QStringLiteral("123456"), {QStringLiteral("销售部")}, false},
        {"G", QStringLiteral("yangli"), QStringLiteral("杨丽"), QStringLiteral("123456"), {QStringLiteral("总经办")}, false},
        {"Q", QStringLiteral("zhouqiang"), QStringLiteral("周强"), QStringLiteral("123456"),
         {QStringLiteral("技术部"), QStringLiteral("销售部")}, false},
    };
    return staff;
}

// Department, parent ("" = the company), manager key.
struct DemoDepartment {
    QString name;
    QString parent;
    // A staff key, or nullptr for a department with no manager row.
    const char* manager;
};

// Parents must come before their children, since departments() looks up each parent's new ID by
// name as it inserts; the sub-group follows its parent.
const QList<DemoDepartment>& Departments()
{
    static const QList<DemoDepartment> departments{
        {QStringLiteral("总经办"), QString(), nullptr},
        {QStringLiteral("技术部"), QString(), "L"},
        {QStringLiteral("开发组"), QStringLiteral("技术部"), nullptr},
        {QStringLiteral("销售部"), QString(), "C"},
    };
    return departments;
}

// Times are hours relative to the moment of seeding; `none` leaves a date unset.
constexpr int None = 1 << 30;

// Role fields are ";"-separated staff keys, with "" for none; the five dates are hour offsets or
// None; state and importance are stored as given.
struct DemoTask {
    const char* originator;
    const char* executors;
    const char* confirmers;
    const char* informed;
    QString description;
    QString category;
    int importance;
    int state;
    int raised;   // D1
    int start;    // D2
    int due;      // D3
    int done;     // D4
    int checked;  // D5
    QString executionNote;
    QString confirmationNote;
    QString remark;
};

// Times are counted in hours, so a day is 24 of them.
constexpr int Day = 24;

// For instance, due 3 is three hours after seeding and due -2 * Day is two days before it; the due
// values 3, 8, 20 and 22 are the four within the next day.
const QList<DemoTask>& Tasks()
{
    // Every state at least twice, every importance and the five default categories;
    // four due within the next day and two overdue, for the reminders.
    static const QList<DemoTask> tasks{
        {"L", "W", "L", "Z",
         QStringLiteral("完成客户管理模块的需求分析\r\n整理客户反馈的问题清单\r\n输出需求说明文档"),
         QStringLiteral("本职工作"), 2, 1, -10 * Day, -9 * Day, 3, None, None,
         QStringLiteral("已完成初稿，正在补充细节"), QString(), QString()},
        {"A", "C", "A", "G", QStringLiteral("准备季度销售总结报告\r\n汇总各区域销售数据"),
         QStringLiteral("本职工作"), 3, 0, -3 * Day, -2 * Day, 8, None, None, QString(), QString(),
         QStringLiteral("周五例会上汇报")},
        {"C", "Y", "C", "", QStringLiteral("拜访华东区重点客户\r\n确认下季度采购意向\r\n提交拜访记录"),
         QStringLiteral("本职工作"), 1, 1, -5 * Day, -4 * Day, 20, None, None,
         QStringLiteral("已约好周四上午拜访"), QString(), QString()},
        {"L", "Z", "L", "", QStringLiteral("修复登录页面在低分辨率下显示不全的问题\r\n同步更新测试用例"),
         QStringLiteral("同事求援"), 2, 2, -4 * Day, -4 * Day, 5, -2, None,
         QStringLiteral("已修复，请确认"), QString(), QString()},
        {"A", "Q", "L", "", QStringLiteral("整理技术部与销售部的协作流程\r\n明确需求传递和反馈时限"),
         QStringLiteral("部门协助"), 1, 0, -20 * Day, -18 * Day, -2 * Day, None, None, QString(), QString(),
         QString()},
        {"G", "Y", "G", "", QStringLiteral("更新客户联系人名录\r\n删除已离职的联系人"), QStringLiteral("例行工作"), 0,
         1, -15 * Day, -14 * Day, -5 * Day, None, None, QStringLiteral("已更新一半"), QString(), QString()},
        {"W", "W", "L", "Z",
         QStringLiteral("编写订单接口的需求说明\r\n附件为需求说明初稿\r\n请相关同事补充意见"),
         QStringLiteral("本职工作"), 2, 1, -7 * Day, -7 * Day, 3 * Day, None, None, QString(), QString(),
         QString()},
        {"A", "G", "A", "", QStringLiteral("每周一提交部门周报\r\n汇总上周工作完成情况"), QStringLiteral("例行工作"), 0,
         3, -30 * Day, -30 * Day, -28 * Day, -28 * Day, -27 * Day, QStringLiteral("已提交"),
         QStringLiteral("已阅"), QString()},
        {"L", "Q", "L", "W", QStringLiteral("服务器例行巡检\r\n检查磁盘空间和备份日志"), QStringLiteral("例行工作"), 1,
         3, -45 * Day, -45 * Day, -44 * Day, -44 * Day, -43 * Day, QStringLiteral("一切正常"),
         QStringLiteral("确认完成"), QString()},
        {"C", "Y", "C", "", QStringLiteral("整理展会宣传资料\r\n联系印刷厂确认交期\r\n安排物流发货"),
         QStringLiteral("部门协助"), 1, 3, -60 * Day, -58 * Day, -50 * Day, -51 * Day, -50 * Day,
         QStringLiteral("资料已发往展会现场"), QStringLiteral("辛苦了"), QString()},
        {"Z", "Z", "L", "", QStringLiteral("数据库查询性能优化\r\n为订单表增加索引"), QStringLiteral("本职工作"), 2, 3,
         -25 * Day, -25 * Day, -20 * Day, -21 * Day, -20 * Day, QStringLiteral("查询时间由3秒降到0.2秒"),
         QStringLiteral("效果很好"), QString()},
        {"A", "L", "A", "G;C",
         QStringLiteral("制定下半年技术培训计划\r\n确定培训讲师和时间"), QStringLiteral("其他任务"), 1, 4, -40 * Day,
         -38 * Day, -30 * Day, None, None, QString(), QString(), QStringLiteral("培训改由人事部统一安排")},
        {"Y", "W", "Y", "", QStringLiteral("协助导出客户订单统计\r\n按月份汇总"), QStringLiteral("同事求援"), 0, 4,
         -35 * Day, -35 * Day, -33 * Day, None, None, QString(), QString(), QString()},
        {"L", "W;Z", "L", "Q",
         QStringLiteral("新版本发布前的回归测试\r\n覆盖登录、任务和文档模块\r\n记录发现的问题\r\n测试通过后通知销售部"),
         QStringLiteral("本职工作"), 3, 5, -12 * Day, -10 * Day, 10 * Day, None, None,
         QStringLiteral("等待测试环境恢复"), QString(), QString()},
        {"C", "Q", "C", "", QStringLiteral("为客户演示新功能\r\n准备演示环境"), QStringLiteral("部门协助"), 2, 5,
         -8 * Day, -6 * Day, 6 * Day, None, None, QString(), QString(), QStringLiteral("客户推迟了演示时间")},
        {"G", "G", "A", "", QStringLiteral("办公用品采购\r\n统计各部门需求"), QStringLiteral("其他任务"), 0, 5,
         -18 * Day, -17 * Day, 15 * Day, None, None, QString(), QString(), QString()},
        {"A", "W", "L", "", QStringLiteral("整理开发规范文档\r\n统一代码注释格式"), QStringLiteral("其他任务"), 1, 2,
         -14 * Day, -13 * Day, 2 * Day, -1 * Day, None, QStringLiteral("规范已整理完毕"), QString(), QString()},
        {"Q", "Z", "Q", "L", QStringLiteral("排查客户反馈的导出乱码问题\r\n给出解决方案"), QStringLiteral("同事求援"), 3, 2,
         -6 * Day, -6 * Day, 22, -3, None, QStringLiteral("原因是文件编码不一致，已修正"), QString(), QString()},
        {"A", "C", "A", "", QStringLiteral("年度客户满意度调查\r\n设计问卷\r\n收集并分析结果"), QStringLiteral("本职工作"),
         3, 0, -2 * Day, 1 * Day, 14 * Day, None, None, QString(), QString(), QString()},
        {"G", "G", "A", "Y", QStringLiteral("核对本月报销单据\r\n提交财务"), QStringLiteral("例行工作"), 0, 0, -1, -1,
         2 * Day, None, None, QString(), QString(), QString()},
    };
    return tasks;
}

// Inserted like the other tasks and then moved to task_deleted, so the deleted list starts with
// one entry.
const DemoTask& DeletedTask()
{
    static const DemoTask task{"L", "Z", "L", "", QStringLiteral("临时任务：测试数据清理\r\n已合并到回归测试任务"),
                               QStringLiteral("其他任务"), 0, 4, -9 * Day, -9 * Day, -5 * Day, None, None,
                               QString(), QString(), QString()};
    return task;
}
// 48 hours: both the deletion time and the task's D6 are set to this moment.
constexpr int DeletedHoursAgo = 2 * Day;

// Deterministic, so every seeding stores the same bytes with the same SHA-256.
QByteArray ProductAlbum()
{
    // 1,500,000 bytes: two download pieces of at most 1,024,000.
    QByteArray bytes(1'500'000, Qt::Uninitialized);
    quint32 state = 20240501;
    for (char& byte : bytes) {
        // A linear congruential step, wrapping modulo 2^32 as unsigned arithmetic does; each byte
        // is the top eight bits of the new state.
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

class Seeder {
public:
    // The seconds are subtracted from now, so every seeded time lies at second 0 of its minute.
    Seeder(Db& db, const FileStore& files, int kdfIterations, const QDateTime& now)
        : db_(db), files_(files), kdf_(kdfIterations), now_(now.addSecs(-now.time().second()))
    {
    }

    void run()
    {
        // Every row goes in under one transaction, committed only after the last step; files are
        // written to the store along the way.
        Transaction tx(db_);
        company();
        staff();
        departments();
        rights();
        // The attachment is stored first because tasks() needs its file ID for the document list
        // of the task that carries it.
        const qint64 attachment =
            storeFile(QStringLiteral("attachment"), 0, QStringLiteral("需求说明.txt"),
                      ToGbk(QStringLiteral("订单接口需求说明（初稿）\r\n1. 下单接口\r\n2. 查询接口\r\n3. 取消接口\r\n")),
                      "W", -7 * Day, QStringLiteral("piece"));
        tasks(attachment);
        library();
        // The announcement is by "A" at the seeding time, and order_text comes from the IDs just
        // assigned.
        db_.prepare("UPDATE company SET announcement = ?, announcement_by = ?, announcement_at = ?, order_text = ? "
                    "WHERE id = ?")
            .bind(1, QStringLiteral("欢迎使用示范科技任务管理平台，请及时处理分配给您的任务。\r\n"
                                    "会议通知：本周五下午3点在三楼会议室召开月度工作会议，请各部门负责人准时参加。"))
            .bind(2, staff_.value("A"))
            .bind(3, at(0))
            .bind(4, orderText())
            .bind(5, DemoCompanyId)
            .run();
        // The logo is written to the store before the commit, like the other stored files.
        FileStore::WriteDurably(files_.logoPath(DemoCompanyId), DemoLogo());
        tx.commit();
    }

private:
    // Hour offset to wire text: at(-48) is two days before the seeding minute, and at(3) is three
    // hours after it.
    QString at(int hours) const { return FormatWireDateTime(now_.addSecs(qint64(hours) * 3600)); }

    void company()
    {
        // capacity_mb is 1024; the password is stored as HashDigest of its MD5 hex digest, with
        // the given iteration count.
        db_.prepare("INSERT INTO company (id, name, pw_hash, capacity_mb, changed_at) VALUES (?, ?, ?, 1024, ?)")
            .bind(1, DemoCompanyId)
            .bind(2, DemoCompanyName)
            .bind(3, HashDigest(MD5Hex(DemoCompanyPassword), kdf_))
            .bind(4, at(0))
            .run();
    }

    void staff()
    {
        // staff_ maps each key to the ID that InsertStaff returns; every account dates from 90
        // days before seeding.
        for (const DemoStaff& s : Staff())
            staff_.insert(s.key, InsertStaff(db_, DemoCompanyId, s.name, s.login, s.password, s.admin, at(-90 * Day), kdf_));
        // The administrator is also the company manager.
        db_.prepare("INSERT INTO membership (company_id, dept_id, staff_id, is_manager) VALUES (?, 0, ?, 1)")
            .bind(1, DemoCompanyId)
            .bind(2, staff_.value("A"))
            .run();
    }

    void departments()
    {
        for (const DemoDepartment& d : Departments()) {
            // A top-level department has parent "", which is not a key, so value() gives 0, the
            // company.
            db_.prepare("INSERT INTO department (company_id, parent_id, name) VALUES (?, ?, ?)")
                .bind(1, DemoCompanyId)
                .bind(2, departments_.value(d.parent, 0))
                .bind(3, d.name)
                .run();
            // Recorded before the next row, so a child later in the table finds its parent's ID.
            departments_.insert(d.name, db_.lastInsertId());
        }
        Statement member = db_.prepare(
            "INSERT INTO membership (company_id, dept_id, staff_id, is_manager) VALUES (?, ?, ?, ?)");
        for (const DemoStaff& s : Staff()) {
            for (const QString& department : s.departments) {
                // The manager flag is set only where the department names this staff key as its
                // manager; key "Q", in two departments, manages neither.
                const auto managed = std::find_if(Departments().begin(), Departments().end(), [&](const DemoDepartment& d) {
                    return d.name == department && d.manager && QByteArray(d.manager) == s.key;
                });
                member.bind(1, DemoCompanyId)
                    .bind(2, departments_.value(department))
                    .bind(3, staff_.value(s.key))
                    .bind(4, managed != Departments().end() ? 1 : 0)
                    .run();
                // reset lets the prepared statement run again with the next row's bindings.
                member.reset();
            }
        }
    }

    void rights()
    {
        // Three holder/owner pairs by staff key, each giving one view_right row.
        const QList<std::pair<const char*, const char*>> pairs{{"W", "Z"}, {"G", "L"}, {"G", "C"}};
        Statement right = db_.prepare("INSERT INTO view_right (company_id, holder_id, owner_id) VALUES (?, ?, ?)");
        for (const auto& [holder, owner] : pairs) {
            right.bind(1, DemoCompanyId).bind(2, staff_.value(holder)).bind(3, staff_.value(owner)).run();
            right.reset();
        }
    }

    // Role entries come in a fixed order (originator, executors, confirmers, informed), one per
    // key; executors "W;Z" give two executor entries.
    QString roleList(const DemoTask& task) const
    {
        QString list;
        const std::pair<TaskRole, const char*> roles[] = {{TaskRole::Originator, task.originator},
                                                          {TaskRole::Executor, task.executors},
                                                          {TaskRole::Confirmer, task.confirmers},
                                                          {TaskRole::Informed, task.informed}};
        for (const auto& [role, keys] : roles) {
            // SkipEmptyParts turns an empty field into no entries.
            for (const QString& key : QString::fromLatin1(keys).split(u';', Qt::SkipEmptyParts))
                list += RoleEntryText(int(role), staff_.value(key.toLatin1()));
        }
        return list;
    }

    QString date(int hours) const { return hours == None ? QString() : at(hours); }

    // Binds the task columns from sSID to created_at at 1..20.
    void bindTask(Statement& q, const DemoTask& task, const QString& documents) const
    {
        // One hour after the latest of raised, done and checked, but never after now. Done -2 with
        // raised -4 * Day gives -1; a task raised -1 with nothing done gives 0.
        const int lastChange = std::min(0, std::max({task.raised, task.done == None ? task.raised : task.done,
                                                     task.checked == None ? task.raised : task.checked})
                                               + 1);
        const auto optional = [&](int index, int hours) {
            // None becomes SQL NULL rather than a date.
            if (hours == None)
                q.bindNull(index);
            else
                q.bind(index, at(hours));
        };
        // The raised time is bound twice: as D1 and as created_at.
        q.bind(1, roleList(task))
            .bind(2, task.description)
            .bind(3, task.executionNote)
            .bind(4, task.confirmationNote)
            .bind(5, at(task.raised));
        optional(6, task.start);
        optional(7, task.due);
        optional(8, task.done);
        optional(9, task.checked);
        // Index 10 is D6, after D1 to D5; sR3 and sR6 are left empty.
        q.bind(10, at(lastChange))
            .bind(11, task.state)
            .bind(12, task.category)
            .bind(13, task.importance)
            .bind(14, QString())
            .bind(15, task.remark)
            .bind(16, documents)
            .bind(17, QString())
            .bind(18, staff_.value(task.originator))
            .bind(19, at(task.raised))
            .bind(20, DemoCompanyId);
    }

    void tasks(qint64 attachment)
    {
        Statement insert = db_.prepare(
            "INSERT INTO task (sSID, sTCON, sECON, sCCON, D1, D2, D3, D4, D5, D6, iSTA, sCLS, iVI, sR3, sR4, sR5, "
            "sR6, created_by, created_at, company_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // The task of 王芳 carries her attachment.
        const QString withAttachment = ComposeDocumentList(
            {{QString::number(attachment), QString::number(staff_.value("W")), QStringLiteral("需求说明.txt")}});
        for (const DemoTask& task : Tasks()) {
            // Only tasks originated by "W" get the attachment's list; in the table, that is one
            // task.
            const QString documents = QByteArray(task.originator) == "W" ? withAttachment : EmptyDocumentList;
            bindTask(insert, task, documents);
            insert.run();
            insert.reset();
            // Derived rows come from the same role list and document list as the stored task.
            RebuildDerivedRows(db_, DemoCompanyId, db_.lastInsertId(), roleList(task), documents);
        }

        const DemoTask& gone = DeletedTask();
        // The deleted task goes in through the same statement; no derived rows are built for it.
        bindTask(insert, gone, EmptyDocumentList);
        insert.run();
        const qint64 id = db_.lastInsertId();
        // Copies the row, with its ID, into task_deleted; ?1 fills both D6 and deleted_at, and the
        // deleter is the task's originator.
        db_.prepare("INSERT INTO task_deleted (id, company_id, sSID, sTCON, sECON, sCCON, D1, D2, D3, D4, D5, D6, iSTA, "
                    "sCLS, iVI, sR3, sR4, sR5, sR6, created_by, created_at, deleted_at, deleted_by) "
                    "SELECT id, company_id, sSID, sTCON, sECON, sCCON, D1, D2, D3, D4, D5, ?1, iSTA, sCLS, iVI, sR3, "
                    "sR4, sR5, sR6, created_by, created_at, ?1, ?2 FROM task WHERE id = ?3")
            .bind(1, at(-DeletedHoursAgo))
            .bind(2, staff_.value(gone.originator))
            .bind(3, id)
            .run();
        // Removing the live row afterwards leaves the task only in task_deleted.
        db_.prepare("DELETE FROM task WHERE id = ?").bind(1, id).run();
    }

    qint64 storeFile(const QString& kind, qint64 folder, const QString& name, const QByteArray& bytes,
                     const char* uploader, int hours, const QString& form)
    {
        // The row records the size and the SHA-256 in hex; the contents go to the path of the new
        // ID, so the row comes first.
        db_.prepare("INSERT INTO file (company_id, kind, folder_id, name, size, uploader_id, uploaded_at, form, sha256) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(1, DemoCompanyId)
            .bind(2, kind)
            .bind(3, folder)
            .bind(4, name)
            .bind(5, bytes.size())
            .bind(6, staff_.value(uploader))
            .bind(7, at(hours))
            .bind(8, form)
            .bind(9, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
            .run();
        const qint64 id = db_.lastInsertId();
        FileStore::WriteDurably(files_.filePath(DemoCompanyId, id), bytes);
        return id;
    }

    qint64 folder(const QString& name, qint64 parent = 0)
    {
        // Parent 0 puts the folder at the top of the library.
        db_.prepare("INSERT INTO folder (company_id, parent_id, name) VALUES (?, ?, ?)")
            .bind(1, DemoCompanyId)
            .bind(2, parent)
            .bind(3, name)
            .run();
        return db_.lastInsertId();
    }

    void openTo(qint64 folder, const QString& department)
    {
        // The entry is the department ID negated: department 2 gives -2.
        db_.prepare("INSERT INTO folder_right (company_id, folder_id, entry) VALUES (?, ?, ?)")
            .bind(1, DemoCompanyId)
            .bind(2, folder)
            .bind(3, -departments_.value(department))
            .run();
    }

    void library()
    {
        // The rules folder gets no folder_right row, unlike the technical and sales folders.
        const qint64 rules = folder(QStringLiteral("制度文件"));
        storeFile(QStringLiteral("library"), rules, QStringLiteral("员工手册.txt"),
                  ToGbk(QStringLiteral("员工手册\r\n第一章 总则\r\n第二章 工作时间与休假\r\n第三章 奖惩制度\r\n")), "A",
                  -50 * Day, QStringLiteral("piece"));
        storeFile(QStringLiteral("library"), rules, QStringLiteral("考勤制度.txt"),
                  ToGbk(QStringLiteral("考勤制度\r\n上班时间：9:00-18:00\r\n迟到、早退按月统计\r\n")), "A", -50 * Day,
                  QStringLiteral("piece"));

        const qint64 technical = folder(QStringLiteral("技术资料"));
        openTo(technical, QStringLiteral("技术部"));
        storeFile(QStringLiteral("library"), technical, QStringLiteral("接口说明.txt"),
                  ToGbk(QStringLiteral("接口说明\r\n所有接口使用GBK编码\r\n返回内容以[=START=]开头\r\n")), "L", -20 * Day,
                  QStringLiteral("fragment"));
        // 1,500,000 bytes of generated data, the one non-text file.
        storeFile(QStringLiteral("library"), technical, QStringLiteral("产品图册.bin"), ProductAlbum(), "L", -20 * Day,
                  QStringLiteral("piece"));

        // More for a new user to find: a folder of one department, one inside another, and a
        // document at the top.
        const qint64 sales = folder(QStringLiteral("销售资料"));
        // Opened to the sales department, as the technical folder is to its own.
        openTo(sales, QStringLiteral("销售部"));
        storeFile(QStringLiteral("library"), sales, QStringLiteral("客户拜访记录.txt"),
                  ToGbk(QStringLiteral("客户拜访记录\r\n华东区：三家重点客户已拜访\r\n华南区：下周安排\r\n")), "C", -6 * Day,
                  QStringLiteral("piece"));
        // Nested inside the rules folder through its ID.
        const qint64 training = folder(QStringLiteral("培训资料"), rules);
        storeFile(QStringLiteral("library"), training, QStringLiteral("新员工培训.txt"),
                  ToGbk(QStringLiteral("新员工培训安排\r\n第一天：公司介绍与制度学习\r\n第二天：岗位实习\r\n")), "A", -30 * Day,
                  QStringLiteral("piece"));
        // Folder 0: the document sits at the top of the library, in no folder.
        storeFile(QStringLiteral("library"), 0, QStringLiteral("公司简介.txt"),
                  ToGbk(QStringLiteral("示范科技有限公司成立于2010年，专注于企业管理软件。\r\n")), "A", -60 * Day,
                  QStringLiteral("piece"));
    }

    // Department IDs in table order, then "||", then staff IDs in table order, each list joined
    // with ";": departments 5 and 6 and staff 1 and 2 would give "5;6||1;2".
    QString orderText() const
    {
        QStringList departments;
        for (const DemoDepartment& d : Departments())
            departments << QString::number(departments_.value(d.name));
        QStringList staff;
        for (const DemoStaff& s : Staff())
            staff << QString::number(staff_.value(s.key));
        return departments.join(u';') + QStringLiteral("||") + staff.join(u';');
    }

    Db& db_;
    const FileStore& files_;
    const int kdf_;
    const QDateTime now_;
    // Staff key to ID, filled by staff().
    QHash<QByteArray, qint64> staff_;
    // Department name to ID, filled by departments().
    QHash<QString, qint64> departments_;
};

}  // namespace

// Built once from the staff table: each account's login, plain password and admin flag, in table
// order.
const QList<DemoAccount>& DemoAccounts()
{
    static const QList<DemoAccount> accounts = [] {
        QList<DemoAccount> list;
        for (const DemoStaff& s : Staff())
            list.append({s.login, s.password, s.admin});
        return list;
    }();
    return accounts;
}

void SeedDemo(Db& db, const FileStore& files, int kdfIterations, const QDateTime& now)
{
    // A fresh Seeder per call; its hashes of IDs last only for this run.
    Seeder(db, files, kdfIterations, now).run();
}
