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
    static QString BoxColumn(int box);
    static QString BoxLabel(int box);
    static QString BoxHint(int box);
    static bool IsDateBox(int box) { return box >= ConfirmDateBox && box <= RaisedBox; }
    static bool IsHiddenBox(int box) { return box == RoleListBox || box == DocumentsBox; }
    static const QStringList& ImportanceItems();
    static const QStringList& DefaultCategories();

    // "YYYY-MM-DD HH:MM:SS" for a text with a time, "1900-1-1" for an empty one.
    static QString GetDateStr(const QString& text);
    // The complaint about a date text that is no date.
    static QString DateFormatError();
    static QString UnsavedQuestion();
    // A stored date as the boxes show it: empty when unset, minutes dropped of seconds,
    // the date alone at midnight.
    static QString DisplayDate(const QVariant& stored);

    int OwnerId() const { return ownerId_; }
    void SetOwnerId(int staffId) { ownerId_ = staffId; }
    int TaskId() const { return taskId_; }
    // The text of the locked box ID: empty for a new task.
    QString IdText() const { return taskId_ > 0 ? QString::number(taskId_) : QString(); }

    QString Text(int box) const { return text_.at(box); }
    bool IsLocked(int box) const { return locked_.at(box); }
    bool IsDirty() const { return dirty_; }
    void SetDirty() { dirty_ = true; }
    bool IsViewOnly() const { return viewOnly_; }
    // Every box locked, role and document buttons off, no save.
    void SetViewOnly(bool viewOnly);
    bool CanChooseRoles() const { return canChooseRoles_ && !viewOnly_; }
    QString RoleIds(int role) const { return roles_.at(role); }

    const QStringList& StateMenu() const { return stateMenu_; }
    const QStringList& Categories() const { return categories_; }
    QString CategoryText() const { return categoryText_; }

    // The category list: the own table's categories, then the defaults not among them.
    void FillCategories();
    void NewRec();
    // Loads a task from table. False, the form unchanged, when the user keeps unsaved
    // changes or the task is not in the table.
    bool ReadRec(const QString& table, int taskId, const std::function<bool()>& save = {});
    void SetEditStatus();

    // A user's edit of a box; refused (false) for a locked box and for state and importance,
    // which come from their menus.
    bool EditBox(int box, const QString& text);
    bool ChooseState(const QString& menuText);
    bool ChooseImportance(const QString& item);
    bool ChooseCategory(const QString& text);
    // The date picker's choice for a date box.
    bool PickDate(int box, const QDate& date);
    // What the date picker starts from: the box's date, now when it holds none.
    QDateTime PickerStart(int box) const;
    // The staff picker's answer for a role; "0", empty or the current list change nothing.
    bool ApplyRoleChoice(TaskRole role, const QString& ids);

    bool TestTimeOrd();
    bool ValDateStr();

    // Asks about unsaved changes; true when the caller may go on (discard or saved).
    bool ResolveUnsaved(const std::function<bool()>& save);

    GridModel& Documents() { return docs_; }
    void InitDocTable();
    void DispDocList(const QString& documentList);
    QString GetDocList() const;
    // Removes the selected documents the user may remove, last first, after asking.
    void DeleteSelectedDocuments();

    // The record as edited, for the save: role list composed, documents from the table.
    TaskValues EditedValues() const;
    // The record as loaded (all empty for a new task).
    const TaskValues& OriginalValues() const { return original_; }
    // After a successful save of values: they become the loaded record.
    void Saved(const TaskValues& values);
    // Uploads the task through SaveRec with the editor's date checks; on success the task
    // holds the server's number and is clean, and an own task shows the server's copy.
    // A save refused because a colleague changed the task meanwhile brings the current copy.
    bool Save();
    // The editor's timer LockSet renews the lock only while a numbered task is edited.
    bool RenewsLock() const;
    // A tick of LockSet; the answer does not matter, a lost lock shows at the next save.
    void RenewLock();
    // Hands the server lock back when the editor closes. A view-only editor holds no lock:
    // the lock is a colleague's, and releasing it would let two people edit at once.
    void ReleaseLock();

private:
    // An own task read again after its table was brought up to date.
    void ReloadFromServer();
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
