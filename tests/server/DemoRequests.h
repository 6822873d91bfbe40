#pragma once

// Requests of the demo company's staff to a live zentrel-server, and a look into its
// database beside it.

#include "ServerProcess.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>

inline const QString DemoCompanyPassword = u"demo2024"_s;

// Demo staff IDs follow the seed's order; staff 1 is the administrator.
inline QString DemoPasswordOf(int staff)
{
    return staff == 1 ? u"admin123"_s : u"123456"_s;
}

// The payload of a page of company 1 as the demo staff member calls it.
inline QString DemoGet(const ServerProcess& server, const QString& page, int staff, const QString& query = {})
{
    return Http(server.url(u"/task/e000001/"_s + page) + u'?' + Credentials(staff, DemoPasswordOf(staff)) + u'&'
                + Token(1, DemoCompanyPassword) + (query.isEmpty() ? QString() : u'&' + query))
        .payload();
}

// The server's database under the connection name "server".
inline bool OpenServerDatabase(const ServerProcess& server)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"server"_s);
    db.setDatabaseName(server.dataDir() + u"/zentrel.db"_s);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
    return db.open();
}

inline void CloseServerDatabase()
{
    QSqlDatabase::database(u"server"_s).close();
    QSqlDatabase::removeDatabase(u"server"_s);
}

// The first column of the first row.
inline QVariant Stored(const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database(u"server"_s));
    query.exec(sql);
    return query.next() ? query.value(0) : QVariant();
}

inline bool Run(const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database(u"server"_s));
    return query.exec(sql);
}

inline QString Sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
