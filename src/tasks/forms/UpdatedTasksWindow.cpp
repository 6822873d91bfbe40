/*
 * Shows the tasks the downloads changed in a grid with a close button. FillTaskMSF() fills the
 * grid through FillUpdatedTaskGrid and keeps shown_ between calls, so a later fill builds on what
 * the window already listed. Double-clicking a row passes its task ID to the owner through
 * taskChosen().
 */
#include "tasks/forms/UpdatedTasksWindow.h"

#include "base/Session.h"
#include "store/forms/FontSetting.h"
#include "store/forms/GridView.h"
#include "tasks/TaskList.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

UpdatedTasksWindow::UpdatedTasksWindow(Session& session, QWidget* parent) : QWidget(parent), session_(session)
{
    setObjectName(u"UpdatedTask"_s);
    setWindowTitle(u"最近更新的任务列表"_s);
    setAttribute(Qt::WA_DeleteOnClose);

    list_ = new GridView(grid_, this);
    list_->setObjectName(u"MSF"_s);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(list_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A row whose "nID" cell is empty or not a number gives 0 and is skipped.
        const int id = grid_.text(index.row(), grid_.columnOfField(u"nID"_s)).toInt();
        if (id > 0)
            Q_EMIT taskChosen(id);
    });
    auto* closeButton = new QPushButton(u"关闭"_s, this);
    closeButton->setObjectName(u"CloseButton"_s);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // The platform's cancel key, usually Escape, closes the window like the button does.
    new QShortcut(QKeySequence::Cancel, this, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(800, 400);

    // shown_ is passed by reference, so the tasks listed here carry over into the next
    // FillTaskMSF() call.
    FillTaskMSF();
    // Runs after the widgets exist, so the font reaches the grid and the button as well.
    ApplyFontSetting(*this, session_.settings);
}

void UpdatedTasksWindow::FillTaskMSF()
{
    FillUpdatedTaskGrid(session_, grid_, shown_);
    list_->resizeColumnsToContents();
}
