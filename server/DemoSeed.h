#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class Db;
class FileStore;

// The demo company (--demo): company 1 with departments, staff, view rights, tasks, an
// announcement, a staff order, library folders and files, and a logo, dated relative to
// the moment of seeding so that everything lies inside the client's 180-day window.

inline constexpr int DemoCompanyId = 1;
inline const QString DemoCompanyName = QStringLiteral("示范科技有限公司");
inline const QString DemoCompanyPassword = QStringLiteral("demo2024");

struct DemoAccount {
    QString login;
    QString password;
    bool admin = false;
};
// The demo's staff accounts in the order they are printed at start.
const QList<DemoAccount>& DemoAccounts();

// Seeds into a database that holds no company, in one transaction. Throws on failure.
void SeedDemo(Db& db, const FileStore& files, int kdfIterations, const QDateTime& now);
