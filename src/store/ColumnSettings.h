#pragma once

#include "store/GridModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class LocalDatabase;

// One shown column of a configurable grid.
struct ColumnSetting {
    QString field;
    QString title;
    friend bool operator==(const ColumnSetting&, const ColumnSetting&) = default;
};

// "field:title;field:title;" -> pairs; the title follows the last ":", so lookup fields
// ("MID:模板:nID:sTCON:任务描述") keep their own colons.
QList<ColumnSetting> ParseColumnList(const QString& text);

// The stored columns of the grid key in display order.
QList<ColumnSetting> StoredColumnSettings(LocalDatabase& db, const QString& key);

// With stored rows: fields "nID", "" and titles "", "序号" followed by the stored columns,
// true. Without: false and the caller's lists untouched.
bool LoadColumnSettings(LocalDatabase& db, const QString& key, QStringList& fields,
                        QStringList& titles);

// Replaces the key's rows by the columns in order, all or nothing.
bool SaveColumnSettings(LocalDatabase& db, const QString& key, const QList<ColumnSetting>& columns);

// The widths in pixels the user gave a grid's columns, by field. Stored as the parameter
// "列宽_" + key holding "field=width;" pairs; unreadable pairs are left out.
QHash<QString, int> StoredColumnWidths(LocalDatabase& db, const QString& key);
bool SaveColumnWidths(LocalDatabase& db, const QString& key, const QHash<QString, int>& widths);

// The column choice behind the ColumnChooser window: a grid of "选择", "字段", "列标题", "序号".
class ColumnSettingsEditor {
public:
    enum Column { MarkColumn, FieldColumn, TitleColumn, NumberColumn };

    ColumnSettingsEditor();

    GridModel& grid() { return grid_; }
    const QString& key() const { return key_; }

    // Stored columns that are still available come first, marked; then the other available
    // columns, unmarked.
    void ShowColumnSettings(LocalDatabase& db, const QString& key, const QString& availableColumns);
    void moveUp();
    void moveDown();
    QList<ColumnSetting> chosenColumns() const;
    bool save(LocalDatabase& db) const;

private:
    void move(int offset);

    GridModel grid_;
    QString key_;
};
