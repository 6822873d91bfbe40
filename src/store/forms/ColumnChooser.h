#pragma once

#include "store/ColumnSettings.h"

#include <QDialog>
#include <QList>

class GridView;
class LocalDatabase;
class QPushButton;

// The column choice of a configurable grid: "选择" marks a shown column, the up and down
// buttons order them, saving stores the marked ones for the key.
class ColumnChooser final : public QDialog {
    Q_OBJECT
public:
    ColumnChooser(LocalDatabase& db, const QString& key, const QString& availableColumns,
            QWidget* parent = nullptr);

    // 0 save and close, 1 close, 2 up, 3 down.
    QList<QPushButton*> EB;

private:
    void save();

    LocalDatabase& db_;
    ColumnSettingsEditor editor_;
    GridView* MSF = nullptr;
};
