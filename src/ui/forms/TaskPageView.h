#pragma once

#include <QWidget>

class GridView;
class LocalDatabase;
class MainWindowLogic;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// One task page of the main window, built once per tab: its period, filters, commands, the
// grid with its empty-state hint, and the count. What the user does goes to the logic; the
// described names live on as objectNames ("CMB_3", "DTP_0", "EB_6", "MSF_0", ...).
class TaskPageView final : public QWidget {
    Q_OBJECT
public:
    TaskPageView(MainWindowLogic& logic, LocalDatabase& db, int page, QWidget* parent = nullptr);

    // Shows the logic's filters, count and hint for this page.
    void refresh();
    // The colleague or department box offers what the logic lists.
    void refillSubjects();
    void setGridFont(const QFont& font);
    // The delete command, reserved for administrators.
    QPushButton* deleteButton() const { return deleteButton_; }
    GridView& grid() const { return *grid_; }

Q_SIGNALS:
    // The page's open button or a double click on a row.
    void openRequested();
    // "添加任务" (own page only).
    void newTaskRequested();

private:
    QHBoxLayout* createPeriodRow();
    QHBoxLayout* createFilterRow();
    QHBoxLayout* createCommandRow();
    void createGrid(LocalDatabase& db);
    void connectControls();

    MainWindowLogic& logic_;
    const int page_;
    QComboBox* periodBox_ = nullptr;
    QDateEdit* fromDate_ = nullptr;
    QDateEdit* toDate_ = nullptr;
    QComboBox* subjectBox_ = nullptr;  // the colleague or the department; none on the own page
    QComboBox* stateBox_ = nullptr;
    QComboBox* roleBox_ = nullptr;  // none on the department page
    QCheckBox* unreadOnly_ = nullptr;  // own page only
    QPushButton* addButton_ = nullptr;  // own page only
    QPushButton* openButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* findButton_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
    QLabel* countLabel_ = nullptr;
    GridView* grid_ = nullptr;
    QLabel* emptyHint_ = nullptr;
};
