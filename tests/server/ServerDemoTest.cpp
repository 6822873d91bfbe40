// The demo company that --demo seeds, as stored and as printed, and what a restart
// keeps and sweeps.

#include "ServerProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

// Demo logins in staff ID order, which is also the order the banner prints them in.
const QStringList Logins{u"admin"_s, u"liming"_s, u"wangfang"_s, u"zhaolei"_s,
                         u"chenjing"_s, u"liuyang"_s, u"yangli"_s, u"zhouqiang"_s};

// Only admin has its own password; every other demo account uses 123456.
QString Password(const QString& login)
{
    return login == u"admin"_s ? u"admin123"_s : u"123456"_s;
}

}  // namespace

// Starts the demo server once, stops it, then reads its database file directly through one shared
// connection. Qt Test runs the slots in declaration order, and the last one restarts the server on
// the same data.
class ServerDemoTest : public QObject {
    Q_OBJECT

    ServerProcess server;
    // The connection named demo, opened only after the server has stopped.
    QSqlDatabase db;
    // The lower bound for every time the seed writes.
    QDateTime seededAt;

    // Returns the first column of the first row, or an invalid QVariant when the query fails or
    // yields no row. databaseIsConsistent uses the invalid value to mean an empty
    // foreign_key_check.
    QVariant one(const QString& sql)
    {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }

    // Returns the first column of every row, in order. A failed query gives an empty list.
    QVariantList column(const QString& sql)
    {
        QVariantList values;
        QSqlQuery q(db);
        q.exec(sql);
        while (q.next())
            values << q.value(0);
        return values;
    }

    // Gives the time that many hours after seededAt, in the text form the database stores, so SQL
    // string comparisons order it correctly. For example, at(-60 * 24) is sixty days back and
    // at(1) is one hour after.
    QString at(int hours) const
    {
        return seededAt.addSecs(qint64(hours) * 3600).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    }

    QString companyFolder() const { return server.dataDir() + u"/companies/e000001"_s; }

private Q_SLOTS:
    void initTestCase()
    {
        // The seed counts from the minute it starts in.
        seededAt = QDateTime::currentDateTime().addSecs(-60);
        QVERIFY(server.start());
        // Every demo account signs in with its printed password.
        for (const QString& login : Logins) {
            // The password travels as its MD5 hex, together with the company token.
            const QString query = u"LName=%1&PSD=%2&"_s.arg(login, MD5Hex(Password(login))) + Token(1, u"demo2024"_s);
            QVERIFY2(Http(server.url(u"/task/e000001/StaffVal.php?"_s + query)).payload().startsWith(u"SUCCESS:<BR>"_s),
                     qPrintable(login));
        }
        // Stopped before the file is opened, so every test reads data no server is writing. The
        // banner is still kept in output() for printsTheDemoAddressesAndPasswords.
        QCOMPARE(server.stop(), 0);
        db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"demo"_s);
        db.setDatabaseName(server.dataDir() + u"/zentrel.db"_s);
        QVERIFY(db.open());
    }

    void cleanupTestCase()
    {
        db.close();
        // The handle is reset before removeDatabase, because Qt warns about and keeps a connection
        // that a QSqlDatabase still refers to.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"demo"_s);
    }

    void printsTheDemoAddressesAndPasswords()
    {
        const QString site = u"http://127.0.0.1:%1/"_s.arg(server.port);
        QCOMPARE(server.output(),
                 QStringList({u"provider site: %1   (lookup %1taskurl.asp)"_s.arg(site),
                              u"company 1 示范科技有限公司: %1task/e000001/   company password demo2024"_s.arg(site),
                              u"  admin/admin123 (administrator)  liming/123456  wangfang/123456  zhaolei/123456"_s,
                              u"  chenjing/123456  liuyang/123456  yangli/123456  zhouqiang/123456"_s}));
    }

    void databaseIsConsistent()
    {
        QCOMPARE(one(u"SELECT version FROM schema_version"_s).toInt(), 3);
        QCOMPARE(one(u"PRAGMA journal_mode"_s).toString(), u"wal"_s);
        QCOMPARE(one(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        // foreign_key_check returns one row per violation, so getting no row means there are none.
        QVERIFY(!one(u"PRAGMA foreign_key_check"_s).isValid());
    }

    void organisation()
    {
        QCOMPARE(one(u"SELECT name || ' ' || capacity_mb FROM company WHERE id = 1"_s).toString(),
                 u"示范科技有限公司 1024"_s);
        // Departments come in ID order with their parent's name, which is empty at the top level.
        // Only 开发组 sits under a parent, 技术部.
        QCOMPARE(column(u"SELECT d.name || '<' || COALESCE(p.name, '') FROM department d "
                        "LEFT JOIN department p ON p.id = d.parent_id ORDER BY d.id"_s),
                 QVariantList({u"总经办<"_s, u"技术部<"_s, u"开发组<技术部"_s, u"销售部<"_s}));
        // A membership with no department stands for the company level. admin manages at that
        // level, and zhouqiang belongs to two departments.
        QCOMPARE(column(u"SELECT s.login || ':' || COALESCE(d.name, 'company') || ':' || m.is_manager FROM membership m "
                        "JOIN staff s ON s.id = m.staff_id LEFT JOIN department d ON d.id = m.dept_id "
                        "ORDER BY s.id, m.dept_id"_s),
                 QVariantList({u"admin:company:1"_s, u"admin:总经办:0"_s, u"liming:技术部:1"_s, u"wangfang:开发组:0"_s,
                               u"zhaolei:开发组:0"_s, u"chenjing:销售部:1"_s, u"liuyang:销售部:0"_s,
                               u"yangli:总经办:0"_s, u"zhouqiang:技术部:0"_s, u"zhouqiang:销售部:0"_s}));
        QCOMPARE(column(u"SELECT login FROM staff WHERE active = 1 AND is_admin = 1"_s), QVariantList({u"admin"_s}));
        // Each pair reads holder>owner: the holder may see the owner's tasks.
        QCOMPARE(column(u"SELECT h.login || '>' || o.login FROM view_right v JOIN staff h ON h.id = v.holder_id "
                        "JOIN staff o ON o.id = v.owner_id ORDER BY h.id, o.id"_s),
                 QVariantList({u"wangfang>zhaolei"_s, u"yangli>liming"_s, u"yangli>chenjing"_s}));

        // Department IDs, then staff IDs, joined by ||.
        QCOMPARE(one(u"SELECT order_text FROM company"_s).toString(), u"1;2;3;4||1;2;3;4;5;6;7;8"_s);
        const QStringList announcement = one(u"SELECT announcement FROM company"_s).toString().split(u"\r\n"_s);
        QCOMPARE(announcement.size(), 2);
        QVERIFY(announcement[0].startsWith(u"欢迎使用"_s));
        QVERIFY(announcement[1].contains(u"会议"_s));
    }

    void tasks()
    {
        QCOMPARE(one(u"SELECT COUNT(*) FROM task"_s).toInt(), 20);
        // Every state from 0 to 5 appears at least twice among the 20 tasks.
        for (int state = 0; state <= 5; ++state)
            QVERIFY2(one(u"SELECT COUNT(*) FROM task WHERE iSTA = %1"_s.arg(state)).toInt() >= 2, qPrintable(QString::number(state)));
        QCOMPARE(column(u"SELECT DISTINCT iVI FROM task ORDER BY iVI"_s), QVariantList({0, 1, 2, 3}));
        QCOMPARE(column(u"SELECT DISTINCT sCLS FROM task ORDER BY sCLS"_s).size(), 5);
        for (const QString& category : {u"本职工作"_s, u"例行工作"_s, u"部门协助"_s, u"同事求援"_s, u"其他任务"_s})
            QVERIFY(one(u"SELECT COUNT(*) FROM task WHERE sCLS = '%1'"_s.arg(category)).toInt() > 0);

        // The expression yields 1 only if every D1 lies within the sixty days before seeding and
        // no D1 or D6 is later than an hour after it.
        QCOMPARE(one(u"SELECT MIN(D1) >= '%1' AND MAX(D1) <= '%2' AND MAX(D6) <= '%2' FROM task"_s.arg(at(-60 * 24), at(1)))
                     .toInt(),
                 1);
        // Reminders and overdue marks concern tasks not yet completed (state below 3).
        QVERIFY(one(u"SELECT COUNT(*) FROM task WHERE iSTA < 3 AND D3 > '%1' AND D3 <= '%2'"_s.arg(at(0), at(24))).toInt()
                >= 3);
        // Exactly two open tasks are already overdue when seeded.
        QCOMPARE(one(u"SELECT COUNT(*) FROM task WHERE iSTA < 3 AND D3 < '%1'"_s.arg(at(0))).toInt(), 2);
        for (const QVariant& description : column(u"SELECT sTCON FROM task"_s)) {
            // Lines are separated by CRLF, so a text with n separators has n+1 lines; between 2
            // and 4 are allowed.
            const qsizetype lines = description.toString().count(u"\r\n"_s) + 1;
            QVERIFY2(lines >= 2 && lines <= 4, qPrintable(description.toString()));
        }
        // sSID holds entries of the form role|staff;. At least two tasks have a role 3 entry, and
        // at least one names its creator under both role 0 and role 2.
        QVERIFY(one(u"SELECT COUNT(*) FROM task WHERE sSID LIKE '%3|%'"_s).toInt() >= 2);
        QVERIFY(one(u"SELECT COUNT(*) FROM task WHERE sSID LIKE '0|' || created_by || ';%' "
                    "AND sSID LIKE '%2|' || created_by || ';%'"_s)
                    .toInt()
                >= 1);
        // The role rows follow sSID exactly.
        QCOMPARE(one(u"SELECT COUNT(*) FROM task_member"_s).toInt(),
                 one(u"SELECT SUM(LENGTH(sSID) - LENGTH(REPLACE(sSID, ';', ''))) FROM task"_s).toInt());

        // Exactly one task was deleted, within the sixty days before seeding, and its ID is no
        // longer in task.
        QCOMPARE(one(u"SELECT COUNT(*) FROM task_deleted WHERE deleted_at >= '%1' AND deleted_at <= '%2'"_s.arg(at(-60 * 24), at(0)))
                     .toInt(),
                 1);
        QVERIFY(!one(u"SELECT 1 FROM task t JOIN task_deleted d ON d.id = t.id"_s).isValid());
    }

    void attachmentOfWangFang()
    {
        QSqlQuery q(db);
        // Joins each task to its creator and its attached files. The demo seeds a single
        // attachment, on wangfang's task.
        QVERIFY(q.exec(u"SELECT t.sR5, f.id, f.kind, s.login, tf.file_id FROM task t JOIN staff s ON s.id = t.created_by "
                       "JOIN task_file tf ON tf.task_id = t.id JOIN file f ON f.id = tf.file_id"_s));
        QVERIFY(q.next());
        // sR5 joins file ID, staff ID and file name with |||. With wangfang as staff 3, it reads
        // the file's ID, then 3, then 需求说明.txt.
        QCOMPARE(q.value(0).toString(), u"%1|||%2|||需求说明.txt"_s.arg(q.value(1).toString(),
                                                                    one(u"SELECT id FROM staff WHERE login = 'wangfang'"_s).toString()));
        QCOMPARE(q.value(2).toString(), u"attachment"_s);
        QCOMPARE(q.value(3).toString(), u"wangfang"_s);
        QVERIFY(!q.next());
    }

    void libraryAndStoredFiles()
    {
        // Counts the access entries of each folder. Folders with no entry show 0.
        QCOMPARE(column(u"SELECT f.name || ':' || COUNT(r.entry) FROM folder f LEFT JOIN folder_right r ON r.folder_id = f.id "
                        "GROUP BY f.id ORDER BY f.id"_s),
                 QVariantList({u"制度文件:0"_s, u"技术资料:1"_s, u"销售资料:1"_s, u"培训资料:0"_s}));
        // A negative entry names a department, so folder 2's single entry is minus the ID of 技术部.
        QCOMPARE(one(u"SELECT entry FROM folder_right WHERE folder_id = 2"_s).toInt(),
                 -one(u"SELECT id FROM department WHERE name = '技术部'"_s).toInt());
        QCOMPARE(one(u"SELECT parent_id FROM folder WHERE name = '培训资料'"_s).toInt(), 1);
        // Only 接口说明.txt is stored in the fragment form; the other library files are stored as
        // piece.
        QCOMPARE(column(u"SELECT d.name || '/' || f.name || ':' || f.form FROM file f JOIN folder d ON d.id = f.folder_id "
                        "WHERE f.kind = 'library' ORDER BY f.id"_s),
                 QVariantList({u"制度文件/员工手册.txt:piece"_s, u"制度文件/考勤制度.txt:piece"_s,
                               u"技术资料/接口说明.txt:fragment"_s, u"技术资料/产品图册.bin:piece"_s,
                               u"销售资料/客户拜访记录.txt:piece"_s, u"培训资料/新员工培训.txt:piece"_s}));
        // Folder 0 places 公司简介.txt outside every library folder.
        QCOMPARE(one(u"SELECT folder_id FROM file WHERE name = '公司简介.txt'"_s).toInt(), 0);
        QCOMPARE(one(u"SELECT size FROM file WHERE name = '产品图册.bin'"_s).toInt(), 1'500'000);

        QSqlQuery q(db);
        QVERIFY(q.exec(u"SELECT id, size, sha256 FROM file"_s));
        int files = 0;
        // Each stored file is named by its ID under files/, and must match its recorded size and
        // SHA-256. Eight rows in all: six library files, 公司简介.txt and the attachment.
        while (q.next()) {
            QFile stored(companyFolder() + u"/files/"_s + q.value(0).toString());
            QVERIFY(stored.open(QIODevice::ReadOnly));
            const QByteArray bytes = stored.readAll();
            QCOMPARE(bytes.size(), q.value(1).toInt());
            QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), q.value(2).toString().toLatin1());
            ++files;
        }
        QCOMPARE(files, 8);

        QFile logo(companyFolder() + u"/logo.jpg"_s);
        QVERIFY(logo.open(QIODevice::ReadOnly));
        // The logo starts with the JPEG start-of-image bytes.
        QVERIFY(logo.readAll().startsWith("\xFF\xD8\xFF"));
    }

    // Runs last: it restarts the server on the same data.
    void restartKeepsTheDataAndSweepsStrayFiles()
    {
        const QString files = companyFolder() + u"/files/"_s;
        const auto touch = [](const QString& path) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("stray") == 5;
        };
        // 999 has no file row, while 1.tmp and 3.new are leftovers; the restart must remove all
        // three.
        QVERIFY(touch(files + u"999"_s));
        QVERIFY(touch(files + u"1.tmp"_s));
        QVERIFY(touch(files + u"3.new"_s));
        // New content committed, the process gone before it was moved over the old.
        QVERIFY(QFile::rename(files + u"2"_s, files + u"2.new"_s));
        QVERIFY(touch(files + u"2"_s));
        // A staging folder left behind must be removed entirely.
        QVERIFY(touch(companyFolder() + u"/staging/77/1"_s));
        // A demo password that no longer holds is not printed.
        QSqlQuery q(db);
        QVERIFY(q.exec(u"UPDATE staff SET pw_hash = 'changed' WHERE login = 'liming'"_s));
        // Closed during the restart and reopened once the server has stopped.
        db.close();

        ServerProcess again;
        // --demo on data that already exists does not seed again: the counts below stay at 20
        // tasks and 8 staff.
        QVERIFY(again.start({u"--demo"_s, u"--data"_s, server.dataDir()}));
        QCOMPARE(again.stop(), 0);
        QVERIFY(db.open());
        QCOMPARE(one(u"SELECT COUNT(*) FROM task"_s).toInt(), 20);
        QCOMPARE(one(u"SELECT COUNT(*) FROM staff"_s).toInt(), 8);
        QCOMPARE(QDir(files).entryList(QDir::Files, QDir::Name),
                 QStringList({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s}));
        QVERIFY(!QFile::exists(companyFolder() + u"/staging/77"_s));
        QFile moved(files + u"2"_s);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(moved.readAll(), QCryptographicHash::Sha256).toHex(),
                 one(u"SELECT sha256 FROM file WHERE id = 2"_s).toString().toLatin1());
        const QStringList banner = again.output();
        // The banner keeps its four lines. liming's changed password drops him from it, so admin
        // is followed directly by wangfang.
        QCOMPARE(banner.size(), 4);
        QVERIFY(banner[1].endsWith(u"company password demo2024"_s));
        QVERIFY(!banner.join(u'\n').contains(u"liming/"_s));
        QVERIFY(banner[2].startsWith(u"  admin/admin123 (administrator)  wangfang/123456"_s));
    }
};

QTEST_GUILESS_MAIN(ServerDemoTest)
#include "ServerDemoTest.moc"
