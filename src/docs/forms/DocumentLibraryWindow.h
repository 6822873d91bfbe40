#pragma once

#include "docs/Library.h"

#include <QWidget>

class DragTree;
class GridView;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidgetItem;
class Session;

// "企业文档": the library's folders and documents as a checkable tree beside the grid of
// documents. Its rules and commands live in DocumentLibrary; the popups offer what the
// library says. The library is downloaded when the window opens.
class DocumentLibraryWindow final : public QWidget {
    Q_OBJECT
public:
    explicit DocumentLibraryWindow(Session& session, QWidget* parent = nullptr);

    DocumentLibrary& library() { return library_; }
    // The popups the window shows for a node, filled and enabled as the library says.
    QMenu* folderMenu(const QString& key);
    QMenu* documentMenu(const QString& key);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void refreshTree();
    void treeMenuAt(const QPoint& pos);
    void gridMenuAt(const QPoint& pos);
    void openRights(const QString& key);
    void chooseColumns();

    Session& session_;
    DocumentLibrary library_;
    DragTree* tree_ = nullptr;
    GridView* grid_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QMenu* folderMenu_ = nullptr;
    QMenu* documentMenu_ = nullptr;
    // The node the open popup acts on.
    QString menuKey_;
    bool filling_ = false;
};
