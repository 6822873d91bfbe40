/*
 * Keeps per-grid column choices and widths in the local database and drives the column chooser
 * grid. Choices are rows of the "列表设置" table, keyed by TName and ordered by Ord. Widths are one
 * parameter string per key. ColumnSettingsEditor merges stored and offered columns into a
 * four-column grid model and lets rows move. It saves the marked rows through SaveColumnSettings,
 * which replaces all of a key's rows in one transaction.
 */
#include "store/ColumnSettings.h"

#include "store/Database.h"
#include "store/Grid.h"
#include "store/Params.h"

using namespace Qt::StringLiterals;

namespace {

const QString TableName = u"\"列表设置\""_s;

}  // namespace

QList<ColumnSetting> ParseColumnList(const QString& text)
{
    QList<ColumnSetting> columns;
    // Empty items from a doubled or trailing ';' are skipped. An item with no colon becomes a
    // field with an empty title.
    for (const QString& item : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = item.lastIndexOf(u':');
        if (colon < 0)
            columns.append({item, QString()});
        else
            columns.append({item.left(colon), item.mid(colon + 1)});
    }
    return columns;
}

QList<ColumnSetting> StoredColumnSettings(LocalDatabase& db, const QString& key)
{
    QList<ColumnSetting> columns;
    Recordset rows = db.OpenRecordset(
        u"SELECT Con, Des FROM "_s + TableName + u" WHERE TName=? ORDER BY Ord ASC"_s, {key});
    while (rows.next())
        columns.append({rows.value(0).toString(), rows.value(1).toString()});
    return columns;
}

bool LoadColumnSettings(LocalDatabase& db, const QString& key, QStringList& fields,
                        QStringList& titles)
{
    const QList<ColumnSetting> stored = StoredColumnSettings(db, key);
    if (stored.isEmpty())
        return false;
    // The two leading entries come before the stored columns: field "nID" with no title, and an
    // unnamed field titled RowNumberTitle. Assigning replaces whatever the caller's lists held.
    fields = {u"nID"_s, QString()};
    titles = {QString(), RowNumberTitle};
    for (const ColumnSetting& column : stored) {
        fields << column.field;
        titles << column.title;
    }
    return true;
}

bool SaveColumnSettings(LocalDatabase& db, const QString& key, const QList<ColumnSetting>& columns)
{
    // The delete and every insert share one transaction. Any early return leaves it uncommitted,
    // and Transaction's destructor rolls it back, so the old rows survive a failed save.
    Transaction transaction(db);
    if (!transaction.isActive()
        || !db.ExecuteSql(u"DELETE FROM "_s + TableName + u" WHERE TName=?"_s, {key}))
        return false;
    const QString insert = u"INSERT INTO "_s + TableName + u" (TName, Ord, Con, Des) VALUES (?, ?, ?, ?)"_s;
    // Ord starts at 1, so three columns are stored with Ord 1, 2 and 3.
    for (int i = 0; i < columns.size(); ++i)
        if (!db.ExecuteSql(insert, {key, i + 1, columns.at(i).field, columns.at(i).title}))
            return false;
    return transaction.commit();
}

namespace {

QString WidthsParam(const QString& key)
{
    return u"列宽_"_s + key;
}

}  // namespace

QHash<QString, int> StoredColumnWidths(LocalDatabase& db, const QString& key)
{
    QHash<QString, int> widths;
    // Each pair is split at its last '='. A pair with no '=', a non-numeric width, or a width of 0
    // or less is dropped. For example, "A=80;B=x;C=0;" yields only A at 80.
    for (const QString& pair : GetParam(db, WidthsParam(key)).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype at = pair.lastIndexOf(u'=');
        bool ok = false;
        const int width = at < 0 ? 0 : pair.mid(at + 1).toInt(&ok);
        if (ok && width > 0)
            widths.insert(pair.left(at), width);
    }
    return widths;
}

bool SaveColumnWidths(LocalDatabase& db, const QString& key, const QHash<QString, int>& widths)
{
    // Sorting the fields makes the stored text independent of the hash's iteration order.
    QStringList fields = widths.keys();
    fields.sort();
    QString text;
    for (const QString& field : std::as_const(fields))
        text += field + u'=' + QString::number(widths.value(field)) + u';';
    return SetParam(db, WidthsParam(key), text);
}

ColumnSettingsEditor::ColumnSettingsEditor()
{
    // The four titles line up with the Column enum: MarkColumn, FieldColumn, TitleColumn,
    // NumberColumn.
    grid_.setColumns({QString(), QString(), QString(), QString()},
                     {MarkColumnTitle, u"字段"_s, u"列标题"_s, RowNumberTitle}, 0);
}

void ColumnSettingsEditor::ShowColumnSettings(LocalDatabase& db, const QString& key,
                                              const QString& availableColumns)
{
    key_ = key;
    const QList<ColumnSetting> available = ParseColumnList(availableColumns);
    QList<ColumnSetting> listed;
    QList<GridModel::Row> rows;
    // add skips a column already listed, so a stored column is not repeated when the offered list
    // is walked, and duplicates in either list appear once. The number cell is the row's 1-based
    // position when it is added.
    const auto add = [&](const ColumnSetting& column, bool marked) {
        if (listed.contains(column))
            return;
        listed.append(column);
        GridModel::Row row;
        row.cells = {marked ? MarkText : QString(), column.field, column.title,
                     QString::number(rows.size() + 1)};
        rows.append(row);
    };
    // Stored columns that availableColumns no longer offers are left out here, so the next save
    // drops them.
    for (const ColumnSetting& column : StoredColumnSettings(db, key))
        if (available.contains(column))
            add(column, true);
    for (const ColumnSetting& column : available)
        add(column, false);
    grid_.setRows(rows);
    // Selecting the first row gives moveUp and moveDown a current row to act on.
    if (!rows.isEmpty())
        SelectGridRow(grid_, 0);
}

void ColumnSettingsEditor::moveUp()
{
    move(-1);
}

void ColumnSettingsEditor::moveDown()
{
    move(1);
}

void ColumnSettingsEditor::move(int offset)
{
    // With no current row (-1), or a move past either end, nothing changes. For example, moving
    // row 0 up gives to = -1 and returns.
    const int from = grid_.currentRow();
    const int to = from + offset;
    if (from < 0 || to < 0 || to >= grid_.rowCount())
        return;
    SwapGridRows(grid_, from, to);
    // The grid is renumbered after the swap. The selection then follows the moved row, so repeated
    // clicks keep moving the same column.
    RenumberGrid(grid_);
    SelectGridRow(grid_, to);
}

QList<ColumnSetting> ColumnSettingsEditor::chosenColumns() const
{
    QList<ColumnSetting> chosen;
    // Only rows whose mark cell equals MarkText are kept. Their current grid order becomes the
    // saved Ord.
    for (int r = 0; r < grid_.rowCount(); ++r)
        if (grid_.text(r, MarkColumn) == MarkText)
            chosen.append({grid_.text(r, FieldColumn), grid_.text(r, TitleColumn)});
    return chosen;
}

bool ColumnSettingsEditor::save(LocalDatabase& db) const
{
    return SaveColumnSettings(db, key_, chosenColumns());
}
