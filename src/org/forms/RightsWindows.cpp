/*
 * Builds the widget shells for ViewRightsEditor and AdministratorsEditor. Each window puts a grid
 * view on its editor's model above a save and close row; save calls the editor's upload, and the
 * window deletes itself when closed. The view-rights window also lets the user pick the side with
 * two radio buttons and choose the subject by clicking a row.
 */
#include "org/forms/RightsWindows.h"

#include "base/Session.h"
#include "store/forms/ControlName.h"
#include "store/forms/FontSetting.h"
#include "store/forms/GridView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Save and close under a grid, at the right.
QHBoxLayout* ButtonRow(QWidget* window, QPushButton*& save, QPushButton*& close)
{
    save = new QPushButton(u"保存"_s, window);
    save->setObjectName(ControlName(u"EB"_s, 0));
    close = new QPushButton(u"关闭"_s, window);
    close->setObjectName(ControlName(u"EB"_s, 1));
    // Because of WA_DeleteOnClose, set in Size, closing also deletes the window and its editor.
    QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(save);
    row->addWidget(close);
    return row;
}

GridView* StaffGrid(GridModel& model, QWidget* window)
{
    auto* grid = new GridView(model, window);
    grid->setObjectName(u"MSF_0"_s);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

void Size(QWidget& window, const Session& session)
{
    window.setAttribute(Qt::WA_DeleteOnClose);
    ApplyFontSetting(window, session.settings);
    window.resize(720, 480);
}

}  // namespace

ViewRightsWindow::ViewRightsWindow(Session& session, QWidget* parent) : QWidget(parent, Qt::Window), editor_(session)
{
    setObjectName(u"RightTask"_s);
    setWindowTitle(u"工作任务查看权限设置"_s);
    holderOption_ = new QRadioButton(ViewRightsEditor::sideCaption(ViewRightsEditor::Side::Sid), this);
    holderOption_->setObjectName(ControlName(u"Option"_s, 0));
    // The check is set before any connection exists, so it does not call chooseSide, and the
    // editor starts on its default side, Sid.
    holderOption_->setChecked(true);
    ownerOption_ = new QRadioButton(ViewRightsEditor::sideCaption(ViewRightsEditor::Side::Rid), this);
    ownerOption_->setObjectName(ControlName(u"Option"_s, 1));
    // Only the holder option is connected. Checking the other option unchecks this one, which
    // emits toggled(false) and selects Rid.
    connect(holderOption_, &QRadioButton::toggled, this, [this](bool holder) {
        editor_.chooseSide(holder ? ViewRightsEditor::Side::Sid : ViewRightsEditor::Side::Rid);
    });
    grid_ = StaffGrid(editor_.grid(), this);
    // A click in "选择" marks; anywhere else in a row chooses the subject.
    connect(grid_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // The row's staff member becomes the subject, which downloads his rights.
        if (index.column() != StaffRightsGrid::MarkColumn)
            editor_.chooseSubject(index.row());
    });

    auto* options = new QHBoxLayout;
    options->addWidget(holderOption_);
    options->addWidget(ownerOption_);
    options->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addWidget(grid_, 1);
    layout->addLayout(ButtonRow(this, saveButton_, closeButton_));
    // The result is not used here. On failure the editor keeps the marks, so the user can save
    // again.
    connect(saveButton_, &QPushButton::clicked, this, [this] { editor_.UploadViewRights(); });
    Size(*this, session);
}

AdministratorsWindow::AdministratorsWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), editor_(session)
{
    setObjectName(u"RightMan"_s);
    setWindowTitle(u"管理员权限设置"_s);
    auto* hint = new QLabel(AdministratorsEditor::hint(), this);
    hint->setObjectName(u"Label1"_s);
    hint->setWordWrap(true);
    grid_ = StaffGrid(editor_.grid(), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(grid_, 1);
    layout->addLayout(ButtonRow(this, saveButton_, closeButton_));
    connect(saveButton_, &QPushButton::clicked, this, [this] { editor_.UploadAdmins(); });
    Size(*this, session);
    // The download runs once the window is built, so the administrators are marked when it opens.
    // The view-rights window downloads nothing until a subject is chosen.
    editor_.DownloadAdmins();
}
