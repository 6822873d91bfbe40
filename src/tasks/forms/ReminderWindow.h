#pragma once

#include "store/GridModel.h"

#include <QWidget>

#include <array>

class GridView;
class QLabel;
class Session;

// The reminder window: the due tasks of a reminder Tag, as executor ("MSF_0") and as confirmer
// ("MSF_1"). Showing them counts their reminders as given. Opening a task and re-arming the
// reminders on close are left to the owner through the signals.
class ReminderWindow final : public QWidget {
    Q_OBJECT
public:
    ReminderWindow(Session& session, const QString& tag, QWidget* parent = nullptr);

    // Fills both lists from a reminder Tag; counting them as given is the opening's part, so
    // a refresh does not count them twice.
    void LoadTaskList(const QString& tag);

Q_SIGNALS:
    void taskChosen(int taskId);
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Session& session_;
    std::array<GridModel, 2> grids_;
    QLabel* heading_ = nullptr;
    std::array<GridView*, 2> lists_{};
};
