/*
 * Shows a modal staff picker. The grid shows picker_'s model, and OK or Cancel sets the dialog's
 * result. chosenIds reads that result to choose between the picker's marked ids and the untouched
 * preselected list. SelectStaff wraps construction, exec and that read in one call.
 */
#include "org/forms/StaffPickerDialog.h"

#include "store/forms/GridView.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QHeaderView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StaffPickerDialog::StaffPickerDialog(const Organisation& org, const QString& preselected, QWidget* parent)
    : QDialog(parent), picker_(org, preselected), preselected_(preselected)
{
    setWindowTitle(u"员工选择"_s);
    setObjectName(u"SelStaffs"_s);
    grid_ = new GridView(picker_.grid(), this);
    grid_->setObjectName(u"MSF_0"_s);
    grid_->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(u"OK"_s);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(u"Cancel"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(buttons);
    resize(520, 420);
}

QString StaffPickerDialog::chosenIds() const
{
    // Cancel, closing the window, or a dialog that never ran exec all leave result() at something
    // other than Accepted. In each case the caller gets preselected_ back exactly as it was passed
    // in.
    return result() == QDialog::Accepted ? picker_.chosenIds() : preselected_;
}

QString SelectStaff(const Organisation& org, const QString& preselected, QWidget* parent)
{
    // The dialog lives on the stack. Its answer is read before it is destroyed on return.
    StaffPickerDialog dialog(org, preselected, parent);
    dialog.exec();
    return dialog.chosenIds();
}
