#pragma once

#include "store/GridModel.h"

#include <QList>
#include <QWidget>

class GridView;
class Session;

// The tasks the downloads changed, announced once: opening the window empties the list
// it reads; a refresh keeps what the window shows and adds later changes. Opening a task
// is left to the owner through taskChosen.
class UpdatedTasksWindow final : public QWidget {
    Q_OBJECT
public:
    explicit UpdatedTasksWindow(Session& session, QWidget* parent = nullptr);

    void FillTaskMSF();

Q_SIGNALS:
    void taskChosen(int taskId);

private:
    Session& session_;
    GridModel grid_;
    GridView* list_ = nullptr;
    QList<qint64> shown_;
};
