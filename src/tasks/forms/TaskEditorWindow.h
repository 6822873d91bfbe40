#pragma once

#include "tasks/TaskEditor.h"

#include <QWidget>

#include <array>
#include <functional>

class CopyPasteMenu;
class GridView;
class QCalendarWidget;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;
class Session;

// What the editor's document table does with stored files. The opener hands it down: the
// documents stand above the tasks.
struct AttachmentActions {
    // Uploads a chosen file and adds it to the editor's documents.
    std::function<void(TaskEditor& editor)> add;
    // Opens an attachment for viewing.
    std::function<void(const QString& id, const QString& name)> open;
};

// The task editor window. Its rules live in TaskEditor; the form lays out the boxes, forwards
// what the user types, picks and clicks, and shows what the editor holds.
class TaskEditorWindow final : public QWidget {
    Q_OBJECT
public:
    explicit TaskEditorWindow(Session& session, QWidget* parent = nullptr);

    TaskEditor& editor() { return editor_; }
    void setOwnerId(int staffId) { editor_.setOwnerId(staffId); }
    // Loads the task from table (the grid's table of the page it was opened from) and
    // captions the window for editing. False when it is not there or the user kept unsaved
    // changes.
    bool setTaskId(const QString& table, int taskId);
    void setViewOnly(bool viewOnly);
    void setAttachmentActions(AttachmentActions actions);

Q_SIGNALS:
    // A changed task reached the server.
    void saved();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createBoxes();
    void createButtons();
    void createDocumentsAndPicker();
    void layOut();
    void applyFontSize();
    QWidget* makeBox(int box);
    QComboBox* makeList(int box);
    QComboBox* list(int box) const;
    QString boxText(int box) const;
    void setBoxText(int box, const QString& text);
    void edited(int box);
    void refresh();
    void refreshLists();
    void applyList(int box, const QString& text);
    void openDatePicker(int box);
    void chooseRole(TaskRole role);
    bool save();
    void openDocument(int row);

    Session& session_;
    TaskEditor editor_;
    bool refreshing_ = false;
    int pickerBox_ = -1;

    // Indexed by TaskEditor::Box ("TT_0".."TT_17"): QLineEdit for the dates and the hidden
    // role list, QComboBox for category, state and importance, QPlainTextEdit for the rest.
    std::array<QWidget*, TaskEditor::BoxCount> boxes_{};
    QLineEdit* idBox_ = nullptr;
    CopyPasteMenu* copyPaste_ = nullptr;
    GridView* documentGrid_ = nullptr;
    QCalendarWidget* datePicker_ = nullptr;
    // Renews the server lock every LockRenewalMs while a numbered task is edited.
    QTimer* lockTimer_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* saveAndCloseButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPushButton* confirmersButton_ = nullptr;
    QPushButton* executorsButton_ = nullptr;
    QPushButton* informedButton_ = nullptr;
    QPushButton* addDocumentButton_ = nullptr;
    QPushButton* deleteDocumentsButton_ = nullptr;
    AttachmentActions attachments_;
};
