#pragma once

#include <QPersistentModelIndex>
#include <QStringList>
#include <QTableView>

class GridModel;
class LocalDatabase;
class QTimer;
class Settings;

// Shows a GridModel: hides the ID columns, paints the model's colours, selects through the
// model's own selection model, and toggles "选择" cells on click and drag.
class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(GridModel& model, QWidget* parent = nullptr);
    ~GridView() override;

    GridModel& gridModel() const { return model_; }

    // The widths the user gives the columns are kept under key and come back with the next
    // fill of the same fields, in this run and the next.
    void rememberColumnWidths(LocalDatabase& db, const QString& key);

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void applyHiddenColumns();
    void fitRowHeight();
    void sizeColumns();
    void storeColumnWidths();
    void toggleAt(const QPoint& pos);

    // A fitted column is at most this many average characters wide.
    static constexpr int MaxFittedChars = 40;

    GridModel& model_;
    QStringList fittedFields_;
    LocalDatabase* widthStore_ = nullptr;
    QString widthKey_;
    QTimer* widthSave_ = nullptr;
    QTimer* fitLater_ = nullptr;
    bool sizing_ = false;
    QPersistentModelIndex lastToggled_;
};

// Every open grid of the program in the size of the "字体大小" setting, so that a saved change
// shows at once in each window; nothing while the setting is unset.
void ApplyFontSettingToOpenGrids(const Settings& settings);
