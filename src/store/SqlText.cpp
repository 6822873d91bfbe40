/*
 * Builds SQL identifiers and rewrites stored schema text. Table and column names are checked, then
 * quoted. A 12-hour Chinese time inside a date literal becomes 24-hour form. Stored CREATE TABLE
 * and CREATE INDEX text is pointed at a copy by scanning the name tokens with identifierEnd and
 * qualifiedNameEnd. A name that fails IsValidTableName quotes to an empty string.
 */
#include "store/SqlText.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

bool IsValidTableName(const QString& name)
{
    // Names starting with sqlite_ are reserved by SQLite. Double quotes and control characters are
    // refused because the name is written between double quotes.
    if (name.isEmpty() || name.startsWith(u"sqlite_"_s, Qt::CaseInsensitive))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == u'"' || c.category() == QChar::Other_Control;
    });
}

QString QuotedTableName(const QString& name)
{
    // For example, 参数 becomes "参数", and a name holding a double quote gives an empty string.
    return IsValidTableName(name) ? u'"' + name + u'"' : QString();
}

QString QuotedColumnName(const QString& name)
{
    // Brackets, unlike double quotes, never fall back to a text literal for an unknown name.
    if (!IsValidTableName(name) || name.contains(u']'))
        return {};
    return u'[' + name + u']';
}

QString NormalizeSqlTime(const QString& sql)
{
    QString text = sql;
    // Midnight is "上午 12" in the 12-hour form.
    text.replace(u" 上午 12:"_s, u" 0:"_s);
    text.replace(u" 上午 "_s, u" "_s);
    const qsizetype marker = text.indexOf(u" 下午 "_s);
    if (marker < 0)
        return text;
    const qsizetype colon = text.indexOf(u':', marker);
    const qsizetype hash = text.indexOf(u'#', marker);
    // Only a clock time that still lies inside a #date# literal is rewritten.
    if (colon < 0 || hash < 0 || colon > hash)
        return text;
    bool ok = false;
    // The hour sits in the two characters before the colon; trimmed() handles a one-digit hour: "
    // 3" gives 3, hence 15, while 12 stays 12.
    const int hour = text.mid(colon - 2, 2).trimmed().toInt(&ok);
    if (!ok)
        return text;
    const int hour24 = hour == 12 ? 12 : hour + 12;
    // Keeps the text up to and including the space before 下午, writes the new hour, then resumes at
    // the colon, so the marker and the old hour drop out.
    return text.left(marker + 1) + QString::number(hour24) + text.mid(colon);
}

namespace {

// Token end of the identifier starting at pos (quoted in any of SQLite's ways or bare).
qsizetype identifierEnd(const QString& sql, qsizetype pos)
{
    if (pos >= sql.size())
        return -1;
    const QChar open = sql.at(pos);
    const QChar close = open == u'[' ? u']' : open;
    if (open == u'"' || open == u'[' || open == u'`' || open == u'\'') {
        for (qsizetype i = pos + 1; i < sql.size(); ++i) {
            if (sql.at(i) != close)
                continue;
            // Inside a quoted name, a doubled closing quote is an escaped quote. Brackets have no
            // escape, so the first ] ends the name.
            if (close != u']' && i + 1 < sql.size() && sql.at(i + 1) == close) {
                ++i;
                continue;
            }
            return i + 1;
        }
        return -1;
    }
    qsizetype i = pos;
    while (i < sql.size()
           && (sql.at(i).isLetterOrNumber() || sql.at(i) == u'_' || sql.at(i) == u'$'
               || sql.at(i).unicode() > 127))
        ++i;
    return i > pos ? i : -1;
}

// End of a possibly schema-qualified name starting at pos.
qsizetype qualifiedNameEnd(const QString& sql, qsizetype pos)
{
    const qsizetype end = identifierEnd(sql, pos);
    if (end > 0 && end < sql.size() && sql.at(end) == u'.')
        return identifierEnd(sql, end + 1);
    return end;
}

qsizetype skipSpaces(const QString& sql, qsizetype pos)
{
    while (pos < sql.size() && sql.at(pos).isSpace())
        ++pos;
    return pos;
}

}  // namespace

QString RenamedTableSql(const QString& sql, const QString& target)
{
    static const QString head = u"CREATE TABLE "_s;
    if (!sql.startsWith(head, Qt::CaseInsensitive))
        return {};
    const qsizetype end = qualifiedNameEnd(sql, head.size());
    return end < 0 ? QString() : head + QuotedTableName(target) + sql.mid(end);
}

QString RenamedIndexSql(const QString& sql, const QString& indexName, const QString& target)
{
    static const QString heads[] = {u"CREATE INDEX "_s, u"CREATE UNIQUE INDEX "_s};
    for (const QString& head : heads) {
        if (!sql.startsWith(head, Qt::CaseInsensitive))
            continue;
        const qsizetype nameEnd = qualifiedNameEnd(sql, head.size());
        if (nameEnd < 0)
            return {};
        const qsizetype on = skipSpaces(sql, nameEnd);
        // ON must follow the index name directly; any other shape returns empty.
        if (sql.mid(on, 2).compare(u"ON"_s, Qt::CaseInsensitive) != 0)
            return {};
        const qsizetype tableEnd = qualifiedNameEnd(sql, skipSpaces(sql, on + 2));
        if (tableEnd < 0)
            return {};
        return head + QuotedTableName(indexName) + u" ON "_s + QuotedTableName(target)
               + sql.mid(tableEnd);
    }
    return {};
}

QString CopiedIndexName(const QString& indexName, const QString& source, const QString& target)
{
    // For example, "idx" copied from "TK" to "000042" becomes "000042_idx", because it lacks the
    // "TK_" prefix.
    if (indexName.startsWith(source + u'_'))
        return target + indexName.mid(source.size());
    return target + u'_' + indexName;
}
