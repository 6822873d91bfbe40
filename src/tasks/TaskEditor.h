#pragma once

#include "store/GridModel.h"
#include "tasks/TaskRecord.h"
#include "tasks/TaskSave.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class Session;

// The rules of the task editor without its widgets: the eighteen boxes TT(0..17) as text,
// which of them the user may change, the state menu the user's roles allow, the automatic
// state changes, date checks, the document table and the dirty flag. The TaskEditorWindow form
// shows what this holds and forwards every edit here.
class TaskEditor {
public:
    static constexpr int BoxCount = 18;
    enum Box {
        DescriptionBox, OriginatorBox, ExecutorBox, ConfirmNotesBox, ExecNotesBox, ConfirmDateBox,
        DoneDateBox, PlanStartBox, PlanEndBox, RaisedBox, ConfirmerBox, CategoryBox, StateBox,
        ImportanceBox, RoleListBox, InformedBox, RemarksBox, DocumentsBox
    };
    // The role lists, indexed like TaskRole.
    static constexpr int RoleCount = 4;

    explicit TaskEditor(Session& session);

    // The column a box is loaded from and saved to; empty for display-only boxes.
    static QString boxColumn(int box);
    static QString boxLabel(int box);
    static QString boxHint(int box);
    static bool isDateBox(int box) { return box >= ConfirmDateBox && box <= RaisedBox; }
    static bool isHiddenBox(int box) { return box == RoleListBox || box == DocumentsBox; }
    static const QStringList& importanceItems();
    static const QStringList& defaultCategories();

    // "YYYY-MM-DD HH:MM:SS" for a text with a time, "1900-1-1" for an empty one.
    static QString GetDateStr(const QString& text);
    // The complaint about a date text that is no date.
    static QString dateFormatError();
    static QString unsavedQuestion();
    // A stored date as the boxes show it: empty when unset, minutes dropped of seconds,
    // the date alone at midnight.
    static QString displayDate(const QVariant& stored);

    int ownerId() const { return ownerId_; }
    void setOwnerId(int staffId) { ownerId_ = staffId; }
    int taskId() const { return taskId_; }
    // The text of the locked box ID: empty for a new task.
    QString idText() const { return taskId_ > 0 ? QString::number(taskId_) : QString(); }

    QString text(int box) const { return text_.at(box); }
    bool isLocked(int box) const { return locked_.at(box); }
    bool isDirty() const { return dirty_; }
    void setDirty() { dirty_ = true; }
    bool isViewOnly() const { return viewOnly_; }
    // Every box locked, role and document buttons off, no save.
    void setViewOnly(bool viewOnly);
    bool canChooseRoles() const { return canChooseRoles_ && !viewOnly_; }
    QString roleIds(int role) const { return roles_.at(role); }

    const QStringList& stateMenu() const { return stateMenu_; }
    const QStringList& categories() const { return categories_; }
    QString categoryText() const { return categoryText_; }

    // The category list: the own table's categories, then the defaults not among them.
    void fillCategories();
    void NewRec();
    // Loads a task from table. False, the form unchanged, when the user keeps unsaved
    // changes or the task is not in the table.
    bool ReadRec(const QString& table, int taskId, const std::function<bool()>& save = {});
    void SetEditStatus();

    // A user's edit of a box; refused (false) for a locked box and for state and importance,
    // which come from their menus.
    bool editBox(int box, const QString& text);
    bool chooseState(const QString& menuText);
    bool chooseImportance(const QString& item);
    bool chooseCategory(const QString& text);
    // The date picker's choice for a date box.
    bool pickDate(int box, const QDate& date);
    // What the date picker starts from: the box's date, now when it holds none.
    QDateTime pickerStart(int box) const;
    // The staff picker's answer for a role; "0", empty or the current list change nothing.
    bool applyRoleChoice(TaskRole role, const QString& ids);

    bool TestTimeOrd();
    bool ValDateStr();

    // Asks about unsaved changes; true when the caller may go on (discard or saved).
    bool resolveUnsaved(const std::function<bool()>& save);

    GridModel& documents() { return docs_; }
    void InitDocTable();
    void DispDocList(const QString& documentList);
    QString GetDocList() const;
    // Removes the selected documents the user may remove, last first, after asking.
    void deleteSelectedDocuments();
    // An attachment just uploaded joins the table; the list is saved with the task.
    void addDocument(const TaskDocument& document);

    // The record as edited, for the save: role list composed, documents from the table.
    TaskValues editedValues() const;
    // The record as loaded (all empty for a new task).
    const TaskValues& originalValues() const { return original_; }
    // After a successful save of values: they become the loaded record.
    void adoptSaved(const TaskValues& values);
    // Uploads the task through SaveRec with the editor's date checks; on success the task
    // holds the server's number and is clean, and an own task shows the server's copy.
    // A save refused because a colleague changed the task meanwhile brings the current copy.
    bool save();
    // The editor's timer LockSet renews the lock only while a numbered task is edited.
    bool renewsLock() const;
    // A tick of LockSet; the answer does not matter, a lost lock shows at the next save.
    void renewLock();
    // Hands the server lock back when the editor closes. A view-only editor holds no lock:
    // the lock is a colleague's, and releasing it would let two people edit at once.
    void releaseLock();

private:
    // An own task read again after its table was brought up to date.
    void reloadFromServer();
    void setBox(int box, const QString& text);
    void reactTo(int box);
    void showRoleNames();
    void cleanInformed();

    Session& session_;
    int ownerId_;
    int taskId_ = 0;
    QString table_;  // where the task was read from
    bool dirty_ = false;
    bool viewOnly_ = false;
    bool canChooseRoles_ = false;
    std::array<QString, BoxCount> text_;
    std::array<bool, BoxCount> locked_{};
    std::array<QString, RoleCount> roles_;
    QStringList stateMenu_;
    QStringList categories_;
    QString categoryText_;
    GridModel docs_;
    TaskValues loaded_;
    TaskValues original_;
};
