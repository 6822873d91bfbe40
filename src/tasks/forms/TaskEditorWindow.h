#pragma once

#include "tasks/TaskEditor.h"

#include <QList>
#include <QWidget>

class GridView;
class QCalendarWidget;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class Session;

// The task editor window. Its rules live in TaskEditor; the form lays out the boxes, forwards
// what the user types, picks and clicks, and shows what the editor holds.
class TaskEditorWindow final : public QWidget {
    Q_OBJECT
public:
    explicit TaskEditorWindow(Session& session, QWidget* parent = nullptr);

    // The eighteen boxes: QLineEdit for the dates and the hidden role list (5-9, 14),
    // drop-down lists for category, state and importance (11-13), QPlainTextEdit for the
    // others.
    QList<QWidget*> TT;
    QList<QLabel*> Labels;   // the label of each box; null where a box has none
    QList<QGroupBox*> FRM;   // 0 plan, 1 execution, 2 confirmation
    // The drop-down lists of boxes 11 (category, typing allowed), 12 (state) and 13
    // (importance): the same widgets as TT[11..13].
    QList<QComboBox*> CMB;
    GridView* MSF = nullptr;
    // 0 save, 1 save and close, 2 close, 3 confirmers, 4 executors, 5 informed staff,
    // 7 delete documents. Adding documents (6) has no button yet; its entry is null.
    QList<QPushButton*> EB;
    QLineEdit* ID = nullptr;
    QCalendarWidget* DTP = nullptr;
    // Renews the server lock every LockRenewalMs while a numbered task is edited.
    QTimer* LockSet = nullptr;

    TaskEditor& editor() { return editor_; }
    void setOwnerId(int staffId) { editor_.setOwnerId(staffId); }
    // Loads the task from table (the grid's table of the page it was opened from) and
    // captions the window for editing. False when it is not there or the user kept unsaved
    // changes.
    bool setTaskId(const QString& table, int taskId);
    void setViewOnly(bool viewOnly);

Q_SIGNALS:
    // A changed task reached the server.
    void saved();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeBox(int box);
    QComboBox* makeList(int box);
    QString boxText(int box) const;
    void setBoxText(int box, const QString& text);
    void edited(int box);
    void refresh();
    void refreshLists();
    void applyList(int box, const QString& text);
    void openDatePicker(int box);
    void chooseRole(TaskRole role);
    bool save();

    Session& session_;
    TaskEditor editor_;
    bool refreshing_ = false;
    int pickerBox_ = -1;
};
