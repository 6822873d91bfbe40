#pragma once

#include <QPersistentModelIndex>
#include <QStringList>
#include <QTableView>

class GridModel;

// Shows a GridModel: hides the ID columns, paints the model's colours, keeps the view's
// selection and the model's current row in step, and toggles "选择" cells on click and drag.
class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(GridModel& model, QWidget* parent = nullptr);

    GridModel& gridModel() const { return model_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void applyHiddenColumns();
    void showModelSelection();
    void takeViewSelection();
    void toggleAt(const QPoint& pos);

    // A fitted column is at most this many average characters wide.
    static constexpr int MaxFittedChars = 40;

    GridModel& model_;
    QStringList fittedFields_;
    QPersistentModelIndex lastToggled_;
    bool syncing_ = false;
};
