/*
 * A context menu on a GridView whose one item exports the view's model together with its visible
 * shape. ShapeOf records each column's width, with 0 for a hidden column, and each row's hidden
 * flag. The export can then follow what the view shows and not the whole model.
 */
#include "store/forms/GridMenu.h"

#include "store/Export.h"
#include "store/forms/GridView.h"
#include "store/GridModel.h"

using namespace Qt::StringLiterals;

namespace {

GridShape ShapeOf(const GridView& view)
{
    GridShape shape;
    const GridModel& grid = view.gridModel();
    for (int c = 0; c < grid.columnCount(); ++c)
        shape.columnWidths << (view.isColumnHidden(c) ? 0 : view.columnWidth(c));
    for (int r = 0; r < grid.rowCount(); ++r)
        shape.rowHidden << view.isRowHidden(r);
    return shape;
}

}  // namespace

GridMenu::GridMenu(GridView& view, const QString& title, Prompter& prompter, Progress& progress)
    : QMenu(u"表格菜单"_s, &view), view_(view), title_(title), prompter_(prompter), progress_(progress)
{
    setObjectName(u"mMSF"_s);
    // A popup is a window of its own: without this it would ignore the grid's font size.
    setAttribute(Qt::WA_WindowPropagation);
    QAction* exportAction = addAction(u"导出表格"_s);
    exportAction->setObjectName(u"mOutputMSF"_s);
    connect(exportAction, &QAction::triggered, this, &GridMenu::exportGrid);
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popup(view_.viewport()->mapToGlobal(pos)); });
}

void GridMenu::exportGrid()
{
    ExportGrid(view_.gridModel(), ShapeOf(view_), title_, prompter_, progress_);
}
