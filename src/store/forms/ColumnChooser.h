#pragma once

#include "store/ColumnSettings.h"

#include <QDialog>
#include <QList>

class GridView;
class LocalDatabase;

// The column choice of a configurable grid: "选择" marks a shown column, the up and down
// buttons order them, saving stores the marked ones for the key.
class ColumnChooser final : public QDialog {
    Q_OBJECT
public:
    ColumnChooser(LocalDatabase& db, const QString& key, const QString& availableColumns, QWidget* parent = nullptr);

private:
    void save();

    LocalDatabase& db_;
    ColumnSettingsEditor editor_;
    GridView* grid_ = nullptr;
};
