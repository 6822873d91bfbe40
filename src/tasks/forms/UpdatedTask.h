#pragma once

#include "store/GridModel.h"

#include <QWidget>

class GridView;
class Session;

// The tasks the last download changed, once: opening the window empties the list.
// Opening a task is left to the owner through taskChosen.
class UpdatedTask final : public QWidget {
    Q_OBJECT
public:
    explicit UpdatedTask(Session& session, QWidget* parent = nullptr);

    GridView* MSF = nullptr;

    void FillTaskMSF();

Q_SIGNALS:
    void taskChosen(int taskId);

private:
    Session& session_;
    GridModel grid_;
};
