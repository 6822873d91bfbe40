/*
 * Reads and writes the key/value parameter table. GetParam goes through LookupValue and treats an
 * empty value like a missing row. ReadParam and SetParam run their own prepared queries, so a
 * failed read differs from an absent row. SetParam checks for the row and then updates or inserts,
 * all inside one transaction. The LoginPara value is a ";"-joined record, and SetLoginParaField
 * edits one field of it through GetParam and SetParam. LoadSettings fetches every setting name in
 * a single IN query.
 */
#include "store/Params.h"

#include "base/Settings.h"
#include "store/Database.h"
#include "store/PreparedQuery.h"
#include "store/SqlText.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString NameColumn = u"Var"_s;
const QString ValueColumn = u"Con"_s;
const QString ByName = u"Var = ?"_s;
}  // namespace

QString GetParam(LocalDatabase& db, const QString& name, const QString& defaultValue)
{
    const QString value = db.LookupValue(ParamTableName, name, NameColumn, ValueColumn);
    return value.isEmpty() ? defaultValue : value;
}

std::optional<QString> ReadParam(LocalDatabase& db, const QString& name)
{
    PreparedQuery read(db, u"SELECT Con FROM "_s + QuotedTableName(ParamTableName) + u" WHERE Var = ? LIMIT 1"_s);
    if (!read.exec({name}))
        return std::nullopt;
    // A run that finds no row returns an empty string rather than nullopt; finish then lets go of
    // the statement's read state.
    const QString value = read.next() ? read.value(0).toString() : QString();
    read.finish();
    return value;
}

bool SetParam(LocalDatabase& db, const QString& name, const QString& value)
{
    Transaction transaction(db);
    // Read quietly: a message box here would run events inside the caller's transaction.
    PreparedQuery present(db, u"SELECT 1 FROM "_s + QuotedTableName(ParamTableName) + u" WHERE Var = ? LIMIT 1"_s);
    if (!transaction.isActive() || !present.exec({name}))
        return false;
    const bool exists = present.next();
    present.finish();
    // The existence check decides between update and insert, so a name is never inserted twice.
    const bool stored = exists ? db.updateRows(ParamTableName, {{ValueColumn, value}}, ByName, {name})
                               : db.insertRow(ParamTableName, {{NameColumn, name}, {ValueColumn, value}});
    return stored && transaction.commit();
}

bool SetLoginParaField(LocalDatabase& db, int index, const QString& value)
{
    const QString current = GetParam(db, ParamName::LoginPara);
    // A missing or empty LoginPara has no fields to replace, so this fails rather than starting a
    // record. For example, "a;b;c" with index 1 and "x" stores "a;x;c".
    if (current.isEmpty() || value.contains(u';'))
        return false;
    QStringList fields = current.split(u';');
    if (index < 0 || index >= fields.size())
        return false;
    fields[index] = value;
    return SetParam(db, ParamName::LoginPara, fields.join(u';'));
}

bool RemoveLoginPara(LocalDatabase& db)
{
    return db.ExecuteSql(u"DELETE FROM "_s + QuotedTableName(ParamTableName) + u" WHERE "_s + ByName,
                         {ParamName::LoginPara});
}

Settings LoadSettings(LocalDatabase& db)
{
    // One statement for all fourteen, so an unreadable table costs one message, not fourteen.
    const QStringList& names = SettingNames();
    QVariantList binds;
    for (const QString& name : names)
        binds << name;
    QStringList marks(names.size(), u"?"_s);
    Recordset rows = db.OpenRecordset(u"SELECT Var, Con FROM "_s + QuotedTableName(ParamTableName)
                                          + u" WHERE Var IN ("_s + marks.join(u", "_s) + u')',
                                      binds);
    QHash<QString, QString> stored;
    while (rows.next()) {
        const QString name = rows.value(0).toString();
        // Only the first row seen for a name is kept when the query returns several.
        if (!stored.contains(name))
            stored.insert(name, rows.value(1).toString());
    }
    Settings settings;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString value = stored.value(names.at(i));
        // An empty stored value leaves that setting at its Settings default, just as a missing row
        // does.
        if (!value.isEmpty())
            settings.set(int(i), value);
    }
    return settings;
}
