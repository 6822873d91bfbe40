/*
 * Lists recently updated tasks in a single-selection grid. FillTaskMSF() fills the grid through
 * FillUpdatedTaskGrid and then sizes the columns. Double-clicking a row hands that task's ID to
 * the owner through taskChosen().
 */
#include "tasks/forms/UpdatedTask.h"

#include "store/forms/GridView.h"
#include "tasks/TaskList.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

UpdatedTask::UpdatedTask(Session& session, QWidget* parent) : QWidget(parent), session_(session)
{
    setObjectName(u"UpdatedTask"_s);
    setWindowTitle(u"最近更新的任务列表"_s);
    setAttribute(Qt::WA_DeleteOnClose);

    MSF = new GridView(grid_, this);
    MSF->setObjectName(u"MSF"_s);
    MSF->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(MSF, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Reads the ID from the "nID" column of the clicked row. An empty or non-numeric cell
        // converts to 0 and is ignored.
        const int id = grid_.Text(index.row(), grid_.ColumnOfField(u"nID"_s)).toInt();
        if (id > 0)
            Q_EMIT taskChosen(id);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MSF);
    resize(800, 400);

    FillTaskMSF();
}

void UpdatedTask::FillTaskMSF()
{
    FillUpdatedTaskGrid(session_, grid_, shown_);
    MSF->resizeColumnsToContents();
}
