#pragma once

#include "store/GridModel.h"

#include <QString>

class Session;

// The staff of the company list, one row each, for the rights windows: hidden staff ID,
// "序号", "姓名", "用户名", "所属部门", "主管部门" (departments managed) and "选择".
class StaffRightsGrid {
public:
    enum Column { SidColumn, RowNumberColumn, NameColumn, LoginColumn, DepartmentColumn, ManagedColumn, MarkColumn };

    explicit StaffRightsGrid(const Session& session);

    GridModel& grid() { return grid_; }
    const GridModel& grid() const { return grid_; }
    int staffId(int row) const;
    int rowOf(int staffId) const;
    bool toggle(int row, int column);
    // Marks exactly the rows whose staff ID is the value of one of the elements.
    void markOnly(const QStringList& ids);
    bool isMarked(int row) const;
    // The staff IDs of the marked rows, top to bottom.
    QList<int> markedIds() const;

private:
    GridModel grid_;
};

// "工作任务查看权限设置" without its widgets: the subject (the selected staff member), the
// side of the rights edited (SID: whose work the subject may view; RID: who may view the
// subject's work) and the marks.
class ViewRightsEditor {
public:
    enum class Side { Sid, Rid };

    explicit ViewRightsEditor(Session& session);

    static QString sideCaption(Side side);
    static QString sideValue(Side side);

    StaffRightsGrid& staff() { return staff_; }
    GridModel& grid() { return staff_.grid(); }
    Side side() const { return side_; }
    int subjectId() const { return subjectId_; }
    int subjectRow() const { return staff_.rowOf(subjectId_); }

    // Selecting a row makes its staff member the subject and downloads his rights.
    void chooseSubject(int row);
    // Another side downloads again for the same subject.
    void chooseSide(Side side);
    bool toggle(int row, int column) { return staff_.toggle(row, column); }

    // Marks the rights the server holds for the subject. On failure the user is told and no
    // subject is left chosen, so the marks of another subject can never be saved for him.
    bool DownloadViewRights();
    // Stores the marked staff (the subject excepted) as the subject's rights on this side;
    // a failure keeps the marks for another try.
    bool UploadViewRights();

private:
    void showSubject(int previousRow);

    Session& session_;
    StaffRightsGrid staff_;
    Side side_ = Side::Sid;
    int subjectId_ = 0;
};

// "管理员权限设置" without its widgets: the staff grid whose marks are the administrators.
class AdministratorsEditor {
public:
    explicit AdministratorsEditor(Session& session);

    static QString hint();

    StaffRightsGrid& staff() { return staff_; }
    GridModel& grid() { return staff_.grid(); }
    bool toggle(int row, int column) { return staff_.toggle(row, column); }

    // Marks the administrators the server lists; a failure is shown.
    bool DownloadAdmins();
    // Stores the marked staff as the administrators. Unmarking oneself is refused before
    // anything is sent.
    bool UploadAdmins();

private:
    Session& session_;
    StaffRightsGrid staff_;
};
