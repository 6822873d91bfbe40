#pragma once

#include "org/StaffPicker.h"

#include <QDialog>

class GridView;
class QWidget;
struct Organisation;

// "员工选择": the staff list with a "选择" mark per row; OK returns the marked staff.
class StaffPickerDialog : public QDialog {
    Q_OBJECT
public:
    StaffPickerDialog(const Organisation& org, const QString& preselected, QWidget* parent = nullptr);

    // After OK the picker's answer ("0" with nothing marked); otherwise the preselected list,
    // which the editors take as no change.
    QString chosenIds() const;

private:
    StaffPicker picker_;
    QString preselected_;
    GridView* grid_ = nullptr;
};

// Shows StaffPickerDialog modally and returns its Result.
QString SelectStaff(const Organisation& org, const QString& preselected, QWidget* parent = nullptr);
