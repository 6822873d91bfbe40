#pragma once

#include <QMenu>

class GridView;
class Progress;
class Prompter;

// The grid popup menu "表格菜单" (mMSF) that a right click on the view opens: "导出表格"
// (mOutputMSF) writes what the view shows to a file, under the title of the grid.
class GridMenu final : public QMenu {
    Q_OBJECT
public:
    GridMenu(GridView& view, const QString& title, Prompter& prompter, Progress& progress);

    void exportGrid();

private:
    GridView& view_;
    QString title_;
    Prompter& prompter_;
    Progress& progress_;
};
