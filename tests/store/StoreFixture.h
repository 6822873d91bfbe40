#pragma once

#include "FakeProgress.h"
#include "ScriptedPrompter.h"

#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/stat.h>

// A store in an empty folder that a test connects itself, after laying out files.
struct Store {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    FakeProgress progress;
    LocalDatabase db{prompter, progress};

    QString path(const QString& name = LocalDatabase::FileName) const { return dir.filePath(name); }
    bool connect() { return db.ConnectDatabase(dir.path()); }
};

// Runs statements on a database file through a connection of its own; false at the first failure.
inline bool RunOnFile(const QString& file, const QStringList& statements)
{
    const QString name = QStringLiteral("fixture-") + file;
    bool ok = true;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        connection.setDatabaseName(file);
        ok = connection.open();
        QSqlQuery query(connection);
        for (const QString& sql : statements)
            ok = ok && query.exec(sql);
        query.finish();
        connection.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// First value of a query on a database file through a connection of its own.
inline QVariant QueryFile(const QString& file, const QString& sql)
{
    const QString name = QStringLiteral("fixture-query-") + file;
    QVariant value;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        connection.setDatabaseName(file);
        if (connection.open()) {
            QSqlQuery query(connection);
            if (query.exec(sql) && query.next())
                value = query.value(0);
        }
        connection.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

inline QByteArray FileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline unsigned FileMode(const QString& file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & 0777u) : 0u;
}

// Names in a folder that start with the prefix, sorted.
inline QStringList FilesStartingWith(const QString& folder, const QString& prefix)
{
    return QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                  QDir::Name);
}
